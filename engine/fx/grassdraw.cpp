// Drawing grass: per visible chunk within reach, blades around each cached lattice point, with the
// "grass" shader or the fixed-function combine "C * T x 2", alpha-tested (and blended with grassblend).
#include <cmath>
#include "engine/client/mainloop.h"
#include "engine/core/clocks.h"
#include "engine/edit/lightsampling.h"
#include "engine/fx/grass.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/culling.h"
#include "engine/render/geomchunk.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/render/texrecord.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"

namespace
{
// The texture the open batch draws with; begingrass clears it because it can't tell what is bound
// when the pass starts.
texrecord *boundgrass = nullptr;
shaderrecord *grassshader = nullptr;
bool batchopen = false;
// eye and eyeheight are set by drawgrasspass before any chunk is drawn.
fvec3 eye;
float eyeheight = 0;

void beginbatch()
{
    if(!batchopen)
    {
        glBegin(GL_QUADS);
        batchopen = true;
    }
}
// GL allows no texture or state change between glBegin and glEnd, so this has to come before one.
void endbatch()
{
    if(batchopen)
    {
        glEnd();
        batchopen = false;
    }
}

void begingrass()
{
    glDisable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    // A grassblend of 20 keeps texels with alpha above 0.2; without blending the harder limit of
    // 0.6 cuts out the blade's shape.
    glAlphaFunc(GL_GREATER, grassblend ? grassblend / 100.0f : 0.6f);
    if(grassblend)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if(!grassshader) grassshader = findshader("grass");
    if(renderpath && grassshader) useshader(grassshader);
    boundgrass = nullptr;
    setactivetexunit(0);
    // Because of the doubling, a vertex colour of 128 shows the texture at about its own
    // brightness.
    setupunitcombine(0, "C * T x 2", nullptr);
    beginbatch();
}

void endgrass()
{
    endbatch();
    resetunitenv(0);
    if(renderpath) useshader(stockshaderdefault);
    if(grassblend) glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
    forgetboundtextures();
}

// True when the grass above the plane reflectz is wanted; otherwise what lies at or above it is
// skipped.
bool abovewaterpass() { return reflecting || reflectside > 0; }

void drawgrassblade(const grasssample &s, const fvec3 &P, float D, int i, float f, int n)
{
    int W = boundgrass && boundgrass->imagewidth > 0 ? boundgrass->imagewidth : 1;
    grassbladequad q;
    if(!makegrassblade(s, P, D, i, f, n, camright, W, q)) return;
    if(nolights || (fullbright && ineditmode)) glColor3ub(128, 128, 128);
    else glColor3ubv(s.colour);
    for(int k = 0; k < 4; k++)
    {
        glTexCoord2fv(q.tc[k]);
        glVertex3f(q.pos[k].x, q.pos[k].y, q.pos[k].z);
    }
    extravertcount += 4;
}

// Walks the cache in order: a slot record changes the texture for the samples after it, a header
// lets a whole triangle be skipped, and a sample becomes up to 2 * n blades. v is the horizontal
// view direction.
void drawchunkgrass(geomchunk *chunk, const fvec3 &v)
{
    grasscache &cache = *(grasscache *)chunk->grasscache;
    float g = float(grassgrid), reach = (g + eyeheight) * 2;
    bool above = abovewaterpass();
    for(int k = 0; k < cache.length(); k++)
    {
        const grasssample &s = cache[k];
        if(s.x & grassslotbit)
        {
            texslot &slot = slotbyindex(s.slot, false);
            if(!slot.autograss) continue;
            if(!slot.grasstexture || slot.grasstexture != boundgrass)
            {
                endbatch();
                if(!slot.grasstexture) slot.grasstexture = texturebyname(slot.autograss, 2, true, true);
                glBindTexture(GL_TEXTURE_2D, slot.grasstexture->gltex);
                boundgrass = slot.grasstexture;
                beginbatch();
            }
            continue;
        }
        // Undoes the packing of addgrasssample: the mask strips the kind bits from x, and z is in
        // quarter units.
        fvec3 P(float(chunk->regionorigin[0] + (s.x & grassoffsetmask)), float(chunk->regionorigin[1] + s.y),
                chunk->regionorigin[2] + s.z / 4.0f);
        fvec3 rel = P - eye;
        float D = rel.magnitude();
        bool behind = rel.dot(v) < 0;
        if(s.x & grassheaderbit)
        {
            float r = s.group.radius;
            bool skip = above ? reflectz > P.z + r : P.z - r >= reflectz;
            // The loop's own k++ steps over the header: a header at 10 with 30 samples moves k to
            // 40, then to 41, the first record after the group.
            if(skip || D > grassdist + r || (behind && D > r + reach)) k += s.group.count;
            continue;
        }
        if(above ? reflectz >= P.z + grassheight : P.z >= reflectz) continue;
        if(D > grassdist || (behind && D > grasswidth / 2 + reach)) continue;
        float horizontal = sqrtf(rel.x * rel.x + rel.y * rel.y);
        // Height above the grass is deducted from the horizontal distance, so grass seen from
        // above stays dense for longer; with grasslodz 150 each unit of height takes off 1.5.
        float Lz = std::max(horizontal - grasslodz / 100.0f * std::max(eye.z - P.z, 0.0f), 0.0f);
        // grasslod 0: the count falls to one blade at once away from the camera
        float lod = grasslod ? g - Lz / grasslod : (Lz > 0 ? 0 : g);
        // With grassgrid 6, grasslod 25 and grasssamples 50, an Lz of 50 gives lod 4 and n = 2.
        // The lower bound of 100 / grasssamples keeps one blade at greater distances.
        int n = int(grasssamples / 100.0f * std::max(lod, 100.0f / grasssamples));
        // Full height up to grassdist - grasstaper, then falling to 0 at grassdist: with 500 and
        // 200, a sample at 400 gets 0.5.
        float f = std::min(1 - (D + grasstaper - grassdist) / (grasstaper ? grasstaper : 1), 1.0f);
        // Even and odd blades stand in two crossing directions, n of each.
        for(int i = 0; i < 2 * n; i++) drawgrassblade(s, P, D, i, f, n);
    }
}
} // namespace

void drawgrasspass()
{
    // The test of grasssamples also protects the division by it in drawchunkgrass.
    if(!grass || !grasssamples || !grassdist) return;
    physbody *cam = viewbody();
    eye = cam ? cam->pos : fvec3();
    eyeheight = localplayer ? localplayer->eyelevel : 0;
    fvec3 v;
    // Pitch is left at 0, so looking up or down doesn't put nearby grass behind the viewer.
    dirfromangles(cam ? cam->yaw : 0, 0, 1, 0, v);
    bool above = abovewaterpass(), begun = false;
    for(geomchunk *c = visiblechunks; c; c = c->nextvisible)
    {
        if(!c->grasstris || c->grasstris->empty() || c->occlusion || c->distance > grassdist) continue;
        // Compares the chunk's whole height range with the plane, so a chunk that crosses it is
        // kept and its samples are tested singly.
        if(above ? reflectz > c->regionorigin[2] + c->regionsize : c->regionorigin[2] >= reflectz) continue;
        if(!c->grasscache) generategrass(c);
        // GL state is touched only once a chunk has passed the tests, and endgrass then runs
        // exactly when begingrass did.
        if(!begun)
        {
            begingrass();
            begun = true;
        }
        drawchunkgrass(c, v);
    }
    if(begun) endgrass();
}
