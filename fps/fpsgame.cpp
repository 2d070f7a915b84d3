// The "fps" module's factory, registered by name before the program's entry runs.
#include "engine/core/gamemodule.h"
#include "fps/client.h"
#include "fps/server.h"

struct fpsgame : igame
{
    igameclient *createclientside() override { return new fpsclient; }
    igameserver *createserverside() override { return new fpsserver; }
};

static fpsgame fpsfactory;
static struct fpsregistration { fpsregistration() { registergamemodule("fps", &fpsfactory); } } fpsregistered;
