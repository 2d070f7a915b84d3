// The build walk; see geombuild.h.
#include "engine/render/geombuild.h"
#include "engine/core/progress.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomcollector.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/facegeometry.h"
#include "engine/render/geomhooks.h"
#include "engine/world/faces.h"
#include "engine/world/remip.h"
#include "engine/world/entities.h"
#include "engine/world/worldhooks.h"
#include "engine/world/lightmaps.h"
#include "engine/core/ident.h"
#include <algorithm>
#include <cstring>

// Merged faces waiting to be drawn, indexed by the level of the cell they fit in.
// collectmergedfaces files them, updatechunks moves them up a level when no chunk was made, and
// emitmergedfaces draws and empties a list.
growarray<mergedface> mergedlevels[13];
// Thresholds for updatechunks: more than vacubemax cells make a chunk at any size, while vacubemin
// cells are enough once the cell is at least vacubesize wide.
int vacubemax = 512, vacubesize = 128, vacubemin = 128;
int geomprogress = 0;

namespace
{
void rebuildnoload() { rebuildgeometry(false); }
int vacubemaxreg = registerintvar("vacubemax", 64, 512, 65536, &vacubemax, rebuildnoload, 0);
int vacubesizereg = registerintvar("vacubesize", 32, 128, 4096, &vacubesize, rebuildnoload, 0);
int vacubeminreg = registerintvar("vacubemin", 0, 128, 65536, &vacubemin, rebuildnoload, 0);

// Border sky rectangles of the chunk being built, one list per orientation; collectboundarysky
// fills them and emitboundarysky empties them.
growarray<facespan> skyspans[6];

// Here size is the child's own width. Bits 0, 1 and 2 of i pick the far half in x, y and z: child
// 5 (binary 101) of size 64 starts at x + 64, y, z + 64.
void cellorigin(int i, int x, int y, int z, int size, int o[3])
{
    o[0] = x + (i & 1) * size;
    o[1] = y + ((i >> 1) & 1) * size;
    o[2] = z + ((i >> 2) & 1) * size;
}

bool hasmapmodels(const octcube &c) { return c.ext && c.ext->entitylinks && !c.ext->entitylinks->mapmodels.empty(); }

// the three parent sides child i touches
int childsides(int i) { return (1 << (i & 1)) | (4 << ((i >> 1) & 1)) | (16 << ((i >> 2) & 1)); }

// A parent side stays clipped only if the children touching it are clipped there and no other
// child shows a face that way. Child 5 touches sides 1, 2 and 5 (m = 38), so its visible face in
// direction 0 lies inside the parent and clears clip bit 0. Callers must start with vis 0 and clip
// 63.
void combinechildmasks(uint8_t &vis, uint8_t &clip, int i, uint8_t childvis, uint8_t childclip)
{
    int m = childsides(i);
    vis |= childvis;
    clip &= uint8_t(((childclip & m) | ~m) & ~(childvis & (m ^ 63)));
}

// Masks for a cell whose chunk is kept and not walked again: a parent has them stored, a leaf gets
// the cautious answer of all sides visible and none clipped.
void ownedmasks(octcube &c, uint8_t &vis, uint8_t &clip)
{
    vis = c.children ? cellvismask(c) : 63;
    clip = c.children ? cellclipmask(c) : 0;
}
} // namespace

void geomprogressstep(const char *text)
{
    // The counter is tested before it is raised, so the first call draws and then every 2048th
    // after it.
    if(!(geomprogress++ % 2048)) drawprogress(cubearraycount ? float(geomprogress) / cubearraycount : 0.0f, text);
}

// Returns 0 when the slot's shader lacks flag 2 and 1 when the slot has a layer of kind 7; only
// the remaining slots need a lookup by position.
uint16_t faceenvmap(int slot, int o, int x, int y, int z, int size)
{
    geomslotinfo s = geomhook.slotinfo(slot);
    if(!(s.shaderflags & 2)) return 0;
    if(s.layermask & (1 << 7)) return 1;
    return geomhook.faceenvmapid(o, x, y, z, size);
}

// Lists the cell's sides that lie on the world border and are not sealed by a full solid face.
// Only the first n entries of orients are written. An empty cell of half the world's width at the
// origin yields 0, 2 and 4.
int boundaryfaces(const octcube &c, int x, int y, int z, int size, int orients[6])
{
    int p[3] = { x, y, z }, n = 0;
    for(int o = 0; o < 6; o++)
    {
        int d = o >> 1;
        bool onworld = (o & 1) ? p[d] + size == worldspan : p[d] == 0;
        if(!onworld) continue;
        if(!iscellempty(c) && faceonboundary(c, o) && packfaceedges(c, o) == facesolid) continue;
        orients[n++] = o;
    }
    return n;
}

void collectboundarysky(const octcube &c, const int origin[3], int size)
{
    if(isentirelysolid(c)) return;
    int orients[6], n = boundaryfaces(c, origin[0], origin[1], origin[2], size, orients);
    for(int i = 0; i < n; i++)
    {
        int o = orients[i], d = o >> 1;
        facerect r;
        // Coordinates are eighths within a 4096 block, so an aligned cell of up to 4096 units ends
        // at 32768 at most and fits 16 bits.
        r.ulow = uint16_t((origin[axiscol[d]] & 4095) * 8);
        r.uhigh = uint16_t(r.ulow + size * 8);
        r.vlow = uint16_t((origin[axisrow[d]] & 4095) * 8);
        r.vhigh = uint16_t(r.vlow + size * 8);
        facerect visible = invertedrect(r);
        clipfacerange(c, o, origin, size, r, visible);
        r.ulow = std::max(r.ulow, visible.ulow);
        r.uhigh = std::min(r.uhigh, visible.uhigh);
        r.vlow = std::max(r.vlow, visible.vlow);
        r.vhigh = std::min(r.vhigh, visible.vhigh);
        if(r.ulow >= r.uhigh || r.vlow >= r.vhigh) continue;
        // A square unit is 64 square eighths, rounded up here: a full side 16 units wide gives
        // (128 * 128 + 63) >> 6 = 256.
        buildstate.skyarea += double((int(r.uhigh - r.ulow) * int(r.vhigh - r.vlow) + 63) >> 6);
        skyspans[o].append({ r, nullptr });
    }
}

void emitboundarysky(const int origin[3], int size)
{
    for(int o = 0; o < 6; o++)
    {
        growarray<facespan> &spans = skyspans[o];
        if(spans.empty()) continue;
        int d = o >> 1;
        // Sets every direction bit except the opposite one: orientation 4 clears bit 5 and adds
        // 0x1F.
        collector.skyfaces |= 0x3F & ~(1 << (o ^ 1));
        int n = coalescefacespans(o, spans.items, spans.length());
        for(int s = 0; s < n; s++)
        {
            const facerect &r = spans[s].rect;
            int idx[4];
            bool ok = true;
            for(int j = 0; j < 4 && ok; j++)
            {
                // Taking the corners from last to first reverses the winding given by
                // facevertorder.
                const int *corner = cornerpos[facevertorder[o][3 - j]];
                int p[3];
                // The plane comes from the chunk's own origin and size, not the leaf's: a leaf
                // side on the world border also lies on the chunk's side, so all spans of one
                // orientation share it.
                p[d] = (origin[d] & 4095) * 8 + (corner[d] == 8 ? size * 8 : 0);
                p[axiscol[d]] = corner[axiscol[d]] == 8 ? r.uhigh : r.ulow;
                p[axisrow[d]] = corner[axisrow[d]] == 8 ? r.vhigh : r.vlow;
                buildvertex v = { uint16_t(p[0]), uint16_t(p[1]), uint16_t(p[2]), 0, 0, 128, 128, 128 };
                idx[j] = findoraddvertex(v);
                if(idx[j] < 0) ok = false;
                collector.skyclip = std::min(collector.skyclip, p[2] / 8);
            }
            if(!ok) continue;
            // Six more indices after 65529 make 65535, the most a 16-bit count holds. The
            // remaining spans of this orientation are dropped, but the list is still cleared
            // below.
            if(collector.skyindices.length() > 65529) break;
            const int tri[6] = { 0, 1, 2, 0, 2, 3 };
            for(int t : tri) collector.skyindices.append(uint16_t(idx[t]));
        }
        spans.clear();
    }
}

// Files the merged faces that start at this cell and fit only above minlevel. A leaf being built
// passes -1 to get them all; a kept chunk passes its own level, since it already drew the lower
// ones.
void collectmergedfaces(octcube &c, const int origin[3], int size, int minlevel)
{
    cubeextra *e = c.ext;
    if(!e || !e->merges) return;
    int j = 0;
    for(int o = 0; o < 6; o++)
    {
        if(!(e->mergeorigins & (1 << o))) continue;
        // merges holds a rectangle only for each set bit of mergeorigins, so j must advance even
        // when the rectangle turns out empty. With bits 2 and 5 set, merges[0] is side 2 and
        // merges[1] is side 5.
        const facerect &r = e->merges[j++];
        if(r.ulow >= r.uhigh || r.vlow >= r.vhigh) continue;
        mergedface mf;
        mf.orient = uint8_t(o);
        mf.texture = c.texture[o];
        mf.envmap = faceenvmap(mf.texture, o, origin[0], origin[1], origin[2], size);
        // The entry points into the cell's surfaces and normals, which must stay in place until
        // emitmergedfaces has used it.
        mf.surface = e->surfaces ? &e->surfaces[o] : nullptr;
        mf.normals = e->normals ? e->normals->normals[o][0] : nullptr;
        facespanbounds(c, o, origin, size, r, mf.v, nullptr);
        int level = std::min(12, facefitlevel(o, origin, size, r, mf.v));
        if(level <= minlevel) continue;
        mf.tjoint = -1;
        // A record's edge number divided by 4 is its side, so this finds the first record of side
        // o in the cell's chain.
        for(int t = e->tjoint; t >= 0 && tjoints.inrange(t); t = tjoints[t].next)
            if(tjoints[t].edge / 4 == o)
            {
                mf.tjoint = t;
                break;
            }
        mergedlevels[level].append(mf);
        buildstate.mergelevel = std::max(buildstate.mergelevel, level);
        buildstate.mergeflags |= 1;
    }
}

// Files again the faces that a kept chunk left to an enclosing one, which is about to be rebuilt
// and needs them.
void recollectmergedfaces(octcube &c, const int origin[3], int size, int level, int minlevel)
{
    // Without flag 1 nothing below this chunk was filed for a higher level, so the descent can
    // stop.
    if(c.ext && c.ext->geometry && !(c.ext->geometry->mergeflags & 1)) return;
    if(c.children)
    {
        for(int i = 0; i < 8; i++)
        {
            int o[3];
            cellorigin(i, origin[0], origin[1], origin[2], size / 2, o);
            recollectmergedfaces(c.children[i], o, size / 2, level - 1, minlevel);
        }
    }
    else if(c.ext && c.ext->merges) collectmergedfaces(c, origin, size, minlevel);
}

// Draws into whichever chunk is being collected and sets flag 4 on it. Clearing the list keeps the
// next cell of this level from drawing the same faces.
void emitmergedfaces(int level)
{
    growarray<mergedface> &list = mergedlevels[level];
    for(const mergedface &mf : list)
    {
        addfacegeometry(mf.orient, mf.v, mf.texture, mf.surface, mf.normals, mf.tjoint, mf.envmap);
        addgrassface(mf.orient, mf.v, mf.surface, mf.texture);
        buildstate.mergeflags |= 4;
    }
    list.clear();
}

// Walks depth first, gathering leaves into the collector and combining the masks on the way back
// up. Cells that already own a chunk end the descent, so their geometry is not collected twice.
void collectsubtree(octcube &c, int x, int y, int z, int size, int level, uint8_t &vis, uint8_t &clip)
{
    int origin[3] = { x, y, z };
    if(c.ext && c.ext->geometry)
    {
        ownedmasks(c, vis, clip);
        return;
    }
    if(c.children)
    {
        vis = 0;
        clip = 63;
        for(int i = 0; i < 8; i++)
        {
            int o[3];
            cellorigin(i, x, y, z, size / 2, o);
            uint8_t childvis = 0, childclip = 0;
            collectsubtree(c.children[i], o[0], o[1], o[2], size / 2, level - 1, childvis, childclip);
            childvismask(c, i) = childvis;
            combinechildmasks(vis, clip, i, childvis, childclip);
        }
        cellvismask(c) = vis;
        cellclipmask(c) = clip;
        // Must follow the children, since they may have filed faces that fit exactly this cell.
        if(level <= 12 && level >= 0 && !mergedlevels[level].empty()) emitmergedfaces(level);
        if(hasmapmodels(c)) collector.mapmodels.append(c.ext->entitylinks);
        return;
    }
    // Comes before the emptiness test because empty cells on the border show sky too.
    collectboundarysky(c, origin, size);
    vis = clip = 0;
    if(!iscellempty(c)) collectcellfaces(c, x, y, z, size, vis, clip);
    if(cubeextra *e = c.ext)
    {
        if(hasmapmodels(c)) collector.mapmodels.append(e->entitylinks);
        if(e->material) geomhook.cubematerialquads(c, x, y, z, size, collector.matquads, vis, clip);
        if(e->merges) collectmergedfaces(c, origin, size, -1);
        // Flag 2 marks that some side here is covered by a merged face starting at another cell.
        if(e->mergedfaces & ~e->mergeorigins) buildstate.mergeflags |= 2;
    }
    if(level <= 12 && level >= 0 && !mergedlevels[level].empty()) emitmergedfaces(level);
}

// Recomputes masks without collecting geometry, for the cells above the chunks, which
// collectsubtree never reaches.
void refreshcellmasks(octcube &c, uint8_t &vis, uint8_t &clip)
{
    if(c.ext && c.ext->geometry)
    {
        ownedmasks(c, vis, clip);
        return;
    }
    if(c.children)
    {
        vis = 0;
        clip = 63;
        for(int i = 0; i < 8; i++)
        {
            uint8_t childvis = 0, childclip = 0;
            refreshcellmasks(c.children[i], childvis, childclip);
            childvismask(c, i) = childvis;
            combinechildmasks(vis, clip, i, childvis, childclip);
        }
        cellvismask(c) = vis;
        cellclipmask(c) = clip;
        return;
    }
    vis = clip = 0;
    if(iscellempty(c))
    {
        cellclipmask(c) = 0;
        cellvismask(c) = 0;
    }
}

// The box starts inside out and stays so when there are no vertices. Minimums round down and
// maximums up to whole units: with x in block 4096, a single vertex at 7237 eighths gives 5000 to
// 5001.
void computegeombounds(int x, int y, int z, int size, int bmin[3], int bmax[3])
{
    int p[3] = { x, y, z };
    for(int k = 0; k < 3; k++)
    {
        bmin[k] = ((p[k] & 4095) + size) * 8;
        bmax[k] = (p[k] & 4095) * 8;
    }
    for(const buildvertex &v : collector.verts)
    {
        int q[3] = { v.x, v.y, v.z };
        for(int k = 0; k < 3; k++)
        {
            bmin[k] = std::min(bmin[k], q[k]);
            bmax[k] = std::max(bmax[k], q[k]);
        }
    }
    for(int k = 0; k < 3; k++)
    {
        int block = p[k] & ~4095;
        bmin[k] = bmin[k] / 8 + block;
        bmax[k] = (bmax[k] + 7) / 8 + block;
    }
}

// Collects the subtree and turns it into a chunk attached to c. If nothing was collected no chunk
// is made, so the caller has to check c.ext->geometry.
void buildchunk(octcube &c, int x, int y, int z, int size, int level)
{
    int origin[3] = { x, y, z };
    buildstate.skyarea = 0;
    for(int k = 0; k < 3; k++)
    {
        // Inside out like the other boxes; shadowfacemask widens it during the walk.
        buildstate.shadowmin[k] = uint16_t(((origin[k] & 4095) + size) * 8);
        buildstate.shadowmax[k] = uint16_t((origin[k] & 4095) * 8);
    }
    uint8_t vis, clip;
    collectsubtree(c, x, y, z, size, level, vis, clip);
    int gmin[3], gmax[3];
    // Measured before the border sky adds its vertices, which would otherwise stretch the geometry
    // box to the world's edge.
    computegeombounds(x, y, z, size, gmin, gmax);
    emitboundarysky(origin, size);
    geomcollector &col = collector;
    if(!col.verts.empty() || !col.matquads.empty() || !col.skyindices.empty() || !col.explicitskyindices.empty() ||
       !col.grass.empty() || !col.mapmodels.empty())
    {
        geomchunk *chunk = newgeomchunk(x, y, z, size);
        ensurecubeextra(c)->geometry = chunk;
        memcpy(chunk->geommin, gmin, sizeof(gmin));
        memcpy(chunk->geommax, gmax, sizeof(gmax));
        for(int k = 0; k < 3; k++)
        {
            chunk->matmin[k] = origin[k] + size;
            chunk->matmax[k] = origin[k];
        }
        for(int i = 0; i < chunk->matsurfacecount; i++)
        {
            const materialquad &q = chunk->matsurfaces[i];
            if(q.material & 0x80) continue;
            int vol = q.material & matvolume;
            if(vol < matwater || vol > matglass) continue;
            // The quad is flat along d, so only its position counts there; usize and vsize extend
            // it along the other two axes.
            int d = q.orient >> 1, ca = axiscol[d], ra = axisrow[d];
            chunk->matmin[d] = std::min(chunk->matmin[d], int(q.o[d]));
            chunk->matmax[d] = std::max(chunk->matmax[d], int(q.o[d]));
            chunk->matmin[ca] = std::min(chunk->matmin[ca], int(q.o[ca]));
            chunk->matmax[ca] = std::max(chunk->matmax[ca], int(q.o[ca]) + q.usize);
            chunk->matmin[ra] = std::min(chunk->matmin[ra], int(q.o[ra]));
            chunk->matmax[ra] = std::max(chunk->matmax[ra], int(q.o[ra]) + q.vsize);
        }
        for(int k = 0; k < 3; k++)
        {
            int block = origin[k] & ~4095;
            chunk->shadowmin[k] = buildstate.shadowmin[k] / 8 + block;
            chunk->shadowmax[k] = (buildstate.shadowmax[k] + 7) / 8 + block;
        }
        chunk->mergeflags = buildstate.mergeflags;
    }
    // Needed even when no chunk was made, or leftovers would end up in the next one.
    resetcollector();
    buildstate.skyarea = 0;
}

// Visits eight sibling cells of width size and returns how many cells below them still wait for a
// chunk. buildstate.mergelevel and mergeflags serve as further results: each cell starts them
// afresh, and the maximum level and joined flags are left for the caller.
int updatechunks(octcube *cells, int x, int y, int z, int size, int level)
{
    geomprogressstep("recalculating geometry...");
    int maxlevel = buildstate.mergelevel, maxflags = buildstate.mergeflags, total = 0;
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        int o[3];
        cellorigin(i, x, y, z, size, o);
        buildstate.mergelevel = -1;
        buildstate.mergeflags = 0;
        // Entries of topchunks from this index on were added inside c, and become subchunks if c
        // gets a chunk of its own.
        int firsttop = topchunks.length(), count = 0;
        bool made = false;
        if(c.ext && c.ext->geometry)
        {
            topchunks.append(c.ext->geometry);
            if(c.ext->geometry->mergeflags & 1) recollectmergedfaces(c, o, size, level, level);
        }
        else
        {
            if(c.children) count = updatechunks(c.children, o[0], o[1], o[2], size / 2, level - 1);
            else if(!iscellempty(c)) count = 1;
            else
            {
                int orients[6];
                count = boundaryfaces(c, o[0], o[1], o[2], size, orients) ? 1 : 0;
            }
            int tcount = count + (level >= 0 && level <= 12 ? mergedlevels[level].length() : 0);
            // With the defaults, 200 cells at width 64 wait for the parent, at 128 they become a
            // chunk, and 600 do so at any width. The last test builds whatever is left at the
            // largest chunk size.
            if(tcount > vacubemax || (tcount >= vacubemin && size >= vacubesize) || size == std::min(worldspan / 2, 4096))
            {
                buildchunk(c, o[0], o[1], o[2], size, level);
                count = 0;
                if(c.ext && c.ext->geometry)
                {
                    geomchunk *chunk = c.ext->geometry;
                    while(topchunks.length() > firsttop)
                    {
                        geomchunk *sub = topchunks.pop();
                        chunk->subchunks.append(sub);
                        sub->parentchunk = chunk;
                    }
                    topchunks.append(chunk);
                    made = true;
                    // merged faces of this region that fit only above it are drawn by an enclosing
                    // chunk: the enclosing levels must know, so that they collect them again after a
                    // partial rebuild
                    if(buildstate.mergelevel > level)
                    {
                        maxlevel = std::max(maxlevel, buildstate.mergelevel);
                        // Flag 4 tells what this chunk itself drew, so it is not passed up.
                        maxflags |= buildstate.mergeflags & ~4;
                    }
                }
            }
        }
        if(!made)
        {
            // Faces from chunks below that fit this cell move up to the parent's level. Left here,
            // they would be drawn by the next sibling that becomes a chunk. Level 12 has no list
            // above it.
            if(level >= 0 && level <= 11 && !mergedlevels[level].empty())
            {
                growarray<mergedface> &from = mergedlevels[level], &to = mergedlevels[level + 1];
                // An empty target simply trades storage with the source, which saves copying the
                // faces and leaves the source empty.
                if(to.empty())
                    std::swap(from.items, to.items), std::swap(from.count, to.count), std::swap(from.capacity, to.capacity);
                else
                {
                    to.appendrange(from.items, from.length());
                    from.clear();
                }
            }
            maxlevel = std::max(maxlevel, buildstate.mergelevel);
            maxflags |= buildstate.mergeflags;
            total += count;
        }
    }
    buildstate.mergelevel = maxlevel;
    buildstate.mergeflags = maxflags;
    return total;
}

// Cells that still own a chunk keep it, so this serves both a full build and one after only some
// chunks were dropped.
void buildgeomchunks()
{
    int level = worldspanbits - 1;
    topchunks.clear();
    geomprogress = 0;
    buildstate.mergelevel = -1;
    buildstate.mergeflags = 0;
    updatechunks(octroot, 0, 0, 0, worldspan / 2, level);
    flushbuffers(-1);
    // Has to follow updatechunks, because the descent stops at the chunks it made and reads the
    // masks stored there.
    for(int i = 0; i < 8; i++)
    {
        uint8_t vis, clip;
        refreshcellmasks(octroot[i], vis, clip);
    }
    // Summed anew over all chunks, kept ones included, so repeated builds do not add up.
    explicitskytotal = 0;
    skyareatotal = 0;
    for(geomchunk *c : allchunks)
    {
        explicitskytotal += c->explicitskycount;
        skyareatotal += c->skyarea;
    }
}
