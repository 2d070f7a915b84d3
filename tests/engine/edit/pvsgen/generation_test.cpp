// genpvs and testpvs on the generated test maps: what is hidden, threads, repeatability, water
// planes, saving, Escape and the refusals.
#include "pvsgentesting.h"
#include "tests/support/progressfake.h"
#include "tests/support/scratchfolder.h"
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace
{
struct generation : testing::Test
{
    void TearDown() override
    {
        clearpvs();
        emptyworld();
        freeallchunks();
        setprogressservice(nullptr);
        pvsthreads = 1;
    }
};

bool hiddenfrom(const fvec3 &camera, int x, int y, int z, int size)
{
    locateviewcell(camera);
    int o[3] = { x, y, z }, s[3] = { size, size, size };
    return pvsoccluded(o, s);
}

// the tree's shape with each leaf replaced by its result's bytes
void describetree(const viewcellnode &n, std::string &out)
{
    out += char(n.mask);
    for(int i = 0; i < 8; i++)
    {
        if(n.mask & (1 << i)) out += n.slots[i].index < 0 ? std::string("-") : "[" + resultbytes(n.slots[i].index) + "]";
        else describetree(*n.slots[i].child, out);
    }
}

std::string treeshape()
{
    std::string s;
    if(viewcellroot) describetree(*viewcellroot, s);
    return s;
}

std::set<std::string> distinctresults()
{
    std::set<std::string> s;
    for(int i = 0; i < viewcells.count; i++) s.insert(resultbytes(i));
    return s;
}
} // namespace

TEST_F(generation, awallhidesthesecondroomandagapshowsit)
{
    const fvec3 cameraa(352, 352, 300);
    ASSERT_TRUE(loadpvsmap("tworooms"));
    genpvs(0);
    EXPECT_GT(viewcellcount(), 0);
    EXPECT_EQ(lastconsoleline().rfind("generated ", 0), 0u) << lastconsoleline();
    EXPECT_TRUE(hiddenfrom(cameraa, 576, 320, 288, 32));
    EXPECT_FALSE(hiddenfrom(cameraa, 320, 320, 288, 32));
    // from room B room A is hidden as well
    EXPECT_TRUE(hiddenfrom(fvec3(608, 352, 300), 320, 320, 288, 32));

    ASSERT_TRUE(loadpvsmap("gap"));
    genpvs(0);
    // the box straight behind the tunnel is seen through it
    EXPECT_FALSE(hiddenfrom(cameraa, 512, 352, 288, 32));
    EXPECT_FALSE(hiddenfrom(cameraa, 320, 320, 288, 32));
}

TEST_F(generation, amapwithoutgeometryhasnoviewcells)
{
    pvsworld(10, faceempty);
    rebuildgeometry(false);
    genpvs(0);
    EXPECT_EQ(viewcellcount(), 0);
    EXPECT_EQ(lastconsoleline().rfind("generated 0 unique view cells totaling 0.0 kB and averaging 0 B (", 0), 0u)
        << lastconsoleline();
    ASSERT_NE(viewcellroot, nullptr);
    EXPECT_EQ(viewcellroot->mask, 0xFF);
    for(int i = 0; i < 8; i++) EXPECT_EQ(viewcellroot->slots[i].index, -1);
}

// runs genpvs on the map with 1 thread twice, then with 4 and 2: the same distinct results and tree
void comparethreads(const char *map, int cellsize, size_t minresults)
{
    ASSERT_TRUE(loadpvsmap(map));
    genpvs(cellsize);
    std::vector<uint8_t> first = pvssection();
    std::set<std::string> results = distinctresults();
    std::string shape = treeshape();
    EXPECT_GE(results.size(), minresults);
    genpvs(cellsize);
    EXPECT_EQ(pvssection(), first);

    for(int threads : { 4, 2 })
    {
        pvsthreads = threads;
        genpvs(cellsize);
        EXPECT_EQ(distinctresults(), results) << threads;
        EXPECT_EQ(treeshape(), shape) << threads;
        EXPECT_EQ(lastconsoleline().rfind("generated ", 0), 0u) << lastconsoleline();
    }
}

TEST_F(generation, threadsgivethesameresultsandrunsrepeat)
{
    // view cells of 64 keep the run short in the sanitised build
    comparethreads("rooms", 64, 100);
}

// small enough for the ThreadSanitizer run of test.sh
TEST_F(generation, threadedrunonthegapmap) { comparethreads("gap", 64, 5); }

TEST_F(generation, waterplanesatthreeheightsandthewaterfalls)
{
    ASSERT_TRUE(loadpvsmap("water", true));
    genpvs(0);
    ASSERT_EQ(pvswaterplanecount, 4);
    std::set<int> heights;
    for(int i = 0; i < 3; i++) heights.insert(pvswaterplanes[i].height);
    EXPECT_EQ(heights, (std::set<int>{ 224, 240, 256 }));
    EXPECT_EQ(pvswaterplanes[3].height, -1);
    EXPECT_GT(waterfalls.count, 0);
    // from inside the hall every plane is in sight
    locateviewcell(fvec3(500, 500, 300));
    for(int h : { 224, 240, 256, -1 }) EXPECT_FALSE(waterplaneoccluded(h)) << h;

    // a 33rd height is dropped, and with 32 heights there is no waterfall plane
    growarray<materialquad> quads;
    for(int i = 0; i < 33; i++)
    {
        materialquad q = {};
        q.o[2] = 10 * i;
        q.material = matwater;
        q.orient = 5;
        quads.append(q);
    }
    materialquad fall = {};
    fall.material = matwater;
    fall.orient = 1;
    quads.append(fall);
    geomchunk extra;
    extra.matsurfaces = quads.items;
    extra.matsurfacecount = quads.count;
    allchunks.insert(0, &extra);
    collectwaterplanes();
    allchunks.remove(0);
    extra.matsurfaces = nullptr;
    EXPECT_EQ(pvswaterplanecount, 32);
    EXPECT_EQ(pvswaterplanes[31].height, 310);
}

TEST_F(generation, asavedpvsreadsbackthesame)
{
    ASSERT_TRUE(loadpvsmap("tworooms"));
    genpvs(0);
    std::vector<uint8_t> section = pvssection();
    std::vector<uint8_t> bytes(pvsbytes.begin(), pvsbytes.end());
    std::string shape = treeshape();
    scratchfolder home;
    usehomefolder(home.path.c_str());
    savebak = 0;
    ASSERT_TRUE(writemapfile("pvscopy", false));
    clearpvs();
    ASSERT_TRUE(readmapfile("pvscopy", nullptr));
    usehomefolder("");
    EXPECT_EQ(std::vector<uint8_t>(pvsbytes.begin(), pvsbytes.end()), bytes);
    EXPECT_EQ(treeshape(), shape);
    EXPECT_EQ(pvssection(), section);
}

TEST_F(generation, escapeleavesnopvs)
{
    ASSERT_TRUE(loadpvsmap("rooms"));
    progressfake progress([] { return true; });
    pvsthreads = 2;
    genpvs(0);
    EXPECT_EQ(lastconsoleline(), "genpvs aborted");
    EXPECT_EQ(viewcellroot, nullptr);
    EXPECT_EQ(viewcellcount(), 0);
    EXPECT_EQ(pvsbytes.count, 0);
    EXPECT_EQ(occludertree.count, 0);
}

TEST_F(generation, testpvslocksatrialcellatthecamera)
{
    ASSERT_TRUE(loadpvsmap("tworooms"));
    testcamera() = fvec3(100.7f, 40.2f, 70.9f);
    testpvs(48);
    EXPECT_EQ(lastconsoleline().rfind("generated test view cell of size 32 at 100.7, 40.2, 70.9 (", 0), 0u) << lastconsoleline();
    EXPECT_EQ(lockpvs, 1);
    EXPECT_EQ(viewcellroot, nullptr);
    EXPECT_EQ(occludertree.count, 0);
    // the lock holds wherever the camera goes; room B is hidden from a cell in room A
    testcamera() = fvec3(352, 352, 300);
    testpvs(32);
    EXPECT_EQ(lockpvs, 1);
    EXPECT_TRUE(hiddenfrom(fvec3(1, 1, 1), 576, 320, 288, 32));
    lockpvs = 0;
    lockviewcell(false);
    EXPECT_FALSE(hiddenfrom(fvec3(352, 352, 300), 576, 320, 288, 32));
}

TEST_F(generation, worldsabove32768arerefused)
{
    pvsworld(16, faceempty);
    for(void (*command)(int) : { testpvs, genpvs })
    {
        clearconsolelines();
        command(0);
        ASSERT_EQ(consolelines.count, 1);
        EXPECT_STREQ(consolelines[0].text, "map is too large for PVS");
        EXPECT_EQ(consolelines[0].kind, linekinderror);
        EXPECT_EQ(lockpvs, 0);
    }
    pvsworld(10, faceempty);
}
