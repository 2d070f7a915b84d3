/*
 * Writes small BMP images into a scratch folder, runs the normal map flip and merge on them, and
 * compares the resulting files byte by byte. The fixture makes that folder the home folder first,
 * so a bare name given to the code under test and home / name in the test mean the same file. The
 * merge overwrites its second argument, so its test first makes a base with the flip and rereads
 * it after each call.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <SDL.h>
#include "common/files.h"
#include "engine/core/console.h"
#include "engine/render/normalmaps.h"
#include "tests/support/scratchfolder.h"

namespace
{
std::string readfile(const std::string &path)
{
    // Binary mode keeps the bytes unchanged on any platform. A file that can't be opened gives an
    // empty string, which the size assertions catch.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// a BMP of w by h texels (R, G, B each) at bpp 24 or 8 (grey)
void writeimage(const std::string &path, int w, int h, const unsigned char *rgb, int bpp = 24)
{
    SDL_Surface *s = bpp == 8 ? SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0)
                              : SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xff, 0xff00, 0xff0000, 0);
    if(bpp == 8)
    {
        // The ramp makes a palette index equal to its luminance, so the red value of a texel can
        // be stored directly as the index.
        SDL_Color grey[256];
        for(int i = 0; i < 256; i++) grey[i].r = grey[i].g = grey[i].b = i;
        SDL_SetColors(s, grey, 0, 256);
    }
    for(int y = 0; y < h; y++)
        for(int x = 0; x < w; x++)
        {
            unsigned char *p = (unsigned char *)s->pixels + y * s->pitch + x * (bpp / 8);
            if(bpp == 8) p[0] = rgb[(y * w + x) * 3];
            else
                for(int c = 0; c < 3; c++) p[c] = rgb[(y * w + x) * 3 + c];
        }
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

struct normalmaps : ::testing::Test
{
    scratchfolder home;
    void SetUp() override
    {
        usehomefolder(home.path.c_str());
        clearconsolelines();
    }
    void TearDown() override { usehomefolder(""); }
};
} // namespace

TEST_F(normalmaps, flip_writes_bottom_up_bgr_with_green_inverted)
{
    // a 2x1 image; a 3x2 one has padded rows in memory (9 bytes to a row of 12)
    const unsigned char two[] = { 10, 20, 30, 40, 50, 60 };
    writeimage(home / "two.bmp", 2, 1, two);
    ASSERT_TRUE(flipnormalmapy("two.tga", "two.bmp"));
    std::string tga = readfile(home / "two.tga");
    ASSERT_EQ(tga.size(), 24u);
    // Type 2 is uncompressed true colour, bytes 12 to 15 hold width 2 and height 1 with the low
    // byte first, and byte 16 is the depth of 24 bits.
    const unsigned char header[18] = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0 };
    EXPECT_EQ(tga.substr(0, 18), std::string((const char *)header, 18));
    const unsigned char pixels[6] = { 30, 255 - 20, 10, 60, 255 - 50, 40 };
    EXPECT_EQ(tga.substr(18), std::string((const char *)pixels, 6));

    const unsigned char six[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19 };
    writeimage(home / "six.bmp", 3, 2, six);
    ASSERT_TRUE(flipnormalmapy("six.tga", "six.bmp"));
    tga = readfile(home / "six.tga");
    ASSERT_EQ(tga.size(), 18u + 18u);
    // The last row starts with texel (11, 12, 13), so its blue, 13, opens the pixel data. Rows are
    // packed at 9 bytes, which puts the blue of texel (1, 2, 3) at 18 + 9.
    EXPECT_EQ((unsigned char)tga[18], 13) << "the last row comes first";
    EXPECT_EQ((unsigned char)tga[18 + 9], 3);

    const unsigned char grey[] = { 200, 200, 200 };
    writeimage(home / "grey.bmp", 1, 1, grey, 8);
    ASSERT_TRUE(flipnormalmapy("grey.tga", "grey.bmp"));
    tga = readfile(home / "grey.tga");
    ASSERT_EQ(tga.size(), 21u) << "a greyscale input is read as 24-bit";
    // Offset 19 is the green byte of the only texel: 255 - 200 = 55.
    EXPECT_EQ((unsigned char)tga[19], 55);
    EXPECT_FALSE(flipnormalmapy("../out.tga", "two.bmp"));
    EXPECT_FALSE(flipnormalmapy("x.tga", "missing.bmp"));
}

TEST_F(normalmaps, merge_normalises_and_refuses_what_would_lose_data)
{
    const unsigned char flat[] = { 128, 128, 255, 128, 128, 255 };
    writeimage(home / "a.bmp", 2, 1, flat);
    // the flip keeps red and blue and inverts green: this base decodes as (128, 128, 255)
    const unsigned char source[] = { 128, 127, 255, 128, 127, 255 };
    writeimage(home / "source.bmp", 2, 1, source);
    ASSERT_TRUE(flipnormalmapy("flat.tga", "source.bmp"));
    ASSERT_TRUE(mergenormalmaps("a.bmp", "flat.tga"));
    std::string tga = readfile(home / "flat.tga");
    ASSERT_EQ(tga.size(), 24u);
    for(int i = 0; i < 2; i++)
    {
        // The margin of 1 allows for rounding when the merged vector is normalised and stored as
        // bytes again.
        EXPECT_NEAR((unsigned char)tga[18 + 3 * i], 127, 1);
        EXPECT_NEAR((unsigned char)tga[19 + 3 * i], 127, 1);
        EXPECT_NEAR((unsigned char)tga[20 + 3 * i], 254, 1);
    }
    std::string before = readfile(home / "flat.tga");
    EXPECT_FALSE(mergenormalmaps("missing.bmp", "flat.tga"));
    EXPECT_EQ(readfile(home / "flat.tga"), before) << "a missing detail map leaves the base as it was";
    const unsigned char big[12] = {};
    writeimage(home / "big.bmp", 2, 2, big);
    EXPECT_FALSE(mergenormalmaps("big.bmp", "flat.tga"));
    EXPECT_EQ(readfile(home / "flat.tga"), before) << "unequal sizes are refused";
    // Both images are 2x1 here, so unequal sizes can't be the cause of this refusal.
    std::string bmp = readfile(home / "a.bmp");
    EXPECT_FALSE(mergenormalmaps("flat.tga", "a.bmp"));
    EXPECT_EQ(readfile(home / "a.bmp"), bmp) << "TGA bytes never replace a base that is not a .tga file";
}
