// The loading screen of a map load in the real program: "loading...", the map's preview image as the
// 256 by 256 square in the middle of the screen with the map's name inside its lower edge, or, when the
// map has no preview or its image does not load, no square and the name in the middle.
#include <gtest/gtest.h>
#include <string>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"
#include "tools/jpegwriter.h"

namespace
{
const std::string program = QM_GAME_PROGRAM, source = QM_SOURCE_DIR;

// the four quarters of the test's preview image, top left, top right, bottom left, bottom right
const rgb quarters[4] = { { 200, 40, 40 }, { 40, 200, 40 }, { 40, 40, 200 }, { 200, 200, 40 } };
const rgb background = { 38, 38, 38 };

enum previewkind
{
    previewimage,
    previewnone,
    previewbroken
};

// the map "base/shot" (a small map of the source tree) in the home folder, with its preview as kind says;
// the map's own settings take the shot, so that it is of the loading screen drawn after them
bool makeshotmap(const std::string &home, previewkind kind)
{
    std::string folder = home + "/packages/base/";
    makefolders(home + "/packages/base");
    std::string map = readfile(source + "/packages/lighttest/room.ogz");
    if(map.empty() || !writetextsafely(folder + "shot.ogz", map)) return false;
    if(!writetextsafely(folder + "shot.cfg", "screenshot loading.bmp; sleep 1 [quit]\n")) return false;
    std::string preview = folder + "shot.jpg";
    if(kind == previewbroken) return writetextsafely(preview, "not an image");
    if(kind == previewnone) return true;
    image img(256, 256);
    for(int y = 0; y < 256; y++)
        for(int x = 0; x < 256; x++)
        {
            const rgb &c = quarters[(y >= 128) * 2 + (x >= 128)];
            unsigned char *p = img.at(x, y);
            p[0] = (unsigned char)c.r;
            p[1] = (unsigned char)c.g;
            p[2] = (unsigned char)c.b;
            p[3] = 255;
        }
    return writejpeg(preview.c_str(), img);
}

// the white text, antialiased: every channel well above the background and the image's quarters
bool lettering(const rgb &c) { return c.r > 120 && c.g > 120 && c.b > 120; }
} // namespace

// at 640 by 480 the screens are laid out on 1024 by 768 units, 0.625 pixels each: the square runs from
// 384 to 640 units on both axes, pixels 240 to 400; the name sits inside its lower edge, right-aligned,
// with a preview, and across the middle of where the square would be without one
TEST(loadingscreen, shows_the_maps_preview_with_its_name)
{
    struct
    {
        const char *tag, *path;
        previewkind kind;
    } cases[] = {
        { "fixed", "-f0", previewimage },
        { "glsl", "-f1", previewimage },
        { "none", "-f0", previewnone },
        { "broken", "-f1", previewbroken },
    };
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.tag);
        std::string home = makescratchfolder(c.tag);
        ASSERT_TRUE(makeshotmap(home, c.kind));
        shotrun run = runforshots(program, { "-w640", "-h480", c.path }, home, source, "map base/shot", { "loading" });
        ASSERT_EQ(run.status, 0) << run.output;
        const screenshot &s = run.shots[0];
        ASSERT_EQ(s.width, 640) << run.output;
        EXPECT_GT(s.share(10, 30, 90, 50, lettering), 0.008f) << "\"loading...\" at the top left";
        // the square's quarters, clear of the name's band along its lower edge
        float inside[4] = { s.share(245, 245, 315, 315, [](const rgb &p) { return nearcolour(p, quarters[0], 24); }),
                            s.share(325, 245, 395, 315, [](const rgb &p) { return nearcolour(p, quarters[1], 24); }),
                            s.share(245, 325, 315, 360, [](const rgb &p) { return nearcolour(p, quarters[2], 24); }),
                            s.share(325, 325, 395, 360, [](const rgb &p) { return nearcolour(p, quarters[3], 24); }) };
        float grey = s.share(240, 240, 400, 360, [](const rgb &p) { return nearcolour(p, background, 4); });
        float outside = s.share(100, 420, 540, 470, [](const rgb &p) { return nearcolour(p, background, 4); });
        EXPECT_GT(outside, 0.95f) << "the background below the square";
        if(c.kind == previewimage)
        {
            for(int q = 0; q < 4; q++) EXPECT_GT(inside[q], 0.95f) << "quarter " << q;
            // the edges of the square: the background just outside it, the image just inside
            EXPECT_TRUE(nearcolour(s.at(238, 250), background, 4));
            EXPECT_TRUE(nearcolour(s.at(242, 250), quarters[0], 24));
            EXPECT_TRUE(nearcolour(s.at(397, 250), quarters[1], 24));
            EXPECT_TRUE(nearcolour(s.at(402, 250), background, 4));
            EXPECT_TRUE(nearcolour(s.at(250, 237), background, 4));
            EXPECT_TRUE(nearcolour(s.at(250, 243), quarters[0], 24));
            // the name inside the lower edge, in the right half, over the bottom right quarter
            EXPECT_GT(s.share(320, 370, 400, 400, lettering), 0.02f) << "the name inside the square's lower edge";
            EXPECT_EQ(s.share(240, 370, 300, 400, lettering), 0) << "right-aligned";
            EXPECT_EQ(s.share(240, 300, 400, 330, lettering), 0) << "the name, not in the middle";
        }
        else
        {
            EXPECT_GT(grey, 0.85f) << "no square";
            for(int q = 0; q < 4; q++) EXPECT_LT(inside[q], 0.01f) << "quarter " << q;
            EXPECT_GT(s.share(240, 300, 400, 330, lettering), 0.02f) << "the name across the middle";
            EXPECT_EQ(s.share(240, 370, 400, 400, lettering), 0) << "not at the lower edge";
        }
    }
}
