/*
 * Answers whether a box or a water plane is hidden from the camera's view cell, and saves and
 * loads the tables behind those answers. locateviewcell walks the view-cell tree to a leaf whose
 * index picks an entry of viewcells, which names a range of pvsbytes; it leaves a pointer to that
 * range's nodes in currentpvs and the decoded water bits in currentwatermask. The two occlusion
 * queries read that shared state, so they answer for the position located last. A lock puts a
 * private copy of one result in place of the lookup. Loading checks node links and tree indices up
 * front, because pvsoccluded follows links without any bounds test.
 */
#include <algorithm>
#include "engine/world/pvs.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include <cmath>
#include <cstring>

viewcellnode *viewcellroot = nullptr;
growarray<viewcellpvs> viewcells;
growarray<uint8_t> pvsbytes;
pvswaterplane pvswaterplanes[maxpvswaterplanes];
int pvswaterplanecount = 0;
const uint8_t *currentpvs = nullptr;
uint32_t currentwatermask = 0;

// Starts with all eight octants and strikes out the halves the box does not reach: bits 4 to 7 are
// the upper z half, bits 2, 3, 6 and 7 the upper y half, odd bits the upper x half. As e is
// exclusive, a box ending exactly at m stays out of the upper half. With m = (8,8,8), a box from
// (0,0,0) to (8,8,9) gives 0xFF & 0x33 & 0x55 = 0x11, octants 0 and 4.
int overlapmask(const int o[3], const int e[3], const int m[3])
{
    int w = 0xFF;
    if(!(e[2] > m[2])) w &= 0x0F;
    if(!(o[2] < m[2])) w &= 0xF0;
    if(o[1] >= m[1]) w &= 0xCC;
    if(m[1] >= e[1]) w &= 0x33;
    if(o[0] >= m[0]) w &= 0xAA;
    if(m[0] >= e[0]) w &= 0x55;
    return w;
}

namespace
{
bool haslock = false;
growarray<uint8_t> lockedpvs;
uint32_t lockedwatermask = 0;
// Kept beside the locked mask because bit i means the plane at index i of the set the mask was
// made with, which need not be the set now in pvswaterplanes.
int32_t lockedheights[maxpvswaterplanes];

void lockpvschanged() { lockviewcell(lockpvs != 0); }

// the entry a leaf of the tree names at the point, or -1
int findviewcell(const fvec3 &p)
{
    if(!viewcellroot) return -1;
    // Written as a negated test so that NaN fails it too, before the conversion to int.
    for(int k = 0; k < 3; k++)
        if(!(p[k] >= 0 && p[k] < worldspan)) return -1;
    int x = (int)floorf(p.x), y = (int)floorf(p.y), z = (int)floorf(p.z);
    if((unsigned)(x | y | z) >= (unsigned)worldspan) return -1;
    const viewcellnode *n = viewcellroot;
    for(int level = worldspanbits - 1; level >= 0; level--)
    {
        // One bit of each coordinate selects the child: x gives bit 0, y bit 1, z bit 2. With
        // worldspanbits 10, the point (512, 0, 0) takes child 1 at level 9 and child 0 at the
        // levels below, until a leaf ends the walk.
        int i = ((x >> level) & 1) | (((y >> level) & 1) << 1) | (((z >> level) & 1) << 2);
        if(n->mask & (1 << i))
        {
            int index = n->slots[i].index;
            return viewcells.inrange(index) ? index : -1;
        }
        n = n->slots[i].child;
    }
    return -1;
}

// Low byte first: the bytes 01 02 give 0x0201, so planes 0 and 9 are hidden. No bytes give 0,
// nothing hidden. n must not exceed 4, or the shift would pass the width of the mask.
uint32_t readwatermask(const uint8_t *p, int n)
{
    uint32_t mask = 0;
    for(int i = 0; i < n; i++) mask |= (uint32_t)p[i] << (8 * i);
    return mask;
}

// every part of the box that node (corner g, octants of edge 2^level) covers is hidden
bool boxhiddenbelow(const uint8_t *node, int level, const int g[3], const int o[3], const int e[3])
{
    int half = 1 << level;
    int m[3] = { g[0] + half, g[1] + half, g[2] + half };
    int w = overlapmask(o, e, m);
    for(int i = 0; i < 8; i++)
    {
        if(!(w & (1 << i))) continue;
        int oc[3] = { g[0] + (i & 1) * half, g[1] + ((i >> 1) & 1) * half, g[2] + ((i >> 2) & 1) * half };
        uint8_t v = node[1 + i];
        if(node[0] & (1 << i))
        {
            // A leaf value holds one hidden bit for each of the octant's own eight sub-octants, so
            // 0x00 hides nothing and 0xFF all of it. An octant of one unit has no sub-octants, so
            // a mixed value there counts as visible.
            if(v == 0x00) return false;
            if(v == 0xFF) continue;
            if(level == 0) return false;
            int sm[3] = { oc[0] + half / 2, oc[1] + half / 2, oc[2] + half / 2 };
            // One overlapped sub-octant without its hidden bit makes the box visible. With v =
            // 0x0F, a box that crosses sm in z also overlaps some of bits 4 to 7 and fails here.
            if(overlapmask(o, e, sm) & ~v) return false;
        }
        else
        {
            if(level == 0) return false;
            // v counts whole nodes forward from this one, so a link of 3 lies 27 bytes further on.
            if(!boxhiddenbelow(node + pvsnodesize * v, level - 1, oc, o, e)) return false;
        }
    }
    return true;
}

void freetree()
{
    if(!viewcellroot) return;
    freeviewcellnode(viewcellroot);
    // freeviewcellnode releases what hangs below a node but not the node, so the root needs its
    // own delete.
    delete viewcellroot;
    viewcellroot = nullptr;
}

// Depth first: the mask byte, then the slots in order, a leaf as four bytes low byte first and a
// child written out in place. Nothing records sizes or offsets, so readviewcellnode must consume
// slots in this same order.
void writeviewcellnode(growarray<uint8_t> &out, const viewcellnode &n)
{
    out.append(n.mask);
    for(int i = 0; i < 8; i++)
    {
        if(n.mask & (1 << i))
        {
            int32_t v = n.slots[i].index;
            for(int b = 0; b < 4; b++) out.append((uint8_t)((uint32_t)v >> (8 * b)));
        }
        else writeviewcellnode(out, *n.slots[i].child);
    }
}

struct sectionreader
{
    const uint8_t *data;
    // pos refers to the caller's variable, so each read advances the position that loadpvsdata
    // hands back.
    size_t length, &pos;
    bool get(void *out, size_t n)
    {
        // Compares with the remainder rather than adding n to pos, which could wrap for a huge n.
        // This relies on pos never exceeding length.
        if(n > length - pos) return false;
        memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    bool getint(int32_t &v)
    {
        uint8_t b[4];
        if(!get(b, 4)) return false;
        v = (int32_t)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24));
        return true;
    }
};

// reads one node (and its children) of at most depth levels; false on a damaged tree
bool readviewcellnode(sectionreader &r, viewcellnode &n, int depth, int count, fixedstring &error)
{
    // Bounds the recursion on damaged data. The root starts with worldspanbits levels, as many as
    // findviewcell descends.
    if(depth <= 0)
    {
        error.copy("view-cell tree nested too deep");
        return false;
    }
    uint8_t mask;
    if(!r.get(&mask, 1))
    {
        error.copy("view-cell tree cut short");
        return false;
    }
    // slots become children one by one, so a failure part-way frees exactly what was made
    n.mask = 0xFF;
    for(int i = 0; i < 8; i++)
    {
        if(mask & (1 << i))
        {
            int32_t index;
            if(!r.getint(index))
            {
                error.copy("view-cell tree cut short");
                return false;
            }
            if(index < -1 || index >= count)
            {
                error.copy("view-cell index out of range");
                return false;
            }
            n.slots[i].index = index;
        }
        else
        {
            n.slots[i].child = new viewcellnode;
            n.mask &= ~(1 << i);
            if(!readviewcellnode(r, *n.slots[i].child, depth - 1, count, error)) return false;
        }
    }
    return true;
}

// the encoded nodes of one result keep their links inside the result
bool checkresultnodes(const uint8_t *nodes, int bytes)
{
    int count = bytes / pvsnodesize;
    for(int k = 0; k < count; k++)
    {
        const uint8_t *n = nodes + k * pvsnodesize;
        for(int i = 0; i < 8; i++)
        {
            if(n[0] & (1 << i)) continue;
            int link = n[1 + i];
            // A link of at least 1 always leads forward, so a walk cannot loop, and the upper
            // bound keeps it inside the result. With 3 nodes, node 1 may only link by 1.
            if(link < 1 || k + link >= count) return false;
        }
    }
    return true;
}

void clearpvscommand() { clearpvs(); }
void pvsstatscommand() { pvsstats(); }
int clearpvsreg = registercommand("clearpvs", clearpvscommand, "");
int pvsstatsreg = registercommand("pvsstats", pvsstatscommand, "");
} // namespace

int usepvs = registerintvar("pvs", 0, 1, 1, &usepvs, nullptr, 0);
int waterpvs = registerintvar("waterpvs", 0, 1, 1, &waterpvs, nullptr, 0);
int lockpvs = registerintvar("lockpvs", 0, 0, 1, &lockpvs, lockpvschanged, 0);

void locateviewcell(const fvec3 &position)
{
    // Cleared first, so that every early return below means nothing is hidden.
    currentpvs = nullptr;
    currentwatermask = 0;
    if(!usepvs) return;
    if(haslock)
    {
        currentpvs = lockedpvs.items;
        currentwatermask = lockedwatermask;
    }
    else
    {
        int index = findviewcell(position);
        if(index < 0) return;
        const viewcellpvs &v = viewcells[index];
        // Nodes are 9 bytes, so the remainder is the number of water mask bytes in front: a length
        // of 20 is 2 mask bytes and 2 nodes.
        int n = v.len % pvsnodesize;
        // a result without a root node hides nothing
        if(v.len - n < pvsnodesize) return;
        currentwatermask = readwatermask(pvsbytes.items + v.offset, n);
        currentpvs = pvsbytes.items + v.offset + n;
    }
    if(!waterpvs) currentwatermask = 0;
}

bool pvsoccluded(const int o[3], const int s[3])
{
    if(!currentpvs || worldspanbits <= 0) return false;
    // boxes outside the world are never hidden
    if(o[0] < 0 || o[1] < 0 || o[2] < 0) return false;
    // a flat box (the faces of one floor) has no inside: it counts as one unit thick, so that on an
    // octant boundary it still overlaps the octant above it rather than none
    int e[3] = { o[0] + std::max(s[0], 1), o[1] + std::max(s[1], 1), o[2] + std::max(s[2], 1) };
    // The highest bit in which o and e differ is the level at which the box first straddles a
    // split. e exceeds o on each axis, so d is never 0 and the descent below ends.
    unsigned d = (unsigned)((o[0] ^ e[0]) | (o[1] ^ e[1]) | (o[2] ^ e[2]));
    if(d >> worldspanbits) return false;
    const uint8_t *node = currentpvs;
    int level = worldspanbits - 1;
    while(!(d & (1u << level)))
    {
        int i = ((o[0] >> level) & 1) | (((o[1] >> level) & 1) << 1) | (((o[2] >> level) & 1) << 2);
        uint8_t v = node[1 + i];
        if(node[0] & (1 << i))
        {
            if(v == 0xFF) return true;
            if(v == 0x00) return false;
            // an octant of one unit is filled by any box inside it
            if(level == 0) return false;
            // Clearing the low bits gives the octant's corner, and half its edge more gives its
            // centre: at level 3, a coordinate of 13 becomes corner 8 and centre 12.
            int clear = ~((1 << level) - 1);
            int m[3] = { (o[0] & clear) + (1 << (level - 1)), (o[1] & clear) + (1 << (level - 1)),
                         (o[2] & clear) + (1 << (level - 1)) };
            return (overlapmask(o, e, m) & ~v) == 0;
        }
        if(level == 0) return false;
        node += pvsnodesize * v;
        level--;
    }
    // The node reached spans 2 << level units, twice the edge of its octants, so one more bit is
    // cleared to find its corner. A box from 0 to 8 stops at level 3 with corner 0, where
    // overlapmask leaves just the lower octant.
    int clear = ~((2 << level) - 1);
    int g[3] = { o[0] & clear, o[1] & clear, o[2] & clear };
    return boxhiddenbelow(node, level, g, o, e);
}

bool waterplaneoccluded(int height)
{
    if(!currentwatermask) return false;
    if(haslock)
    {
        // No plane count is saved with a lock, so all the saved heights are searched. A height
        // that is not found counts as visible.
        for(int i = 0; i < maxpvswaterplanes; i++)
            if(lockedheights[i] == height) return (currentwatermask >> i) & 1;
        return false;
    }
    for(int i = 0; i < pvswaterplanecount; i++)
        if(pvswaterplanes[i].height == height) return (currentwatermask >> i) & 1;
    return false;
}

int viewcellcount() { return viewcells.count; }

void freeviewcellnode(viewcellnode *node)
{
    if(!node) return;
    for(int i = 0; i < 8; i++)
    {
        if(node->mask & (1 << i)) continue;
        freeviewcellnode(node->slots[i].child);
        delete node->slots[i].child;
        // Resets the slot to an empty leaf, so the node stays valid and freeing it twice does no
        // harm.
        node->slots[i].index = -1;
    }
    node->mask = 0xFF;
}

void clearpvs()
{
    freetree();
    viewcells.setcount(0);
    pvsbytes.setcount(0);
    currentpvs = nullptr;
    currentwatermask = 0;
    for(int i = 0; i < pvswaterplanecount; i++) pvswaterplanes[i].surfaces.setcount(0);
    pvswaterplanecount = 0;
    // Assigning the variable directly does not run its hook, so the lock is released by the
    // explicit call that follows.
    lockpvs = 0;
    lockviewcell(false);
}

// Drops the old lock before trying for a new one, so a camera outside any usable cell ends up with
// no lock. currentpvs is not touched here: the change shows at the next locateviewcell.
void lockviewcell(bool lock)
{
    haslock = false;
    lockedpvs.setcount(0);
    lockedwatermask = 0;
    if(!lock || !viewcellroot) return;
    fvec3 camera = maphook.cameraposition();
    int index = findviewcell(camera);
    if(index < 0) return;
    const viewcellpvs &v = viewcells[index];
    int n = v.len % pvsnodesize;
    if(v.len - n < pvsnodesize) return;
    lockedpvs.appendrange(pvsbytes.items + v.offset + n, v.len - n);
    lockedwatermask = readwatermask(pvsbytes.items + v.offset, n);
    for(int i = 0; i < maxpvswaterplanes; i++) lockedheights[i] = pvswaterplanes[i].height;
    haslock = true;
    consoleinfo("locked view cell at %.1f, %.1f, %.1f", camera.x, camera.y, camera.z);
}

void lockpvsresult(const uint8_t *nodes, int length, uint32_t watermask, const int32_t heights[maxpvswaterplanes])
{
    lockviewcell(false);
    // A result without a root node only releases the old lock and leaves lockpvs as it was.
    if(length < pvsnodesize) return;
    lockedpvs.appendrange(nodes, length);
    lockedwatermask = watermask;
    memcpy(lockedheights, heights, sizeof(lockedheights));
    haslock = true;
    lockpvs = 1;
}

void pvsstats()
{
    consoleinfo("%d unique view cells totaling %.1f kB and averaging %d B", viewcells.count, pvsbytes.count / 1024.0,
                pvsbytes.count / (viewcells.count > 1 ? viewcells.count : 1));
}

void savepvsdata(growarray<uint8_t> &out)
{
    auto putint = [&](int32_t v)
    {
        for(int b = 0; b < 4; b++) out.append((uint8_t)((uint32_t)v >> (8 * b)));
    };
    // The top bit of the size says that water planes follow, which limits the node bytes to 31
    // bits.
    putint((int32_t)((uint32_t)pvsbytes.count | (pvswaterplanecount ? 0x80000000u : 0)));
    if(pvswaterplanecount)
    {
        putint(pvswaterplanecount);
        for(int i = 0; i < pvswaterplanecount; i++)
        {
            putint(pvswaterplanes[i].height);
            if(pvswaterplanes[i].height < 0) break;
        }
    }
    for(int i = 0; i < viewcells.count; i++)
    {
        // Lengths take two bytes, so a result may hold at most 65535. Offsets are not stored: the
        // loader sums the lengths, which requires the results to lie in pvsbytes in order and
        // without gaps.
        out.append((uint8_t)(viewcells[i].len & 0xFF));
        out.append((uint8_t)((viewcells[i].len >> 8) & 0xFF));
    }
    out.appendrange(pvsbytes.items, pvsbytes.count);
    // Without a tree, a root of eight -1 leaves is written, so the section still ends in a tree
    // that can be read.
    viewcellnode empty;
    writeviewcellnode(out, viewcellroot ? *viewcellroot : empty);
}

bool loadpvsdata(const uint8_t *data, size_t length, size_t &pos, int count, fixedstring &error)
{
    sectionreader r = { data, length, pos };
    clearpvs();
    bool ok = false;
    int32_t datalen = 0, total = 0;
    do {
        if(count < 0)
        {
            error.copy("bad PVS count");
            break;
        }
        if(!r.getint(datalen))
        {
            error.copy("PVS section cut short");
            break;
        }
        // A negative size is the flag for water planes: 0x80000012 means planes follow and the
        // node data is 18 bytes.
        if(datalen < 0)
        {
            datalen &= 0x7FFFFFFF;
            int32_t planes;
            if(!r.getint(planes))
            {
                error.copy("PVS section cut short");
                break;
            }
            if(planes < 0 || planes > maxpvswaterplanes)
            {
                error.copy("too many PVS water planes");
                break;
            }
            bool cut = false;
            for(int i = 0; i < planes && !cut; i++)
            {
                int32_t h;
                if(!r.getint(h)) cut = true;
                else pvswaterplanes[i].height = h;
                // the writer stops after the waterfall plane
                if(!cut && h < 0)
                {
                    planes = i + 1;
                    break;
                }
            }
            if(cut)
            {
                error.copy("PVS section cut short");
                break;
            }
            pvswaterplanecount = planes;
        }
        // Proves that all the lengths are present, which is why the loop below can ignore the
        // result of get.
        if((size_t)count * 2 > length - pos)
        {
            error.copy("PVS count larger than the file");
            break;
        }
        bool bad = false;
        for(int i = 0; i < count; i++)
        {
            uint8_t b[2];
            r.get(b, 2);
            int len = b[0] | (b[1] << 8);
            // More than 4 leading bytes would not fit the 32-bit water mask.
            if(len % pvsnodesize > 4) bad = true;
            viewcellpvs &v = viewcells.add();
            v.offset = total;
            v.len = len;
            total += len;
        }
        if(bad)
        {
            error.copy("PVS result with a bad length");
            break;
        }
        if(total != datalen)
        {
            error.copy("PVS lengths do not add up");
            break;
        }
        if((size_t)datalen > length - pos)
        {
            error.copy("PVS data larger than the file");
            break;
        }
        pvsbytes.appendrange(data + pos, datalen);
        pos += datalen;
        for(int i = 0; i < count && !bad; i++)
        {
            int n = viewcells[i].len % pvsnodesize;
            if(!checkresultnodes(pvsbytes.items + viewcells[i].offset + n, viewcells[i].len - n)) bad = true;
        }
        if(bad)
        {
            error.copy("PVS link out of range");
            break;
        }
        viewcellroot = new viewcellnode;
        if(!readviewcellnode(r, *viewcellroot, worldspanbits > 0 ? worldspanbits : 1, count, error)) break;
        ok = true;
    } while(false);
    // All failures leave the loop through break and end here, so half-read tables are never kept.
    // pos stays where reading stopped.
    if(!ok) clearpvs();
    return ok;
}
