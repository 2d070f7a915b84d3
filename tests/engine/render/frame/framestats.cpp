// Test-only commands of the frame test program: "framestatistics" prints the last frame's drawing
// counts (eva: chunk vertices drawn outside the colour pass), so that a test reads them from the output
// instead of from the pixels of the HUD.
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/culling.h"
#include "engine/render/worldpass.h"
#include "engine/world/entities.h"

static void framestatistics()
{
    consoleinfo("frame gl %d batches %d tris %d verts %d queries %d modelverts %d eva %d", renderstats.drawcalls,
                renderstats.texbatches, renderstats.trisdrawn, renderstats.vertsdrawn, querycount(), renderstats.modelverts,
                renderstats.extrachunkverts);
}
static int framestatisticsreg = registercommand("framestatistics", framestatistics, "");
