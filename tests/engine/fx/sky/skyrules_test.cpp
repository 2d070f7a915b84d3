#include <gtest/gtest.h>
#include "engine/fx/skyrules.h"

// explicit sky faces draw the sky first only with skytexture or in edit mode; with sparklyfix a small
// sky area does too (a 1024 world: 5.6 million square units is under 0.9 of its six sides, 5.7 is not)
TEST(skyrules, sky_first)
{
    EXPECT_TRUE(skyfirstrule(3, true, false, false, 0, 1024));
    EXPECT_FALSE(skyfirstrule(3, false, false, false, 0, 1024));
    EXPECT_TRUE(skyfirstrule(3, false, true, false, 0, 1024));
    EXPECT_FALSE(skyfirstrule(0, true, true, false, 0, 1024));
    EXPECT_TRUE(skyfirstrule(0, true, false, true, 5600000, 1024));
    EXPECT_FALSE(skyfirstrule(0, true, false, true, 5700000, 1024));
}

// the clip fraction: none without a clip height; half the box at the camera's own height
TEST(skyrules, clip_fraction)
{
    EXPECT_EQ(skyclipfraction(0, 300, 1024), 0);
    EXPECT_FLOAT_EQ(skyclipfraction(300, 300, 1024), 0.5f);
    EXPECT_FLOAT_EQ(skyclipfraction(812, 300, 1024), 0.75f);
}
