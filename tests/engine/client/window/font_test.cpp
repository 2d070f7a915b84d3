/*
 * Draws text and loading screens into a real GL window, reads the pixels back and checks their
 * colours. The suite opens the window once, loads the fonts by script and selects the default one;
 * the tests share activefont and its texture, so a test that changes them has to leave them
 * usable. For text, draw paints a string at the top left, span turns character indices into pixel
 * columns and brightest returns the colour found there. The last test counts matching pixels over
 * the whole back buffer instead.
 */
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include "engine/client/loadscreen.h"
#include "engine/client/video.h"
#include "engine/core/script.h"
#include "engine/render/glcaps.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "tests/support/programrun.h"
#include "testwindow.h"

namespace
{
const int W = 1024, H = 128;

struct fonts : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // The order matters: the window brings the GL context that the extension probe needs, and
        // the change of folder lets the relative path data/font.cfg resolve.
        ASSERT_TRUE(opentestwindow(W, H)) << SDL_GetError();
        probeglextensions();
        ASSERT_EQ(chdir(QM_SOURCE_DIR), 0);
        ASSERT_TRUE(runscriptfile("data/font.cfg"));
        ASSERT_TRUE(selectfont("default"));
    }
    // draws text at (0, 0) in pixels, white unless a code says otherwise
    static void draw(const char *text)
    {
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit per pixel with y growing downwards, so y 0 is the top row.
        glOrtho(0, W, H, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        painttext(text, 0, 0);
        glFinish();
    }
    // the brightest texel (by its sum) of the columns x0..x1 of the first text line
    static void brightest(int x0, int x1, int rgb[3])
    {
        std::vector<unsigned char> px((size_t)W * H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        // Starting below zero lets a black pixel count too. Glyph edges blend with the background,
        // so the brightest pixel is the one closest to the text's full colour.
        int best = -1;
        rgb[0] = rgb[1] = rgb[2] = 0;
        // glReadPixels returns the bottom row first, so the first line of text is in the last
        // defaultheight rows.
        for(int y = H - activefont->defaultheight; y < H; y++)
            for(int x = x0; x < x1; x++)
            {
                const unsigned char *p = &px[((size_t)y * W + x) * 3];
                if(p[0] + p[1] + p[2] > best)
                {
                    best = p[0] + p[1] + p[2];
                    rgb[0] = p[0];
                    rgb[1] = p[1];
                    rgb[2] = p[2];
                }
            }
    }
    // the pixel columns of characters from..to (indices into text)
    static void span(const char *text, int from, int to, int &x0, int &x1)
    {
        int y;
        // The second position is where character to starts, so x1 is exclusive. y is dropped, so
        // both indices must lie on one line.
        textcursorpos(text, from, x0, y);
        textcursorpos(text, to, x1, y);
    }
};
} // namespace

TEST_F(fonts, the_default_font_draws_glyphs)
{
    ASSERT_NE(activefont, nullptr);
    // Glyph 0 is character 33, so 94 glyphs reach character 126; 'M' (77) is glyph 44.
    EXPECT_EQ(activefont->glyphs.count, 94);
    EXPECT_NE(activefont->texture, fallbacktexture);
    draw("M");
    int rgb[3];
    brightest(0, activefont->glyphs['M' - 33].width, rgb);
    EXPECT_GT(rgb[0], 200);
    EXPECT_GT(rgb[1], 200);
    EXPECT_GT(rgb[2], 200);
    brightest(100, 400, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0) << "nothing beyond the glyph";
}

TEST_F(fonts, colour_codes_save_and_restore)
{
    // Each code takes two characters, and the indices below count them: the first code is 0 and 1,
    // so "red" is 2 to 4 and its end index 5 is exclusive.
    const char *text = "\f3red\fswarn\f4x\frback\fzplain";
    draw(text);
    struct
    {
        int from, to;
        int r, g, b;
    } parts[] = {
        { 2, 5, 255, 64, 64 },     // red
        { 7, 11, 255, 64, 64 },    // warn, still red after the save
        { 13, 14, 128, 128, 128 }, // x in grey
        { 16, 20, 255, 64, 64 },   // back: the saved red restored
        { 22, 27, 255, 255, 255 }, // an unknown code: the caller's colour
    };
    for(auto &p : parts)
    {
        int x0, x1, rgb[3];
        span(text, p.from, p.to, x0, x1);
        brightest(x0, x1, rgb);
        EXPECT_NEAR(rgb[0], p.r, 3) << "characters " << p.from << ".." << p.to;
        EXPECT_NEAR(rgb[1], p.g, 3) << "characters " << p.from << ".." << p.to;
        EXPECT_NEAR(rgb[2], p.b, 3) << "characters " << p.from << ".." << p.to;
    }
}

TEST_F(fonts, redefining_the_active_font_keeps_it_drawing)
{
    bitmapfont *before = activefont;
    ASSERT_TRUE(runscriptfile("data/font.cfg"));
    EXPECT_EQ(activefont, before);
    // Adding to the old list instead would give 188.
    EXPECT_EQ(activefont->glyphs.count, 94) << "the glyph list was emptied and filled again";
    EXPECT_FALSE(selectfont("nosuchfont"));
    EXPECT_EQ(activefont, before);
}

TEST_F(fonts, font_textures_come_back_after_a_reset)
{
    releasetextures();
    EXPECT_EQ(activefont->texture->gltex, 0u);
    // OpenGL reserves texture name 0, so a name above 0 shows that the texture exists again; later
    // tests draw with it too.
    reloadfonttextures();
    EXPECT_GT(activefont->texture->gltex, 0u);
    draw("M");
    int rgb[3];
    brightest(0, activefont->glyphs['M' - 33].width, rgb);
    EXPECT_GT(rgb[0], 200);
}

namespace
{
// counts pixels of the back buffer near a colour
int countnear(int r, int g, int b, int tolerance)
{
    std::vector<unsigned char> px((size_t)W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    int n = 0;
    for(size_t i = 0; i < px.size(); i += 3)
        if(abs(px[i] - r) <= tolerance && abs(px[i + 1] - g) <= tolerance && abs(px[i + 2] - b) <= tolerance) n++;
    return n;
}
} // namespace

TEST_F(fonts, loading_screen_and_progress_bars)
{
    screensurface = SDL_GetVideoSurface();
    // 0.15 of 255 is 38.25, hence the 38 looked for below.
    drawloadingscreen("loading", 0, "info");
    // the background (0.15 grey) and the logo's light lettering both fill the buffers
    EXPECT_GT(countnear(38, 38, 38, 1), W * H / 2);
    EXPECT_GT(countnear(240, 232, 208, 24), 20);

    progressallowed = false;
    // Black wipes the loading screen from the back buffer, so a bar pixel counted below could only
    // come from drawprogressscreen.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawprogressscreen(0.5f, "half", 0, nullptr, 0);
    glDrawBuffer(GL_BACK);
    EXPECT_EQ(countnear(0, 0, 204, 2), 0) << "nothing while progress screens are not allowed";

    progressallowed = true;
    drawloadingscreen(nullptr, 0, nullptr);
    drawprogressscreen(0.5f, "half", 0.25f, "quarter", 0);
    // countnear reads the back buffer alone, so the bars have to be in whichever buffer is at the
    // back after the calls.
    drawprogressscreen(0.5f, "half", 0.25f, "quarter", 0); // both buffers
    EXPECT_GT(countnear(0, 0, 204, 2), 10) << "the background bar";
    EXPECT_GT(countnear(0, 128, 255, 2), 10) << "the progress bar";
    EXPECT_GT(countnear(128, 0, 0, 2), 10) << "the second background bar";
    EXPECT_GT(countnear(191, 0, 0, 2), 10) << "the second progress bar";
    progressallowed = false;
    screensurface = nullptr;
}
