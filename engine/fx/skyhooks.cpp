// Installs the sky into the frame's table at the start-up stage "init: gl: effects" (the table is
// filled there rather than at static initialisation, whose order across files is open).
#include "engine/core/lifecycle.h"
#include "engine/fx/sky.h"

namespace
{
void loadeffects() { installsky(); }
struct installer
{
    installer() { addlistener(lifeloadeffects, "sky", loadeffects); }
} installed;
} // namespace
