/*
 * Checks how images become texture records and GL uploads, and how rays use the alpha masks built
 * from them. Most inputs are plain grey BMPs written to a scratch home folder, since it is mainly
 * sizes and records that are compared. The fixture does not clear the texture table between tests,
 * so a record made by one is found by the next under the same name; tests that need a fresh load
 * use a name or command prefix of their own. Engine globals such as maxtexsize are changed just
 * around the loads they should affect and then put back.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "common/files.h"
#include "engine/render/cubemaps.h"
#include "engine/render/glcaps.h"
#include "engine/render/texture.h"
#include "engine/world/bih.h"
#include "engine/world/raycast.h"
#include "tests/support/programrun.h"
#include "testwindow.h"

namespace
{
// one GL window on a virtual display for the whole suite
std::string images;

void writeimage(const std::string &name, int w, int h, int bpp)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bpp, 0xff, 0xff00, 0xff0000, 0);
    // Rows are stepped by pitch because SDL pads them: a 24-bit row of one texel has 3 bytes of
    // colour but a pitch of 4.
    for(int y = 0; y < h; y++) memset((unsigned char *)s->pixels + y * s->pitch, 0x80, w * (bpp / 8));
    SDL_SaveBMP(s, (images + "/" + name).c_str());
    SDL_FreeSurface(s);
}

struct textures : ::testing::Test
{
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(opentestwindow(1024, 128)) << SDL_GetError();
        probeglextensions();
        images = makescratchfolder("textures");
        usehomefolder(images.c_str());
        fallbacktexture = texturebyname((std::string(QM_SOURCE_DIR) + "/data/notexture.png").c_str());
        // Neither 300 nor 511 is a power of two, for the size fitting test. The 512 image is
        // larger than the limit of 128 set in the maxtexsize test.
        writeimage("odd.bmp", 300, 511, 24);
        writeimage("big.bmp", 512, 512, 24);
        writeimage("wide.bmp", 64, 16, 24);
    }
    static void TearDownTestSuite() { usehomefolder(""); }
    void SetUp() override
    {
        // GL never names a texture 0, so a zero here means the fallback was released and not
        // restored, and the test stops before it draws false conclusions.
        ASSERT_NE(fallbacktexture, nullptr);
        ASSERT_GT(fallbacktexture->gltex, 0u);
    }
    static GLint uploadedwidth(texrecord *t)
    {
        // The width is asked of GL and not of the record, because an upload can be smaller than
        // the record says. It stays 0 if level 0 has no image.
        GLint w = 0;
        glBindTexture(GL_TEXTURE_2D, t->gltex);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        return w;
    }
};
} // namespace

TEST_F(textures, a_path_is_loaded_once)
{
    // This must be the first load of wide.bmp in the process, as the record keeps the settings of
    // its first request. The second request asks for clamp 0 and mipmaps and still gets clamp 3
    // and none.
    texrecord *a = texturebyname("wide.bmp", 3, false, true);
    ASSERT_NE(a, fallbacktexture);
    texrecord *b = texturebyname("./wide.bmp", 0, true, true);
    EXPECT_EQ(a, b) << "the cleaned path finds the first record unchanged";
    EXPECT_EQ(b->clamp, 3);
    EXPECT_FALSE(b->mipmap);
    EXPECT_EQ(a->kind, teximage);
    EXPECT_EQ(a->bpp, 24);
    EXPECT_EQ(uploadedwidth(a), 64);
}

TEST_F(textures, a_failed_load_makes_no_record)
{
    // The caller gets a usable texture, but the name is not entered in the table. An entry would
    // turn a passing failure into a lasting one.
    EXPECT_EQ(texturebyname("nosuch.png"), fallbacktexture);
    EXPECT_EQ(findtexture("nosuch.png"), nullptr);
    writeimage("nosuch.png", 8, 8, 24); // a BMP under that name decodes all the same
    texrecord *t = texturebyname("nosuch.png");
    EXPECT_NE(t, fallbacktexture) << "the next request tries the file again";
}

TEST_F(textures, an_image_a_command_cannot_make_gives_the_fallback)
{
    writeimage("tall.bmp", 1, 16384, 24);
    EXPECT_EQ(texturebyname("<rotate:1>tall.bmp"), fallbacktexture);
    // A record is looked up by its full name, command prefix included.
    EXPECT_EQ(findtexture("<rotate:1>tall.bmp"), nullptr);
    // a cube map turns some faces a quarter: none of it is made
    EXPECT_EQ(loadcubemaptexture(nullptr, "tall.bmp", false, true), nullptr);
    // The cube map was asked for under the plain name, so a half-made one would show up here.
    EXPECT_EQ(findtexture("tall.bmp"), nullptr);
}

TEST_F(textures, sizes_fit_the_hardware)
{
    // Forced off so that the rounding runs even on a driver that takes any size, and put back at
    // the end for the tests that follow.
    bool npot = glhasnpot;
    glhasnpot = false;
    int w = 300, h = 511;
    fittexturesize(w, h, false, GL_RGB, GL_TEXTURE_2D);
    // Sizes become powers of two, though not simply the nearest: 300 goes to 256, 511 to 512 and 3
    // to 4, but 500 goes to 256.
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 512);
    w = 3;
    h = 500;
    fittexturesize(w, h, false, GL_RGB, GL_TEXTURE_2D);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 256);
    w = 300;
    h = 511;
    fittexturesize(w, h, true, GL_RGB, GL_TEXTURE_2D);
    EXPECT_EQ(w, 300) << "mipmapped sizes go to the mipmap builder unchanged";
    texrecord *t = texturebyname("odd.bmp", 0, false, true);
    // width and height hold the fitted size, while imagewidth keeps that of the file. Code that
    // needs the original proportions must use the latter.
    EXPECT_EQ(t->width, 256);
    EXPECT_EQ(t->height, 512);
    EXPECT_EQ(t->imagewidth, 300);
    EXPECT_EQ(uploadedwidth(t), 256);
    glhasnpot = npot;
}

TEST_F(textures, maxtexsize_limits_only_mipmapped_uploads)
{
    // The limit is read while a texture loads, so it must be set before both requests. The two mad
    // prefixes give one file two names; with a shared name the second request would return the
    // first record.
    maxtexsize = 128;
    texrecord *plain = texturebyname("<mad:1>big.bmp", 0, false, true);
    texrecord *mipmapped = texturebyname("<mad:0.9>big.bmp", 0, true, true);
    maxtexsize = 0;
    EXPECT_EQ(uploadedwidth(plain), 512);
    EXPECT_EQ(uploadedwidth(mipmapped), 128);
}

TEST_F(textures, gl_reset_releases_and_restores)
{
    texrecord *t = texturebyname("wide.bmp");
    // This image has no file behind it and could not be loaded again after a reset. Its pointer is
    // not used once releasetextures has run.
    texrecord *transient = texturefromimage(nullptr, "made in memory",
                                            SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 32, 0xff, 0xff00, 0xff0000, 0xff000000), 0,
                                            false, false, true, false);
    EXPECT_EQ(transient->kind, textransient);
    releasetextures();
    // A record that comes from a file survives with its GL name at 0, so pointers held elsewhere
    // stay good and work again after the reload.
    EXPECT_EQ(t->gltex, 0u);
    EXPECT_EQ(fallbacktexture->gltex, 0u);
    EXPECT_EQ(findtexture("made in memory"), nullptr) << "transient records go";
    reuploadalltextures();
    EXPECT_GT(t->gltex, 0u);
    EXPECT_GT(fallbacktexture->gltex, 0u);
    EXPECT_EQ(uploadedwidth(t), 64);
    // The result tells whether the name has a record; a name never loaded is not loaded now.
    EXPECT_TRUE(reuploadtexbyname("wide.bmp"));
    EXPECT_FALSE(reuploadtexbyname("never loaded.png"));
}

TEST_F(textures, alpha_masks_are_one_bit_per_texel)
{
    // the crosshair: opaque bars at x 28..35, y 6..24 (and the others), transparent elsewhere
    texrecord *t = texturebyname((std::string(QM_SOURCE_DIR) + "/data/crosshair.png").c_str(), 0, false, true);
    ASSERT_NE(t, fallbacktexture);
    ASSERT_EQ(t->bpp, 32);
    buildalphamask(t);
    ASSERT_NE(t->alphamask, nullptr);
    // A mask row takes whole bytes, here 8 for 64 texels. Texel x is bit x % 8 of byte x / 8,
    // lowest bit leftmost: x 28 is bit 4 of byte 3, so 28..31 give 0xF0, and 32..35 give 0x0F in
    // byte 4.
    const int row = (64 + 7) / 8;
    for(int b = 0; b < row; b++) EXPECT_EQ(t->alphamask[0 * row + b], 0) << "row 0 byte " << b;
    EXPECT_EQ(t->alphamask[8 * row + 3], 0xF0) << "x 28..31";
    EXPECT_EQ(t->alphamask[8 * row + 4], 0x0F) << "x 32..35";
    EXPECT_EQ(t->alphamask[31 * row + 1], 0xFF) << "x 8..15 of the left bar";
    unsigned char *before = t->alphamask;
    buildalphamask(t);
    // The same pointer shows that the second call kept the buffer, so a mask may be requested
    // before each use at little cost.
    EXPECT_EQ(t->alphamask, before) << "built once";
    texrecord *rgb = texturebyname("wide.bmp");
    buildalphamask(rgb);
    EXPECT_EQ(rgb->alphamask, nullptr) << "only 32-bit images get a mask";
}

// the collision tree asks the texture table for a skin's mask: a ray through a transparent texel of a
// 32-bit skin passes the triangle, one through an opaque texel stops at it, a skin without alpha stops all
TEST_F(textures, rays_pass_the_transparent_texels_of_a_skin)
{
    texrecord *skin = texturebyname((std::string(QM_SOURCE_DIR) + "/data/crosshair.png").c_str(), 0, false, true);
    ASSERT_EQ(skin->bpp, 32);
    // the 64 by 64 image laid on a triangle of 64 units in the plane z = 0 (edges form), texel (x, y) at (x, y)
    bihtriangle t = { fvec3(0, 0, 0), fvec3(64, 0, 0), fvec3(0, 64, 0), { 0, 0, 1, 0, 0, 1 }, skin };
    // All three flags are needed for a skin to let a ray through; the third case drops
    // rayalphaskins and hits at a transparent texel.
    const int skinmode = raytestents | raymodeltrees | rayalphaskins;
    // Each point must have x + y below 64 to lie inside the triangle, as 30.5 + 8.5 = 39 does;
    // outside it a miss would say nothing about the skin.
    struct
    {
        float x, y;
        int mode;
        texrecord *skin;
        bool hit;
        const char *why;
    } cases[] = {
        { 0.5f, 0.5f, skinmode, skin, false, "row 0 is transparent" },
        { 30.5f, 8.5f, skinmode, skin, true, "the top bar at x 28..31 is opaque" },
        { 0.5f, 0.5f, raytestents | raymodeltrees, skin, true, "rays that ignore skins stop at every triangle" },
        { 0.5f, 0.5f, skinmode, texturebyname("wide.bmp"), true, "a 24-bit skin has no transparent texels" },
    };
    for(auto &c : cases)
    {
        bihtriangle u = t;
        u.skin = c.skin;
        float dist = -1;
        EXPECT_EQ(bihtrianglehit(u, fvec3(c.x, c.y, 10), fvec3(0, 0, -1), 100, c.mode, dist, nullptr), c.hit) << c.why;
        // The ray starts at z = 10 and runs straight down with unit length, so the plane z = 0 is
        // 10 away. After a miss the distance is not checked.
        if(c.hit) { EXPECT_FLOAT_EQ(dist, 10) << c.why; }
    }
}

// the X library, SDL and the GL driver keep allocations until exit: this binary holds a window in-process
extern "C" const char *__lsan_default_suppressions()
{
    // The leak checker looks this function up by its C name. Each entry is matched against the
    // names in a leak's stack, which works only while those libraries are still loaded.
    return "leak:libX11.so\nleak:libGLX\nleak:libGL.so\nleak:libSDL-1.2\nleak:swrast_dri\nleak:libLLVM\nleak:libxcb\n";
}
