// Installs the sky into the frame's table at the start-up stage "init: gl: effects" (the table is
// filled there rather than at static initialisation, whose order across files is open).
#include "engine/client/clientstages.h"
#include "engine/fx/sky.h"

namespace
{
void (*othereffects)() = nullptr;
void loadeffects()
{
    if(othereffects) othereffects();
    installsky();
}
struct installer
{
    installer()
    {
        othereffects = clientstage.loadeffects;
        clientstage.loadeffects = loadeffects;
    }
} installed;
}
