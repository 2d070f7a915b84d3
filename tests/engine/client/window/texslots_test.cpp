/*
 * Runs texture slot commands as scripts against a live GL context and checks the slots, layers and
 * texels that come out. The suite setup opens the window and writes two-texel BMP inputs to a
 * scratch home folder, and SetUp then empties the slot and texture tables before each test. A test
 * sets renderpath, runs its script and fetches the slot, in that order, because the path decides
 * which layers are merged into the primary when the slot loads. Texels are read back from GL, so
 * the comparisons see the merged upload and not the source image.
 */
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include "common/files.h"
#include "engine/core/console.h"
#include "engine/core/script.h"
#include "engine/render/glcaps.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "tests/support/programrun.h"
#include "testwindow.h"

namespace
{
// Set once in SetUpTestSuite; writeimage builds its paths from it and so must not run earlier.
std::string home;

// a 2x1 image under packages/: two texels of (r, g, b) each, 24-bit or 8-bit grey (r only)
void writeimage(const char *name, const unsigned char *texels, int bpp = 24)
{
    // The masks put red in the lowest byte, which on a little-endian machine gives r, g, b in
    // memory, the order of the texel arrays. The 8-bit surface is paletted and has no masks.
    SDL_Surface *s = bpp == 8 ? SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 1, 8, 0, 0, 0, 0)
                              : SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 1, 24, 0xff, 0xff00, 0xff0000, 0);
    if(bpp == 8)
    {
        // An 8-bit surface stores palette indices. With this ramp index i is grey i, so a stored
        // 40 also loads as brightness 40.
        SDL_Color grey[256];
        for(int i = 0; i < 256; i++) grey[i].r = grey[i].g = grey[i].b = i;
        SDL_SetColors(s, grey, 0, 256);
    }
    for(int x = 0; x < 2; x++)
    {
        // The image has a single row, so the pitch plays no part: texel 1 of a 24-bit image starts
        // at byte 3.
        unsigned char *p = (unsigned char *)s->pixels + x * (bpp / 8);
        if(bpp == 8) p[0] = texels[3 * x];
        else
            for(int c = 0; c < 3; c++) p[c] = texels[3 * x + c];
    }
    SDL_SaveBMP(s, (home + "/packages/" + name).c_str());
    SDL_FreeSurface(s);
}

// level 0 of a texture as RGBA bytes
std::vector<unsigned char> texels(texrecord *t)
{
    // The record's width and height must match the uploaded level 0, or GL would write past this
    // buffer. Four bytes per texel also keep rows on GL's default 4-byte alignment, so the alpha
    // of texel x is at 4 * x + 3.
    std::vector<unsigned char> out(t->width * t->height * 4);
    glBindTexture(GL_TEXTURE_2D, t->gltex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

struct texslots_ : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // The window comes first because the extension probe and the texture loads below need a
        // current GL context.
        ASSERT_TRUE(opentestwindow(1024, 128)) << SDL_GetError();
        probeglextensions();
        home = makescratchfolder("slots");
        mkdir((home + "/packages").c_str(), 0777);
        usehomefolder(home.c_str());
        if(!fallbacktexture) fallbacktexture = texturebyname((std::string(QM_SOURCE_DIR) + "/data/notexture.png").c_str());
        // Both primary texels are equal, so a difference between the two result texels comes from
        // the layer merged in. The normal map's z values, 191 and 64, lie on either side of the
        // middle for the same reason.
        const unsigned char primary[] = { 200, 100, 50, 200, 100, 50 };
        const unsigned char normal[] = { 128, 128, 191, 128, 128, 64 };
        const unsigned char specular[] = { 30, 60, 90, 255, 255, 255 };
        const unsigned char grey[] = { 40, 0, 0, 220, 0, 0 };
        writeimage("a.bmp", primary);
        writeimage("a_n.bmp", normal);
        writeimage("a_s.bmp", specular);
        writeimage("g.bmp", grey, 8);
        writeimage("g_n.bmp", grey, 8);
        writeimage("g_s.bmp", grey, 8);
        writeimage("g_z.bmp", grey, 8);
    }
    static void TearDownTestSuite()
    {
        usehomefolder("");
        renderpath = 0;
    }
    void SetUp() override
    {
        // Slots point at texture records, so they are emptied before the textures are released.
        // The console is cleared too, so that a message found later was printed by the running
        // test.
        resettexslots();
        resetmaterialslots();
        releasetextures();
        lastmaterialslot = -1;
        clearconsolelines();
    }
};
} // namespace

TEST_F(texslots_, with_shaders_specular_rides_in_the_primary_alpha)
{
    renderpath = 2;
    runscript("texture 0 a.bmp; texture n a_n.bmp; texture s a_s.bmp");
    texslot &s = slotbyindex(0, true);
    ASSERT_EQ(s.layers.count, 3);
    ASSERT_TRUE(s.loaded);
    ASSERT_TRUE(s.layers[0].texture);
    // A merged texture is recorded under both paths joined by an ampersand, while the normal map
    // keeps a texture of its own on this path.
    EXPECT_STREQ(s.layers[0].texture->name, "packages/a.bmp&packages/a_s.bmp");
    EXPECT_STREQ(s.layers[1].texture->name, "packages/a_n.bmp");
    // combinedinto is the index of the layer that took this one in, here the primary at 0. Such a
    // layer has no texture itself, so code that walks the layers must expect null.
    EXPECT_EQ(s.layers[2].combinedinto, 0);
    EXPECT_EQ(s.layers[2].texture, nullptr);
    std::vector<unsigned char> t = texels(s.layers[0].texture);
    EXPECT_EQ(t[0], 200);
    EXPECT_EQ(t[3], (30 + 60 + 90) / 3) << "specular as the mean of its channels";
    EXPECT_EQ(t[7], 255);
    // The mask still has the bit of the specular layer although that layer was merged away.
    EXPECT_EQ(s.kindmask, (1 << texlayerprimary) | (1 << texlayernormal) | (1 << texlayerspecular));
}

TEST_F(texslots_, without_shaders_the_normal_map_darkens_the_primary)
{
    renderpath = 0;
    runscript("texture 0 a.bmp; texture n a_n.bmp; texture s a_s.bmp");
    texslot &s = slotbyindex(0, true);
    EXPECT_STREQ(s.layers[0].texture->name, "packages/a.bmp&packages/a_n.bmp");
    EXPECT_EQ(s.layers[1].combinedinto, 0);
    // A layer this path does not use gets the fallback texture, unlike the merged normal map
    // above.
    EXPECT_EQ(s.layers[2].texture, fallbacktexture) << "the specular layer is for shaders only";
    // For z 191 the factor is 2 * 191 - 255 = 127, so red is 200 * 127 / 255 = 99 and green 49.
    // For z 64 it is -127, which must be held at 0 before it is stored in a byte.
    std::vector<unsigned char> t = texels(s.layers[0].texture);
    // z 191: p * (2*191 - 255) / 255; z 64 (below what normal maps hold) darkens to black, not a wrap
    EXPECT_EQ(t[0], 200 * 127 / 255);
    EXPECT_EQ(t[1], 100 * 127 / 255);
    EXPECT_EQ(t[4], 0);
    EXPECT_EQ(t[5], 0);
    EXPECT_EQ(t[6], 0);
}

TEST_F(texslots_, greyscale_layers_are_widened_before_they_combine)
{
    for(int path : { 0, 2 })
    {
        renderpath = path;
        // Both passes use slot 0 and the same files, so the slots and textures of the first pass
        // must go before the second.
        resettexslots();
        releasetextures();
        runscript("texture 0 g.bmp; texture n g_n.bmp; texture s g_s.bmp; texture z g_z.bmp; texture g g_s.bmp");
        texslot &s = slotbyindex(0, true);
        ASSERT_TRUE(s.layers[0].texture);
        EXPECT_NE(s.layers[0].texture, fallbacktexture) << path;
        std::vector<unsigned char> t = texels(s.layers[0].texture);
        // Widened grey 40 is (40, 40, 40), whose mean is 40 again. As a normal map its factor is 2
        // * 40 - 255 = -175, hence black.
        if(path == 2) EXPECT_EQ(t[3], 40) << "the grey specular's mean";
        else EXPECT_EQ(t[0], 0) << "a grey normal map of z 40 darkens to black";
        texrecord *thumb = slotthumbnail(s);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->imagewidth, 2);
    }
}

TEST_F(texslots_, a_layer_whose_image_cannot_be_made_falls_back)
{
    // a quarter turn of a 1 x 16384 image would be wider than SDL makes any image
    SDL_Surface *tall = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 16384, 24, 0xff, 0xff00, 0xff0000, 0);
    SDL_SaveBMP(tall, (home + "/packages/tall.bmp").c_str());
    SDL_FreeSurface(tall);
    for(int path : { 0, 2 })
    {
        renderpath = path;
        resettexslots();
        releasetextures();
        // Without this, the message printed in the first pass would satisfy the search in the
        // second.
        clearconsolelines();
        // Slot 0 has a broken primary. Slot 1 has a good primary with a broken specular and a
        // broken normal map, because path 2 merges the former and path 0 the latter.
        runscript("texture 0 <rotate:1>tall.bmp; texture 0 a.bmp; texture s <rotate:1>tall.bmp; texture n <rotate:1>tall.bmp");
        texslot &broken = slotbyindex(0, true);
        EXPECT_EQ(broken.layers[0].texture, fallbacktexture) << path;
        EXPECT_EQ(slotthumbnail(broken), fallbacktexture) << path;
        // a layer that would merge into a good primary leaves the primary as it was
        texslot &merged = slotbyindex(1, true);
        ASSERT_TRUE(merged.layers[0].texture) << path;
        EXPECT_NE(merged.layers[0].texture, fallbacktexture) << path;
        EXPECT_EQ(texels(merged.layers[0].texture)[0], 200) << path;
        bool said = false;
        for(int i = 0; i < consolelines.count; i++) said = said || strstr(consolelines[i].text, "could not make a 16384x1 image");
        EXPECT_TRUE(said) << path;
    }
}

TEST_F(texslots_, slot_commands_and_indices)
{
    renderpath = 0;
    runscript("texture 0 a.bmp 9 -3 4 -2; texrotate 9; texscroll 0.5 0; texoffset -1 7; autograss \"\"");
    texslot &s = slotbyindex(0, false);
    // Values out of range are clamped and not refused: rotation 9 becomes 5 and offset -1 becomes
    // 0. The 7 from texoffset replaces the 4 given on the texture line.
    EXPECT_EQ(s.texrotate, 5);
    EXPECT_EQ(s.texoffsetx, 0);
    EXPECT_EQ(s.texoffsety, 7);
    EXPECT_FLOAT_EQ(s.texscale, 1) << "a scale of -2 stores 1";
    // Scroll speeds are stored as a thousandth of the number given: 0.5 becomes 0.0005.
    EXPECT_FLOAT_EQ(s.texscrolls, 0.0005f);
    EXPECT_FLOAT_EQ(s.texscrollt, 0);
    EXPECT_STREQ(s.autograss, "packages/textures/grass.png");
    // One primary and eight more layers make nine. The warning does not drop a layer: all nine are
    // counted.
    for(int i = 0; i < 8; i++) runscript("texture u a.bmp");
    EXPECT_EQ(s.layers.count, 9);
    EXPECT_NE(consolelines.count, 0);
    EXPECT_NE(strstr(consolelines.last().text, "warning: too many textures in slot 1"), nullptr);
    runscript("texture water a.bmp; texture n a_n.bmp");
    // Negative indices choose material slots: -1 is entry 1 of the material table.
    EXPECT_EQ(&slotbyindex(-1, false), &materialtexslots[1]);
    EXPECT_EQ(materialtexslots[1].layers.count, 2) << "the layers after a material primary go to it";
    EXPECT_EQ(s.layers.count, 9);
    runscript("texture 0 a.bmp");
    // Two numbered slots exist by now, so 0 and 1 are valid and 2 is not. An index too far below
    // zero also ends at the first slot.
    EXPECT_EQ(&slotbyindex(2, false), &s) << "out of range: the first slot";
    EXPECT_EQ(&slotbyindex(-8, false), &s);
    resettexslots();
    // With no slot left there is no first one to fall back on, so the dummy is returned and
    // callers still get a valid reference.
    EXPECT_EQ(&slotbyindex(0, false), &dummytexslot);
    runscript("texture n a_n.bmp");
    EXPECT_EQ(texslots.count, 0) << "a layer before any slot is ignored";
    // resettexslots leaves the material slots alone, so a count still at 2 shows that the stray
    // normal layer did not land there either.
    EXPECT_EQ(materialtexslots[1].layers.count, 2) << "the numbered primary ended the material slot";
}
