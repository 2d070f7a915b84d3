/*
 * Packs blocks of lumels into 512 x 512 pages, records on each face where its block went, and
 * groups the pages into textures. A block waits in currentlumels; placesurfacelightmap points the
 * surface at an identical small block already stored, or has insertlumelblock find room through
 * packrect. uploadlightmaps later collects the pages whose tex is -1, so resetting tex is what
 * makes a page upload again. A bump colour page finds its direction page at index + 1, so the page
 * order must not change. The shared-block table refers to pages by id and has to be emptied when
 * pages are dropped.
 */
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/world/worldhooks.h"
#include "engine/world/maphooks.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "common/safewrite.h"
#include "common/files.h"
#include <cstring>
#include <cstdlib>

namespace
{
unsigned int nocreatetexture(int, int, const uint8_t *, bool) { return 0; }
void nofilltexture(unsigned int, int, int, const uint8_t *, bool) {}
void nodeletetexture(unsigned int) {}
const lightmapglhooks defaultglhooks = { nocreatetexture, nofilltexture, nodeletetexture };

// a placed small block and its key
struct sharednode
{
    uint16_t x, y, lmid;    // placement
    uint16_t kx, ky, klmid; // key: the block as stored
    // A byte is enough because only blocks up to lightcompress, at most 6, on both sides get a
    // node.
    uint8_t kw, kh;
    sharednode *next;
};
enum
{
    // Must stay a power of two: the bucket is picked by masking the hash with sharedbuckets - 1.
    sharedbuckets = 1024,
    sharedchunk = 64
};
sharednode *sharedtable[sharedbuckets];
growarray<sharednode *> sharedchunks;
sharednode *sharedfree = nullptr;
int sharedused = 0; // nodes handed out of the newest chunk

// Nodes come from chunks of 64 that stay where they are while the table grows, so the pointers in
// the bucket chains remain valid. Chunks are freed only as a whole, in clearsharedrects; a single
// node must never be deleted.
sharednode *newsharednode()
{
    if(sharedfree)
    {
        sharednode *n = sharedfree;
        sharedfree = n->next;
        return n;
    }
    if(sharedchunks.empty() || sharedused >= sharedchunk)
    {
        sharedchunks.append(new sharednode[sharedchunk]);
        sharedused = 0;
    }
    return &sharedchunks.last()[sharedused++];
}

void lightmapsettingchanged()
{
    maphook.refreshlighting();
    worldhook.rebuildgeometry(false);
}

// the lightmap textures are dropped and made again with the new grouping
void regrouplightmaps()
{
    // This drops the six built-in textures too. uploadlightmaps makes them again because it finds
    // fewer than six entries.
    for(int i = 0; i < lightmaptextures.count; i++) lightmapgl.deletetexture(lightmaptextures[i].id);
    lightmaptextures.clear();
    for(int i = 0; i < lightmappages.count; i++)
    {
        // With tex back at -1 each page counts as not uploaded, so the next upload lays all of
        // them out under the new limits.
        lightmappages[i].tex = lightmappages[i].offsetx = lightmappages[i].offsety = -1;
    }
    lightmapsettingchanged();
}

// The fallback serves programs in which the named setting is not registered, for example one
// without the renderer's variables.
int settingvalue(const char *name, int fallback) { return lookupident(name) ? intvarvalue(name) : fallback; }

// Coordinates are not checked; both must lie in 0..511. Texel (2, 1) is at byte (512 + 2) * 3 =
// 1542.
uint8_t *pagetexel(lightmapatlas &p, int x, int y) { return p.texels + (y * lightmapsize + x) * 3; }

// The node keeps no texels of its own, so the block is compared with what its page holds now. If
// the page was altered since, as when uploadlightmaps turns a black texel into ambient, an equal
// block simply stops matching and is stored again.
bool blockmatches(const sharednode &n, const lumelblock &b)
{
    if(n.kw != b.w || n.kh != b.h) return false;
    int page = n.klmid - lightmapfirstid;
    if(!lightmappages.inrange(page) || lightmappages[page].kind != b.kind) return false;
    // A bump block matches only when its directions agree as well, and those lie at the same
    // position on the following page.
    if(b.kind == lmbumpcolour && !lightmappages.inrange(page + 1)) return false;
    for(int y = 0; y < b.h; y++)
    {
        if(memcmp(pagetexel(lightmappages[page], n.kx, n.ky + y), &b.colour[y * b.w * 3], b.w * 3)) return false;
        if(b.kind == lmbumpcolour &&
           memcmp(pagetexel(lightmappages[page + 1], n.kx, n.ky + y), &b.direction[y * b.w * 3], b.w * 3))
            return false;
    }
    return true;
}

// Children go before their parent, as their pointers live in it. The node itself must come from
// new, so a page's root, which is a member of the page, goes through clearpacknode instead.
void freepacktree(packnode *n)
{
    if(!n) return;
    freepacktree(n->child1);
    freepacktree(n->child2);
    delete n;
}

void releasepage(lightmapatlas &p)
{
    clearpacknode(p.root);
    delete[] p.texels;
    p.texels = nullptr;
}

void dumplmscommand()
{
    const char *name = activegameclient ? activegameclient->currentmapname() : "";
    dumplightmaps(name ? name : "");
}
int dumplmsreg = registercommand("dumplms", dumplmscommand, "");
} // namespace

lightmapglhooks lightmapgl = defaultglhooks;
static int lightmapglwired = wiretable("lightmapgl", &lightmapgl, &defaultglhooks, sizeof(lightmapgl), lightmapglwiring,
                                       { WIRINGSLOT(lightmapglhooks, createtexture), WIRINGSLOT(lightmapglhooks, filltexture),
                                         WIRINGSLOT(lightmapglhooks, deletetexture) });
void resetlightmapglhooks() { lightmapgl = defaultglhooks; }

growarray<lightmapatlas> lightmappages;
growarray<lightmaptex> lightmaptextures;
// Cells share this one array by address, and comparing against that address is how the functions
// below tell it from a cell's own array. It must never be passed to delete[] or written through a
// cell.
facesurface brightsurfaces[6] = { { { 0 }, 0, 0, 0, 0, 2 }, { { 0 }, 0, 0, 0, 0, 2 }, { { 0 }, 0, 0, 0, 0, 2 },
                                  { { 0 }, 0, 0, 0, 0, 2 }, { { 0 }, 0, 0, 0, 0, 2 }, { { 0 }, 0, 0, 0, 0, 2 } };
uint8_t lightmapsfullbright = 0;
lumelblock currentlumels;
// There is no change callback, unlike the grouping settings below: a new value affects only blocks
// placed afterwards. At 0 no block counts as small and nothing is shared.
int lightcompress = registerintvar("lightcompress", 0, 3, 6, &lightcompress, nullptr, 0);
// not saved: the driver probe lowers batchlightmaps for some cards, and a saved value would carry
// that card's workaround into the next start on another
int convertlms = registerintvar("convertlms", 0, 1, 1, &convertlms, regrouplightmaps, 0);
int roundlightmaptex = registerintvar("roundlightmaptex", 0, 4, 16, &roundlightmaptex, regrouplightmaps, 0);
int batchlightmaps = registerintvar("batchlightmaps", 0, 4, 256, &batchlightmaps, regrouplightmaps, 0);

// Finds room by cutting free rectangles in two until one has exactly the wanted size. x and y are
// written only on success. For a 10 x 4 block on an empty page the root is cut into 512 x 4 and
// 512 x 508, then the strip into 10 x 4 and 502 x 4, and the block lands at (0, 0).
bool packrect(packnode &n, int tw, int th, int &x, int &y)
{
    // A free rectangle's available is its shorter side, so a block cannot fit when even its own
    // shorter side exceeds that. Used leaves and closed pages have 0 and are turned away here.
    if((n.available < tw && n.available < th) || n.w < tw || n.h < th) return false;
    if(n.child1)
    {
        bool found = packrect(*n.child1, tw, th, x, y);
        if(!found) found = packrect(*n.child2, tw, th, x, y);
        // The bound is refreshed on the way back up, so later searches skip exhausted subtrees
        // without walking them.
        n.available = n.child1->available > n.child2->available ? n.child1->available : n.child2->available;
        // A full subtree is not needed any more: without children and with available 0 the node is
        // refused by the first test.
        if(!n.available) clearpacknode(n);
        return found;
    }
    if(n.w == tw && n.h == th)
    {
        n.available = 0;
        x = n.x;
        y = n.y;
        return true;
    }
    n.child1 = new packnode;
    n.child2 = new packnode;
    // The cut goes across the direction with more space left over, which keeps the larger
    // remainder in one piece. The first child matches the block in one dimension, so the recursion
    // needs at most one more cut.
    if(n.w - tw > n.h - th)
    {
        n.child1->x = n.x;
        n.child1->y = n.y;
        n.child1->w = tw;
        n.child1->h = n.h;
        n.child2->x = n.x + tw;
        n.child2->y = n.y;
        n.child2->w = n.w - tw;
        n.child2->h = n.h;
    }
    else
    {
        n.child1->x = n.x;
        n.child1->y = n.y;
        n.child1->w = n.w;
        n.child1->h = th;
        n.child2->x = n.x;
        n.child2->y = n.y + th;
        n.child2->w = n.w;
        n.child2->h = n.h - th;
    }
    n.child1->available = n.child1->w < n.child1->h ? n.child1->w : n.child1->h;
    n.child2->available = n.child2->w < n.child2->h ? n.child2->w : n.child2->h;
    bool found = packrect(*n.child1, tw, th, x, y);
    n.available = n.child1->available > n.child2->available ? n.child1->available : n.child2->available;
    return found;
}

// Frees what hangs below the node but leaves its size and available alone. A caller that wants the
// space closed must set available to 0, or the node would count as free again.
void clearpacknode(packnode &n)
{
    freepacktree(n.child1);
    freepacktree(n.child2);
    n.child1 = n.child2 = nullptr;
}

int addlightmappage(int kind)
{
    lightmapatlas &p = lightmappages.add();
    p.kind = kind;
    p.tex = p.offsetx = p.offsety = -1;
    p.root = packnode();
    p.root.w = p.root.h = lightmapsize;
    p.root.available = lightmapsize;
    p.lightmaps = p.lumels = 0;
    p.unlitx = p.unlity = -1;
    // The texels start out black, which uploadlightmaps relies on when it looks for an unused
    // texel, and which leaves unplaced areas defined.
    p.texels = new uint8_t[lightmappagebytes]();
    return lightmappages.count - 1;
}

void insertlumelblock(int kind, int &x, int &y, int &lmid)
{
    lumelblock &b = currentlumels;
    int page = -1;
    // The first page of the same kind with room wins, so earlier pages fill up before a new one is
    // opened.
    for(int i = 0; i < lightmappages.count; i++)
    {
        if(lightmappages[i].kind != kind) continue;
        if(packrect(lightmappages[i].root, b.w, b.h, x, y))
        {
            page = i;
            break;
        }
    }
    if(page < 0)
    {
        page = addlightmappage(kind);
        // The result needs no test: a block is at most 128 x 128 and the page is empty.
        packrect(lightmappages[page].root, b.w, b.h, x, y);
        // The partner has to be appended at once, while the colour page is still last, to land at
        // page + 1. Its own packing tree is never searched for blocks; positions are copied from
        // the colour page.
        if(kind == lmbumpcolour) addlightmappage(lmbumpdir);
    }
    // The reference is taken only after the pages were appended, since growing the array may move
    // its elements.
    lightmapatlas &p = lightmappages[page];
    for(int row = 0; row < b.h; row++) memcpy(pagetexel(p, x, y + row), &b.colour[row * b.w * 3], b.w * 3);
    p.lightmaps++;
    p.lumels += b.w * b.h;
    if(kind == lmbumpcolour && lightmappages.inrange(page + 1))
    {
        lightmapatlas &d = lightmappages[page + 1];
        for(int row = 0; row < b.h; row++) memcpy(pagetexel(d, x, y + row), &b.direction[row * b.w * 3], b.w * 3);
        d.lightmaps++;
        d.lumels += b.w * b.h;
    }
    // Ids 0 to 5 belong to the built-in entries, so page 0 gets id 6.
    lmid = page + lightmapfirstid;
}

void placesurfacelightmap(int kind, facesurface &surface)
{
    lumelblock &b = currentlumels;
    // Must be set before the search, because blockmatches reads the kind from the block.
    b.kind = kind;
    bool small = b.w <= lightcompress && b.h <= lightcompress;
    uint32_t hash = 0;
    if(small)
    {
        // The hash only chooses a bucket; blockmatches decides. It ignores texel order, kind and
        // directions, so different blocks may meet in one chain. A 1 x 1 block of colour (1, 0, 0)
        // gives 257 ^ 1 = 256, bucket 256.
        hash = b.w + 256 * b.h;
        for(int i = 0; i < b.w * b.h; i++) hash ^= b.colour[3 * i] + 256 * b.colour[3 * i + 1] + 65536 * b.colour[3 * i + 2];
        for(sharednode *n = sharedtable[hash & (sharedbuckets - 1)]; n; n = n->next)
        {
            if(!blockmatches(*n, b)) continue;
            surface.x = n->x;
            surface.y = n->y;
            surface.lmid = n->lmid;
            return;
        }
    }
    int x = 0, y = 0, lmid = 0;
    insertlumelblock(kind, x, y, lmid);
    surface.x = x;
    surface.y = y;
    surface.lmid = lmid;
    if(small)
    {
        sharednode *n = newsharednode();
        n->x = n->kx = x;
        n->y = n->ky = y;
        n->lmid = n->klmid = lmid;
        n->kw = b.w;
        n->kh = b.h;
        sharednode *&head = sharedtable[hash & (sharedbuckets - 1)];
        n->next = head;
        head = n;
    }
}

// Has to run before closelightmappages, since a closed page has no room for the 1 x 1 rectangle.
// If the page is full its unlit texel stays unset, and uploadlightmaps may still find one by
// scanning.
void findunlittexel(int index)
{
    if(!lightmappages.inrange(index)) return;
    lightmapatlas &p = lightmappages[index];
    if(p.kind == lmbumpdir)
    {
        p.unlitx = p.unlity = -1;
        return;
    }
    int x, y;
    if(!packrect(p.root, 1, 1, x, y)) return;
    uint8_t *t = pagetexel(p, x, y);
    t[0] = t[1] = t[2] = worldheader.ambient;
    p.lightmaps++;
    p.lumels++;
    if(p.kind == lmbumpcolour && lightmappages.inrange(index + 1))
    {
        lightmapatlas &d = lightmappages[index + 1];
        uint8_t *dt = pagetexel(d, x, y);
        // 128, 128, 255 is the unbent direction: the conversion in uploadlightmaps multiplies by
        // (2 * 255 - 255) / 255 = 1, so the ambient colour comes through unchanged.
        dt[0] = 128;
        dt[1] = 128;
        dt[2] = 255;
        d.lightmaps++;
        d.lumels++;
    }
    p.unlitx = x;
    p.unlity = y;
}

// Needed whenever pages are dropped: a leftover node would name an id that a later page can take
// over.
void clearsharedrects()
{
    memset(sharedtable, 0, sizeof(sharedtable));
    for(int i = 0; i < sharedchunks.count; i++) delete[] sharedchunks[i];
    sharedchunks.clear();
    sharedfree = nullptr;
    sharedused = 0;
}

void closelightmappages()
{
    for(int i = 0; i < lightmappages.count; i++)
    {
        clearpacknode(lightmappages[i].root);
        // With the tree gone and available at 0, packrect refuses every block, so the next
        // insertion opens a new page. The texels stay and can still be uploaded.
        lightmappages[i].root.available = 0;
    }
    clearsharedrects();
}

// A cell showing the shared bright set gets records of its own, zeroed, so each face starts at
// built-in entry 0. Records the cell already owns are kept with their contents.
void allocsurfaces(octcube &c)
{
    cubeextra *x = ensurecubeextra(c);
    if(x->surfaces && x->surfaces != brightsurfaces) return;
    x->surfaces = new facesurface[6]();
}

void releasesurfaces(octcube &c)
{
    if(!c.ext || !c.ext->surfaces) return;
    // Only the pointer to the bright set is dropped; the array itself belongs to all cells.
    if(c.ext->surfaces != brightsurfaces) delete[] c.ext->surfaces;
    c.ext->surfaces = nullptr;
}

// Records owned by the cell are freed first, since the pointer to them is about to be overwritten.
void setbrightsurfaces(octcube &c)
{
    cubeextra *x = ensurecubeextra(c);
    if(x->surfaces == brightsurfaces) return;
    if(x->surfaces) delete[] x->surfaces;
    x->surfaces = brightsurfaces;
}

bool hasownsurfaces(const octcube &c) { return c.ext && c.ext->surfaces && c.ext->surfaces != brightsurfaces; }

// Walks the whole tree below these eight cells; a null child pointer ends the descent. Pages are
// not touched, so the space the faces used on them stays taken.
void clearcellsurfaces(octcube *cells)
{
    if(!cells) return;
    for(int i = 0; i < 8; i++)
    {
        releasesurfaces(cells[i]);
        releasenormals(cells[i]);
        clearcellsurfaces(cells[i].children);
    }
}

void allocnormals(octcube &c)
{
    cubeextra *x = ensurecubeextra(c);
    if(x->normals) return;
    x->normals = new facenormals;
    // Filling by bytes works because the block holds nothing but bytes, and 128 stands for zero in
    // each component.
    memset(x->normals, 128, sizeof(facenormals));
}

void releasenormals(octcube &c)
{
    if(!c.ext || !c.ext->normals) return;
    delete c.ext->normals;
    c.ext->normals = nullptr;
}

// These must be the first six textures, because lmid 0 to 5 index them directly. Even entries are
// colours (ambient, full bright, black), and each odd one is the unbent direction for the entry
// before it. Calling it again refills existing textures, which is how a changed level takes
// effect.
void createbuiltinlightmaps()
{
    int renderpath = settingvalue("renderpath", 1);
    while(lightmaptextures.count < 6)
    {
        lightmaptex &t = lightmaptextures.add();
        int i = lightmaptextures.count - 1;
        t.w = t.h = 0;
        t.unlitx = t.unlity = -1;
        t.kind = (renderpath == 0 || (i & 1)) ? lmbumpdir : lmplain;
        t.id = 0;
    }
    uint8_t amb = (uint8_t)settingvalue("ambient", worldheader.ambient);
    uint8_t level = (uint8_t)settingvalue("fullbrightlevel", 128);
    const uint8_t texels[6][3] = { { amb, amb, amb }, { 128, 128, 255 }, { level, level, level },
                                   { 128, 128, 255 }, { 0, 0, 0 },       { 128, 128, 255 } };
    for(int i = 0; i < 6; i++)
    {
        if(!lightmaptextures[i].id) lightmaptextures[i].id = lightmapgl.createtexture(1, 1, texels[i], false);
        else lightmapgl.filltexture(lightmaptextures[i].id, 1, 1, texels[i], false);
    }
}

void uploadlightmaps()
{
    // Has to happen before any page texture is appended, or the built-in ids would point at pages.
    if(lightmaptextures.count < 6) createbuiltinlightmaps();
    int renderpath = settingvalue("renderpath", 1);
    // Pages still to be uploaded, by kind. Under renderpath 0 bump colour pages count as plain,
    // since they share textures with them there.
    int counts[3] = { 0, 0, 0 };
    uint8_t amb = worldheader.ambient;
    for(int i = 0; i < lightmappages.count; i++)
    {
        lightmapatlas &p = lightmappages[i];
        if(p.tex >= 0) continue;
        int k = p.kind;
        if(renderpath == 0 && k == lmbumpcolour) k = lmplain;
        if(k >= 0 && k < 3) counts[k]++;
        bool partner = lightmappages.inrange(i + 1) && lightmappages[i + 1].kind == lmbumpdir;
        if(p.unlitx < 0 && (p.kind == lmplain || (p.kind == lmbumpcolour && partner)))
        {
            // Looks through the first two rows for a texel that can serve as the unlit one. Black
            // is taken as unused and rewritten to ambient; a texel that is already ambient is
            // accepted as it is, on a bump page only if its direction is unbent.
            for(int y = 0; y < 2 && p.unlitx < 0; y++)
                for(int x = 0; x < lightmapsize; x++)
                {
                    uint8_t *t = pagetexel(p, x, y);
                    bool black = !t[0] && !t[1] && !t[2];
                    bool ambient = t[0] == amb && t[1] == amb && t[2] == amb;
                    if(!black && !ambient) continue;
                    uint8_t *d = p.kind == lmbumpcolour ? pagetexel(lightmappages[i + 1], x, y) : nullptr;
                    if(d && !black && !(d[0] == 128 && d[1] == 128 && d[2] == 255)) continue;
                    if(black)
                    {
                        t[0] = t[1] = t[2] = amb;
                        if(d)
                        {
                            d[0] = 128;
                            d[1] = 128;
                            d[2] = 255;
                        }
                    }
                    p.unlitx = x;
                    p.unlity = y;
                    break;
                }
        }
    }
    int hw = settingvalue("hwtexsize", 2048), maxsize = settingvalue("maxtexsize", 0);
    // A maxtexsize of 0 sets no limit of its own, and one above the hardware size is ignored. With
    // 2048 a texture could hold 4 * 4 = 16 pages, which batchlightmaps at its default cuts to 4.
    int size = maxsize && maxsize <= hw ? maxsize : hw;
    int batch = (size / lightmapsize) * (size / lightmapsize);
    if(batch > batchlightmaps) batch = batchlightmaps;
    if(batch < 1) batch = 1;
    growarray<uint8_t> buffer;
    for(;;)
    {
        int first = -1;
        // The first page without a texture decides the kind of the next texture; the loop ends
        // when none is left. Under renderpath 0 direction pages are passed over and keep tex at
        // -1.
        for(int i = 0; i < lightmappages.count; i++)
        {
            lightmapatlas &p = lightmappages[i];
            if(p.tex >= 0) continue;
            if(renderpath == 0 && p.kind == lmbumpdir) continue;
            first = i;
            break;
        }
        if(first < 0) break;
        int k = renderpath == 0 ? lmplain : lightmappages[first].kind;
        if(k < 0 || k > 2) k = lmplain;
        int m = counts[k] < batch ? counts[k] : batch;
        int p2 = 0;
        while((2 << p2) <= m) p2++;
        int take = 1 << p2;
        int remaining = counts[k] - take;
        int limit = roundlightmaptex < batch ? roundlightmaptex : batch;
        if(remaining > 0 && limit >= (2 << p2))
        {
            take += remaining < (1 << p2) ? remaining : (1 << p2);
            p2++;
        }
        // An odd p2 gives the extra doubling to the width: p2 = 1 is 1024 x 512.
        int tw = lightmapsize << ((p2 + 1) / 2), th = lightmapsize << (p2 / 2);
        int tiles = (tw / lightmapsize) * (th / lightmapsize);
        lightmaptex &t = lightmaptextures.add();
        int texindex = lightmaptextures.count - 1;
        t.w = tw;
        t.h = th;
        t.kind = k;
        t.id = 0;
        t.unlitx = t.unlity = -1;
        growarray<int> placed;
        // Pages are taken in index order. A colour page and its partner that are pending together
        // therefore get the same tile in their two textures, and one set of coordinates serves
        // both.
        for(int i = first; i < lightmappages.count && placed.count < take && placed.count < tiles; i++)
        {
            lightmapatlas &p = lightmappages[i];
            if(p.tex >= 0) continue;
            int pk = p.kind;
            if(renderpath == 0)
            {
                if(pk == lmbumpdir) continue;
                pk = lmplain;
            }
            if(pk != k) continue;
            int tile = placed.count;
            p.tex = texindex;
            p.offsetx = (tile % (tw / lightmapsize)) * lightmapsize;
            p.offsety = (tile / (tw / lightmapsize)) * lightmapsize;
            // One unlit texel is enough for the texture, so the first page that knows one supplies
            // it, moved by the page's offset.
            if(t.unlitx < 0 && p.unlitx >= 0)
            {
                t.unlitx = p.unlitx + p.offsetx;
                t.unlity = p.unlity + p.offsety;
            }
            placed.append(i);
        }
        counts[k] -= placed.count;
        bool convert = renderpath == 0 && convertlms;
        const uint8_t *pixels = nullptr;
        // A lone page that needs no conversion is handed over directly, which saves the copy.
        if(placed.count == 1 && tiles == 1 && !(convert && lightmappages[placed[0]].kind == lmbumpcolour))
            pixels = lightmappages[placed[0]].texels;
        else
        {
            buffer.setcount(0);
            buffer.growto(tw * th * 3);
            // The buffer is reused from texture to texture, so tiles without a page would
            // otherwise show texels of the previous one.
            memset(buffer.items, 0, (size_t)tw * th * 3);
            int ambvar = settingvalue("ambient", worldheader.ambient);
            for(int n = 0; n < placed.count; n++)
            {
                lightmapatlas &p = lightmappages[placed[n]];
                const lightmapatlas *dir = convert && p.kind == lmbumpcolour && lightmappages.inrange(placed[n] + 1)
                                               ? &lightmappages[placed[n] + 1]
                                               : nullptr;
                for(int y = 0; y < lightmapsize; y++)
                {
                    uint8_t *dst = buffer.items + ((size_t)(p.offsety + y) * tw + p.offsetx) * 3;
                    const uint8_t *src = p.texels + y * lightmapsize * 3;
                    if(!dir)
                    {
                        memcpy(dst, src, lightmapsize * 3);
                        continue;
                    }
                    const uint8_t *d = dir->texels + y * lightmapsize * 3;
                    for(int x = 0; x < lightmapsize; x++)
                    {
                        int z = d[3 * x + 2];
                        for(int c = 0; c < 3; c++)
                        {
                            // Scales the colour by how far the direction points along z, and never
                            // goes below ambient. With colour 200, z = 192 gives 200 * 129 / 255 =
                            // 101, and z = 128 gives 0, so ambient is used. Below 128 the product
                            // is not positive and ambient wins as well.
                            int v = src[3 * x + c] * (2 * z - 255) / 255;
                            dst[3 * x + c] = (uint8_t)(v > ambvar ? v : ambvar);
                        }
                    }
                }
            }
            pixels = buffer.items;
        }
        // The pages keep their tex even if the hook returned 0, as the default one does, so they
        // are not tried again until tex is reset.
        lightmaptextures[texindex].id = lightmapgl.createtexture(tw, th, pixels, true);
    }
    lightmapsfullbright = 0;
}

void freelightmaptextures()
{
    for(int i = 0; i < lightmappages.count; i++) lightmappages[i].tex = lightmappages[i].offsetx = lightmappages[i].offsety = -1;
    for(int i = 0; i < lightmaptextures.count; i++) lightmapgl.deletetexture(lightmaptextures[i].id);
    lightmaptextures.clear();
}

// Textures go first, then the pages from the last one back. Cells keep their surface records with
// the old ids; clearcellsurfaces is what removes those.
void discardlightmaps()
{
    freelightmaptextures();
    while(lightmappages.count) releasepage(lightmappages[lightmappages.count - 1]), lightmappages.pop();
    clearsharedrects();
}

int dumplightmaps(const char *mapname)
{
    // Only the part after the last slash goes into the file name: "tesk/foo" gives
    // lightmap_foo_0.bmp.
    const char *slash = strrchr(mapname, '/');
    const char *base = slash ? slash + 1 : mapname;
    int written = 0;
    for(int i = 0; i < lightmappages.count; i++)
    {
        fixedstring name;
        fixedformat(name, "lightmap_%s_%d.bmp", base, i);
        // A refused name ends the whole dump, while a file that cannot be opened skips just that
        // page.
        if(!safewritepath(name, "dumplms")) return written;
        uint8_t header[54] = { 'B', 'M' };
        uint32_t filesize = 54 + lightmappagebytes;
        // BMP header fields are little-endian, so the bytes are stored one at a time and do not
        // depend on the machine's order.
        auto put32 = [&](int at, uint32_t v)
        {
            for(int b = 0; b < 4; b++) header[at + b] = (v >> (8 * b)) & 0xFF;
        };
        put32(2, filesize);
        // The texels begin after 54 bytes: a file header of 14 and an info header of 40.
        put32(10, 54);
        put32(14, 40);
        put32(18, lightmapsize);
        put32(22, lightmapsize);
        header[26] = 1;
        header[28] = 24;
        put32(34, lightmappagebytes);
        safefile out;
        if(!beginsafewrite(out, locatefile(name, "wb"))) continue;
        safewritebytes(out, header, sizeof(header));
        // bottom row first: page row 0 is the image's bottom row
        uint8_t row[lightmapsize * 3];
        for(int y = 0; y < lightmapsize; y++)
        {
            const uint8_t *src = lightmappages[i].texels + y * lightmapsize * 3;
            for(int x = 0; x < lightmapsize; x++)
            {
                // BMP stores blue first, so red and blue change places. A row is 512 * 3 = 1536
                // bytes, already a multiple of four, so the padding the format asks for is not
                // needed.
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
            safewritebytes(out, row, sizeof(row));
        }
        if(finishsafewrite(out)) written++;
    }
    return written;
}
