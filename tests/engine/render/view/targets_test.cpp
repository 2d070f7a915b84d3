#include <gtest/gtest.h>
#include <cmath>
#include "engine/render/targetmath.h"

// without framebuffer objects a 1024 request on 800x600 halves to 512x512 (drawn in the back buffer's
// corner); a screen-sized target keeps 1024 on 1280x1024 and halves to 512x512 with a 512x480 view on 640x480
TEST(rendertargets, sizing)
{
    int tw, th, vw, vh;
    fittargetsize({ false, false, false, 4096, 800, 600 }, 1024, 1024, tw, th, vw, vh);
    EXPECT_EQ(tw, 512);
    EXPECT_EQ(th, 512);
    EXPECT_EQ(vw, 512);
    EXPECT_EQ(vh, 512);
    fittargetsize({ false, true, true, 4096, 1280, 1024 }, 1024, 1024, tw, th, vw, vh);
    EXPECT_EQ(tw, 1024);
    EXPECT_EQ(th, 1024);
    fittargetsize({ false, true, false, 4096, 640, 480 }, 1024, 1024, tw, th, vw, vh);
    EXPECT_EQ(tw, 512);
    EXPECT_EQ(th, 512);
    EXPECT_EQ(vw, 512);
    EXPECT_EQ(vh, 480);
    fittargetsize({ false, false, true, 256, 800, 600 }, 1024, 512, tw, th, vw, vh);
    EXPECT_EQ(tw, 256);
    EXPECT_EQ(th, 256);
}

// rows 3 and 4 both with bits 5..7 make one quad of 3x2 tiles; a run that row 4 only partly shares stays
// one row high, and the rest of row 4 makes its own quad
TEST(rendertargets, tile_runs)
{
    uint32_t tiles[33] = {};
    tiles[3] = tiles[4] = 0xE0;
    tilequad q[64];
    ASSERT_EQ(tilequads(tiles, q, 64), 1);
    EXPECT_EQ(q[0].x0, 5);
    EXPECT_EQ(q[0].x1, 7);
    EXPECT_EQ(q[0].y0, 3);
    EXPECT_EQ(q[0].rows, 2);
    tiles[4] = 0x60;
    tiles[31] = 0x80000000u;
    ASSERT_EQ(tilequads(tiles, q, 64), 3);
    EXPECT_EQ(q[0].rows, 1);
    EXPECT_EQ(q[1].y0, 4);
    EXPECT_EQ(q[1].x0, 5);
    EXPECT_EQ(q[1].x1, 6);
    EXPECT_EQ(q[2].x0, 31);
    EXPECT_EQ(q[2].y0, 31);
}

// the weights and tap distances of the Gaussian blur, both sides together weighing 1
TEST(rendertargets, blur_weights_follow_the_gaussian)
{
    for(int n = 1; n <= 7; n++)
    {
        float w[8] = {}, o[8] = { 42, 0, 0, 0, 0, 0, 0, 0 };
        computeblurweights(n, 0.5f, w, o);
        double sigma = 2 * n * 0.5, total = 1 / sigma, p = 0;
        double raw[8] = { 1 / sigma };
        for(int i = 0; i < n; i++)
        {
            double a = exp(-(2.0 * i) * (2.0 * i) / (2 * sigma * sigma)) / sigma,
                   b = exp(-(2.0 * i + 1) * (2.0 * i + 1) / (2 * sigma * sigma)) / sigma;
            raw[i + 1] = a + b;
            double q = 2 * i + 1 + b / (a + b);
            EXPECT_NEAR(o[i + 1], q - p, 1e-5) << n;
            p = q;
            total += 2 * (a + b);
        }
        for(int i = 0; i <= n; i++) EXPECT_NEAR(w[i], raw[i] / total, 1e-6) << n << " " << i;
        for(int i = n + 1; i < 8; i++)
        {
            EXPECT_EQ(w[i], 0);
            EXPECT_EQ(o[i], 0);
        }
        EXPECT_EQ(o[0], 42) << "offsets[0] is left alone";
        float sum = w[0];
        for(int i = 1; i <= n; i++) sum += 2 * w[i];
        EXPECT_NEAR(sum, 1, 1e-5) << "both sides together weigh 1";
        float wider[8] = {}, o2[8] = {};
        computeblurweights(n, 1.0f, wider, o2);
        EXPECT_LT(wider[0], w[0]) << "a larger sigma takes weight from the middle";
        double expected1 = (1 + exp(-1 / (2 * sigma * sigma))) / sigma;
        EXPECT_NEAR(raw[1], expected1, 1e-9);
    }
}

// the clip box of the dirty box in pixels, widened by the margin; an empty box over the whole texture
// gives none
TEST(rendertargets, clip_boxes)
{
    dirtyarea d;
    int x, y, w, h;
    EXPECT_FALSE(dirtyclipbox(d, 256, 256, 256, 256, 0, x, y, w, h));
    ASSERT_TRUE(dirtyclipbox(d, 200, 256, 256, 256, 0, x, y, w, h));
    EXPECT_EQ(w, 200);
    d.box[0] = -0.5f;
    d.box[1] = 0;
    d.box[2] = 0;
    d.box[3] = 0.5f;
    ASSERT_TRUE(dirtyclipbox(d, 256, 256, 256, 256, 2, x, y, w, h));
    EXPECT_EQ(x, 62);
    EXPECT_EQ(y, 126);
    EXPECT_EQ(w, 68);
    EXPECT_EQ(h, 68);
}
