/*
 * Tests two passes that simplify the world. Remipping replaces eight children by their parent when
 * the result would look the same, and face merging joins neighbouring faces of equal texture on
 * one plane into a rectangle. Merging leaves its results in a cell's extension: a bit for a face
 * that took part and, on one cell of the group, the rectangle in eighths of a unit. The globals
 * mipvis, minface and maxmerge steer the passes, and the tests set them after newworld. A run of
 * random edits then checks that cells stay valid and array counts stay right.
 */
#include "tests/engine/world/octree/worldtesting.h"
#include "engine/world/faces.h"
#include "engine/world/lightmaps.h"
#include "engine/world/remip.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

namespace
{

// a 16-unit parent at (64, 64, 64) in an empty world with eight solid children
octcube &solidparent()
{
    newworld(10, faceempty);
    octcube &p = findcube(64, 64, 64, 16);
    // The cell is filled before the split because the children take over its shape; findcube had
    // made it an empty leaf.
    setcellfaces(p, facesolid);
    splitcube(p, false, false);
    return p;
}

const int parentorigin[3] = { 64, 64, 64 };

// One change to a fresh solid parent and whether remipcube should then collapse it. The lambdas
// capture nothing, so a plain function pointer can hold them.
struct remipcase
{
    const char *what;
    void (*edit)(octcube &parent);
    bool collapses;
};

TEST(Remip, CollapsingAndRefusing)
{
    // Child 4 lies in the upper layer, so its +z face borders empty space and its texture counts.
    // Child 0 has child 4 on top of it, so nobody sees its +z face and another texture there does
    // no harm. A split child is collapsed first, after which its parent can follow.
    const remipcase cases[] = {
        { "eight equal solid children", [](octcube &) {}, true },
        { "another texture on a visible face", [](octcube &p) { p.children[4].texture[5] = 99; }, false },
        { "another texture on a hidden face", [](octcube &p) { p.children[0].texture[5] = 99; }, true },
        { "two materials", [](octcube &p) { ensurecubeextra(p.children[3])->material = matwater; }, false },
        { "one material throughout",
          [](octcube &p)
          {
              for(int i = 0; i < 8; i++) ensurecubeextra(p.children[i])->material = matglass;
          },
          true },
        { "eight empty children",
          [](octcube &p)
          {
              for(int i = 0; i < 8; i++) setcellfaces(p.children[i], faceempty);
          },
          true },
        { "one empty child", [](octcube &p) { setcellfaces(p.children[5], faceempty); }, false },
        { "a grandchild level", [](octcube &p) { splitcube(p.children[2], false, false); }, true },
    };
    for(const remipcase &k : cases)
    {
        octcube &p = solidparent();
        k.edit(p);
        // The material is read now because a collapse frees the children. The 8 passed below is
        // the size of the children, half of the parent's 16.
        uint8_t mat = cellmaterial(p.children[0]);
        int before = cubearraycount;
        bool ok = remipcube(p, parentorigin, 8);
        EXPECT_EQ(ok, k.collapses) << k.what;
        EXPECT_EQ(p.children == nullptr, k.collapses) << k.what;
        // The running count has to match the arrays that can still be reached, which would expose
        // one that was lost or counted off twice.
        EXPECT_EQ(countarrays(), cubearraycount) << k.what;
        if(k.collapses)
        {
            EXPECT_LT(cubearraycount, before) << k.what;
            EXPECT_EQ(cellmaterial(p), mat) << k.what;
        }
        else EXPECT_TRUE(isentirelysolid(p)) << "a refused parent gets solid face words: " << k.what;
    }
}

TEST(Remip, SlopeCollapsesOnlyWhenResplittingReproducesIt)
{
    // Heights 4 to 8 halve exactly. Doubled, 0 to 6 becomes 0 to 12, which crosses height 8 away
    // from the middle, so its split already bent the slope and the parent cannot stand in for the
    // children.
    struct
    {
        int h[4];
        bool collapses;
    } cases[] = { { { 4, 8, 4, 8 }, true }, { { 0, 6, 0, 6 }, false } };
    for(auto &k : cases)
    {
        newworld(10, faceempty);
        octcube &p = findcube(64, 64, 64, 16);
        setcellfaces(p, facesolid);
        settopheights(p, k.h[0], k.h[1], k.h[2], k.h[3]);
        // The shape is saved before the split because remipcube rebuilds the parent's edge bytes
        // from its children; a lossless collapse has to bring back the same twelve bytes.
        uint8_t shape[12];
        memcpy(shape, p.edges, 12);
        splitcube(p, true, false);
        EXPECT_EQ(remipcube(p, parentorigin, 8), k.collapses) << k.h[1];
        if(k.collapses) { EXPECT_EQ(memcmp(p.edges, shape, 12), 0); }
    }
}

TEST(Remip, MipvisAsksForWholeParentFaces)
{
    for(int vis = 0; vis < 2; vis++)
    {
        octcube &p = solidparent();
        // the +x neighbours cover the lower half of the parent's +x face
        setcellfaces(findcube(80, 64, 64, 8), facesolid);
        setcellfaces(findcube(80, 72, 64, 8), facesolid);
        // The parent's +x face is now half hidden. With mipvis off that does not matter; with it
        // on, a parent face must be wholly visible or wholly covered, so the collapse is refused.
        mipvis = vis;
        EXPECT_EQ(remipcube(p, parentorigin, 8), vis == 0) << "mipvis " << vis;
    }
    // with the whole face covered mipvis allows the collapse
    octcube &p = solidparent();
    for(int y = 64; y < 80; y += 8)
        for(int z = 64; z < 80; z += 8) setcellfaces(findcube(80, y, z, 8), facesolid);
    mipvis = 1;
    EXPECT_TRUE(remipcube(p, parentorigin, 8));
}

TEST(Remip, LargeLeavesAreSplitAndStaySplit)
{
    // The world is 16384 units wide and its root cells 8192, which is too large for a leaf. The
    // pass splits them into 4096-unit leaves and leaves those alone: one root array plus eight
    // makes 9.
    newworld(14, facesolid);
    remipoctants(false);
    for(int i = 0; i < 8; i++)
    {
        ASSERT_NE(octroot[i].children, nullptr) << i;
        for(int j = 0; j < 8; j++) EXPECT_EQ(octroot[i].children[j].children, nullptr);
    }
    EXPECT_EQ(cubearraycount, 9);
    // a 4096 parent of eight equal leaves collapses
    splitcube(octroot[3].children[5], false, false);
    EXPECT_EQ(cubearraycount, 10);
    remipoctants(false);
    EXPECT_EQ(octroot[3].children[5].children, nullptr);
    EXPECT_EQ(cubearraycount, 9);
}

TEST(Remip, WholeWorldPassReportsAndRebuilds)
{
    // The hooks are lambdas without captures, so what they record has to be static, and it is
    // reset here for repeated runs.
    static int edits, rebuilds, lastop;
    edits = rebuilds = 0;
    newworld(10, faceempty);
    worldhook.editperformed = [](int op, int, int, int)
    {
        edits++;
        lastop = op;
    };
    worldhook.rebuildgeometry = [](bool) { rebuilds++; };
    findcube(100, 100, 100, 1);
    // With true the pass reports one edit and leaves the geometry alone; the call with false below
    // does the reverse, rebuilding without reporting.
    remipoctants(true);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(lastop, 9);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(cubearraycount, 1) << "an empty world collapses to its root";
    remipoctants(false);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(rebuilds, 1);
}

TEST(Remip, PickFaceTexture)
{
    octcube &p = solidparent();
    // +z face (side 1): children 4..7; the first texture seen twice wins
    p.children[4].texture[5] = 10;
    p.children[6].texture[5] = 11;
    p.children[5].texture[5] = 11;
    p.children[7].texture[5] = 12;
    EXPECT_EQ(pickfacetexture(p, 5), 11);
    p.children[5].texture[5] = 13;
    EXPECT_EQ(pickfacetexture(p, 5), 10) << "all different: the first recorded";
    // an empty child shows the one behind it
    setcellfaces(p.children[4], faceempty);
    // Child 0 lies directly below the emptied child 4 and takes its place. The textures are then
    // 13, 13, 11, 12, so 13 wins.
    p.children[0].texture[5] = 13;
    EXPECT_EQ(pickfacetexture(p, 5), 13);
    for(int i = 0; i < 8; i++) setcellfaces(p.children[i], faceempty);
    p.texture[5] = 55;
    EXPECT_EQ(pickfacetexture(p, 5), 55) << "nothing to pick: the parent's own";
}

TEST(Remip, EdgesFromChildren)
{
    octcube &p = solidparent();
    edgesfromchildren(p);
    EXPECT_TRUE(isentirelysolid(p));
    // only child 0 solid: the parent becomes the box 0..4 on each axis
    for(int i = 1; i < 8; i++) setcellfaces(p.children[i], faceempty);
    // A child is half as wide as its parent, so its offsets 0 and 8 become 0 and 4 in the parent's
    // eighths, which packs to 0x40 on an edge.
    edgesfromchildren(p);
    for(int d = 0; d < 3; d++)
        for(int k = 0; k < 4; k++) EXPECT_EQ(p.edges[4 * d + k], 0x40) << d << k;
    for(int i = 0; i < 8; i++) setcellfaces(p.children[i], faceempty);
    edgesfromchildren(p);
    EXPECT_TRUE(iscellempty(p));
}

// Builds a rectangle for the coalescing tests. Tables that look at rectangles alone give no cell,
// so coalescefacespans has to cope with a null one.
facespan span(int ul, int uh, int vl, int vh, octcube *cell = nullptr)
{
    facespan s;
    s.rect.ulow = uint16_t(ul);
    s.rect.uhigh = uint16_t(uh);
    s.rect.vlow = uint16_t(vl);
    s.rect.vhigh = uint16_t(vh);
    s.cell = cell;
    return s;
}

TEST(FaceMerge, CoalesceSpans)
{
    // Two spans join when they touch and match along the whole shared side. The grid can join
    // along one axis and then the other into a single square; spans 2 and 1 wide share just part
    // of a side, and joining them would cover an area that has no face.
    struct
    {
        std::vector<facespan> in;
        int count;
        facerect first;
        const char *what;
    } cases[] = {
        { { span(0, 1, 0, 1), span(1, 2, 0, 1), span(0, 1, 1, 2), span(1, 2, 1, 2) }, 1, { 0, 2, 0, 2 }, "a 2x2 grid" },
        { { span(0, 1, 0, 1), span(2, 3, 0, 1) }, 2, { 0, 1, 0, 1 }, "a gap between" },
        { { span(0, 1, 1, 2), span(0, 1, 0, 1), span(0, 1, 2, 3) }, 1, { 0, 1, 0, 3 }, "a column in any order" },
        { { span(0, 2, 0, 1), span(0, 1, 1, 2) }, 2, { 0, 2, 0, 1 }, "unequal widths stay apart" },
        { { span(0, 1, 0, 1) }, 1, { 0, 1, 0, 1 }, "one span" },
    };
    for(auto &k : cases)
    {
        // The call works in place and leaves the surviving spans at the front, so it gets a copy
        // of the table's input.
        std::vector<facespan> v = k.in;
        int n = coalescefacespans(5, v.data(), int(v.size()));
        EXPECT_EQ(n, k.count) << k.what;
        EXPECT_EQ(v[0].rect.ulow, k.first.ulow) << k.what;
        EXPECT_EQ(v[0].rect.uhigh, k.first.uhigh) << k.what;
        EXPECT_EQ(v[0].rect.vlow, k.first.vlow) << k.what;
        EXPECT_EQ(v[0].rect.vhigh, k.first.vhigh) << k.what;
    }
}

TEST(FaceMerge, CoalesceFlagsCellsAndKeepsTheLastOne)
{
    octcube a, b;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    // The two spans touch at u = 8 and become one. Both cells must be flagged so that neither
    // draws its face separately, while the joined span keeps the second cell, the one that will
    // carry the record.
    facespan v[2] = { span(0, 8, 0, 8, &a), span(8, 16, 0, 8, &b) };
    ASSERT_EQ(coalescefacespans(3, v, 2), 1);
    EXPECT_EQ(v[0].cell, &b);
    ASSERT_NE(a.ext, nullptr);
    ASSERT_NE(b.ext, nullptr);
    EXPECT_EQ(a.ext->mergedfaces, 1 << 3);
    EXPECT_EQ(b.ext->mergedfaces, 1 << 3);
    freecubeextra(a);
    freecubeextra(b);
}

TEST(FaceMerge, RecordsStayInOrientationOrder)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    // The records are added out of order on purpose. A face's place in merges is the number of set
    // bits below its own in mergeorigins, so a record stored in order of arrival would be read as
    // another face's.
    addfacemerge(c, 3, { 3, 3, 3, 3 });
    addfacemerge(c, 1, { 1, 1, 1, 1 });
    addfacemerge(c, 5, { 5, 5, 5, 5 });
    EXPECT_EQ(c.ext->mergeorigins, (1 << 1) | (1 << 3) | (1 << 5));
    EXPECT_EQ(c.ext->merges[0].ulow, 1);
    EXPECT_EQ(c.ext->merges[1].ulow, 3);
    EXPECT_EQ(c.ext->merges[2].ulow, 5);
    // Face 3 already has a record, so it is overwritten where it stands and the one for face 5
    // does not move.
    addfacemerge(c, 3, { 7, 7, 7, 7 });
    EXPECT_EQ(c.ext->merges[1].ulow, 7);
    EXPECT_EQ(c.ext->merges[2].ulow, 5);
    // The extension itself stays, since it also holds things such as the material; releasecube
    // below frees it.
    clearcellmerges(c);
    EXPECT_EQ(c.ext->mergeorigins, 0);
    EXPECT_EQ(c.ext->merges, nullptr);
    releasecube(c);
}

// merge records of face o on a cell, or null
const facerect *recordof(const octcube &c, int o)
{
    if(!c.ext || !(c.ext->mergeorigins & (1 << o))) return nullptr;
    // With bits 1, 3 and 5 set, face 3 has one lower bit set, so its record is merges[1].
    int k = 0;
    for(int i = 0; i < o; i++)
        if(c.ext->mergeorigins & (1 << i)) k++;
    return &c.ext->merges[k];
}
// This bit is set on each cell whose face was merged, also when the record itself lies on another
// cell of the group.
bool mergedbit(const octcube &c, int o) { return c.ext && (c.ext->mergedfaces & (1 << o)); }

TEST(FaceMerge, FloorFacesInsideOneBlockBecomeOneRecord)
{
    newworld(10, faceempty);
    octcube &a = findcube(0, 0, 64, 8);
    octcube &b = findcube(8, 0, 64, 8);
    setcellfaces(a, facesolid);
    setcellfaces(b, facesolid);
    mergeworldfaces();
    EXPECT_TRUE(mergedbit(a, 5));
    EXPECT_TRUE(mergedbit(b, 5));
    const facerect *ra = recordof(a, 5), *rb = recordof(b, 5);
    // The two comparisons are equal just when one pointer is null and the other is not, so neither
    // two records nor none would pass.
    EXPECT_EQ(ra == nullptr, rb != nullptr) << "the record lands on exactly one cell";
    const facerect *r = ra ? ra : rb;
    ASSERT_NE(r, nullptr);
    // u along y, v along x, in eighths
    EXPECT_EQ(r->ulow, 0);
    // The rectangle is in eighths of a unit: one cell of 8 units gives 64, and two side by side
    // along x give 128.
    EXPECT_EQ(r->uhigh, 64);
    EXPECT_EQ(r->vlow, 0);
    EXPECT_EQ(r->vhigh, 128);
}

TEST(FaceMerge, FacesAcrossABlockBorderStayApart)
{
    newworld(10, faceempty);
    // At the default maxmerge of 6 the blocks are 2^6 = 64 units wide. The cells touch at x = 64,
    // right on a border, so their faces may not join; at 7 both lie in the block from 0 to 128.
    octcube &a = findcube(56, 0, 64, 8);
    octcube &b = findcube(64, 0, 64, 8);
    setcellfaces(a, facesolid);
    setcellfaces(b, facesolid);
    mergeworldfaces();
    EXPECT_FALSE(mergedbit(a, 5));
    EXPECT_FALSE(mergedbit(b, 5));
    EXPECT_EQ(recordof(a, 5), nullptr);
    EXPECT_EQ(recordof(b, 5), nullptr);
    // a larger merge block takes them together
    maxmerge = 7;
    mergeworldfaces();
    EXPECT_TRUE(mergedbit(a, 5));
    EXPECT_TRUE(mergedbit(b, 5));
}

TEST(FaceMerge, DifferentTexturesAndNoMergingAtAll)
{
    newworld(10, faceempty);
    octcube &a = findcube(0, 0, 64, 8);
    octcube &b = findcube(8, 0, 64, 8);
    setcellfaces(a, facesolid);
    setcellfaces(b, facesolid);
    b.texture[5] = 40;
    mergeworldfaces();
    EXPECT_FALSE(mergedbit(a, 5));
    b.texture[5] = a.texture[5];
    // Equal textures alone would now allow the merge, so what keeps the faces apart is maxmerge =
    // 0, which turns joining off.
    maxmerge = 0;
    mergeworldfaces();
    EXPECT_FALSE(mergedbit(a, 5));
    EXPECT_FALSE(mergedbit(b, 5));
}

TEST(FaceMerge, SlantedFacesMergeOnlyOnTheSamePlane)
{
    // The first cell falls from 8 to 4 along x. A neighbour going from 4 to 0 carries on the same
    // plane; one from 6 to 2 has the same slope but starts 2 eighths too high, and a last corner
    // at 1 instead of 0 bends its face.
    struct
    {
        int h[4];
        bool merges;
        const char *what;
    } cases[] = {
        { { 4, 0, 4, 0 }, true, "the slope continues" },
        { { 6, 2, 6, 2 }, false, "parallel but higher" },
        { { 4, 0, 4, 1 }, false, "folded" },
    };
    for(auto &k : cases)
    {
        newworld(10, faceempty);
        octcube &a = findcube(0, 0, 64, 8);
        octcube &b = findcube(8, 0, 64, 8);
        setcellfaces(a, facesolid);
        setcellfaces(b, facesolid);
        settopheights(a, 8, 4, 8, 4);
        settopheights(b, k.h[0], k.h[1], k.h[2], k.h[3]);
        mergeworldfaces();
        EXPECT_EQ(mergedbit(a, 5), k.merges) << k.what;
        EXPECT_EQ(mergedbit(b, 5), k.merges) << k.what;
    }
}

TEST(FaceMerge, MinfaceShrinksAPartlyCoveredFace)
{
    newworld(10, faceempty);
    octcube &a = findcube(0, 0, 64, 8);
    setcellfaces(a, facesolid);
    octcube &half = findcube(0, 0, 72, 4); // covers x 0..4, y 0..4 of a's top
    setcellfaces(half, facesolid);
    setcellfaces(findcube(4, 0, 72, 4), facesolid); // and x 4..8, y 0..4: the y 0..4 half is covered
    // With joining off, a record on the face can come only from minface. The free part is y from 4
    // to 8, which is u from 32 to 64 in eighths, over the full x width.
    maxmerge = 0;
    mergeworldfaces();
    ASSERT_TRUE(mergedbit(a, 5));
    const facerect *r = recordof(a, 5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ulow, 32);
    EXPECT_EQ(r->uhigh, 64);
    EXPECT_EQ(r->vlow, 0);
    EXPECT_EQ(r->vhigh, 64);
    minface = 0;
    // A pass has to clear what the one before it recorded, or the shrunken face would outlive the
    // setting that made it.
    mergeworldfaces();
    EXPECT_FALSE(mergedbit(a, 5));
}

TEST(FaceMerge, DropMergesStopsAtChunksWithoutMerges)
{
    static int freed;
    static int flags;
    freed = 0;
    octcube &p = solidparent();
    worldhook.chunkmergeflags = [](const geomchunk *) { return flags; };
    worldhook.freegeomchunk = [](geomchunk *, bool) { freed++; };
    // This byte merely lends its address as a chunk pointer. The hooks count or answer without
    // looking at what is there.
    static char fakechunk;
    for(int pass = 0; pass < 2; pass++)
    {
        flags = pass ? 1 : 0;
        ensurecubeextra(p)->geometry = (geomchunk *)&fakechunk;
        addfacemerge(p.children[1], 2, { 1, 2, 3, 4 });
        ensurecubeextra(p.children[1])->mergedfaces = 1 << 2;
        p.children[1].ext->tjoint = 5;
        // Without merge flags on the chunk the walk stops at p and everything below stays. With
        // flags the chunk is handed to the hook and the child's merge data is reset; the hook only
        // counts, so the pointer is cleared by dropcubemerges itself.
        dropcubemerges(p);
        if(!pass)
        {
            EXPECT_EQ(freed, 0);
            EXPECT_NE(p.ext->geometry, nullptr);
            EXPECT_EQ(p.children[1].ext->mergedfaces, 1 << 2);
            EXPECT_NE(p.children[1].ext->merges, nullptr);
            EXPECT_EQ(p.children[1].ext->tjoint, 5);
        }
        else
        {
            EXPECT_EQ(freed, 1);
            EXPECT_EQ(p.ext->geometry, nullptr);
            EXPECT_EQ(p.children[1].ext->mergedfaces, 0);
            EXPECT_EQ(p.children[1].ext->merges, nullptr);
            EXPECT_EQ(p.children[1].ext->tjoint, -1);
        }
    }
}

TEST(FaceMerge, FitLevel)
{
    uint16_t v[4][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } };
    // Zero rectangles and vertices leave the cell size to decide here: 4096 = 2^12 and 8192 =
    // 2^13.
    int p4096[3] = { 4096, 0, 0 };
    EXPECT_EQ(facefitlevel(5, p4096, 4096, { 0, 0, 0, 0 }, v), 12);
    EXPECT_EQ(facefitlevel(5, p4096, 8192, { 0, 0, 0, 0 }, v), 13);
    int p[3] = { 64, 64, 64 };
    // a face of an 8-unit cell at height 72 (eighths 576) inside its own cell square
    for(int k = 0; k < 4; k++) v[k][2] = 576;
    // The result is the exponent of the smallest aligned block that holds the face. The rectangle
    // 512..576 is 64..72 in units, which fits 8 = 2^3. Lengthened to 640 it ends at 80 and needs
    // 16. Starting at 448, or 56, it crosses the border at 64, so only the block from 0 to 128 =
    // 2^7 holds it.
    EXPECT_EQ(facefitlevel(5, p, 8, { 512, 576, 512, 576 }, v), 3);
    EXPECT_EQ(facefitlevel(5, p, 8, { 512, 640, 512, 576 }, v), 4) << "twice as long along u";
    EXPECT_EQ(facefitlevel(5, p, 8, { 448, 576, 512, 576 }, v), 7) << "reaches back across the 64 block";
}

TEST(FaceMerge, SpanBoundsOfAFlatAndASlantedFace)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    // Vertices are 16-bit eighths counted from the start of the 4096-unit block, so x = 4160 is
    // stored as 64 * 8 = 512, while the plane uses world coordinates. That is why the check below
    // adds 4096 to x.
    int p[3] = { 4096 + 64, 64, 64 };
    uint16_t v[4][3];
    float plane[4];
    facespanbounds(c, 5, p, 8, { 512, 640, 512, 576 }, v, plane);
    for(int k = 0; k < 4; k++) EXPECT_EQ(v[k][2], 576);
    EXPECT_FLOAT_EQ(plane[2], 1);
    // The top lies at 64 + 8 = 72, and z - 72 = 0 puts -72 in the last place.
    EXPECT_FLOAT_EQ(plane[3], -72);
    settopheights(c, 8, 4, 8, 4); // z falls by 4 eighths of the cell over its x extent
    facespanbounds(c, 5, p, 8, { 512, 576, 512, 576 }, v, plane);
    for(int k = 0; k < 4; k++)
    {
        int corner = facevertorder[5][k];
        // The vertices come in the winding order of facevertorder. On the low side the top is at 4
        // eighths of an 8-unit cell, which is 4 units or 32 eighths above 512.
        EXPECT_EQ(v[k][2], cornerpos[corner][0] ? 512 + 32 : 512 + 64) << k;
        float w[3] = { v[k][0] / 8.0f + 4096, v[k][1] / 8.0f, v[k][2] / 8.0f };
        EXPECT_NEAR(plane[0] * w[0] + plane[1] * w[1] + plane[2] * w[2] + plane[3], 0, 1e-3) << k;
    }
}

TEST(FaceMerge, SpanBoundsOfAFaceWithoutHeightStayFlat)
{
    // every corner of the top face collapsed onto one line: no plane, no division by zero
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    for(int i = 0; i < 4; i++) c.edges[i] = 0x00; // all x edges collapse onto x = 0
    int p[3] = { 64, 64, 64 };
    uint16_t v[4][3];
    float plane[4];
    facespanbounds(c, 5, p, 8, { 512, 576, 512, 576 }, v, plane);
    for(int k = 0; k < 4; k++) EXPECT_EQ(v[k][2], 576);
    // Normalizing a normal of length zero would leave NaN, the one value unequal to itself.
    for(int k = 0; k < 4; k++) EXPECT_FALSE(plane[k] != plane[k]);
}

// ---- property: random edits never leave an invalid cell behind ----

void checkworld(const char *when, int round)
{
    // Failures are counted and reported once, so a broken world does not print a message for each
    // leaf.
    int invalid = 0;
    walkworld(
        [&](octcube &c, int, int, int, int)
        {
            if(!c.children && !leafvalid(c)) invalid++;
        });
    EXPECT_EQ(invalid, 0) << when << " round " << round;
    EXPECT_EQ(countarrays(), cubearraycount) << when << " round " << round;
}

TEST(RemipProperty, RandomEditsThenValidateAndRemip)
{
    // A fixed seed makes each run the same, so a failing round can be repeated.
    std::mt19937 rng(20261221);
    for(int round = 0; round < 12; round++)
    {
        newworld(10, round & 1 ? facesolid : faceempty);
        maxmerge = int(rng() % 8);
        mipvis = int(rng() & 1);
        for(int edit = 0; edit < 60; edit++)
        {
            // Sizes run from 4 to 128 in powers of two, and masking with ~(size - 1) rounds the
            // position down to the origin of a cell of that size.
            int size = 1 << (2 + rng() % 6);
            int x = int(rng() % 1024) & ~(size - 1), y = int(rng() % 1024) & ~(size - 1), z = int(rng() % 1024) & ~(size - 1);
            octcube &c = findcube(x, y, z, size);
            // The lookup can stop at a cell that has been divided further; its visible shape lies
            // in the children, so it is not edited.
            if(c.children) continue;
            switch(rng() % 5)
            {
                case 0: setcellfaces(c, facesolid); break;
                case 1: setcellfaces(c, faceempty); break;
                case 2:
                    for(int i = 0; i < 12; i++) c.edges[i] = uint8_t(rng());
                    break; // anything, even broken
                case 3:
                {
                    setcellfaces(c, facesolid);
                    int corner[3] = { int(rng() & 1) * 8, int(rng() & 1) * 8, int(rng() & 1) * 8 };
                    int v[3] = { int(rng() % 9), int(rng() % 9), int(rng() % 9) };
                    setcornervertex(corner, c, v);
                    break;
                }
                case 4:
                    // Four values each for material and texture make matches between neighbours
                    // frequent, so both collapsing and refusing get exercised.
                    ensurecubeextra(c)->material = uint8_t(rng() % 4);
                    c.texture[rng() % 6] = uint16_t(rng() % 4);
                    break;
            }
        }
        // Edits may have left nibbles above 8 or edges without volume. Validation comes first
        // because the remip pass is given cells that are already well formed.
        validatecells(octroot, worldspan / 2);
        checkworld("validated", round);
        remipoctants(false);
        checkworld("remipped", round);
        // splitting what remains and remipping again keeps it valid too
        for(int i = 0; i < 20; i++) findcube(int(rng() % 1024), int(rng() % 1024), int(rng() % 1024), 4);
        remipoctants(false);
        checkworld("split and remipped", round);
    }
}

} // namespace

namespace
{

TEST(FaceMerge, APassOverASmallSubtreeMergesWithinIt)
{
    newworld(10, faceempty);
    octcube &block = findcube(0, 0, 64, 16);
    splitcube(block, false, false);
    setcellfaces(block.children[0], facesolid);
    setcellfaces(block.children[1], facesolid);
    int q[3] = { 0, 0, 64 };
    // The pass gets the eight cells, their common origin and their size of 8. The subtree is 16
    // units wide, far below the default 64-unit merge block, so whatever was collected has to be
    // merged when the walk ends and not when a block is full.
    mergeallfaces(block.children, q, 8);
    EXPECT_TRUE(block.children[0].ext && (block.children[0].ext->mergedfaces & (1 << 5)));
    // nothing collected is left behind for a later pass: freeing the cells and merging again is safe
    releasecube(block);
    mergeworldfaces();
}

} // namespace

// before any lightmap surface exists (no lit map loaded in this process) a cell that is split or collapsed
// gets the shared bright surfaces, and freeing it lets them go: the world's cell slots are there from
// start-up, not from the first surface on
TEST(Remip, CellsSplitOrCollapsedBeforeAnyLitMapGetTheBrightSurfaces)
{
    struct brightcase
    {
        const char *what;
        // The callback builds its own world and returns a reference into it, which stays usable
        // until the next case starts another.
        octcube &(*cell)(); // the cell that must hold the bright surfaces
    };
    const brightcase cases[] = {
        { "a solid cell split with brightening",
          []() -> octcube &
          {
              newworld(10, faceempty);
              octcube &p = findcube(64, 64, 64, 16);
              setcellfaces(p, facesolid);
              splitcube(p, false, true);
              return p.children[3];
          } },
        { "eight solid children collapsed into their parent",
          []() -> octcube &
          {
              octcube &p = solidparent();
              // EXPECT is needed here because ASSERT returns without a value and does not compile
              // in a function that returns a reference.
              EXPECT_TRUE(remipcube(p, parentorigin, 8));
              return p;
          } },
    };
    for(const brightcase &k : cases)
    {
        octcube &c = k.cell();
        ASSERT_NE(c.ext, nullptr) << k.what;
        // The surfaces are shared, so the test compares pointers: the cell must hold the common
        // set itself and not a copy.
        EXPECT_EQ(c.ext->surfaces, brightsurfaces) << k.what;
        releasecube(c);
        EXPECT_EQ(c.ext, nullptr) << k.what;
    }
}
