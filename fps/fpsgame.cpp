// The "fps" module's factory, registered by name before the program's entry runs.
#include "engine/core/gamemodule.h"
#include "fps/server.h"

// the game client, built in its own unit: its body records and the server's share names
igameclient *makefpsclient();

struct fpsgame : igame
{
    igameclient *createclientside() override { return makefpsclient(); }
    igameserver *createserverside() override { return new fpsserver; }
};

static fpsgame fpsfactory;
static struct fpsregistration
{
    fpsregistration() { registergamemodule("fps", &fpsfactory); }
} fpsregistered;
