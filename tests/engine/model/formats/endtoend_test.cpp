// End to end without a window: a map file whose map-model entity names the generated md2 crate
// (packages/models/crate) is written and read back; a walking body stops at the crate's box and a
// ray hits its triangles.
#include "tests/engine/model/formats/modeltesting.h"
#include "tests/engine/world/physics/physicstesting.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/raycast.h"

struct endtoend : modeltest
{
    void SetUp() override
    {
        modeltest::SetUp();
        addsearchfolder(QM_SOURCE_DIR);
        usehomefolder(folder.path.c_str());
        newphysworld(10);
        usephysgame();
        freshworld(10, true, ""); // a map header to write
        installmodelhooks();      // the new world put every map slot back to its default
    }
    void TearDown() override
    {
        resetworldstate();
        dropphysgame();
        usehomefolder("");
        modeltest::TearDown();
    }
};

TEST_F(endtoend, acratefromamapstopsbodiesandrays)
{
    // a fresh world is solid below its middle: the crate stands on that floor
    worldentity *e = newentity(false, fvec3(512, 512, 512), entmapmodel, 0, 0, 0, 0);
    entitylist().append(e);
    ASSERT_TRUE(writemapfile("base/crateworld", false));
    folder.write("packages/base/crateworld.cfg", "mapmodelreset\nmmodel crate\n");
    ASSERT_TRUE(readmapfile("base/crateworld", nullptr));
    EXPECT_FALSE(printed("could not load model:"));
    EXPECT_FALSE(printed("could not load model skin"));
    ASSERT_NE(mapmodelat(0), nullptr);
    ASSERT_NE(mapmodelat(0)->loaded, nullptr);
    EXPECT_EQ(mapmodelat(0)->loaded->formatcode(), 1);

    dynbody *b = bodyat(450, 512, 512);
    runframes(100);
    b->yaw = 90;
    b->forwardmove = 1;
    runframes(1500);
    EXPECT_NEAR(b->pos.x, 512 - 8 - b->radius, 0.2f);
    EXPECT_NEAR(b->pos.y, 512, 0.01f);

    // the crate's triangles: its near face at x = 504, its top at z = 528
    fvec3 o(400, 512, 518);
    EXPECT_NEAR(octreeraycast(o, fvec3(1, 0, 0), 0, raytestents | raymodeltrees), 104, 0.05f);
    EXPECT_EQ(rayhitentity, 0);
    EXPECT_NEAR(octreeraycast(fvec3(510, 510, 648), fvec3(0, 0, -1), 0, raytestents | raymodeltrees), 120, 0.05f);
    // beside the crate the ray goes on to the far wall of the world
    EXPECT_GT(octreeraycast(fvec3(400, 530, 518), fvec3(1, 0, 0), 0, raytestents | raymodeltrees), 200);
}
