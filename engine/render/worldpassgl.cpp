// The GL side of the world passes: the chunk walks of one view with their depth pre-pass and
// occlusion queries, the colour pass through the batches, chunks beyond the fog, the glow, caustics
// and water-fog passes, the sky faces, shadow receivers, the map-model pass, the edit outline and the
// depth-effect geometry.
#include <climits>
#include <cmath>
#include "engine/client/clientstages.h"
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/culling.h"
#include "engine/render/framehooks.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "engine/render/renderframe.h"
#include "engine/render/geompass.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texslot.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/lightmaps.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"

// Filled by drawchunk during the colour walk and emptied by drawfoggedchunks later in the same
// worldgeometrypass, so it is empty again when the next view begins.
static growarray<geomchunk *> foggedchunks;

static fvec3 cameraeye()
{
    physbody *v = viewbody();
    return v ? v->pos : fvec3();
}

// Tests the box of the chunk's geometry, which is a different box from the boundsmin/boundsmax one
// that the occlusion queries draw.
static bool geometryhiddenbypvs(const geomchunk *c)
{
    int size[3] = { c->geommax[0] - c->geommin[0], c->geommax[1] - c->geommin[1], c->geommax[2] - c->geommin[2] };
    return pvsoccluded(c->geommin, size);
}

static void flushifqueries()
{
    if(ati_oq_bug) glFlush();
}

void beginquery(queryslot *q) { glfn.beginquery(GL_SAMPLES_PASSED_ARB, q->glquery); }
void endquery()
{
    glfn.endquery(GL_SAMPLES_PASSED_ARB);
    flushifqueries();
}

// GL is called only when the remembered mask differs, so code that sets the mask directly must put
// it back before these helpers run again, or they would skip a change that is needed. Alpha stays
// masked while reflectfading is set, even when colour is turned on.
static void setcolourmask(geompassstate &state, bool on)
{
    if(state.colourmask == on) return;
    glColorMask(on, on, on, on && !reflectfading);
    state.colourmask = on;
}
static void setdepthmask(geompassstate &state, bool on)
{
    if(state.depthmask == on) return;
    glDepthMask(on);
    state.depthmask = on;
}

// the faces of a box turned towards the eye, relative to ref and shifted left by shift
void drawqueryboxfaces(const int bo[3], const int bs[3], const fvec3 &eye, int shift, const int ref[3])
{
    // Twelve corners are room for three quads, the most sides of a box that can face one point.
    // With shift 3 a corner at 100 and a reference of 96 give (100 - 96) * 8 = 32; the difference
    // may be negative, which the multiplication handles.
    int corners[12][3];
    int n = queryboxcorners(bo, bs, eye, corners);
    glBegin(GL_QUADS);
    for(int i = 0; i < n; i++)
        glVertex3f(float((corners[i][0] - ref[0]) * (1 << shift)), float((corners[i][1] - ref[1]) * (1 << shift)),
                   float((corners[i][2] - ref[2]) * (1 << shift)));
    glEnd();
    extravertcount += n;
}

// Draws the chunk's bounding box into the query with colour and depth writes off, so that the
// samples are counted but the picture and the depth buffer stay as they were. The masks and the
// shader are left changed: drawchunkdepth sets its own again, and worldgeometrypass turns both
// masks back on after the first walk.
static void drawchunkqueryproxy(geompassstate &state, queryslot *q, geomchunk *c)
{
    useshader(stockshadernocolor);
    setcolourmask(state, false);
    setdepthmask(state, false);
    fvec3 eye = cameraeye();
    // A reflection measures the eye at the height of the water plane when choosing which box faces
    // to draw.
    if(reflecting) eye.z = reflectz;
    beginquery(q);
    int size[3] = { c->boundsmax[0] - c->boundsmin[0], c->boundsmax[1] - c->boundsmin[1], c->boundsmax[2] - c->boundsmin[2] };
    static const int zero[3] = { 0, 0, 0 };
    // The box has to be in the same space as the matrix in force. With a chunk origin set, that is
    // eighths of a unit relative to it, hence shift 3; without one (chunkorigin[0] negative) it is
    // plain world units from zero.
    bool origin = chunkorigin[0] >= 0;
    // the eye relative to the same reference as the box
    drawqueryboxfaces(c->boundsmin, size, eye, origin ? 3 : 0, origin ? chunkorigin : zero);
    endquery();
}

static void drawchunkdepth(geompassstate &state, geomchunk *c)
{
    // Chunks can share a vertex buffer, so the arrays are bound again only when the buffer
    // changes. The draw call then picks out this chunk by its own index data and its minvert to
    // maxvert range.
    if(!state.vbufset || state.vbuf != c->vertexbuffer) bindchunkarrays(state, passdepth, c);
    setdepthmask(state, true);
    setcolourmask(state, false);
    if(renderpath == 2 && apple_glsldepth_bug)
    {
        static shaderrecord *nocolorglsl = nullptr;
        if(!nocolorglsl) nocolorglsl = findshader("nocolorglsl");
        useshader(nocolorglsl ? nocolorglsl : stockshadernocolor);
    }
    else useshader(stockshadernocolor);
    int count = 3 * c->trianglecount;
    if(glhasdrawrange && glfn.drawrangeelements)
        glfn.drawrangeelements(GL_TRIANGLES, c->minvert, c->maxvert, count, GL_UNSIGNED_SHORT, (const void *)c->indexdata);
    else glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, (const void *)c->indexdata);
    renderstats.drawcalls++;
    renderstats.extrachunkverts += c->vertexcount;
}

// The kind decides how a chunk is drawn. The two colour kinds go through the batches or are put
// aside as fogged, the depth kind is drawn at once, the glow kind queues only its glowing element
// sets, and the remaining kinds draw the whole chunk directly. withquery asks for the samples to
// be counted in the slot the walk has already stored in the chunk.
static void drawchunk(geompassstate &state, geomchunk *c, int kind, bool fogpass, bool withquery)
{
    if(kind == passlit || kind == passunlit)
    {
        renderstats.vertsdrawn += c->vertexcount;
        // Both are cleared before the fog test and the shader test, so a chunk that leaves early
        // or is drawn without shaders does not keep the shadow and light choice of an earlier
        // view.
        c->inshadowmap = 0;
        c->dynlightmask = 0;
        // In a fog pass a chunk counts as fogged when its top lies at least waterfog below the
        // surface: with reflectz 100 and waterfog 30, a geommax[2] of 70 or less. Other passes use
        // the cull state.
        bool fogged = fogpass ? reflectz - waterfog >= c->geommax[2] : c->cullstate == cullfogged;
        if(fogged)
        {
            foggedchunks.append(c);
            return;
        }
        if(renderpath && !envmapping)
        {
            c->inshadowmap = framehook.isshadowmapreceiver(c);
            framehook.assignvalights(c);
        }
        if(!withquery)
        {
            // Without a query the batches may gather over many chunks, and the caller flushes what
            // is left after its walk. With batchgeom off they are flushed after each chunk
            // instead.
            queuechunkbatches(c);
            if(!batchgeom && batchesqueued()) flushbatches(state, kind);
            return;
        }
        queryslot *q = reflectside ? nullptr : (reflecting ? c->reflectquery : c->query);
        if(q)
        {
            // Batches of earlier chunks must be out before the query begins, or their samples
            // would be counted for this chunk. The flush before endquery is needed for the
            // opposite reason: it brings this chunk's own draws inside the query.
            flushbatches(state, kind);
            beginquery(q);
        }
        queuechunkbatches(c);
        if(q)
        {
            flushbatches(state, kind);
            endquery();
        }
        return;
    }
    if(kind == passdepth)
    {
        queryslot *q = withquery && !reflectside ? (reflecting ? c->reflectquery : c->query) : nullptr;
        if(q) beginquery(q);
        drawchunkdepth(state, c);
        if(q) endquery();
        return;
    }
    if(kind == passglow)
    {
        if(!(c->layermask & (1 << texlayerglow))) return;
        // Tracks the byte offset of the current element set in the index data, two bytes to an
        // index. After sets with length[5] of 30 and 12 it has moved on by 84 bytes. Skipped sets
        // must advance it too, or the following run would draw the wrong triangles.
        uintptr_t position = c->indexdata;
        for(int i = 0; i < c->elementsetcount;)
        {
            int start = i;
            uintptr_t startpos = position;
            // Collects the longest run of neighbouring sets whose slot has a glow layer that is
            // not drawn yet, so that the run is queued in one call. An empty run means the set at
            // i has no glow to draw, and it is stepped over.
            while(i < c->elementsetcount)
            {
                texslot &slot = slotbyindex(c->elementsets[i].texture, false);
                if(!(slot.kindmask & (1 << texlayerglow)) || slot.glowdrawn) break;
                position += 2 * c->elementsets[i].length[5];
                i++;
            }
            if(i > start) queuechunkbatches(c, &c->elementsets[start], i - start, startpos);
            else
            {
                position += 2 * c->elementsets[i].length[5];
                i++;
            }
        }
        if(!batchgeom) flushbatches(state, passglow);
        return;
    }
    if(!state.vbufset || state.vbuf != c->vertexbuffer)
    {
        bindchunkarrays(state, kind, c);
        // The water-fog plane is renewed with each new binding, after bindchunkarrays has run for
        // the new chunk.
        if(kind == passwaterfog) updatewaterfogplane(state, kind);
    }
    drawchunktriangles(c);
}

static geomchunk *firstlisted() { return reflecting ? reflectedchunks : visiblechunks; }
static geomchunk *nextlisted(geomchunk *c) { return reflecting ? c->nextreflected : c->nextvisible; }

static bool frustumrejects(const geomchunk *c) { return cellvisibility(c->regionorigin, c->regionsize) == culloutside; }
// Which side is rejected depends on reflectside. When it is negative, a chunk wholly above the
// plane is rejected; otherwise one wholly at or below it. At reflectz 64 that means geommin[2]
// above 64 in the first case and geommax[2] of 64 or less in the second.
static bool belowreflection(const geomchunk *c) { return reflectside < 0 ? c->geommin[2] > reflectz : reflectz >= c->geommax[2]; }

// Draws the view's chunks once more for one extra layer. It relies on the occlusion and
// reflecthidden values left by the walks of the same view, so it must come after them, and it
// leaves out the fogged chunks, which have been drawn in a flat colour.
static void drawextrapass(geompassstate &state, int kind, bool fogpass)
{
    // Forces a new binding at the first chunk, since the arrays bound by the previous pass may not
    // suit this kind.
    state.vbufset = false;
    for(geomchunk *c = firstlisted(); c; c = nextlisted(c))
    {
        if(!c->elementsetcount || c->occlusion) continue;
        if(reflectside)
        {
            if(belowreflection(c) || frustumrejects(c)) continue;
            // Ending the walk here is right only because the list is in order of rising distance.
            // With occlusion queries in use the distance limit does not apply.
            if(!(occlusionqueries && oqfrags) && c->distance > reflectdist) break;
        }
        else if(reflecting)
        {
            if(reflectz >= c->geommax[2] || c->reflecthidden) continue;
        }
        if(fogpass ? reflectz - waterfog >= c->geommax[2] : c->cullstate == cullfogged) continue;
        drawchunk(state, c, kind, fogpass, false);
    }
    flushbatches(state, kind);
}

// Draws the chunks put aside by drawchunk in the flat water colour and untextured. They are
// queried here only when there was no depth pass, because a depth pass has already counted their
// samples and the slot must not be begun a second time.
static void drawfoggedchunks(geompassstate &state, bool withquery)
{
    static shaderrecord *fogworld = nullptr;
    if(!fogworld) fogworld = findshader("fogworld");
    if(renderpath && fogworld) useshader(fogworld);
    glDisable(GL_TEXTURE_2D);
    uint8_t rgb[3];
    liquidcolour(matwater, rgb);
    glColor3ub(rgb[0], rgb[1], rgb[2]);
    state.vbufset = false;
    for(int i = 0; i < foggedchunks.count; i++)
    {
        geomchunk *c = foggedchunks[i];
        if(!state.vbufset || state.vbuf != c->vertexbuffer) bindchunkarrays(state, passwaterfog, c);
        queryslot *q = withquery && !reflectside ? (reflecting ? c->reflectquery : c->query) : nullptr;
        if(q) beginquery(q);
        int count = 3 * c->trianglecount;
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, (const void *)c->indexdata);
        renderstats.drawcalls++;
        renderstats.trisdrawn += c->trianglecount;
        if(q) endquery();
    }
    glEnable(GL_TEXTURE_2D);
    foggedchunks.clear();
}

// True when the eye is inside the chunk's cube or within one unit of it: for origin 64 and size
// 64, from 63 to 129 on all three axes. No side of a box faces an eye inside it, so a box query
// there would count no samples and hide the chunk around the camera.
static bool cameranear(const geomchunk *c)
{
    fvec3 e = cameraeye();
    for(int i = 0; i < 3; i++)
        if(e[i] < c->regionorigin[i] - 1 || e[i] > c->regionorigin[i] + c->regionsize + 1) return false;
    return true;
}

// A slot can pass to another owner while the chunk still points at it, so its answer means
// something for this chunk only while the owner matches.
static bool ownsquery(const geomchunk *c) { return c->query && c->query->owner == c; }

// a chunk's occlusion from its query's result, else from the PVS; an answer not there yet is not
// waited for and counts as seen
static void readchunkquery(geomchunk *c)
{
    // A hidden answer raises the state by one, up to 2: a visible chunk goes 0, 1, 2 over
    // successive hidden answers. At 1 the chunk itself is already drawn as a box, but its children
    // are skipped only above 1. One answer that is not hidden drops the state to that of the PVS
    // test.
    if(queryoccluded(c->query, true)) c->occlusion = std::min(c->occlusion + 1, 2);
    else c->occlusion = geometryhiddenbypvs(c) ? occgeomhidden : occvisible;
}

// a queried chunk takes a new slot: a hidden one draws only its box into it, a visible one itself
static void queryordraw(geompassstate &state, geomchunk *c, int K, bool fogpass)
{
    // The old answer must have been read before this call, because the slot is replaced here. When
    // no slot is to be had, a visible chunk is still drawn, just not queried, while a hidden one
    // draws nothing this time.
    c->query = acquirequery(c);
    if(!c->occlusion) drawchunk(state, c, K, fogpass, true);
    else if(c->query) drawchunkqueryproxy(state, c->query, c);
}

// main views drawn; a chunk whose box last frame's answer hid again draws that box only every other
// frame, half of such chunks on even frames and half on odd ones: the boxes of hidden chunks cost a
// software rasterizer about the fragments their geometry would. A chunk that comes into view shows at
// most two frames late (one skipped frame, then its box's answer a frame later).
static unsigned mainviewframes = 0;

static bool restsfromquery(const geomchunk *c)
{
    int s = c->regionsize ? c->regionsize : 1;
    // Neighbouring chunks of one size get keys of different parity. With size 64, origins (64,0,0)
    // and (128,0,0) have keys 1 and 2; in frame 10 the sums are 11 and 12, so the first rests and
    // the second draws its box, and in frame 11 they change places.
    unsigned key = unsigned(c->regionorigin[0] / s + c->regionorigin[1] / s + c->regionorigin[2] / s);
    return ((mainviewframes + key) & 1) != 0;
}

// the eye of the last main view's queries: answers seen from far elsewhere (a teleport, a placed
// camera, a capture from another spot) say nothing about this view
static fvec3 lastqueryeye(-1e9f, -1e9f, -1e9f);
static const float queryeyejump = 16;

// Stores the eye as well as comparing it, so it must run once per main view: a second call in the
// same view would find no jump. The far starting value makes the first view count as jumped.
static bool queryeyejumped()
{
    fvec3 eye = cameraeye();
    bool jumped = (eye - lastqueryeye).magnitude() > queryeyejump;
    lastqueryeye = eye;
    return jumped;
}

// the main view whose eye jumped; reflections drawn before the main view (without framebuffer
// objects) see the jump by the eye's distance from the last main view's
static unsigned jumpedframe = ~0u;
static bool reflectanswersstale()
{
    // The first test serves reflections drawn after the main view, when the new eye is already
    // stored and the distance would be zero. The second serves those drawn before it.
    return jumpedframe == mainviewframes || (cameraeye() - lastqueryeye).magnitude() > queryeyejump;
}

// the first walk: the main view, a reflection, or a refraction
static void firstwalk(geompassstate &state, int K, bool fogpass)
{
    // The order of the tests matters: queryeyejumped is not called for a reflection or refraction,
    // which would otherwise overwrite the main view's eye.
    bool jumped = !reflecting && !reflectside && queryeyejumped();
    if(jumped) jumpedframe = mainviewframes;
    bool reflectqueries = reflecting && occlusionqueries && oqfrags && oqreflect;
    bool stale = reflecting && reflectanswersstale();
    geomchunk *prev = nullptr;
    for(geomchunk *c = firstlisted(); c; prev = c, c = nextlisted(c))
    {
        if(!c->elementsetcount) continue;
        if(reflectside)
        {
            // A refraction makes no queries of its own and takes over the occlusion that the main
            // view left in the chunk. The true passed to drawchunk has no effect here, since a set
            // reflectside selects no slot.
            if(belowreflection(c) || c->occlusion || frustumrejects(c)) continue;
            if(!(occlusionqueries && oqfrags) && c->distance > reflectdist) break;
            drawchunk(state, c, K, fogpass, true);
            continue;
        }
        if(reflecting)
        {
            if(reflectz >= c->geommax[2]) continue;
            // Cleared before anything else is decided, because secondwalk and drawextrapass read
            // this flag and would go by an earlier reflection's value.
            c->reflecthidden = false;
            if(!reflectqueries)
            {
                drawchunk(state, c, K, fogpass, true);
                continue;
            }
            // the answer of the last reflection at this height, taken only when it is there: an
            // unfinished one counts as seen, as in the main view. A chunk that comes into the
            // reflection shows a frame late.
            queryslot *last = c->reflectanswer;
            // The slot is owned by the address of reflectanswer and not by the chunk, which keeps
            // it apart from the main view's slot. An answer for another water height says nothing
            // about this one, so the height must match as well.
            bool hidden =
                !stale && last && last->owner == &c->reflectanswer && c->reflectanswerz == reflectz && queryoccluded(last, true);
            // Taken only after the last answer has been read, since this replaces the pointer to
            // it. If no slot is free, a hidden chunk draws nothing now and counts as seen in the
            // next reflection, because reflectanswer is then null.
            queryslot *q = acquirequery(&c->reflectanswer);
            c->reflectquery = c->reflectanswer = q;
            c->reflectanswerz = reflectz;
            c->reflecthidden = hidden;
            if(hidden)
            {
                if(q) drawchunkqueryproxy(state, q, c);
                continue;
            }
            // seen: its depth (with the depth pass) or its colour goes into the query
            drawchunk(state, c, K, fogpass, true);
            continue;
        }
        // Chunks that are drawn without a query: all of them when queries are off, those around
        // the camera, and without a depth pass also those within oqdist, by default 256 units.
        // Their only occlusion test is the PVS.
        bool plain = !occlusionqueries || !oqfrags || (!zpass && c->distance <= oqdist) || cameranear(c) || !oqgeom;
        if(plain)
        {
            // Dropping the slot keeps drawchunk from beginning a query on it and later frames from
            // reading an old answer.
            c->query = nullptr;
            c->occlusion = geometryhiddenbypvs(c) ? occgeomhidden : occvisible;
            if(c->occlusion) continue;
            drawchunk(state, c, K, fogpass, true);
            continue;
        }
        geomchunk *parent = c->parentchunk;
        if(!zpass)
        {
            // a parent whose box last frame's answer hid (it comes earlier in the list, so its state
            // is this frame's) hides its children: their boxes lie inside its box, and one box for
            // the group costs a fraction of their fragments
            if(parent && parent->occlusion > 1)
            {
                c->query = nullptr;
                c->occlusion = occparenthidden;
                continue;
            }
            // After a jump the old answer is passed over and the PVS decides alone, so what was
            // hidden from the previous spot is not missing from the new one.
            if(jumped) c->occlusion = geometryhiddenbypvs(c) ? occgeomhidden : occvisible;
            else if(ownsquery(c)) readchunkquery(c);
            // out from under a parent seen again: drawn and queried by its own geometry, so that it
            // shows as late as the parent (one frame), not a box's answer later
            else if(c->occlusion == occparenthidden) c->occlusion = occvisible;
            // Resting drops the slot but keeps the state. In the next frame ownsquery therefore
            // fails, the state is still occqueryhidden, the parity has flipped, and queryordraw
            // puts the box into a new query; the frame after that can read its answer.
            if(c->occlusion == occqueryhidden && restsfromquery(c))
            {
                c->query = nullptr;
                continue;
            }
            queryordraw(state, c, K, fogpass);
            continue;
        }
        if(!oqbatch)
        {
            // The parent is hidden itself, or its query has no sample count yet (negative). The
            // child then gets no query of its own: it is marked hidden if it was hidden before or
            // the PVS hides it, and otherwise lays down its depth unqueried.
            if(parent && (parent->occlusion == occparenthidden ||
                          (parent->occlusion == occqueryhidden && ownsquery(parent) && parent->query->samples < 0)))
            {
                c->query = nullptr;
                if(c->occlusion || geometryhiddenbypvs(c))
                {
                    c->occlusion = occparenthidden;
                    continue;
                }
                drawchunk(state, c, K, fogpass, true);
                continue;
            }
            // The state used here is still the one left by the previous frame; secondwalk reads
            // the new query and settles what gets its colour drawn.
            queryordraw(state, c, K, fogpass);
            continue;
        }
        // zpass with oqbatch: a chunk that last frame's answer saw drawn is queried by its own depth, a
        // hidden one by its box; the colour pass draws the chunks seen, and no answer of this frame is
        // waited for (an answer not there yet counts as seen). A chunk that comes out from behind a
        // wall shows one frame late.
        if(parent && parent->occlusion > 1)
        {
            c->query = nullptr;
            c->occlusion = occparenthidden;
            continue;
        }
        // Must come before acquirequery, which replaces the slot this answer is read from.
        bool succeeded = !jumped && ownsquery(c) && queryoccluded(c->query, true);
        c->query = acquirequery(c);
        // A hidden answer counts only when there is a new slot to ask again with. Without one the
        // chunk falls back to the PVS and is drawn unless that hides it.
        if(succeeded && c->query) c->occlusion = std::min(c->occlusion + 1, 2);
        else c->occlusion = geometryhiddenbypvs(c) ? occgeomhidden : occvisible;
        if(c->occlusion)
        {
            if(c->query) drawchunkqueryproxy(state, c->query, c);
            continue;
        }
        drawchunk(state, c, K, fogpass, true);
    }
    (void)prev;
}

// the colour walk after a depth pass
static void secondwalk(geompassstate &state, int K, bool fogpass)
{
    // The walk holds a pointer to the link that leads to the chunk, so a chunk can be taken out by
    // overwriting that link. After a removal link stays where it is, since it already leads to the
    // next chunk; in the other cases it moves on.
    geomchunk **link = reflecting ? &reflectedchunks : &visiblechunks;
    for(geomchunk *c = *link; c; c = *link)
    {
        geomchunk **next = reflecting ? &c->nextreflected : &c->nextvisible;
        if(!c->elementsetcount)
        {
            link = next;
            continue;
        }
        if(reflecting)
        {
            if(reflectz >= c->geommax[2])
            {
                link = next;
                continue;
            }
            if(c->reflecthidden)
            {
                // hidden for good this pass: out of the list (the walk goes on from the same place)
                if(c->occlusion > 1 || c->cullstate > 2)
                {
                    *link = *next;
                    continue;
                }
                link = next;
                continue;
            }
            drawchunk(state, c, K, fogpass, false);
            link = next;
            continue;
        }
        link = next;
        if(oqbatch)
        {
            // With oqbatch the first walk has already settled the state of each chunk it queried,
            // so no query is read here.
            if(!c->occlusion) drawchunk(state, c, K, fogpass, false);
            continue;
        }
        geomchunk *parent = c->parentchunk;
        // A parent that is hidden with a settled answer, or with no query at all, hides the child
        // too. While the parent's sample count is still negative, the child is judged by itself
        // below.
        if(parent && parent->occlusion > 1 && (!parent->query || parent->query->samples >= 0))
        {
            c->query = nullptr;
            c->occlusion = occqueryhidden;
            continue;
        }
        if(c->query) readchunkquery(c);
        else c->occlusion = geometryhiddenbypvs(c) ? occgeomhidden : occvisible;
        if(!c->occlusion) drawchunk(state, c, K, fogpass, false);
    }
}

// Draws one view in a fixed order: an optional depth walk, the colour walk, the chunks put aside
// as fogged, then the blended extra layers. The first walk decides what is hidden and the later
// steps use that, so they cannot be moved ahead of it. On the way out depth test, masks, blending,
// fog colour and buffer bindings are put back for the code that draws next.
void worldgeometrypass(float x, bool fogpass)
{
    geompassstate state;
    // the built-in lightmaps (entry 2 the bright one) exist even before any lighting was uploaded
    if(lightmaptextures.count < 6) createbuiltinlightmaps();
    // Caustics are dropped when the fixed pipeline has just one texture unit, or when a scale or
    // frame time of 0 switches them off.
    if(x && ((!renderpath && maxtmus <= 1) || !causticscale || !causticmillis)) x = 0;
    glEnableClientState(GL_VERTEX_ARRAY);
    bool depthfirst = false;
    // a reflection queries as the main view does: around its depth pass, or around its colour
    // pass where the probe left the depth pass out
    if(reflecting) depthfirst = occlusionqueries && oqfrags && oqreflect && zpass;
    else if(!reflectside)
    {
        // Only the main view turns the query sets over and advances the frame number. The
        // reflections and refractions of a frame share both, and the triangle and vertex counts
        // they add stay until the next main view.
        flipqueryset();
        mainviewframes++;
        renderstats.trisdrawn = renderstats.vertsdrawn = 0;
        depthfirst = zpass != 0;
    }
    bool shadow = intvarvalue("shadowmap") != 0;
    if(!depthfirst)
    {
        // Without a depth pass the first walk is the colour walk, so its texture and shader setup
        // has to be in place now. With one, the same setup waits until the depth has been drawn.
        setupgeompass(state, x, fogpass);
        if(shadow) framehook.pushshadowmap();
    }
    framehook.collectvisiblelights();
    glPushMatrix();
    forgetchunkorigin();

    int K = depthfirst ? passdepth : (nolights ? passunlit : passlit);
    firstwalk(state, K, fogpass);
    // The first walk leaves its last chunks queued. They have to go out here, before the masks and
    // the setup change.
    if(batchesqueued()) flushbatches(state, nolights ? passunlit : passlit);
    // The last chunk of the walk may have been a box or a depth draw, both of which leave colour
    // writes off.
    setcolourmask(state, true);
    setdepthmask(state, true);

    if(depthfirst)
    {
        setupgeompass(state, x, fogpass);
        if(shadow)
        {
            // Takes the chunk origin of the depth walk off the matrix before the shadow map is
            // pushed. The remembered origin must be forgotten along with it, or the next chunk
            // with the same origin would be drawn without its translation.
            glPopMatrix();
            glPushMatrix();
            framehook.pushshadowmap();
            forgetchunkorigin();
        }
        // The colour walk draws the same triangles at the depth already stored, which GL_LESS
        // would reject. If fogged chunks wait, the function stays at GL_LEQUAL for them too and is
        // set back after they are drawn.
        glDepthFunc(GL_LEQUAL);
        state.vbufset = false;
        int colourkind = nolights ? passunlit : passlit;
        secondwalk(state, colourkind, fogpass);
        flushbatches(state, colourkind);
        if(!foggedchunks.count) glDepthFunc(GL_LESS);
    }
    if(shadow) framehook.popshadowmap();
    cleanupgeompass(state);

    if(foggedchunks.count)
    {
        drawfoggedchunks(state, !depthfirst);
        if(depthfirst) glDepthFunc(GL_LESS);
    }

    // With shaders, caustics are the only layer drawn apart. Without them, glow, caustics and
    // water fog each get a pass of their own when the main setup had no texture unit left for
    // them.
    bool extra = renderpath
                     ? x != 0
                     : (glowpass && state.deferredglow) || (x >= 1 && state.causticsunit < 0) || (fogpass && state.fogunit < 0);
    if(extra)
    {
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        GLfloat fogc[4];
        // Kept because the glow and caustics passes change the fog colour; it is restored after
        // the last of them.
        glGetFloatv(GL_FOG_COLOR, fogc);
        static const GLfloat black[4] = { 0, 0, 0, 1 }, white[4] = { 1, 1, 1, 1 };
        if(!renderpath && glowpass && state.deferredglow)
        {
            glBlendFunc(GL_ONE, GL_ONE);
            // Glow is added to the picture, so it has to fade into black: a fully fogged fragment
            // then adds nothing.
            glFogfv(GL_FOG_COLOR, black);
            enabletexgen(2);
            // Values that match no real colour or axis, so that the first glowing batch sends its
            // own instead of relying on what an earlier pass left.
            state.glowcolour[0] = state.glowcolour[1] = state.glowcolour[2] = -1;
            state.glowunit = 0;
            state.texgenaxis = -1;
            drawextrapass(state, passglow, fogpass);
            disabletexgen(2);
        }
        if(renderpath ? x != 0 : (x >= 1 && state.causticsunit < 0))
        {
            setupcaustics(0, x, nullptr);
            if(renderpath) glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
            else glBlendFunc(GL_ZERO, GL_SRC_COLOR);
            // Fog must end in the colour that leaves the picture unchanged. With
            // GL_ONE_MINUS_SRC_COLOR that is black (the picture times 1 - 0), and with
            // GL_SRC_COLOR it is white (times 1).
            glFogfv(GL_FOG_COLOR, renderpath ? black : white);
            // Keeps the blending away from the alpha that a fading reflection has stored in its
            // target.
            if(reflectfading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            drawextrapass(state, passcaustics, fogpass);
            if(reflectfading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // Goes from unit 1 down to unit 0, so that unit 0 is left as the active one and keeps
            // its 2D texturing.
            for(int u = 1; u >= 0; u--)
            {
                setactivetexunit(u);
                resetunitenv(u);
                if(u || !renderpath) disabletexgen(2);
                if(u) glDisable(GL_TEXTURE_2D);
            }
            setactivetexunit(0);
        }
        if(!renderpath && fogpass && state.fogunit < 0)
        {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_TEXTURE_1D);
            glBindTexture(GL_TEXTURE_1D, makefogramptex());
            enabletexgen(1);
            uint8_t rgb[3];
            liquidcolour(matwater, rgb);
            glColor3ub(rgb[0], rgb[1], rgb[2]);
            drawextrapass(state, passwaterfog, true);
            disabletexgen(1);
            glDisable(GL_TEXTURE_1D);
            glEnable(GL_TEXTURE_2D);
        }
        glFogfv(GL_FOG_COLOR, fogc);
        glDisable(GL_BLEND);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
    }

    glPopMatrix();
    // With a buffer still bound, later code that passes plain memory pointers would have them read
    // as offsets into it.
    if(glhasvbo && glfn.bindbuffer)
    {
        glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
        glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    forgetboundtextures();
}

// A reflection sees other chunks than the main view, so its list is emptied and built afresh from
// the top chunks before the walks use it. A refraction keeps the main view's list.
void reflectedgeometrypass(bool caustics, bool fogpass)
{
    if(reflecting)
    {
        reflectedchunks = nullptr;
        cullreflectedchunks(topchunks.items, topchunks.count, 1);
    }
    worldgeometrypass(caustics ? 1 : 0, fogpass);
}

// ---- sky faces ----

int visibleskyfaces = 0, skyclipheight = INT_MAX;
static bool skydrawing = false;
static GLuint skyvbuf = 0;
static bool skyvbufset = false;

static void drawchunksky(geomchunk *c, bool explicitonly)
{
    // The matrix and vertex array are set up at the first chunk that really draws sky.
    // drawskygeometry looks at the same flag to undo them, so a view without sky touches neither.
    if(!skydrawing)
    {
        skydrawing = true;
        glEnableClientState(GL_VERTEX_ARRAY);
        glPushMatrix();
        forgetchunkorigin();
        skyvbufset = false;
    }
    if(!skyvbufset || skyvbuf != c->vertexbuffer)
    {
        skyvbuf = c->vertexbuffer;
        skyvbufset = true;
        setchunkorigin(c, false);
        if(glhasvbo && glfn.bindbuffer)
        {
            glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, c->vertexbuffer);
            glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, c->skybuffer);
        }
        glVertexPointer(3, floatvtx ? GL_FLOAT : GL_SHORT, chunkvertexstride(), (const void *)c->vertexdata);
    }
    // The explicit sky indices are stored after the plain ones. With a skycount of 36 and 12
    // explicit indices, explicitonly draws 12 starting at byte 72, and otherwise all 48 are drawn
    // from byte 0.
    int first = explicitonly ? c->skycount : 0, count = explicitonly ? c->explicitskycount : c->skycount + c->explicitskycount;
    if(count <= 0) return;
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, (const void *)(c->skydata + 2 * first));
    renderstats.drawcalls++;
    extravertcount += count / 3;
}

static int skyplain = 0, skyexplicit = 0;
static void addsky(geomchunk *c, bool explicitonly)
{
    // Counted whether or not the chunk is drawn below, so drawskygeometry can return true with
    // explicitonly set even when it has drawn nothing.
    skyplain += c->skycount;
    skyexplicit += c->explicitskycount;
    visibleskyfaces |= c->skyfaces & 0x3f;
    fvec3 eye = cameraeye();
    // A chunk offers its skyclip when none of the low five face bits is set or when skyclip lies
    // above the eye; otherwise it offers 0. With the eye at 100 and such a bit set, a skyclip of
    // 128 stays 128, while 64 becomes 0 and pulls the minimum down to 0 or less.
    int v = (!(c->skyfaces & 0x1f) || c->skyclip > eye.z) ? c->skyclip : 0;
    skyclipheight = std::min(skyclipheight, v);
    if(!explicitonly || c->explicitskycount) drawchunksky(c, explicitonly);
}

static void drawskychunks(const growarray<geomchunk *> &list, int s0)
{
    for(int i = 0; i < list.count; i++)
    {
        geomchunk *c = list[i];
        // A parent state above 2 is handed down and overwrites the child's own, so the whole
        // subtree is treated alike. The 1 passed in for the top chunks leaves their state as it
        // is.
        if(s0 > 2) c->cullstate = s0;
        if((c->cullstate == 0 && c->occlusion > 1) || c->cullstate == 4 || reflectz >= c->regionorigin[2] + c->regionsize ||
           frustumrejects(c))
            continue;
        if(c->skycount || c->explicitskycount) addsky(c, false);
        drawskychunks(c->subchunks, c->cullstate);
    }
}

bool drawskygeometry(bool explicitonly)
{
    skydrawing = false;
    visibleskyfaces = 0;
    skyplain = skyexplicit = 0;
    skyclipheight = INT_MAX;
    // A reflection walks the chunk tree itself and draws plain and explicit sky together, whatever
    // explicitonly says. The main view goes through its visible list.
    if(reflecting) drawskychunks(topchunks, 1);
    else
        for(geomchunk *c = visiblechunks; c; c = c->nextvisible)
        {
            if(c->occlusion >= 2 && (c->skyfaces & 0x80)) continue;
            if(!c->skycount && !c->explicitskycount) continue;
            addsky(c, explicitonly);
        }
    if(skydrawing)
    {
        glPopMatrix();
        glDisableClientState(GL_VERTEX_ARRAY);
        if(glhasvbo && glfn.bindbuffer)
        {
            glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
            glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
    }
    return skyplain + skyexplicit > 0;
}

// ---- the walks that draw whole chunks: shadow receivers, outline, depth effect ----

// draws the chunks the test admits with their own origin and arrays
template <class F> static void drawwholechunks(F admit)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glPushMatrix();
    forgetchunkorigin();
    // A fresh state for each walk, so no binding from an earlier pass is taken as still valid. The
    // kind is passdepth whatever the caller does; shader, masks and blending are the caller's to
    // set up before and undo after.
    geompassstate state;
    state.vbufset = false;
    for(geomchunk *c = visiblechunks; c; c = c->nextvisible)
    {
        if(!c->elementsetcount || !admit(c)) continue;
        if(!state.vbufset || state.vbuf != c->vertexbuffer) bindchunkarrays(state, passdepth, c);
        drawchunktriangles(c);
    }
    glPopMatrix();
    if(glhasvbo && glfn.bindbuffer)
    {
        glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
        glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

void drawshadowmapreceivers()
{
    // The pass depends on GL_MAX blending and does nothing without it.
    if(!glhasblendminmax) return;
    static shaderrecord *receiver = nullptr;
    if(!receiver) receiver = findshader("shadowmapreceiver");
    useshader(receiver);
    glDisable(GL_TEXTURE_2D);
    glCullFace(GL_BACK);
    glDepthMask(GL_FALSE);
    // Culling and depth test are both turned round: the opposite faces from the world passes are
    // kept, and they pass where they lie behind the stored depth. With GL_MAX the target keeps the
    // largest value of the overlapping receivers, in blue alone unless ati_minmax_bug leaves all
    // channels on.
    glDepthFunc(GL_GREATER);
    if(!ati_minmax_bug) glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
    glEnable(GL_BLEND);
    glfn.blendequation(GL_MAX_EXT);
    glBlendFunc(GL_ONE, GL_ONE);
    drawwholechunks([](geomchunk *c) { return c->cullstate < 2 && framehook.isshadowmapreceiver(c); });
    glDisable(GL_BLEND);
    glfn.blendequation(GL_FUNC_ADD_EXT);
    glCullFace(GL_FRONT);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
}

void editoutlinepass()
{
    useshader(stockshadernotexture);
    glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The setting is packed as 0xRRGGBB: 0xFF8000 gives 255, 128, 0.
    glColor3ub((outline >> 16) & 0xFF, (outline >> 8) & 0xFF, outline & 0xFF);
    beginpolyoffset(GL_POLYGON_OFFSET_LINE);
    // With dtoutline off the lines also show through nearer walls.
    if(!dtoutline) glDisable(GL_DEPTH_TEST);
    drawwholechunks([](geomchunk *c) { return c->occlusion == occvisible; });
    if(!dtoutline) glEnable(GL_DEPTH_TEST);
    endpolyoffset(GL_POLYGON_OFFSET_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    useshader(stockshaderdefault);
}

// Picks the split shader for a negative count, sends the scales and offsets worked out by
// depthfxparams, and draws the unhidden chunks that meet the box. The shader must be in use before
// the parameters are sent.
void depthfxgeometrypass(const fvec3 &mn, const fvec3 &mx, float scale, const float *offsets, int count)
{
    static shaderrecord *split = nullptr, *plain = nullptr;
    if(count < 0)
    {
        if(!split) split = findshader("depthfxsplitworld");
        useshader(split);
    }
    else
    {
        if(!plain) plain = findshader("depthfxworld");
        useshader(plain);
    }
    float S[4], O[4];
    depthfxparams(scale, offsets, count, S, O);
    sendshaderlocalv("depthscale", false, 0, S);
    sendshaderlocalv("depthoffsets", false, 1, O);
    glDisable(GL_TEXTURE_2D);
    fvec3 lo = mn, hi = mx;
    drawwholechunks(
        [&](geomchunk *c)
        {
            if(c->occlusion) return false;
            // One axis on which the cube and the box are apart is enough to leave the chunk out;
            // touching counts as meeting. A cube from 64 to 128 is kept for a box that begins at
            // 128.
            for(int i = 0; i < 3; i++)
                if(c->regionorigin[i] > hi[i] || lo[i] > c->regionorigin[i] + c->regionsize) return false;
            return true;
        });
    glEnable(GL_TEXTURE_2D);
    useshader(stockshaderdefault);
}

// ---- map models ----

static cubeentlinks *visiblegroups = nullptr, *lastgroup = nullptr;
static growarray<cubeentlinks *> drawngroups;
// Runs on from frame to frame, so the share of queried groups moves over different groups when
// their number is not a multiple of oqmm.
static int groupqueries = 0;

// Builds one linked list of the model groups in view: seen groups first, by rising distance, then
// the hidden ones, marked with distance -1. The models of seen groups are flagged drawpending,
// which mapmodelpass clears as it draws them.
static void collectvisiblemodelgroups(growarray<worldentity *> &ents)
{
    visiblegroups = lastgroup = nullptr;
    fvec3 eye = cameraeye();
    for(geomchunk *c = visiblechunks; c; c = c->nextvisible)
    {
        if(!c->mapmodels || c->cullstate > 1 || c->occlusion > 1) continue;
        for(int j = 0; j < c->mapmodels->count; j++)
        {
            cubeentlinks *g = (*c->mapmodels)[j];
            int v = cellvisibility(g->origin, g->size);
            if(v == cullfogged || v == culloutside) continue;
            int size[3] = { g->bbmax[0] - g->bbmin[0], g->bbmax[1] - g->bbmin[1], g->bbmax[2] - g->bbmin[2] };
            if(pvsoccluded(g->bbmin, size)) continue;
            // last frame's answer for the group; one not back yet counts as seen
            queryslot *q = (queryslot *)g->query;
            if(q && q->owner == g && queryoccluded(q, true))
            {
                g->distance = -1;
                g->next = nullptr;
                if(lastgroup) lastgroup->next = g;
                else visiblegroups = g;
                lastgroup = g;
                continue;
            }
            bool any = false;
            for(int k = 0; k < g->mapmodels.count; k++)
            {
                int id = g->mapmodels[k];
                if(id < 0 || id >= ents.count) continue;
                worldentity &e = *ents[id];
                // A model can belong to several groups. The first group to reach it sets the flag,
                // and a later group that finds nothing unflagged is not listed.
                if(e.drawpending || !mapmodeleligible(e)) continue;
                e.drawpending = true;
                any = true;
            }
            if(!any) continue;
            int hi[3] = { g->origin[0] + g->size, g->origin[1] + g->size, g->origin[2] + g->size };
            g->distance = (int)boxdistance(eye, g->origin, hi);
            cubeentlinks **at = &visiblegroups, *before = nullptr;
            // The walk stops at the first hidden group as well as at a farther one, so a seen
            // group never lands behind the hidden ones that are appended at the tail.
            while(*at && (*at)->distance >= 0 && (*at)->distance < g->distance)
            {
                before = *at;
                at = &(*at)->next;
            }
            g->next = *at;
            *at = g;
            if(!g->next) lastgroup = g;
            (void)before;
        }
    }
}

void mapmodelpass()
{
    if(!activeclientents) return;
    growarray<worldentity *> &ents = activeclientents->entitylist();
    collectvisiblemodelgroups(ents);
    bool doquery = occlusionqueries && oqfrags && oqmm;
    drawngroups.clear();
    framehook.openmodelbatch();
    for(cubeentlinks *g = visiblegroups; g; g = g->next)
    {
        if(g->distance < 0) continue;
        bool first = true;
        queryslot *q = nullptr;
        for(int k = 0; k < g->mapmodels.count; k++)
        {
            int id = g->mapmodels[k];
            if(id < 0 || id >= ents.count) continue;
            worldentity &e = *ents[id];
            if(!e.drawpending || !mapmodeleligible(e)) continue;
            if(first)
            {
                first = false;
                drawngroups.append(g);
                // Only every oqmm-th group is queried, at the default of 4 the 4th, 8th, 12th and
                // so on, and none at distance 0, where the eye is within the group's cube. doquery
                // already needs a nonzero oqmm, so the remainder never divides by zero.
                if(doquery && g->distance > 0 && ++groupqueries % oqmm == 0)
                {
                    q = acquirequery(g);
                    if(q) framehook.attachmodelquery(q);
                }
                // Also stores null for a group that is not queried, which then counts as seen next
                // frame.
                g->query = q;
            }
            drawmapmodelentity(e);
            // Cleared at once, so that another group holding the same model does not draw it
            // twice.
            e.drawpending = false;
        }
        if(!first && q) framehook.flushmodelquery();
    }
    framehook.flushmodelbatches();
    bool boxes = false;
    fvec3 eye = cameraeye();
    static const int zero[3] = { 0, 0, 0 };
    // The hidden groups' boxes come after the models have been flushed, so the depth they are
    // tested against includes the models just drawn.
    for(cubeentlinks *g = visiblegroups; g; g = g->next)
    {
        if(g->distance >= 0) continue;
        if(!doquery)
        {
            g->query = nullptr;
            continue;
        }
        // A hidden group can show again only through a new answer or through having no query. If
        // no slot is free, the stored null makes it count as seen next frame.
        queryslot *q = acquirequery(g);
        g->query = q;
        if(!q) continue;
        if(!boxes)
        {
            boxes = true;
            glDepthMask(GL_FALSE);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            useshader(stockshadernocolor);
        }
        beginquery(q);
        int size[3] = { g->bbmax[0] - g->bbmin[0], g->bbmax[1] - g->bbmin[1], g->bbmax[2] - g->bbmin[2] };
        drawqueryboxfaces(g->bbmin, size, eye, 0, zero);
        endquery();
    }
    if(boxes)
    {
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, reflectfading ? GL_FALSE : GL_TRUE);
    }
}

void renderreflectedmapmodels()
{
    if(!activeclientents) return;
    growarray<worldentity *> &ents = activeclientents->entitylist();
    growarray<cubeentlinks *> local;
    // A reflection gathers its groups from the reflected chunks. Other water views reuse the
    // groups drawn by the last mapmodelpass, which must therefore have run before them.
    growarray<cubeentlinks *> &list = reflecting ? local : drawngroups;
    if(reflecting)
        for(geomchunk *c = reflectedchunks; c; c = c->nextreflected)
            if(c->mapmodels && c->distance <= reflectdist)
                for(int j = 0; j < c->mapmodels->count; j++) local.append((*c->mapmodels)[j]);
    bool any = false;
    for(int i = 0; i < list.count; i++)
    {
        cubeentlinks *g = list[i];
        // The condition as a whole picks the side: a reflection, or a positive reflectside, skips
        // groups whose top is at or below the plane, and the other views skip those whose bottom
        // is at or above it.
        if(reflecting || reflectside > 0 ? reflectz >= g->bbmax[2] : g->bbmin[2] >= reflectz) continue;
        int v = cellvisibility(g->origin, g->size);
        if(v == cullfogged || v == culloutside) continue;
        for(int k = 0; k < g->mapmodels.count; k++)
        {
            int id = g->mapmodels[k];
            if(id < 0 || id >= ents.count || !mapmodeleligible(*ents[id])) continue;
            ents[id]->drawpending = true;
            any = true;
        }
    }
    if(any)
    {
        framehook.openmodelbatch();
        // Goes over all groups again, including those rejected above; the flag alone decides. A
        // model in two groups is drawn once, because its flag is cleared after the first draw.
        for(int i = 0; i < list.count; i++)
            for(int k = 0; k < list[i]->mapmodels.count; k++)
            {
                int id = list[i]->mapmodels[k];
                if(id < 0 || id >= ents.count || !ents[id]->drawpending) continue;
                drawmapmodelentity(*ents[id]);
                ents[id]->drawpending = false;
            }
        framehook.flushmodelbatches();
    }
}

// ---- GL objects ----

void releasechunkresources()
{
    // The chunks of the world tree are freed first, while the queries and shared pass resources
    // still exist. Without a world there is no tree to free.
    if(octroot) freesubtreechunks(octroot);
    deleteallqueries();
    releasegeompassresources();
}

static uint32_t createglquery()
{
    GLuint q = 0;
    glfn.genqueries(1, &q);
    return q;
}
static void destroyglquery(uint32_t id)
{
    GLuint q = id;
    glfn.deletequeries(1, &q);
}
static bool glqueryavailable(uint32_t id)
{
    GLuint r = 0;
    glfn.getqueryobjectuiv(id, GL_QUERY_RESULT_AVAILABLE_ARB, &r);
    return r != 0;
}
static int glqueryresult(uint32_t id)
{
    GLuint r = 0;
    glfn.getqueryobjectuiv(id, GL_QUERY_RESULT_ARB, &r);
    // The sample count is held as an int elsewhere and a negative one means no answer yet, so a
    // large unsigned result is capped and cannot turn negative.
    return r > INT_MAX ? INT_MAX : (int)r;
}
static void forgetowners() { forgetqueryowners(); }
static void resetoffscreenfxhook() { resetoffscreenfx(); }
// The comma expression fills the hooks while this unit's static variables are initialized and ends
// in 0, the value of the otherwise idle variable. The query and chunk code reaches GL through
// these pointers.
static int installed = (queryhook.create = createglquery, queryhook.destroy = destroyglquery,
                        queryhook.available = glqueryavailable, queryhook.result = glqueryresult,
                        geomhook.forgetqueryowners = forgetowners, geomhook.resetoffscreenfx = resetoffscreenfxhook, 0);
