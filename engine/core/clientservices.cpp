#include "engine/core/clientservices.h"
#include "engine/core/wiring.h"

namespace
{
noclientservices nothing;
// constant-initialised, so that services installed from a static initialiser are kept
clientservices *installed = nullptr;
} // namespace

clientservices &gameservices() { return installed ? *installed : nothing; }
void setgameservices(clientservices *services) { installed = services; }
bool gameservicesdonothing() { return !installed; }
// the game client hands the program's services to its module; a dedicated server keeps the do-nothing form
static int gameserviceswired = wirecheck("gameservices", gameservicesdonothing, wiredclient);
