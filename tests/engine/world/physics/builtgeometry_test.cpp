// Collision after the geometry builder has run: the exposed sides it stored are the ones collision reads.
#include <gtest/gtest.h>
#include "tests/engine/world/physics/physicstesting.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/geomchunk.h"
#include "engine/world/faces.h"

TEST_F(groundworld, abodywalkingintoabuiltwallstops)
{
    solidbox(256, 0, 64, 320, 1024, 256, 64);
    installgeometryhooks();
    rebuildgeometry(false);
    EXPECT_GT(chunkcount, 0);
    octcube &wall = findcube(256, 512, 64, 0);
    ASSERT_NE(wall.ext, nullptr);
    EXPECT_EQ(wall.ext->sidesstamp, worldstamp); // filled by the builder
    EXPECT_TRUE(wall.ext->exposedsides & 1);
    dynbody *b = bodyat(200, 512, 64);
    runframes(100);
    b->yaw = 90;
    b->forwardmove = 1;
    runframes(1500);
    EXPECT_LE(b->pos.x, 256 - b->radius + 0.01f);
    EXPECT_GT(b->pos.x, 256 - b->radius - 1);
    EXPECT_NEAR(b->velocity.x, 0, 1);
    freeallchunks();
}
