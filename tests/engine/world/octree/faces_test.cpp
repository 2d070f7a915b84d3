/*
 * Checks which faces of a cell can be seen, where their corners lie and how far a neighbour covers
 * them. The tests build small worlds cell by cell, then ask faceexposed about one face,
 * clipfacerange and clipfacebyneighbour about the part left uncovered, or exposedsidesof for the
 * stored mask of all sides. Faces are numbered 0 to 5 as -x, +x, -y, +y, -z, +z, and children by
 * bits, 1 for x, 2 for y and 4 for z. Edge bytes hold the start in the low half and the end in the
 * high half, in eighths of the cell.
 */
#include "tests/engine/world/octree/worldtesting.h"
#include "engine/world/faces.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <random>

namespace
{

octcube &makecell(int x, int y, int z, int size, uint32_t faceword)
{
    octcube &c = findcube(x, y, z, size);
    setcellfaces(c, faceword);
    return c;
}

// Asks about plain geometry: no material of its own (0), and no neighbour material that would
// reveal the face (0).
bool visible(octcube &c, int o, int x, int y, int z, int size) { return faceexposed(c, o, x, y, z, size, 0, 0, 7); }

TEST(FaceExposed, FacesOnTheOutsideOfTheWorldAreHidden)
{
    newworld(10, faceempty);
    octcube &c = makecell(0, 0, 0, 8, facesolid);
    // Faces 0, 2 and 4 look out of the world at its low corner; at 1016 + 8 = 1024 it is 1, 3 and
    // 5.
    const bool expect[6] = { false, true, false, true, false, true };
    for(int o = 0; o < 6; o++) EXPECT_EQ(visible(c, o, 0, 0, 0, 8), expect[o]) << o;
    octcube &far = makecell(1016, 1016, 1016, 8, facesolid);
    const bool expectfar[6] = { true, false, true, false, true, false };
    for(int o = 0; o < 6; o++) EXPECT_EQ(visible(far, o, 1016, 1016, 1016, 8), expectfar[o]) << o;
}

TEST(FaceExposed, InsetFacesAreAlwaysVisible)
{
    newworld(10, facesolid);
    octcube &c = findcube(64, 64, 64, 8);
    // The top drops to 6 of 8 and leaves the boundary, so the solid cell above cannot cover it;
    // the bottom stays on the boundary and is hidden.
    settopheights(c, 6, 6, 6, 6);
    EXPECT_TRUE(visible(c, 5, 64, 64, 64, 8));
    EXPECT_FALSE(visible(c, 4, 64, 64, 64, 8));
}

TEST(FaceExposed, FullFaceAgainstSolidAndEmptyNeighbours)
{
    newworld(10, faceempty);
    octcube &c = makecell(64, 64, 64, 8, facesolid);
    makecell(72, 64, 64, 8, facesolid);
    EXPECT_FALSE(visible(c, 1, 64, 64, 64, 8));
    EXPECT_TRUE(visible(c, 0, 64, 64, 64, 8));
    // a larger solid neighbour hides it too
    makecell(64, 64, 48, 16, facesolid);
    EXPECT_FALSE(visible(c, 4, 64, 64, 64, 8));
}

TEST(FaceExposed, LargerNeighbourWithATriangleFace)
{
    newworld(10, faceempty);
    // a 16-unit leaf whose bottom face is the triangle (0,0) (8,0) (0,8) in x, y
    octcube &n = makecell(64, 64, 80, 16, facesolid);
    n.edges[1] = 0x00; // the x edge at y = 1, z = 0 collapses onto x = 0
    ASSERT_TRUE(faceonboundary(n, 4));
    octcube &under = makecell(64, 64, 72, 8, facesolid);
    octcube &corner = makecell(72, 72, 72, 8, facesolid);
    octcube &side = makecell(72, 64, 72, 8, facesolid);
    // In eighths of the 16-unit face the diagonal is x + y = 8. This cell covers 0 to 4 on both
    // axes, so its furthest corner (4, 4) just touches it. The cell named side covers x 4 to 8 and
    // y 0 to 4, and its corner (8, 4) lies past it.
    EXPECT_FALSE(visible(under, 5, 64, 64, 72, 8)) << "inside the triangle up to its diagonal";
    EXPECT_TRUE(visible(corner, 5, 72, 72, 72, 8)) << "beyond the diagonal";
    EXPECT_TRUE(visible(side, 5, 72, 64, 72, 8)) << "one corner past the diagonal";
}

TEST(FaceExposed, SubdividedNeighbourCoversOnlyWhenEveryTouchingChildDoes)
{
    newworld(10, faceempty);
    octcube &c = makecell(64, 64, 64, 16, facesolid);
    octcube &n = makecell(80, 64, 64, 16, facesolid);
    splitcube(n, false, false);
    EXPECT_FALSE(visible(c, 1, 64, 64, 64, 16));
    // an empty child away from the face changes nothing; one touching it shows part of the face
    setcellfaces(n.children[1], faceempty);
    EXPECT_FALSE(visible(c, 1, 64, 64, 64, 16));
    setcellfaces(n.children[6], faceempty);
    EXPECT_TRUE(visible(c, 1, 64, 64, 64, 16));
}

TEST(FaceExposed, SmallerCellAgainstSubdividedFaceOfSameSize)
{
    newworld(10, faceempty);
    octcube &c = makecell(64, 64, 64, 8, facesolid);
    octcube &n = makecell(64, 64, 72, 8, facesolid);
    splitcube(n, false, false);
    for(int i = 0; i < 8; i++) settopheights(n.children[i], 8, 8, 8, 8);
    EXPECT_FALSE(visible(c, 5, 64, 64, 64, 8));
    // Only the top of child 2 changes; what counts here is its bottom face, which stays a full
    // square.
    settopheights(n.children[2], 8, 8, 8, 4); // a shaped child still covers its bottom square
    EXPECT_FALSE(visible(c, 5, 64, 64, 64, 8));
    n.children[3].edges[0] = 0x40; // a bottom x edge shortened: part of the square shows
    EXPECT_TRUE(visible(c, 5, 64, 64, 64, 8));
}

struct matcase
{
    // Material of the cell on the +x side; with 0 the test gives that cell no extra record.
    uint8_t neighbour;
    bool show;
    const char *what;
};

TEST(FaceExposed, MaterialSurfacesAgainstTheirNeighbours)
{
    const matcase cases[] = {
        { matwater, false, "water against water" },
        { matglass, false, "water against glass" },
        { matair, true, "water against air" },
        // no waterfall stands in front of the lava: its own face shows there
        { matlava, false, "water against lava" },
        { matglass | matclip, false, "glass with clip bits still counts as glass" },
    };
    for(const matcase &k : cases)
    {
        // Each case needs its own world, or the material of the case before would still be there.
        newworld(10, faceempty);
        octcube &c = makecell(64, 64, 64, 8, faceempty);
        ensurecubeextra(c)->material = matwater;
        octcube &n = makecell(72, 64, 64, 8, faceempty);
        if(k.neighbour) ensurecubeextra(n)->material = k.neighbour;
        // The arguments after the size are the cell's own material, the neighbour material that
        // would show the face, and the mask applied to the neighbour. matvolume drops the clip
        // bits, which is why glass with matclip compares as glass.
        EXPECT_EQ(faceexposed(c, 1, 64, 64, 64, 8, matwater, 0, matvolume), k.show) << k.what;
    }
    newworld(10, faceempty);
    octcube &lava = makecell(64, 64, 64, 8, faceempty);
    ensurecubeextra(lava)->material = matlava;
    ensurecubeextra(makecell(72, 64, 64, 8, faceempty))->material = matwater;
    // The rule is not symmetric: water hides its face against lava, but lava shows its face
    // against water, so one of the two surfaces is seen at such a border.
    EXPECT_TRUE(faceexposed(lava, 1, 64, 64, 64, 8, matlava, 0, matvolume)) << "lava against water";
}

TEST(FaceExposed, NeighbourMaterialThatShowsTheFace)
{
    newworld(10, faceempty);
    octcube &c = makecell(64, 64, 64, 8, facesolid);
    octcube &n = makecell(72, 64, 64, 8, facesolid);
    EXPECT_FALSE(faceexposed(c, 1, 64, 64, 64, 8, 0, matnoclip, matclipmask));
    ensurecubeextra(n)->material = matnoclip;
    // The neighbour is solid and would cover the face, but its material now matches the one asked
    // for. The same face without that request, below, is still hidden.
    EXPECT_TRUE(faceexposed(c, 1, 64, 64, 64, 8, 0, matnoclip, matclipmask));
    EXPECT_FALSE(faceexposed(c, 1, 64, 64, 64, 8, 0, 0, 7));
}

// the path a caller passes stands for the lookup from the root: over worlds of random shapes,
// materials and subdivisions every face gets the answer and the lastfoundcube it gets without it,
// the faces on the world's outside included
TEST(FaceExposed, APathWalkedStandsForTheLookupFromTheRoot)
{
    // The fixed seed makes the worlds the same on each run, so a reported position can be looked
    // up again.
    std::mt19937 rng(20261228);
    int compared = 0, exposed = 0, differ = 0;
    for(int round = 0; round < 6; round++)
    {
        newworld(10, round & 1 ? facesolid : faceempty);
        for(int edit = 0; edit < 150; edit++)
        {
            // Sizes run from 2 to 64, and clearing the low bits puts the cell on the grid of its
            // size: with size 8, x = 77 becomes 72.
            int size = 1 << (1 + rng() % 6);
            int x = int(rng() % 1024) & ~(size - 1), y = int(rng() % 1024) & ~(size - 1), z = int(rng() % 1024) & ~(size - 1);
            octcube &c = findcube(x, y, z, size);
            // An earlier edit may have subdivided this place; a cell with children is not a leaf,
            // so shaping it would mean nothing.
            if(c.children) continue;
            switch(rng() % 4)
            {
                case 0: setcellfaces(c, rng() & 1 ? facesolid : faceempty); break;
                case 1:
                    // Random bytes also give edges that end before they start or go beyond 8; both
                    // ways of looking up have to agree on those too.
                    for(int i = 0; i < 12; i++) c.edges[i] = uint8_t(rng());
                    break;
                case 2: settopheights(c, int(rng() % 9), int(rng() % 9), int(rng() % 9), int(rng() % 9)); break;
                case 3: ensurecubeextra(c)->material = uint8_t(rng() & 1 ? matwater : matglass); break;
            }
        }
        // The three kinds of question: plain geometry, the surface of water, and geometry next to
        // a no-clip neighbour.
        const uint8_t variants[3][3] = { { 0, 0, 7 }, { matwater, 0, matvolume }, { 0, matnoclip, matclipmask } };
        cellpath path;
        std::function<void(octcube *, const int *, int)> walk = [&](octcube *cells, const int *q, int size)
        {
            // The path has to describe the block that holds the cell being asked about, so it is
            // pushed before the eight children are visited and popped after them. size is the size
            // of a child, hence twice that for the block.
            path.push(cells, q, 2 * size);
            for(int i = 0; i < 8; i++)
            {
                int p[3] = { q[0] + (i & 1) * size, q[1] + ((i >> 1) & 1) * size, q[2] + ((i >> 2) & 1) * size };
                octcube &c = cells[i];
                if(c.children)
                {
                    walk(c.children, p, size / 2);
                    continue;
                }
                for(int o = 0; o < 6; o++)
                    for(const auto &v : variants)
                    {
                        // Filled with -1 before both calls, so that neither can pass by leaving
                        // the values of the other in place.
                        lastfoundcube[0] = lastfoundcube[1] = lastfoundcube[2] = lastfoundcube[3] = -1;
                        bool looked = faceexposed(c, o, p[0], p[1], p[2], size, v[0], v[1], v[2]);
                        int after[4] = { lastfoundcube[0], lastfoundcube[1], lastfoundcube[2], lastfoundcube[3] };
                        lastfoundcube[0] = lastfoundcube[1] = lastfoundcube[2] = lastfoundcube[3] = -1;
                        bool given = faceexposed(c, o, p[0], p[1], p[2], size, v[0], v[1], v[2], &path);
                        bool same = looked == given;
                        for(int a = 0; a < 4; a++) same = same && after[a] == lastfoundcube[a];
                        // differ counts every mismatch, but only the first is reported; otherwise
                        // one mistake could print thousands of lines.
                        if(!same && !differ++)
                            ADD_FAILURE() << "round " << round << " at " << p[0] << " " << p[1] << " " << p[2] << " face " << o;
                        compared++;
                        exposed += looked;
                    }
            }
            path.pop();
        };
        const int root[3] = { 0, 0, 0 };
        walk(octroot, root, worldspan / 2);
        // As many pops as pushes: the path must be empty once the walk is done.
        EXPECT_EQ(path.depth, 0);
    }
    EXPECT_EQ(differ, 0);
    // both answers occur, and often
    EXPECT_GT(compared, 10000);
    // Without these bounds the comparison could pass on worlds where nearly all faces give the
    // same answer.
    EXPECT_GT(exposed, 1000);
    EXPECT_LT(exposed, compared - 1000);
}

TEST(FaceShape, ConvexSignAndCornerOrder)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    struct
    {
        int h[4];
        int sign;
    } cases[] = {
        { { 8, 8, 8, 8 }, 0 }, { { 5, 5, 5, 5 }, 0 },  { { 4, 8, 8, 4 }, -1 },
        { { 8, 4, 4, 8 }, 1 }, { { 8, 8, 8, 4 }, -1 }, { { 8, 4, 8, 8 }, 1 },
    };
    for(auto &k : cases)
    {
        settopheights(c, k.h[0], k.h[1], k.h[2], k.h[3]);
        // The expected signs follow the two diagonal sums h[0] + h[3] and h[1] + h[2]. For 8, 8,
        // 8, 4 they are 12 and 16, giving -1; for 8, 4, 4, 8 they are 16 and 8, giving 1; equal
        // sums mean a flat face and 0.
        EXPECT_EQ(faceconvexsign(c, 5), k.sign) << k.h[0] << k.h[1] << k.h[2] << k.h[3];
        for(int i = 0; i < 4; i++)
        {
            // A negative sign starts the corner order one step later, which moves the split to the
            // other diagonal. The & 3 wraps the last corner round to the first.
            int expect = k.sign < 0 ? facevertorder[5][(i + 1) & 3] : facevertorder[5][i];
            EXPECT_EQ(facecornerindex(c, 5, i), expect);
        }
    }
}

TEST(FaceShape, FixedAndFloatCornerPositions)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    c.edges[3] = 0x60; // x edge at y = 1, z = 1: its far end at 6
    struct
    {
        int size;
        int scale;
    } sizes[] = { { 1, 1 }, { 2, 2 }, { 4, 4 }, { 8, 8 }, { 64, 64 } };
    for(auto &s : sizes)
    {
        uint16_t f[3];
        // Fixed positions are in eighths of a unit and wrap at 4096, so x = 4096 + 16 contributes
        // 8 * 16 = 128. With size 1 the edge end 6 adds 6 and gives 134; with size 64 it adds 384.
        cornerposfixed(c, 4096 + 16, 0, 8, s.size, f, 3, false); // corner 3 is (8, 8, 8)
        EXPECT_EQ(f[0], 6 * s.scale + 8 * 16) << s.size;
        EXPECT_EQ(f[1], 8 * s.scale) << s.size;
        EXPECT_EQ(f[2], 8 * s.scale + 64) << s.size;
        // The last argument asks for the corner of the full cell: the shortened edge is ignored
        // and 8 takes the place of 6.
        cornerposfixed(c, 4096 + 16, 0, 8, s.size, f, 3, true);
        EXPECT_EQ(f[0], 8 * s.scale + 8 * 16) << s.size;
    }
    uint16_t f[3];
    setcellfaces(c, facesolid);
    // The largest block gives 4096 * 8 = 32768, which still fits in 16 bits.
    cornerposfixed(c, 0, 0, 0, 4096, f, 3, false);
    EXPECT_EQ(f[0], 32768);
    float p[3];
    c.edges[3] = 0x40;
    // Float positions do not wrap: 4096 stays in the result, and the edge end 4 of 8 adds half of
    // the 16 units.
    cornerposfloat(c, 4096, 8, 16, 16, p, 3, false);
    EXPECT_FLOAT_EQ(p[0], 4096 + 8);
    EXPECT_FLOAT_EQ(p[1], 8 + 16);
    EXPECT_FLOAT_EQ(p[2], 16 + 16);
}

TEST(FaceShape, ExposedFaceCornersFillOnlyVisibleFaces)
{
    newworld(10, facesolid);
    octcube &c = findcube(64, 64, 64, 8);
    octcube &above = findcube(64, 64, 72, 8);
    setcellfaces(above, faceempty);
    uint16_t corners[8][3];
    // A filler that no real corner here produces, so that untouched entries can be recognised
    // afterwards.
    memset(corners, 0xEE, sizeof(corners));
    bool vis[6];
    // Bits 2 to 5 are set, the four corners of the top face. Corner 3 is the far corner on all
    // axes, so it lies at 72 units, or 576 in eighths; corner 6 is not on that face and keeps the
    // filler.
    EXPECT_EQ(exposedfacecorners(c, 64, 64, 64, 8, corners, vis), 0x3C);
    for(int o = 0; o < 6; o++) EXPECT_EQ(vis[o], o == 5);
    EXPECT_EQ(corners[6][0], 0xEEEE);
    EXPECT_EQ(corners[3][0], 8 * 72);
    EXPECT_EQ(corners[3][2], 8 * 72);
}

TEST(FaceShape, TextureOrientationOfCollapsedFaces)
{
    octcube c;
    memset(&c, 0, sizeof(c));
    setcellfaces(c, facesolid);
    EXPECT_EQ(texslotorient(c, 0), 0);
    // Both y edges of the -x face shrink to their far end, so the face becomes a line and the
    // slanted -y face is what looks towards -x: the answer is 2. Shrunk to the near end it is the
    // +y face, 3.
    c.edges[4] = c.edges[5] = 0x88;
    EXPECT_EQ(texslotorient(c, 0), 2);
    c.edges[4] = c.edges[5] = 0x00;
    EXPECT_EQ(texslotorient(c, 0), 3);
    setcellfaces(c, facesolid);
    c.edges[8] = c.edges[10] = 0x88; // the two z edges of the -x face
    EXPECT_EQ(texslotorient(c, 0), 4);
}

facerect rect(int ul, int uh, int vl, int vh)
{
    facerect r;
    r.ulow = uint16_t(ul);
    r.uhigh = uint16_t(uh);
    r.vlow = uint16_t(vl);
    r.vhigh = uint16_t(vh);
    return r;
}

TEST(FaceClip, EmptyNeighbourLeavesEverythingAndSolidNothing)
{
    octcube n;
    memset(&n, 0, sizeof(n));
    // The neighbour sits on top of a cell at z 64, so its face 4 is the one that touches.
    // Rectangles are in eighths of a unit, hence the factor 8.
    int q[3] = { 64, 64, 72 };
    facerect r = rect(8 * 64, 8 * 72, 8 * 64, 8 * 72);
    // The result starts with its bounds crossed and grows by the parts that stay uncovered. If it
    // is still crossed afterwards, nothing shows.
    facerect vis = invertedrect(r);
    clipfacerange(n, 4, q, 8, r, vis);
    EXPECT_EQ(vis.ulow, r.ulow);
    EXPECT_EQ(vis.uhigh, r.uhigh);
    EXPECT_EQ(vis.vlow, r.vlow);
    EXPECT_EQ(vis.vhigh, r.vhigh);
    setcellfaces(n, facesolid);
    vis = invertedrect(r);
    clipfacerange(n, 4, q, 8, r, vis);
    EXPECT_GE(vis.ulow, vis.uhigh);
}

TEST(FaceClip, PartlyCoveringNeighbourShrinksTheRectangle)
{
    octcube n;
    memset(&n, 0, sizeof(n));
    setcellfaces(n, facesolid);
    // bottom face of the neighbour covers x 0..8 but only y 0..4 (its x edges at y = 1 are shortened)
    n.edges[4] = 0x40; // y edge at z = 0, x = 0
    n.edges[6] = 0x40; // y edge at z = 0, x = 1
    int q[3] = { 64, 64, 72 };
    facerect r = rect(8 * 64, 8 * 72, 8 * 64, 8 * 72); // u along y, v along x
    facerect vis = invertedrect(r);
    clipfacerange(n, 4, q, 8, r, vis);
    // The neighbour reaches y = 64 + 4, so what shows begins there: 8 * 64 + 32 = 544.
    EXPECT_EQ(vis.ulow, 8 * 64 + 32);
    EXPECT_EQ(vis.uhigh, 8 * 72);
    EXPECT_EQ(vis.vlow, 8 * 64);
    EXPECT_EQ(vis.vhigh, 8 * 72);
}

TEST(FaceClip, NeighbourBesideTheRectangleAddsNothing)
{
    octcube n;
    memset(&n, 0, sizeof(n));
    setcellfaces(n, facesolid);
    n.edges[4] = 0x40;
    n.edges[6] = 0x40;
    int q[3] = { 64, 64, 72 };
    facerect r = rect(0, 8 * 60, 8 * 64, 8 * 72); // lies at y < 64, outside the neighbour
    facerect vis = invertedrect(r);
    clipfacerange(n, 4, q, 8, r, vis);
    // A neighbour speaks only for the area it touches. The rectangle is not covered by this one,
    // but that is no proof that it shows.
    EXPECT_GE(vis.ulow, vis.uhigh);
}

TEST(FaceClip, ByNeighbourInTheWorld)
{
    newworld(10, faceempty);
    makecell(64, 64, 64, 8, facesolid);
    makecell(64, 64, 72, 4, facesolid); // covers the quarter x 64..68, y 64..68 above the top face
    int origin[3] = { 64, 64, 64 };
    facerect r = rect(8 * 64, 8 * 72, 8 * 64, 8 * 72);
    // False means that the rectangle was left as it is.
    EXPECT_FALSE(clipfacebyneighbour(5, origin, 8, r));
    // the bounding box of what shows is still the whole square (an L shape)
    EXPECT_EQ(r.ulow, 8 * 64);
    EXPECT_EQ(r.uhigh, 8 * 72);
    makecell(64, 68, 72, 4, facesolid); // now the whole x 64..68 half is covered
    r = rect(8 * 64, 8 * 72, 8 * 64, 8 * 72);
    EXPECT_TRUE(clipfacebyneighbour(5, origin, 8, r));
    // v runs along x, so the remaining half x 68 to 72 raises only vlow; u, along y, keeps its
    // full range.
    EXPECT_EQ(r.vlow, 8 * 68);
    EXPECT_EQ(r.vhigh, 8 * 72);
    EXPECT_EQ(r.ulow, 8 * 64);
    EXPECT_EQ(r.uhigh, 8 * 72);
}

TEST(ExposedSides, ComputedFromFaceVisibility)
{
    newworld(10, faceempty);
    octcube &c = makecell(64, 64, 64, 8, facesolid);
    makecell(72, 64, 64, 8, facesolid);
    octcube &below = makecell(64, 64, 56, 8, facesolid);
    ensurecubeextra(below)->material = matnoclip;
    // The cell starts without an extra record; the call below creates one to keep the mask in.
    EXPECT_EQ(c.ext, nullptr);
    uint8_t sides = exposedsidesof(c, 64, 64, 64, 8);
    // +x is hidden by the solid neighbour; -z is hidden too but borders a no-clip cell
    EXPECT_EQ(sides, 0x3F & ~0x02);
    ASSERT_NE(c.ext, nullptr);
    EXPECT_EQ(c.ext->exposedsides, sides);
}

TEST(ExposedSides, InsetFacesAreNotSides)
{
    newworld(10, faceempty);
    octcube &c = makecell(64, 64, 64, 8, facesolid);
    settopheights(c, 6, 6, 6, 6);
    // Bit 5 is missing because the lowered top is off the boundary. The four side faces are lower
    // now but still lie on it.
    EXPECT_EQ(exposedsidesof(c, 64, 64, 64, 8), 0x1F);
}

TEST(ExposedSides, StaleMasksAreRecomputedAfterAChange)
{
    newworld(10, faceempty);
    octcube &c = makecell(64, 64, 64, 8, facesolid);
    EXPECT_EQ(exposedsidesof(c, 64, 64, 64, 8), 0x3F);
    octcube &n = makecell(72, 64, 64, 8, facesolid);
    (void)n;
    // A stored mask is valid for one state of the world. Without this call the old 0x3F could be
    // returned, although the new cell covers +x.
    markworldchanged();
    EXPECT_EQ(exposedsidesof(c, 64, 64, 64, 8), 0x3D);
    // a mask stored by the geometry builder is taken as it is while current
    storeexposedsides(c, 0x01);
    EXPECT_EQ(exposedsidesof(c, 64, 64, 64, 8), 0x01);
}

TEST(ExposedSides, WholeWorldPass)
{
    newworld(10, facesolid);
    octcube &hole = findcube(128, 128, 128, 16);
    setcellfaces(hole, faceempty);
    markworldchanged();
    computeworldexposedsides();
    octcube &wall = findcube(144, 128, 128, -16);
    ASSERT_NE(wall.ext, nullptr);
    // The wall touches the hole with its -x face only, which is bit 0; its other sides meet solid
    // cells.
    EXPECT_EQ(wall.ext->exposedsides, 0x01);
    EXPECT_EQ(wall.ext->sidesstamp, worldstamp);
    ASSERT_NE(octroot[7].ext, nullptr);
    // The root's last octant lies against solid cells and the outside of the world, so no side is
    // exposed; the pass still stores that 0 instead of leaving the cell without a record.
    EXPECT_EQ(octroot[7].ext->exposedsides, 0);
}

} // namespace
