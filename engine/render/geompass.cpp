/*
 * Draws the chunks of world geometry in passes, grouping their element sets so that GL state
 * changes as little as possible. setupgeompass assigns texture units in a geompassstate,
 * queuechunkbatches links sets into a list ordered by batch key, flushbatches draws and empties
 * that list, and cleanupgeompass undoes the units. The state remembers what is bound, so each step
 * sends only what differs from the batch before. chunkorigin is shared by all of this: the matrix,
 * texture planes, fog plane and camera parameter are relative to it, so it has to be set before
 * they are computed.
 */
#include "engine/render/geompass.h"
#include <cmath>
#include <cstring>
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/framehooks.h"
#include "engine/render/geomchunk.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"

// World origin of the block whose matrix is loaded. Real origins are multiples of 4096, so -1
// matches none and the next setchunkorigin has to load its matrix.
int chunkorigin[3] = { -1, -1, -1 };

void forgetchunkorigin() { chunkorigin[0] = chunkorigin[1] = chunkorigin[2] = -1; }

// Loads the modelview matrix for the chunk's block and returns true only if the block changed,
// which tells the caller that values relative to the old origin are stale.
bool setchunkorigin(const geomchunk *chunk, bool adjustshadow)
{
    int o[3];
    // The origin is the upper corner of the 4096 block: a region at 5000 gives 4096 + 4096 = 8192.
    // Stored positions are signed shorts in eighths, so world 4096 is (4096 - 8192) * 8 = -32768
    // and the block's whole span up to 0 fits. Float vertices need no offset.
    for(int i = 0; i < 3; i++) o[i] = floatvtx ? 0 : (chunk->regionorigin[i] & ~4095) + 4096;
    if(o[0] == chunkorigin[0] && o[1] == chunkorigin[1] && o[2] == chunkorigin[2]) return false;
    memcpy(chunkorigin, o, sizeof(o));
    // The pop drops the previous block's matrix and the push keeps a copy of the base for the next
    // change, so the caller must have pushed one matrix before the first call.
    glPopMatrix();
    glPushMatrix();
    glTranslatef(o[0], o[1], o[2]);
    glScalef(0.125f, 0.125f, 0.125f);
    if(adjustshadow) framehook.adjustshadowmaporigin(o, 0.125f);
    return true;
}

// Bytes per vertex, which must agree with the layout in the vertex buffer: position (8 with
// padding as shorts, 12 as floats), then 4 for the lightmap coordinate and 4 for the normal. The
// fixed-function path stores no normal, and with nolights no lightmap coordinate either.
int chunkvertexstride()
{
    if(renderpath) return floatvtx ? 20 : 16;
    if(nolights) return floatvtx ? 12 : 8;
    return floatvtx ? 16 : 12;
}

static void bindbuffers(const geomchunk *chunk)
{
    // With no buffer bound, GL reads the vertex and index pointers as memory addresses instead of
    // buffer offsets, so the same calls serve both cases.
    if(!glhasvbo || !glfn.bindbuffer) return;
    glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, chunk->vertexbuffer);
    glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, chunk->indexbuffer);
}

void bindchunkarrays(geompassstate &state, int kind, geomchunk *chunk)
{
    // Dynamic lights are bound relative to chunkorigin, so a new origin makes them stale. Clearing
    // the mask lets flushbatches bind them again for a chunk whose mask is not zero.
    if(setchunkorigin(chunk, kind == passlit && !envmapping))
    {
        state.visibledynlights = 0;
        state.dynlightmask = 0;
    }
    bindbuffers(chunk);
    state.vbuf = chunk->vertexbuffer;
    state.vbufset = true;
    int stride = chunkvertexstride();
    const uint8_t *base = (const uint8_t *)chunk->vertexdata;
    glVertexPointer(3, floatvtx ? GL_FLOAT : GL_SHORT, stride, base);
    // The other passes read positions only; their texture coordinates are generated from the
    // planes.
    if(kind != passlit) return;
    int uv = floatvtx ? 12 : 8;
    if(state.lightmapunit >= 0)
    {
        // The coordinate pointer belongs to the active client unit, so the lightmap unit is
        // selected for this one call and the diffuse unit restored.
        glfn.clientactivetexture(GL_TEXTURE0_ARB + state.lightmapunit);
        glTexCoordPointer(2, GL_SHORT, stride, base + uv);
        glfn.clientactivetexture(GL_TEXTURE0_ARB + state.diffuseunit);
    }
    if(renderpath)
    {
        glColorPointer(3, GL_UNSIGNED_BYTE, stride, base + uv + 4);
        physbody *v = viewbody();
        fvec3 cam = v ? v->pos : fvec3();
        // The camera is sent in the space of the stored vertices, relative to the block and times
        // 8, so a shader can subtract the two directly.
        queueshaderenv("camera", false, 4, (cam.x - chunkorigin[0]) * 8, (cam.y - chunkorigin[1]) * 8,
                       (cam.z - chunkorigin[2]) * 8, 1);
    }
}

// Places the water fog for the current block. It uses chunkorigin, so it must run after
// bindchunkarrays, whenever that may have changed the origin.
void updatewaterfogplane(geompassstate &state, int kind)
{
    float z = reflectz - chunkorigin[2];
    if(renderpath)
    {
        if(!reflectfading && !refractfogging) return;
        // Only the shader path remembers the height it last sent; blocks at the same level share
        // it and need no new parameters.
        if(z == state.fogplane) return;
        state.fogplane = z;
        // The slope 0.03125 is a quarter per world unit divided by 8 for stored eighths. With the
        // offset the sum is 0.5 exactly at the water height, and the two cases run in opposite
        // directions from there.
        if(refractfogging) planarfogparams(0.125f, z, false, -0.03125f, z * 0.25f + 0.5f);
        else planarfogparams(0, 0, false, 0.03125f, 0.5f - z * 0.25f);
        return;
    }
    if(!waterfog) return;
    // Generates s = (reflectz - world z) / waterfog, which is 0 at the surface and grows with
    // depth: with waterfog 100, a point 25 units below gets 0.25. The check above keeps a zero
    // waterfog out of the division.
    float plane[4] = { 0, 0, -1.0f / (8 * waterfog), z / waterfog };
    if(kind == passwaterfog) glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
    else if(kind == passlit && state.fogunit >= 0)
    {
        setactivetexunit(state.fogunit);
        glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
        setactivetexunit(state.diffuseunit);
    }
    else if(kind == passglow && state.fogunit >= 0)
    {
        // The glow pass has its fog on unit 1 whatever number fogunit holds, and returns to unit
        // 0, where its glow texture is bound.
        setactivetexunit(1);
        glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
        setactivetexunit(0);
    }
}

// ---- the batch list ----

static growarray<geombatch> batches;
// Index of the first batch head, -1 for an empty list. Heads are linked through next and the
// records of one batch through batch; both are indices, which stay valid if the array moves as it
// grows.
static int firstbatch = -1;

bool batchesqueued() { return firstbatch >= 0; }

static batchkey keyof(const geombatch &b)
{
    // Holds whatever forces a state change between draws. On the fixed-function path shader and
    // paramcount stay 0, so differences there cannot split a batch.
    batchkey k;
    k.vertexbuffer = b.chunk->vertexbuffer;
    k.dynlightmask = b.chunk->dynlightmask;
    k.shader = renderpath ? (uintptr_t)b.slot->shader : 0;
    k.paramcount = renderpath ? b.slot->params.count : 0;
    k.texture = b.set->texture;
    k.lightmap = b.set->lightmap;
    k.envmap = b.set->envmap;
    return k;
}

// b joins the batch of head h (whose predecessor among the heads is pred, -1 for the first); returns
// the head the batch has now
static int joinbatch(int b, int h, int pred)
{
    geombatch &head = batches[h];
    if(head.batch >= 0)
    {
        // From the third record on, new ones go to the tail and the head stays. Records 0, 1 and 2
        // of one key therefore end up chained as 1, 0, 2.
        int last = h;
        while(batches[last].batch >= 0) last = batches[last].batch;
        batches[last].batch = b;
        return h;
    }
    // a batch of one record: the new record becomes the head and the old one follows
    batches[b].next = head.next;
    // The old head stops being a head, so its next is cleared, but only after the new head has
    // copied it; otherwise the rest of the list would be lost.
    batches[b].batch = h;
    head.next = -1;
    if(pred < 0) firstbatch = b;
    else batches[pred].next = b;
    return b;
}

// Queues a chunk's element sets for the next flush. With a null first it takes all sets of the
// chunk; otherwise the caller passes some of them, with the position of the first one's indices.
void queuechunkbatches(geomchunk *chunk, const elementset *first, int count, uintptr_t position)
{
    if(!first)
    {
        first = chunk->elementsets;
        count = chunk->elementsetcount;
        position = chunk->indexdata;
    }
    // Read once before the loop, so that every set of a first call is linked in stored order
    // instead of only the first set.
    bool wasempty = firstbatch < 0;
    int lasthead = -1, lastpred = -1; // where the previous set of this call was placed
    for(int i = 0; i < count; i++)
    {
        const elementset &set = first[i];
        int b = batches.count;
        // The record keeps pointers to the set and the chunk, so both must stay in place until
        // flushbatches has drawn them.
        batches.append({ &set, &slotbyindex(set.texture, true), position, chunk, -1, -1 });
        // The lengths are running totals, so length[5] is the index count of the whole set: 30
        // indices of two bytes move the next set 60 bytes on.
        position += 2 * set.length[5];
        if(wasempty)
        {
            // an empty list takes the sets in their stored order, each a batch of its own
            if(lasthead < 0) firstbatch = b;
            else batches[lasthead].next = b;
            lastpred = lasthead;
            lasthead = b;
            continue;
        }
        batchkey key = keyof(batches[b]);
        int pred = -1, cur = firstbatch;
        // Sets tend to arrive in key order, so the search resumes at the last one placed when its
        // key is not greater. If it is greater, the search starts again from the first head.
        if(lasthead >= 0 && comparebatchkeys(keyof(batches[lasthead]), key) <= 0)
        {
            pred = lastpred;
            cur = lasthead;
        }
        // Stops at the first key that is not smaller. An equal one is joined; otherwise the record
        // is linked in front of it, which keeps the heads in ascending order.
        while(cur >= 0 && comparebatchkeys(keyof(batches[cur]), key) < 0)
        {
            pred = cur;
            cur = batches[cur].next;
        }
        if(cur >= 0 && comparebatchkeys(keyof(batches[cur]), key) == 0)
        {
            // Joining may put the new record at the head, so the returned index is kept; the old
            // one might no longer be among the heads.
            lasthead = joinbatch(b, cur, pred);
            lastpred = pred;
            continue;
        }
        batches[b].next = cur;
        if(pred < 0) firstbatch = b;
        else batches[pred].next = b;
        lastpred = pred;
        lasthead = b;
    }
}

// ---- texgen ----

void enabletexgen(int count)
{
    // Sets up the active unit to derive coordinates from the stored vertex positions: S alone for
    // the one-dimensional fog ramp, S and T for ordinary textures. disabletexgen must get the same
    // count.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_S);
    if(count < 2) return;
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_T);
    if(ati_texgen_bug) glEnable(GL_TEXTURE_GEN_R);
}

void disabletexgen(int count)
{
    glDisable(GL_TEXTURE_GEN_S);
    if(count < 2) return;
    glDisable(GL_TEXTURE_GEN_T);
    if(ati_texgen_bug) glDisable(GL_TEXTURE_GEN_R);
}

// Computes the texture planes of axis k for a slot and sends them to the bound shader or to the
// texture units. The scales and offsets in the state must already be those of this slot. The block
// origin enters the planes because the vertices are relative to it.
void setuptexgen(geompassstate &state, texslot *slot, int k)
{
    float sp[4], tp[4];
    texgenvalues v = { state.texgensscale, state.texgensoffset, state.texgentscale, state.texgentoffset };
    texgenplanes(slot->texrotate, k, v, chunkorigin, sp, tp);
    if(renderpath)
    {
        sendshaderlocalv("texgenS", false, 0, sp);
        sendshaderlocalv("texgenT", false, 1, tp);
        sendshaderlocalv("orienttangent", false, 2, orienttangent(slot->texrotate, k));
        sendshaderlocalv("orientbinormal", false, 3, orientbinormal(slot->texrotate, k));
        state.texgenaxis = k;
        return;
    }
    // When only the glow unit lacks its planes, the axis is unchanged and the diffuse unit keeps
    // what it has.
    if(k != state.texgenaxis)
    {
        glTexGenfv(GL_S, GL_OBJECT_PLANE, sp);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, tp);
        if(nvidia_texgen_bug)
        {
            disabletexgen(2);
            enabletexgen(2);
        }
    }
    if(state.glowing)
    {
        setactivetexunit(state.glowunit);
        glTexGenfv(GL_S, GL_OBJECT_PLANE, sp);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, tp);
        setactivetexunit(state.diffuseunit);
    }
    // Records whether the glow unit got these planes too. drawbatchranges compares this with
    // glowing and calls again if the glow was switched on later.
    state.texgenonglow = state.glowing;
    state.texgenaxis = k;
}

static texrecord *firstlayertexture(texslot *slot)
{
    return slot->layers.count && slot->layers[0].texture ? slot->layers[0].texture : fallbacktexture;
}

// Binds a 2D texture unless the unit already has it. The active unit changes only when a bind
// really happens, so callers that need a certain unit active must select it themselves. A unit of
// -1, meaning the pass has none, is ignored.
static void bindunit(geompassstate &state, int unit, GLuint tex)
{
    if(unit < 0 || unit > 7 || state.boundtextures[unit] == tex) return;
    setactivetexunit(unit);
    bindtexture2d(tex);
    state.boundtextures[unit] = tex;
}

static const texslotlayer *glowlayer(const texslot *slot)
{
    for(int i = 0; i < slot->layers.count; i++)
        if(slot->layers[i].kind == texlayerglow && slot->layers[i].combinedinto < 0) return &slot->layers[i];
    return nullptr;
}

// Prepares a slot's glow, either as an extra unit of the lit or unlit pass or as the sole texture
// of the glow pass. glowdrawn on the slot tells the later glow pass whether this was done.
void setupglowunit(geompassstate &state, int kind, texslot *slot)
{
    float g[3] = { slot->glowcolour[0], slot->glowcolour[1], slot->glowcolour[2] };
    if(slot->pulseglowspeed)
    {
        // m falls from 1 to 0 and rises back over each period. At its start the colour is the
        // pulse colour, a quarter in it is halfway, and at the middle it is the slot's own glow
        // colour.
        float t = slot->pulseglowspeed * gametime, f = t - floorf(t), m = fabsf(2 * f - 1);
        for(int i = 0; i < 3; i++) g[i] = (1 - m) * slot->glowcolour[i] + m * slot->pulseglowcolour[i];
    }
    bool same = !memcmp(g, state.glowcolour, sizeof(g));
    bool white = g[0] == 1 && g[1] == 1 && g[2] == 1;
    if(kind == passglow)
    {
        if(!same) glColor3fv(g);
    }
    else
    {
        // Adding a tinted glow within one pass needs a three or four operand combiner. Without one
        // the slot is left for the glow pass, unless its colour is white or already set.
        if(!same && !white && !glhascombine3 && !glhascombine4)
        {
            slot->glowdrawn = false;
            state.deferredglow = true;
            return;
        }
        setactivetexunit(state.glowunit);
        if(!state.glowready)
        {
            // the unit is set up when the pass first draws a glowing slot: most views have none
            enabletexgen(2);
            setupunitcombine(state.glowunit, "P + T", nullptr);
            state.glowready = true;
        }
        if(!same && !white)
        {
            // The combiner mode changes only between white and tinted glow; from one tint to
            // another just the constant colour has to be sent.
            bool waswhite = state.glowcolour[0] == 1 && state.glowcolour[1] == 1 && state.glowcolour[2] == 1;
            if(waswhite) setupunitcombine(state.glowunit, glhascombine3 ? "TPK3" : "TKP14", nullptr);
            setunitenvcolour(state.glowunit, g[0], g[1], g[2], 1);
        }
        else if(!same) setupunitcombine(state.glowunit, "P + T", nullptr);
        if(!state.glowing)
        {
            glEnable(GL_TEXTURE_2D);
            state.glowing = true;
        }
        slot->glowdrawn = true;
    }
    const texslotlayer *glow = glowlayer(slot);
    if(glow && glow->texture) bindunit(state, kind == passglow ? 0 : state.glowunit, glow->texture->gltex);
    memcpy(state.glowcolour, g, sizeof(g));
}

// Picks the variant of a slot's shader that fits the pass, the shadow part and the number of
// visible dynamic lights. Row 0 holds variants for lights alone and starts at one light, hence n -
// 1; the other rows start at no lights. If no variant fits, the shader itself is used.
void selectbatchshader(geompassstate &state, shaderrecord *s, texslot *slot, bool shadowed)
{
    if(!s) return;
    int n = state.visibledynlights;
    shaderrecord *rows = shaderdetail < shaderfastlevels && s->fast[shaderdetail] ? s->fast[shaderdetail] : s;
    auto variant = [&](int row, int i) -> shaderrecord *
    {
        int length = s->variants[row].count;
        // More lights than variants fall back to the last one: with three lights and two variants
        // in row 0, index 2 becomes 1. An empty row gives -1 and so null.
        if(i > length - 1) i = length - 1;
        if(i < 0 || i >= rows->variants[row].count) return nullptr;
        return rows->variants[row][i];
    };
    shaderrecord *choice = nullptr;
    if(glaring)
    {
        choice = variant(4, n);
        static shaderrecord *noglare = nullptr;
        if(!choice) choice = noglare ? noglare : (noglare = findshader("noglareworld"));
    }
    else if(reflectfading) choice = variant(shadowed ? 3 : 2, n);
    else if(shadowed) choice = variant(1, n);
    else if(n > 0) choice = variant(0, n - 1);
    if(!choice) choice = s;
    if(choice != boundshader)
        makeshadercurrent(shaderdetail < shaderfastlevels && choice->fast[shaderdetail] ? choice->fast[shaderdetail] : choice);
    // Applied even when the shader was already bound, because another slot may share the shader
    // with different parameters.
    applyshaderparams(boundshader, slot);
    applyslotshaderparams(boundshader, slot);
    // GLSL parameters belong to the program, so the axis is forgotten and drawbatchranges sends
    // the planes again after the selection.
    if(s->isglsl()) state.texgenaxis = -1;
}

// one draw of a range of 16-bit indices
static void drawindices(int count, const void *indices, int lo, int hi)
{
    // GL requires the indices of the range to lie within lo and hi, so a draw that joins two lists
    // must pass the lower minimum and the higher maximum.
    if(glhasdrawrange && glfn.drawrangeelements) glfn.drawrangeelements(GL_TRIANGLES, lo, hi, count, GL_UNSIGNED_SHORT, indices);
    else glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
    renderstats.drawcalls++;
    renderstats.trisdrawn += count / 3;
}

struct drawrange
{
    uintptr_t position;
    uint16_t count, lo, hi;
};
// Indexed by axis, then by part, where 1 is drawn with the shadowed variant. Each list is cleared
// once drawn, so all are empty between batches.
static growarray<drawrange> ranges[3][2];

// Draws one batch. It first sorts the index ranges of its records by shadow part and axis, so that
// a shader is selected once per part and planes are set once per axis.
static void drawbatchranges(geompassstate &state, int kind, int head)
{
    for(int r = head; r >= 0; r = batches[r].batch)
    {
        const geombatch &b = batches[r];
        const elementset &s = *b.set;
        for(int k = 0; k < 3; k++)
        {
            // Lengths are running totals of six lists, two per axis. With 6, 12, 12, 18 the first
            // axis covers 0 to 6 and 6 to 12, and the second starts at length[1] = 12 with an
            // empty first list.
            int a = k ? s.length[2 * k - 1] : 0;
            if(!b.chunk->inshadowmap)
            {
                // Outside the shadow map both lists of an axis use the same shader, and as they
                // lie next to each other one draw covers them.
                int e = s.length[2 * k + 1];
                if(e > a)
                    ranges[k][0].append({ b.indexposition + 2 * a, uint16_t(e - a),
                                          std::min(s.minvert[2 * k], s.minvert[2 * k + 1]),
                                          std::max(s.maxvert[2 * k], s.maxvert[2 * k + 1]) });
            }
            else
            {
                int m = s.length[2 * k], e = s.length[2 * k + 1];
                if(m > a) ranges[k][0].append({ b.indexposition + 2 * a, uint16_t(m - a), s.minvert[2 * k], s.maxvert[2 * k] });
                if(e > m)
                    ranges[k][1].append({ b.indexposition + 2 * m, uint16_t(e - m), s.minvert[2 * k + 1], s.maxvert[2 * k + 1] });
            }
        }
    }
    texslot *slot = batches[head].slot;
    for(int part = 0; part < 2; part++)
    {
        bool first = true;
        for(int k = 0; k < 3; k++)
        {
            growarray<drawrange> &list = ranges[k][part];
            if(!list.count) continue;
            // The shader comes before the planes, since setuptexgen sends them to whichever shader
            // is bound. The depth pass keeps the shader its caller bound.
            if(first && renderpath && kind != passdepth) selectbatchshader(state, slot->shader, slot, part == 1);
            first = false;
            if(k != state.texgenaxis || state.texgenonglow < state.glowing)
            {
                // the lit pass may have left the lightmap unit active; the planes are the diffuse unit's
                if(kind == passlit) setactivetexunit(state.diffuseunit);
                setuptexgen(state, slot, k);
            }
            renderstats.texbatches++;
            for(int i = 0; i < list.count; i++)
                drawindices(list[i].count, (const void *)list[i].position, list[i].lo, list[i].hi);
            list.clear();
        }
    }
}

// True when two slots generate the same coordinates, so the current planes can stay. A null slot,
// as at the start of a flush, gives false and forces a fresh computation.
static bool sametexgen(texslot *a, texslot *b)
{
    if(!a || !b || !a->layers.count || !b->layers.count) return false;
    texrecord *ta = firstlayertexture(a), *tb = firstlayertexture(b);
    return ta->width == tb->width && ta->height == tb->height && a->texrotate == b->texrotate && a->texscale == b->texscale &&
           a->texoffsetx == b->texoffsetx && a->texoffsety == b->texoffsety && a->texscrolls == b->texscrolls &&
           a->texscrollt == b->texscrollt;
}

// Draws the queued batches in list order and leaves the list empty. For each head it updates
// arrays, lightmap, lights and slot textures where they differ from the state, then hands the
// whole batch to drawbatchranges.
void flushbatches(geompassstate &state, int kind)
{
    state.slot = nullptr;
    if(firstbatch >= 0)
    {
        if(!state.depthmask)
        {
            glDepthMask(GL_TRUE);
            state.depthmask = true;
        }
        if(!state.colourmask)
        {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            state.colourmask = true;
        }
    }
    for(int head = firstbatch; head >= 0; head = batches[head].next)
    {
        geombatch &b = batches[head];
        geomchunk *ch = b.chunk;
        // The arrays and origin are set only when vertexbuffer changes, so chunks with an equal
        // value must also share their block and vertex data.
        if(!state.vbufset || state.vbuf != ch->vertexbuffer)
        {
            bindchunkarrays(state, kind, ch);
            updatewaterfogplane(state, kind);
        }
        if(kind == passlit && state.lightmapunit >= 0)
        {
            int entry = lightmapsfullbright ? 2 : b.set->lightmap;
            GLuint lm = entry >= 0 && entry < lightmaptextures.count ? lightmaptextures[entry].id : 0;
            bindunit(state, state.lightmapunit, lm);
            int next = state.lightmapunit + 1;
            if(renderpath && b.slot->shader)
            {
                if(b.slot->shader->type & shadernormallm)
                {
                    // A normal-mapped lightmap takes two consecutive entries, with the second on
                    // the unit after the colour one. An entry out of range binds texture 0.
                    GLuint dir = entry + 1 < lightmaptextures.count ? lightmaptextures[entry + 1].id : 0;
                    bindunit(state, next++, dir);
                }
                if((b.slot->shader->type & shaderenvmapped) && b.set->envmap != 1)
                {
                    // Cube maps are bound directly, because the record kept by bindunit covers 2D
                    // textures only.
                    setactivetexunit(next);
                    glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, framehook.envmaptexture(b.set->envmap));
                }
            }
            // the fixed-function path leaves the lightmap unit active, so that a run of batches that
            // differ only in their lightmap binds each without switching units
            if(renderpath) setactivetexunit(state.diffuseunit);
            // The light count returned here feeds selectbatchshader. The mask is part of the batch
            // key, so checking the head's chunk covers every record of the batch.
            if(ch->dynlightmask != state.dynlightmask)
            {
                state.visibledynlights = framehook.bindvalights(ch, chunkorigin);
                state.dynlightmask = ch->dynlightmask;
            }
        }
        if(b.slot != state.slot)
        {
            texslot *slot = b.slot;
            if(kind == passlit || kind == passunlit) bindunit(state, state.diffuseunit, firstlayertexture(slot)->gltex);
            if(renderpath && kind != passdepth)
            {
                // The unit order must match the lightmap block above. With the lightmap on unit 1
                // and both flags set, the second lightmap entry takes 2, the cube map 3 and the
                // first further layer 4.
                int unit = state.lightmapunit + 1;
                bool normallm = slot->shader && (slot->shader->type & shadernormallm);
                bool envmapped = slot->shader && (slot->shader->type & shaderenvmapped);
                int envunit = unit + (normallm ? 1 : 0);
                unit = envunit + (envmapped ? 1 : 0);
                for(int i = 1; i < slot->layers.count; i++)
                {
                    const texslotlayer &l = slot->layers[i];
                    // Layers merged into another texture or without one take no unit, so those
                    // after them move down.
                    if(l.kind == texlayerprimary || l.combinedinto >= 0 || !l.texture) continue;
                    if(l.kind == texlayerenv)
                    {
                        if(envmapped)
                        {
                            setactivetexunit(envunit);
                            glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, l.texture->gltex);
                        }
                        continue;
                    }
                    bindunit(state, unit++, l.texture->gltex);
                }
                setactivetexunit(state.diffuseunit);
            }
            else if(!renderpath && (slot->kindmask & (1 << texlayerglow)))
            {
                if(kind == passlit || kind == passunlit)
                {
                    // With no unit to spare for glow, the slot is marked for a separate glow pass.
                    if(state.glowunit < 0)
                    {
                        slot->glowdrawn = false;
                        state.deferredglow = true;
                    }
                    else setupglowunit(state, kind, slot);
                }
                else if(kind == passglow && !slot->glowdrawn) setupglowunit(state, kind, slot);
            }
            // The glow unit would add the previous slot's texture to this one, so it is switched
            // off when the new slot has no glow or has it deferred.
            if(!renderpath && state.glowing)
            {
                if(!(slot->kindmask & (1 << texlayerglow)) || !slot->glowdrawn)
                {
                    setactivetexunit(state.glowunit);
                    glDisable(GL_TEXTURE_2D);
                    state.glowing = false;
                }
                setactivetexunit(state.diffuseunit);
            }
            if(!sametexgen(state.slot, slot))
            {
                texrecord *t = firstlayertexture(slot);
                texgenvalues texgen = slottexgen(
                    { slot->texrotate, slot->texscale, slot->texoffsetx, slot->texoffsety, slot->texscrolls, slot->texscrollt },
                    t->width, t->height, gametime);
                state.texgensscale = texgen.sscale;
                state.texgensoffset = texgen.soffset;
                state.texgentscale = texgen.tscale;
                state.texgentoffset = texgen.toffset;
                // New scales or offsets make the planes stale even for the same axis, and no axis
                // equals -1.
                state.texgenaxis = -1;
            }
            state.slot = slot;
        }
        drawbatchranges(state, kind, head);
    }
    if(kind == passlit && state.glowing)
    {
        setactivetexunit(state.glowunit);
        glDisable(GL_TEXTURE_2D);
        state.glowing = false;
    }
    if(kind == passlit) setactivetexunit(state.diffuseunit);
    batches.clear();
    firstbatch = -1;
}

// ---- unit layouts ----

void setupgeompass(geompassstate &state, float x, bool fogpass)
{
    // Chooses the texture units for a pass and sets up their combiners. The shadow map is drawn
    // first, with the vertex array off and no buffers bound, so that its drawing does not meet the
    // state of the geometry pass.
    if(!reflecting && !reflectside && !envmapping && intvarvalue("shadowmap") && glhasfbo)
    {
        glDisableClientState(GL_VERTEX_ARRAY);
        if(glhasvbo && glfn.bindbuffer)
        {
            glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
            glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
        framehook.shadowmappass();
        glEnableClientState(GL_VERTEX_ARRAY);
    }
    if(renderpath)
    {
        invalidateshaderenv(false, 10, 14);
        glEnableClientState(GL_COLOR_ARRAY);
        for(int i = 2; i < 8; i++)
        {
            setactivetexunit(i);
            glEnable(GL_TEXTURE_2D);
        }
        setactivetexunit(0);
        float a = worldheader.ambient / 255.0f, t = gametime / 1000.0f;
        queueshaderenv("ambient", true, 5, a, a, a, 0);
        queueshaderenv("millis", false, 6, t, t, t, 0);
    }
    else
    {
        // Fixed-function layouts by unit count. Two units hold diffuse and lightmap; a third takes
        // fog or glow. With four or more and x at 1 or above, caustics use units 0 and 1, diffuse
        // moves to 2 and the lightmap to 3, and only a fifth unit leaves room for fog or glow.
        if(nolights) state.lightmapunit = -1;
        else if(maxtmus <= 2)
        {
            state.diffuseunit = 0;
            state.lightmapunit = 1;
        }
        else if(maxtmus == 3 || x < 1)
        {
            if(fogpass && x < 1) state.fogunit = 2;
            else if(glowpass) state.glowunit = 2;
        }
        else
        {
            state.causticsunit = 0;
            state.diffuseunit = 2;
            state.lightmapunit = 3;
            if(maxtmus > 4)
            {
                if(fogpass) state.fogunit = 4;
                else if(glowpass) state.glowunit = 4;
            }
        }
        if(state.fogunit >= 0)
        {
            setactivetexunit(state.fogunit);
            glEnable(GL_TEXTURE_1D);
            enabletexgen(1);
            setupunitcombine(state.fogunit, "C , P @ Ta", nullptr);
            glBindTexture(GL_TEXTURE_1D, makefogramptex());
            uint8_t rgb[3];
            liquidcolour(1, rgb);
            for(int i = 0; i < 3; i++) state.colour[i] = rgb[i] / 255.0f;
        }
        if(state.causticsunit >= 0) setupcaustics(state.causticsunit, x, state.colour);
    }
    // One current colour serves two units: its rgb is the fog colour and its alpha the blend
    // between two caustic frames. It is therefore sent after both have been filled in.
    glColor4fv(state.colour);
    if(state.lightmapunit >= 0)
    {
        setactivetexunit(state.lightmapunit);
        glfn.clientactivetexture(GL_TEXTURE0_ARB + state.lightmapunit);
        setupunitcombine(state.lightmapunit, "P * T x 2", nullptr);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        // Lightmap coordinates are stored as shorts from 0 to 32767; the texture matrix scales
        // them to 0..1.
        glScalef(1.0f / 32767, 1.0f / 32767, 1);
        glMatrixMode(GL_MODELVIEW);
        setactivetexunit(state.diffuseunit);
        glfn.clientactivetexture(GL_TEXTURE0_ARB + state.diffuseunit);
        glEnable(GL_TEXTURE_2D);
        // On unit 0 the texture replaces the current colour, so the fog colour does not tint it.
        // On a higher unit it multiplies the caustics below it.
        setupunitcombine(state.diffuseunit, state.diffuseunit > 0 ? "P * T" : "= T", nullptr);
    }
    if(!renderpath) enabletexgen(2);
    // Units were bound above without bindunit, so its record no longer holds and has to be
    // dropped.
    forgetboundtextures();
}

// Undoes setupgeompass by the unit numbers in the state, so it needs the same state unchanged. It
// ends with unit 0 active for both server and client calls.
void cleanupgeompass(geompassstate &state)
{
    if(state.lightmapunit >= 0)
    {
        setactivetexunit(state.lightmapunit);
        glfn.clientactivetexture(GL_TEXTURE0_ARB + state.lightmapunit);
        resetunitenv(state.lightmapunit);
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    // The glow unit is set up only when a glowing slot is drawn, so without glowready there is
    // nothing to undo.
    if(state.glowunit >= 0 && state.glowready)
    {
        setactivetexunit(state.glowunit);
        resetunitenv(state.glowunit);
        disabletexgen(2);
        glDisable(GL_TEXTURE_2D);
    }
    if(state.fogunit >= 0)
    {
        setactivetexunit(state.fogunit);
        resetunitenv(state.fogunit);
        disabletexgen(1);
        glDisable(GL_TEXTURE_1D);
    }
    if(state.causticsunit >= 0)
    {
        for(int u = state.causticsunit; u <= state.causticsunit + 1; u++)
        {
            setactivetexunit(u);
            resetunitenv(u);
            disabletexgen(2);
            glDisable(GL_TEXTURE_2D);
        }
    }
    if(state.lightmapunit >= 0)
    {
        setactivetexunit(state.diffuseunit);
        resetunitenv(state.diffuseunit);
        glDisable(GL_TEXTURE_2D);
    }
    if(renderpath)
    {
        glDisableClientState(GL_COLOR_ARRAY);
        for(int i = 2; i < 8; i++)
        {
            setactivetexunit(i);
            glDisable(GL_TEXTURE_2D);
        }
    }
    else
    {
        setactivetexunit(state.diffuseunit);
        disabletexgen(2);
    }
    if(state.lightmapunit >= 0 || renderpath)
    {
        // Unit 0 may have been switched off above as a diffuse or caustics unit, so 2D texturing
        // is enabled on it again for whatever draws next.
        setactivetexunit(0);
        glfn.clientactivetexture(GL_TEXTURE0_ARB);
        glEnable(GL_TEXTURE_2D);
    }
    setactivetexunit(0);
}

// ---- caustics and the fog ramp ----

static texrecord *causticstextures[32] = { nullptr };
static GLuint fogramp = 0;

void preparecaustics()
{
    // Only the first entry is checked, and the names depend on renderpath. After a change of path
    // the old textures stay until releasegeompassresources clears the table.
    if(causticstextures[0]) return;
    for(int i = 0; i < 32; i++)
    {
        fixedstring name;
        fixedformat(name,
                    renderpath ? "<mad:-0.6,0.6>packages/caustics/caust%.2d.png" : "<mad:0.6,0.4>packages/caustics/caust%.2d.png",
                    i);
        causticstextures[i] = texturebyname(name.text, 0, true, true);
    }
}

void setupcaustics(int u, float x, float *colour)
{
    if(!causticstextures[0]) preparecaustics();
    int millis = causticmillis > 0 ? causticmillis : 1;
    // With 75 ms a frame and gametime 200 this gives frame 2 and blend 50 / 75, about 0.67 of the
    // way to frame 3. After frame 31 the animation wraps to 0.
    int frame = (gametime / millis) % 32;
    float blend = float(gametime % millis) / millis;
    float k = 100.0f / (8 * (causticscale > 0 ? causticscale : 1));
    // The height term in both planes keeps the pattern from stretching into streaks on walls. At
    // causticscale 100 the factor k is 1/8, which cancels the eighths of the vertices.
    float sp[4] = { 0.011f * k, 0, 0.0066f * k, 0 }, tp[4] = { 0, 0.011f * k, 0.0066f * k, 0 };
    if(colour) colour[3] = blend;
    else glColor4f(1, 1, 1, blend);
    for(int i = 0; i < 2; i++)
    {
        setactivetexunit(u + i);
        glEnable(GL_TEXTURE_2D);
        bindtexture2d(causticstextures[(frame + i) % 32]->gltex);
        if(!renderpath)
        {
            enabletexgen(2);
            glTexGenfv(GL_S, GL_OBJECT_PLANE, sp);
            glTexGenfv(GL_T, GL_OBJECT_PLANE, tp);
            setupunitcombine(u + i, i ? "T , P @ Ca" : "= T", nullptr);
        }
    }
    if(renderpath)
    {
        static shaderrecord *caustic = nullptr;
        if(!caustic) caustic = findshader("caustic");
        if(caustic) useshader(caustic);
        sendshaderlocalv("texgenS", false, 0, sp);
        sendshaderlocalv("texgenT", false, 1, tp);
        // The first two values weight the two frames and add up to x: with x 1 and blend 0.25 they
        // are 0.75 and 0.25.
        sendshaderlocal("frameoffset", true, 0, x * (1 - blend), x * blend, x, 0);
    }
}

GLuint makefogramptex()
{
    if(fogramp) return fogramp;
    uint8_t texels[256 * 2];
    // With bilinear filtering two texels, alpha 0 and 255, are enough because the filter makes the
    // ramp; without it all 256 steps are stored. Clamping holds the ends beyond 0 and 1.
    int n = bilinear ? 2 : 256;
    for(int i = 0; i < n; i++)
    {
        texels[2 * i] = 255;
        texels[2 * i + 1] = bilinear ? (i ? 255 : 0) : i;
    }
    glGenTextures(1, &fogramp);
    setupgltexture(fogramp, n, 1, texels, 3, false, GL_LUMINANCE_ALPHA, GL_TEXTURE_1D, false, true);
    return fogramp;
}

void releasegeompassresources()
{
    if(fogramp)
    {
        glDeleteTextures(1, &fogramp);
        fogramp = 0;
    }
    // The records are only forgotten, not deleted here; clearing them makes preparecaustics look
    // them up again.
    for(texrecord *&t : causticstextures) t = nullptr;
}

// Draws all triangles of a chunk in one call, regardless of texture. It binds nothing, so the
// caller must have set the chunk's origin, buffers and vertex pointer.
void drawchunktriangles(geomchunk *chunk)
{
    int count = 3 * chunk->trianglecount;
    if(!count) return;
    if(glhasdrawrange && glfn.drawrangeelements)
        glfn.drawrangeelements(GL_TRIANGLES, chunk->minvert, chunk->maxvert, count, GL_UNSIGNED_SHORT,
                               (const void *)chunk->indexdata);
    else glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, (const void *)chunk->indexdata);
    renderstats.drawcalls++;
    renderstats.extrachunkverts += chunk->vertexcount;
}

// lightmap textures are plain RGB textures of the renderer's texture policy
static unsigned int createlightmap(int w, int h, const uint8_t *pixels, bool clamp)
{
    GLuint id = 0;
    glGenTextures(1, &id);
    setupgltexture(id, w, h, pixels, clamp ? 3 : 0, false, GL_RGB, GL_TEXTURE_2D, false, true);
    // Creating the texture binds it without bindunit, which would otherwise trust its old record
    // and skip a needed bind.
    forgetboundtextures();
    return id;
}
static void filllightmap(unsigned int id, int w, int h, const uint8_t *pixels, bool clamp)
{
    setupgltexture(id, w, h, pixels, clamp ? 3 : 0, false, GL_RGB, GL_TEXTURE_2D, false, true);
    forgetboundtextures();
}
static void deletelightmap(unsigned int id)
{
    GLuint t = id;
    if(t) glDeleteTextures(1, &t);
}
// The comma expression fills the lightmap code's texture functions during static initialisation,
// so lightmaps can reach GL without calling this renderer by name.
static int lightmapsinstalled = (lightmapgl.createtexture = createlightmap, lightmapgl.filltexture = filllightmap,
                                 lightmapgl.deletetexture = deletelightmap, 0);
