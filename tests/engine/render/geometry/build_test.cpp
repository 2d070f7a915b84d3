// The build walk, t-joints, partial rebuilds and merged faces, and the Wavefront export.
#include "geomtesting.h"
#include "engine/render/worldexport.h"
#include "engine/world/mapfile.h"
#include "engine/world/faces.h"
#include "common/files.h"
#include "tests/support/scratchfolder.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
struct build : testing::Test
{
    void SetUp() override { geomworld(10, faceempty); }
    void TearDown() override
    {
        freeallchunks();
        tjoints.clear();
    }
};

int chainlength(const octcube &c)
{
    int n = 0;
    for(int t = c.ext ? c.ext->tjoint : -1; t >= 0; t = tjoints[t].next) n++;
    return n;
}

// a 16-unit solid block at the origin and a column of two 8-unit blocks of the same height beside it
void bigbesidesmall()
{
    setcell(0, 0, 0, 16, facesolid);
    setcell(16, 0, 0, 8, facesolid);
    setcell(16, 8, 0, 8, facesolid);
    setcell(16, 0, 8, 8, facesolid);
    setcell(16, 8, 8, 8, facesolid);
    markworldchanged();
}
} // namespace

TEST_F(build, aregionbecomesachunkbyitsfilledcells)
{
    // a floor of 8-unit cells over 64 x 64 units: 64 filled cells in a 64-unit region, in a 128 region
    for(int x = 0; x < 64; x += 8)
        for(int y = 0; y < 64; y += 8) setcell(x, y, 0, 8, facesolid);
    rebuildgeometry(false);
    // root cells of 512: each is a chunk whatever its count
    EXPECT_EQ(chunkcount, 8);
    vacubesize = 64;
    vacubemin = 64;
    rebuildgeometry(false);
    EXPECT_EQ(chunkcount, 9);
    bool found = false;
    for(geomchunk *c : allchunks)
        if(c->regionsize == 64)
        {
            found = true;
            EXPECT_EQ(c->trianglecount, 2 * 64 + 2 * 8 * 2);
            EXPECT_NE(c->parentchunk, nullptr);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(worldtris, totaltriangles());
}

TEST_F(build, tjointsbetweenalargeandtwosmallfaces)
{
    bigbesidesmall();
    rebuildgeometry(false);
    octcube &big = findcube(0, 0, 0, 0);
    // one t-joint on its top face's edge to the small tops, one on its +y side face
    int top = 0;
    for(int t = big.ext->tjoint; t >= 0; t = tjoints[t].next)
        if(tjoints[t].edge / 4 == 5) top++;
    EXPECT_EQ(top, 1);
    EXPECT_EQ(chainlength(findcube(16, 0, 8, 0)), 0);
    EXPECT_EQ(chainlength(findcube(16, 8, 8, 0)), 0);
    int withjoints = worldtris;
    filltjoints = 0;
    rebuildgeometry(false);
    EXPECT_TRUE(tjoints.empty());
    EXPECT_EQ(chainlength(big), 0);
    EXPECT_EQ(withjoints, worldtris + 2); // each t-joint adds one triangle
}

TEST_F(build, exposedsidesagreewiththeworld)
{
    bigbesidesmall();
    setcell(128, 128, 128, 8, facesolid);
    rebuildgeometry(false);
    walkcells(octroot, 0, 0, 0, worldspan / 2,
              [](octcube &c, int x, int y, int z, int size)
              {
                  if(c.children || iscellempty(c)) return;
                  uint8_t built = c.ext->exposedsides;
                  EXPECT_EQ(built, computeexposedsides(c, x, y, z, size)) << x << " " << y << " " << z;
              });
}

TEST_F(build, destroyingachunkrebuildsthatregiononly)
{
    for(int x = 0; x < 1024; x += 256) setcell(x, 0, 0, 64, facesolid);
    vacubesize = 64;
    vacubemin = 1;
    rebuildgeometry(false);
    int chunks = chunkcount, tris = worldtris;
    octcube &cell = findcube(256, 0, 0, 64);
    ASSERT_TRUE(cell.ext && cell.ext->geometry);
    geomchunk *gone = cell.ext->geometry, *kept = findcube(512, 0, 0, 64).ext->geometry;
    geomchunk *parent = gone->parentchunk;
    freegeomchunk(gone, true);
    cell.ext->geometry = nullptr;
    EXPECT_EQ(chunkcount, chunks - 1);
    buildgeomchunks();
    EXPECT_EQ(chunkcount, chunks);
    EXPECT_EQ(worldtris, tris);
    EXPECT_EQ(findcube(512, 0, 0, 64).ext->geometry, kept);
    ASSERT_NE(cell.ext->geometry, nullptr);
    EXPECT_EQ(cell.ext->geometry->parentchunk, parent);
}

TEST_F(build, mergedfacesabovethechunklevelsurviveapartialrebuild)
{
    // a row of eight 8-unit cells merges into faces 64 units long; 16-unit chunks hold its cells and
    // are adopted by 32-unit chunks, and the merged faces are drawn by the 64-unit chunk above them
    for(int x = 0; x < 64; x += 8) setcell(x, 0, 0, 8, facesolid);
    mergeworldfaces();
    vacubesize = 16;
    vacubemin = 2;
    rebuildgeometry(false);
    int full = worldtris;
    EXPECT_LT(full, 8 * 2 * 2 + 2); // merged: fewer triangles than the cells' own tops and sides
    // the merge record lies in the row's last cell
    ASSERT_TRUE(findcube(56, 0, 0, 0).ext->mergeorigins);
    geomchunk *low = findcube(48, 0, 0, 16).ext->geometry, *mid = findcube(32, 0, 0, 32).ext->geometry;
    ASSERT_TRUE(low && mid);
    EXPECT_EQ(low->parentchunk, mid);
    EXPECT_TRUE(mid->mergeflags & 1); // handed up from the chunk it adopted
    for(int pass = 0; pass < 2; pass++)
    {
        walkcells(octroot, 0, 0, 0, worldspan / 2,
                  [](octcube &c, int, int, int, int size)
                  {
                      if(size > 32 && c.ext && c.ext->geometry)
                      {
                          freegeomchunk(c.ext->geometry, true);
                          c.ext->geometry = nullptr;
                      }
                  });
        buildgeomchunks();
        EXPECT_EQ(worldtris, full) << pass;
    }
}

TEST_F(build, writeobjwritesthebuiltchunks)
{
    scratchfolder home;
    usehomefolder(home.path.c_str());
    setcell(0, 0, 0, 64, facesolid);
    setcell(512, 512, 512, 8, facesolid);
    rebuildgeometry(false);
    ASSERT_TRUE(writeobj("level"));
    std::ifstream in(home.path + "/level.obj");
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    EXPECT_EQ(s.substr(0, 32), "# obj file of quillmarrow level\n");
    // every chunk's faces name its own vertices: no index below minus its vertex count
    int verts = 0, faces = 0;
    std::istringstream lines(s);
    std::string line;
    int chunkverts = 0;
    bool infaces = false;
    while(std::getline(lines, line))
    {
        if(line[0] == 'v')
        {
            if(infaces)
            {
                chunkverts = 0;
                infaces = false;
            }
            chunkverts++;
            verts++;
        }
        if(line[0] == 'f')
        {
            infaces = true;
            faces++;
            std::istringstream f(line.substr(1));
            int a;
            while(f >> a)
            {
                EXPECT_LT(a, 0);
                EXPECT_GE(a, -chunkverts);
            }
        }
    }
    int drawn = 0;
    for(geomchunk *c : allchunks)
        if(c->indexbuffer) drawn += c->vertexcount; // sky-only chunks are skipped
    EXPECT_EQ(verts, drawn);
    EXPECT_EQ(faces, worldtris);
    EXPECT_NE(s.find("\nv 64 64 64\n"), std::string::npos);
    EXPECT_FALSE(writeobj("../outside"));
    EXPECT_FALSE(writeobj("/tmp/absolute"));
    usehomefolder("");
}

TEST_F(build, objcoordinates)
{
    scratchfolder home;
    usehomefolder(home.path.c_str());
    resetcollector();
    // vertices at (1024, 512.5, 8) and the block origin, in a chunk of the block at 0
    findoraddvertex({ 8192, 4100, 64, 0, 0, 128, 128, 128 });
    findoraddvertex({ 0, 0, 0, 0, 0, 128, 128, 128 });
    findoraddvertex({ 8, 0, 0, 0, 0, 128, 128, 128 });
    elementnode *n = findelementnode({ 1, 0, 0 }, true);
    for(int i = 0; i < 3; i++) n->lists[0].append(uint16_t(i));
    collector.tricount = 1;
    newgeomchunk(0, 0, 0, 4096);
    resetcollector();
    flushbuffers(-1);
    ASSERT_TRUE(writeobj("coords"));
    std::ifstream in(home.path + "/coords.obj");
    std::string first, a, b, c, f;
    std::getline(in, first);
    std::getline(in, a);
    std::getline(in, b);
    std::getline(in, c);
    std::getline(in, f);
    EXPECT_EQ(a, "v 1024 512.500 8");
    EXPECT_EQ(b, "v 0 0 0");
    EXPECT_EQ(f, "f -3 -2 -1");
    usehomefolder("");
}

TEST_F(build, destroyingeverychunkfreeseverybuffer)
{
    addsearchfolder(QM_SOURCE_DIR);
    ASSERT_TRUE(readmapfile("base/metl4", nullptr));
    EXPECT_GT(sharedbuffercount(), 0);
    freeallchunks();
    EXPECT_EQ(sharedbuffercount(), 0);
    emptyworld();
    clearsearchfolders();
}

TEST_F(build, grassfacesandenvironmentmapsfollowtheslots)
{
    geomhook.slotinfo = [](int slot)
    {
        geomslotinfo s = { nullptr, 0, 0, 1, slot == 5 };
        if(slot == 6)
        {
            s.shaderflags = 2;
            s.layermask |= 1 << 7;
        }
        return s;
    };
    octcube &grassy = setcell(64, 64, 64, 8, facesolid);
    for(int o = 0; o < 6; o++) grassy.texture[o] = 5;
    octcube &shiny = setcell(128, 128, 128, 8, facesolid);
    for(int o = 0; o < 6; o++) shiny.texture[o] = 6;
    rebuildgeometry(false);
    int grass = 0, envsets = 0;
    for(geomchunk *c : allchunks)
    {
        if(c->grasstris)
            for(const grasstri &g : *c->grasstris)
            {
                grass++;
                EXPECT_EQ(g.texture, 5);
            }
        for(int s = 0; s < c->elementsetcount; s++)
            if(c->elementsets[s].texture == 6)
            {
                envsets++;
                EXPECT_EQ(c->elementsets[s].envmap, 1);
            }
            else EXPECT_EQ(c->elementsets[s].envmap, 0);
    }
    EXPECT_EQ(grass, 5); // every face but the one facing down
    EXPECT_EQ(envsets, 1);
}
