// The "rpg" module's factory, registered by name before the program's entry runs.
#include "engine/core/gamemodule.h"
#include "rpg/rpgclient.h"

struct rpggame : igame
{
    igameclient *createclientside() override { return new rpgclient("data/game_rpg.cfg"); }
    igameserver *createserverside() override { return new rpgdummyserver; }
};

static rpggame rpgfactory;
static struct rpgregistration
{
    rpgregistration() { registergamemodule("rpg", &rpgfactory); }
} rpgregistered;
