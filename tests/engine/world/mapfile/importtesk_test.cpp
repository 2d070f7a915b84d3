// The importer of the earlier game's ".kgz" maps, on small synthetic files written by the test.
#include <gtest/gtest.h>
#include "tests/engine/world/mapfile/mapfiletesting.h"
#include "engine/world/importtesk.h"
#include "engine/world/octree.h"
#include "engine/world/entities.h"
#include "engine/world/maphooks.h"
#include "common/files.h"
#include <sys/stat.h>

namespace
{
// Holds the settings of a map, and build() lays them out as the uncompressed file image. The
// helpers below look at version when they make squares, so version has to be set before squares is
// filled.
struct teskfile
{
    const char *magic = "TESK";
    int version = 5, sfactor = 3;
    std::vector<teskentity> ents;
    bytes squares;

    bytes build() const
    {
        bytes b;
        // The magic and four 32-bit numbers take 20 bytes, and 896 zeros bring the header to the
        // 916 that is written after the version. Version 5 has 64 bytes more, so its entities
        // start at 980, with 12 bytes to an entity.
        b.raw(magic, 4).i32(version).i32(916).i32(sfactor).i32(int(ents.size())).fill(0, 896);
        if(version > 3) b.fill(0, 64);
        for(const teskentity &e : ents) b.u16(e.x).u16(e.y).u16(e.z).u16(e.attr1).u8(e.type).u8(e.attr2).u8(e.attr3).u8(e.attr4);
        return b.add(squares);
    }
};

// A solid square is three bytes, the first being its type 0, with two more before version 3.
// Without that pair, an old version's following squares would be read from the wrong place.
bytes solidsquare(const teskfile &f)
{
    bytes b;
    b.u8(0).u8(1).u8(0);
    if(f.version < 3) b.u8(0).u8(0);
    return b;
}
// The length changes with the version as fields come and go: 10 bytes in version 2, 8 in version 3
// and 9 in version 5.
bytes opensquare(const teskfile &f, int type, int floor, int ceil, int delta = 0)
{
    bytes b;
    b.u8(type).u8(floor).u8(ceil).u8(5).u8(6).u8(7);
    if(f.version < 3) b.u8(0).u8(0);
    b.u8(delta);
    if(f.version >= 2) b.u8(8);
    if(f.version >= 5) b.u8(0);
    return b;
}

// an 8 x 8 grid, solid but for open squares at (x, 3) for x = 2..4 (a run of 2 after the first), with
// floor 0 and ceiling 1 (heights count 4-unit cells)
bytes standardsquares(const teskfile &f)
{
    bytes b;
    // The loop has no step of its own because square 26, which is (2, 3), writes three squares in
    // one go: itself and the 255 run that repeats it twice. i then moves on to 29.
    for(int i = 0; i < 64;)
    {
        if(i == 2 + 3 * 8)
        {
            b.add(opensquare(f, 4, 0, 1)).u8(255).u8(2);
            i += 3;
            continue;
        }
        b.add(solidsquare(f));
        i++;
    }
    return b;
}

struct importer : testing::Test
{
    maptestfolder home;
    void SetUp() override
    {
        // Scale 10 is a span of 1024, the value that refused imports are checked against later. An
        // accepted import of the 8 x 8 grid ends with 4096.
        resetmaptestworld(10);
        mkdir(home.file("packages").c_str(), 0755);
        mkdir(home.file("packages/tesk").c_str(), 0755);
        importteskremip = 1024;
    }
    void TearDown() override { resetmaptestworld(10); }
    bool importbytes(const bytes &b, const char *name = "t")
    {
        EXPECT_TRUE(writegz(home.file(std::string("packages/tesk/") + name + ".kgz"), b.b));
        return importtesk(name);
    }
};
} // namespace

TEST_F(importer, squaresbecomecells)
{
    teskfile f;
    f.squares = standardsquares(f);
    ASSERT_TRUE(importbytes(f.build()));
    // A square is 4 units wide and square (0, 0) starts at 1024 in x and y, with height 0 at 2048.
    // The middle of row 3 is thus 1024 + 14, and the gap between floor 0 and ceiling 1 runs from
    // 2048 to 2052.
    EXPECT_EQ(worldspan, 4096);
    // the open squares (the run included): empty cells between floor and ceiling, solid around them
    for(int x = 2; x <= 4; x++) EXPECT_TRUE(iscellempty(findcube(1024 + 4 * x + 2, 1024 + 14, 2048 + 2, 0))) << x;
    // The run of 2 ends with x = 4, so a run counted one too long would open this square.
    EXPECT_FALSE(iscellempty(findcube(1024 + 4 * 5 + 2, 1024 + 14, 2048 + 2, 0)));
    EXPECT_FALSE(iscellempty(findcube(1024 + 4 * 3 + 2, 1024 + 14, 2048 - 2, 0))); // below the floor
    EXPECT_FALSE(iscellempty(findcube(1024 + 4 * 3 + 2, 1024 + 14, 2048 + 6, 0))); // above the ceiling
}

TEST_F(importer, entitytypesandplacement)
{
    teskfile f;
    f.squares = standardsquares(f);
    f.ents = {
        { 1, 2, 3, 0, 14, 1, 2, 3 }, { 1, 2, 3, 0, 1, 0, 200, 0 }, { 0, 0, 0, 0, 2, 0, 0, 0 }, { 0, 0, 0, 0, 3, 0, 0, 0 }
    };
    ASSERT_TRUE(importbytes(f.build()));
    growarray<worldentity *> &ents = entitylist();
    ASSERT_EQ(ents.length(), 4);
    // Type 14 turns into a map model, and its last two attributes, 2 and 3 in the file, are
    // cleared.
    EXPECT_EQ(ents[0]->type, entmapmodel);
    EXPECT_EQ(ents[0]->attrib3, 0);
    EXPECT_EQ(ents[0]->attrib4, 0);
    EXPECT_EQ(ents[0]->attrib2, 1);
    EXPECT_EQ(ents[1]->type, entlight);
    EXPECT_EQ(ents[1]->attrib3, 200);
    // Positions are scaled by 4 like the squares: x 1 gives 1028 and z 3 gives 2060.
    EXPECT_FLOAT_EQ(ents[1]->position.x, 1024 + 4);
    EXPECT_FLOAT_EQ(ents[1]->position.z, 2048 + 12); // lights keep their height
    EXPECT_EQ(ents[2]->type, 3);
    EXPECT_EQ(ents[3]->type, 8);
}

TEST_F(importer, laterversionsandvolnimportnoentities)
{
    for(const char *magic : { "TESK", "VOLN" })
    {
        teskfile f;
        f.magic = magic;
        f.version = !strcmp(magic, "TESK") ? 6 : 5;
        f.squares = standardsquares(f);
        f.ents = { { 1, 2, 3, 0, 1, 0, 0, 0 } };
        ASSERT_TRUE(importbytes(f.build())) << magic;
        EXPECT_EQ(entitylist().length(), 0) << magic;
        // The entity record is dropped but still has to be stepped over, or the squares would be
        // read 12 bytes early.
        EXPECT_TRUE(iscellempty(findcube(1024 + 14, 1024 + 14, 2048 + 2, 0))) << magic;
    }
}

TEST_F(importer, heightfieldsaresmoothed)
{
    // a sloped floor square at (3, 3) whose 2 x 2 block holds deltas 0, 0, 0, 9: the 9 becomes 4
    teskfile f;
    bytes b;
    for(int i = 0; i < 64; i++)
    {
        int x = i % 8, y = i / 8;
        if(x >= 3 && x <= 4 && y >= 3 && y <= 4) b.add(opensquare(f, x == 3 && y == 3 ? 2 : 4, 0, 8, x == 4 && y == 4 ? 9 : 0));
        else b.add(solidsquare(f));
    }
    f.squares = b;
    bytes file = f.build();
    teskmap m;
    ASSERT_TRUE(parseteskmap(file.b.data(), file.size(), "t", m));
    // Parsing keeps the raw 9; the limit of 4 shows up later, in the cell edges that importtesk
    // makes.
    EXPECT_EQ(m.squares[4 + 4 * 8].vdelta, 9);
    // a ceiling not above the floor takes the floor one below it
    teskfile g;
    bytes flat;
    for(int i = 0; i < 64; i++) flat.add(i == 27 ? opensquare(g, 4, 3, 3) : solidsquare(g));
    g.squares = flat;
    bytes gfile = g.build();
    teskmap gm;
    ASSERT_TRUE(parseteskmap(gfile.b.data(), gfile.size(), "g", gm));
    EXPECT_EQ(gm.squares[27].floor, 2);
    EXPECT_EQ(gm.squares[27].ceil, 3);
    ASSERT_TRUE(importbytes(file));
    // the square's floor cell below gets its corner heights from the smoothed deltas
    octcube &c = findcube(1024 + 12, 1024 + 12, 2048 - 4, 0);
    EXPECT_EQ(edgehigh(c.edges[8]), 8);  // 2 * (0 - 0 + 4)
    EXPECT_EQ(edgehigh(c.edges[11]), 0); // 2 * (0 - 4 + 4)
}

TEST_F(importer, damagedfilesarerefusedandleavetheworld)
{
    teskfile base;
    struct damage
    {
        const char *what;
        bytes file;
    };
    std::vector<damage> cases;
    {
        teskfile f;
        f.magic = "ABCD";
        f.squares = standardsquares(f);
        cases.push_back({ "bad magic", f.build() });
    }
    {
        teskfile f;
        f.squares.u8(6);
        cases.push_back({ "type 6", f.build() });
    }
    {
        teskfile f;
        f.squares.u8(255).u8(3);
        cases.push_back({ "run first", f.build() });
    }
    {
        teskfile f;
        f.squares.u8(254).u8(0).u8(0);
        cases.push_back({ "copy first", f.build() });
    }
    {
        teskfile f;
        // One square and a run of 64 make 65 squares for a grid of 64.
        f.squares.add(solidsquare(f)).u8(255).u8(64);
        cases.push_back({ "run past the end", f.build() });
    }
    {
        teskfile f;
        f.squares = standardsquares(f);
        f.squares.b.resize(f.squares.size() - 4);
        cases.push_back({ "cut short", f.build() });
    }
    {
        teskfile f;
        f.sfactor = 30;
        cases.push_back({ "huge grid", f.build() });
    }
    {
        teskfile f;
        f.ents.resize(1);
        f.ents[0] = {};
        bytes b = f.build();
        // Half of the single 12-byte entity is left after the 980 bytes before it.
        b.b.resize(916 + 64 + 6);
        cases.push_back({ "entities cut", b });
    }
    {
        teskfile f;
        bytes b = opensquare(f, 1, 0, 4); // an open corner square at (0, 0): its neighbours lie outside
        for(int i = 1; i < 64; i++) b.add(solidsquare(f));
        f.squares = b;
        cases.push_back({ "open on the edge", f.build() });
    }
    bytes header = base.build();
    header.b.resize(100);
    cases.push_back({ "short header", header });
    // a world to keep
    resetmaptestworld(10);
    findcube(0, 0, 0, 64);
    setcellfaces(findcube(0, 0, 0, 64), facesolid);
    for(damage &d : cases)
    {
        EXPECT_FALSE(importbytes(d.file)) << d.what;
        // An import that made its new world before noticing the damage would show here as another
        // span.
        EXPECT_EQ(worldspan, 1024) << d.what;
        EXPECT_TRUE(isentirelysolid(findcube(0, 0, 0, 0))) << d.what;
    }
    EXPECT_FALSE(importtesk("missing"));
    EXPECT_FALSE(importtesk("../escape"));
    EXPECT_EQ(worldspan, 1024);
}

TEST_F(importer, refusedinmultiplayer)
{
    // The file is a good one, so the refusal can come from this hook alone.
    maphook.multiplayer = [](bool) { return true; };
    teskfile f;
    f.squares = standardsquares(f);
    EXPECT_FALSE(importbytes(f.build()));
    EXPECT_EQ(worldspan, 1024);
}
