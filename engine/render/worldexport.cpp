// writeobj: the world geometry exactly as built into chunks, as a Wavefront ".obj" text file of
// positions and triangles (no normals, texture coordinates or materials).
#include "engine/render/geomchunk.h"
#include "engine/render/worldexport.h"
#include "engine/world/mapfile.h"
#include "engine/core/ident.h"
#include "common/files.h"
#include "common/fixedstring.h"
#include "common/safewrite.h"
#include <cmath>
#include <cstring>

namespace
{
// one coordinate: "%d" when it is integral, else "%.3f"
void writecoord(safefile &out, float v, const char *sep)
{
    // The size test keeps int(v) defined, since a float of 2147483648 or more does not fit an int;
    // such a value takes the "%.3f" branch, as does a NaN, which fails the equality. 64.0 is
    // written as "64" and 64.125 as "64.125", so eighths of a unit lose nothing.
    if(v == floorf(v) && fabsf(v) < 2147483648.0f) safeprintf(out, "%d%s", int(v), sep);
    else safeprintf(out, "%.3f%s", v, sep);
}

void writeobjcommand(const char *name) { writeobj(name); }
int writeobjreg = registercommand("writeobj", writeobjcommand, "s");
} // namespace

bool writeobj(const char *name)
{
    fixedstring file;
    fixedformat(file, "%s.obj", name ? name : "");
    cleanpath(file.text);
    if(!safewritepath(file.text, "writeobj")) return false;
    safefile out;
    if(!beginsafewrite(out, locatefile(file.text, "w"))) return false;
    safeputs(out, "# obj file of quillmarrow level\n");
    int vsize = worldvertexsize();
    for(geomchunk *c : allchunks)
    {
        uint16_t *indices;
        uint8_t *verts;
        if(!readbackchunk(c, indices, verts)) continue;
        for(int i = 0; i < c->vertexcount; i++)
        {
            const uint8_t *v = verts + i * vsize;
            float pos[3];
            if(floatvtx)
            {
                memcpy(pos, v, sizeof(pos));
                for(float &p : pos) p /= 8;
            }
            else
            {
                int16_t s[3];
                memcpy(s, v, sizeof(s));
                // Short positions count eighths from the 4096-aligned corner of the region plus
                // 4096. For a region origin of 5000 and a stored -100, the base is 4096 + 4096 =
                // 8192 and the result 8192 - 12.5 = 8179.5.
                for(int k = 0; k < 3; k++) pos[k] = float((c->regionorigin[k] & ~4095) + 4096) + s[k] / 8.0f;
            }
            safeputs(out, "v ");
            writecoord(out, pos[0], " ");
            writecoord(out, pos[1], " ");
            writecoord(out, pos[2], "\n");
        }
        for(int t = 0; t < c->trianglecount; t++)
        {
            safeputs(out, "f");
            // Negative OBJ indices count back from the last vertex written, so a chunk's faces
            // must follow its own vertices directly. With offset 100 and 3 vertices, index 100
            // becomes -3 and 102 becomes -1.
            for(int k = 0; k < 3; k++) safeprintf(out, " %d", int(indices[3 * t + k]) - c->vertexoffset - c->vertexcount);
            safeputs(out, "\n");
        }
        delete[] indices;
        delete[] verts;
    }
    return finishsafewrite(out);
}
