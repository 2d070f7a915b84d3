// The rpg game drawn by the real program under Xvfb: a map written here under the rpg module, the
// player at its start looking at the merchant of data/game_rpg.cfg, the elder near enough for his
// window to be open. The HUD frame lies along the bottom with the health and mana bars as long as
// the player's hp and mana make them, the frame-rate counter stands above it, the merchant and the
// elder's window are in view; on the fixed-function and the GLSL paths.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"
#include "tests/rpg/view/rpgroom.h"

namespace
{
const std::string program = QM_GAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;
const int shotw = 800, shoth = 600;

// the player looking at a merchant 64 units ahead, and the village elder close by on the left, near
// enough for his window to open
std::string writeroom(const char *tag)
{
    std::string home = makescratchfolder(tag);
    return writerpgroom(home, "rpgview", { { 364, 512, "merchant" }, { 326, 536, "elder" } }) ? home : "";
}

// the script: the player's object made current (the spawns left others on top), his hp and mana set
// to known values below their caps, then the shot
const char *script =
    "map rpgview; sleep 1500 [loop i 10 [if (strcmp (r_get_name) player) [] [r_pop]]; r_hp 50; r_mana 31; "
    "echo caps (r_eff_maxhp) (r_eff_maxmana); sleep 300 [echo now (r_get_hp) (r_get_mana); screenshot view.bmp]]; "
    "sleep 3000 [quit]";

// the length of a bar: how far along its row the colour of a filled bar reaches
int barlength(const screenshot &s, int y, bool (*filled)(const rgb &))
{
    int end = 130;
    for(int x = 130; x < 130 + 260; x++)
        if(filled(s.at(x, y))) end = x + 1;
    return end - 130;
}
bool reddish(const rgb &c) { return c.r > c.g + 60 && c.r > c.b + 60; }
bool bluish(const rgb &c) { return c.b > c.r + 60 && c.b > c.g + 40; }

// the numbers after a word of the output ("caps 155 155")
std::vector<int> numbersafter(const std::string &out, const std::string &word)
{
    std::vector<int> v;
    size_t at = out.find("\n" + word + " ");
    if(at == std::string::npos) return v;
    const char *p = out.c_str() + at + word.size() + 2;
    char *end;
    for(long n = strtol(p, &end, 10); end != p; n = strtol(p, &end, 10))
    {
        v.push_back(int(n));
        p = end;
    }
    return v;
}

void checkview(const char *tag, const std::vector<std::string> &extra)
{
    std::string home = writeroom(tag);
    ASSERT_FALSE(home.empty());
    std::vector<std::string> args = { "-grpg", "-t0", "-w800", "-h600" };
    args.insert(args.end(), extra.begin(), extra.end());
    shotrun r = runforshots(program, args, home, source, script, { "view" }, { { "ASAN_OPTIONS", "detect_leaks=0" } });
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.shots.size(), 1u);
    const screenshot &s = r.shots[0];
    ASSERT_EQ(s.width, shotw) << r.output;
    std::vector<int> caps = numbersafter(r.output, "caps"), now = numbersafter(r.output, "now");
    ASSERT_EQ(caps.size(), 2u) << r.output;
    ASSERT_EQ(now.size(), 2u) << r.output;
    // the frame image covers the bottom left 768 x 128: its dark brown, not the world's colours
    auto frame = [](const rgb &c) { return c.r >= c.b && c.r < 200 && c.g < 200; };
    EXPECT_GT(s.share(0, shoth - 128, 768, shoth, frame), 0.6f);
    // the bars: hp x 193 / e(maxhp) and mana x 193 / e(maxmana), within the regeneration of a frame or two
    int hpw = 50 * 193 / caps[0], manaw = 31 * 193 / caps[1];
    int hpshown = barlength(s, shoth - 63, reddish), manashown = barlength(s, shoth - 33, bluish);
    EXPECT_GE(hpshown, hpw - 1) << r.output;
    EXPECT_LE(hpshown, now[0] * 193 / caps[0] + 1);
    EXPECT_GE(manashown, manaw - 1);
    EXPECT_LE(manashown, now[1] * 193 / caps[1] + 1);
    EXPECT_LT(hpshown, 193 - 40) << "a full bar would mean hp was not set";
    // the merchant stands in the middle of the view: his colours differ from the sky behind him
    rgb sky = s.at(shotw / 2, 60);
    auto unlikesky = [&](const rgb &c) { return !nearcolour(c, sky, 40); };
    EXPECT_GT(s.share(shotw / 2 - 40, shoth / 2 - 60, shotw / 2 + 40, shoth / 2 + 60, unlikesky), 0.2f) << home;
    // the elder's window stands above him on the right, in the GUI's dark blue
    auto window = [](const rgb &c) { return nearcolour(c, { 50, 63, 100 }, 20); };
    EXPECT_GT(s.share(shotw / 2, 150, shotw, 320, window), 0.05f) << home;
    // and the whole of it inside the screen: its blue stops short of every edge above the frame
    int left = shotw, right = -1, top = shoth;
    for(int y = 0; y < shoth - 128; y++)
        for(int x = 0; x < shotw; x++)
            if(window(s.at(x, y)))
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
            }
    EXPECT_GT(left, 0) << home;
    EXPECT_LT(right, shotw - 1) << "the elder's window runs off the right edge, in " << home;
    EXPECT_GT(top, 0) << home;
}
} // namespace

// the sword the player starts with is held in view: its blade rises from the HUD frame on the right,
// right of the weapon's name on the frame (no part of it just above the frame lies over the text's
// columns); with the fireball in use the fist is held instead
void checksword(const char *tag, const char *path)
{
    std::string home = writeroom(tag);
    ASSERT_FALSE(home.empty());
    shotrun r = runforshots(program, { "-grpg", "-t0", "-w800", "-h600", path }, home, source,
                            "map rpgview; " + insequence({ { 1500, "screenshot sword.bmp" },
                                                           { 300, "loop i 10 [if (strcmp (r_get_name) player) [] [r_pop]]; "
                                                                  "r_spawn fireball; r_contain 1; r_use; r_pop" },
                                                           { 400, "screenshot fist.bmp" },
                                                           { 300, "quit" } }),
                            { "sword", "fist" }, { { "ASAN_OPTIONS", "detect_leaks=0" } });
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.shots.size(), 2u);
    const screenshot &sword = r.shots[0], &fist = r.shots[1];
    ASSERT_EQ(sword.width, shotw) << r.output;
    EXPECT_NE(r.output.find("using: fireball"), std::string::npos) << r.output;
    // the name's right end: the last column of the light letters on the frame's text row
    int textright = 0;
    for(int y = shoth - 70; y < shoth - 40; y++)
        for(int x = 0; x < shotw; x++)
        {
            rgb c = sword.at(x, y);
            if(c.r > 200 && c.g > 200 && c.b > 200) textright = std::max(textright, x);
        }
    ASSERT_GT(textright, 400) << home;
    // the fist's glove, where the other shot differs for the fist rather than the sword
    auto skin = [](const rgb &c) { return c.r > 110 && c.r > c.g + 15 && c.g > c.b + 10; };
    int blade = 0, overtext = 0;
    for(int y = 0; y < shoth - 128; y++)
        for(int x = shotw / 2 + 40; x < shotw; x++)
            if(!nearcolour(sword.at(x, y), fist.at(x, y), 24) && !skin(fist.at(x, y)))
            {
                blade++;
                if(y >= shoth - 128 - 16 && x <= textright) overtext++;
            }
    EXPECT_GT(blade, 1500) << "the sword is drawn above the frame, in " << home;
    EXPECT_EQ(overtext, 0) << "it meets the frame right of the name, in " << home;
}

// the merchant 8 units before the player, about as close as he stands: his window stands back far
// enough that the whole of it, his buttons at its foot, lies in the view above the HUD frame (a
// window over him at that distance would reach past the top of the screen)
void checkclosewindow(const char *tag, const char *path)
{
    std::string home = makescratchfolder(tag);
    ASSERT_TRUE(writerpgroom(home, "rpgclose", { { 308, 512, "merchant" } }));
    shotrun r = runforshots(program, { "-grpg", "-t0", "-w800", "-h600", path }, home, source,
                            "map rpgclose; " + insequence({ { 1500, "screenshot close.bmp" }, { 300, "quit" } }), { "close" },
                            { { "ASAN_OPTIONS", "detect_leaks=0" } });
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.shots.size(), 1u);
    const screenshot &s = r.shots[0];
    ASSERT_EQ(s.width, shotw) << r.output;
    auto window = [](const rgb &c) { return c.b > c.r + 20 && c.b > c.g + 20 && c.r < 80 && c.b < 140; };
    int x0 = shotw, y0 = shoth, x1 = -1, y1 = -1;
    for(int y = 0; y < shoth - 128; y++)
        for(int x = 0; x < shotw; x++)
            if(window(s.at(x, y)))
            {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    ASSERT_GE(x1, 0) << "his window is open, in " << home;
    EXPECT_GT(y0, 0) << "its top is in the view, in " << home;
    EXPECT_GT(x0, 0) << home;
    EXPECT_LT(x1, shotw - 1) << home;
    EXPECT_LT(y1, shoth - 128 - 1) << "its foot is above the frame, in " << home;
    EXPECT_LT(y1 - y0, (shoth - 128) * 3 / 4) << home;
}

// the frame-rate counter stands right above the HUD frame, readable: its light letters at the right end
// of the rows just above the frame, the frame below it whole
void checkframerate(const char *tag, const char *path)
{
    std::string home = writeroom(tag);
    ASSERT_FALSE(home.empty());
    shotrun r = runforshots(program, { "-grpg", "-t0", "-w800", "-h600", path }, home, source,
                            "map rpgview; " + insequence({ { 1500, "screenshot rate.bmp" }, { 300, "quit" } }), { "rate" },
                            { { "ASAN_OPTIONS", "detect_leaks=0" } });
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.shots.size(), 1u);
    const screenshot &s = r.shots[0];
    ASSERT_EQ(s.width, shotw) << r.output;
    auto letter = [](const rgb &c) { return c.r > 180 && c.g > 180 && c.b > 180; };
    // (its columns start 5 letters of a third of the font's height from the right edge, right of the blade)
    EXPECT_GT(s.share(shotw - 110, shoth - 128 - 32, shotw, shoth - 128, letter), 0.003f)
        << "the rate above the frame, in " << home;
    // the frame's wood, from the top of its visible part (the image is clear above it) down
    auto frame = [](const rgb &c) { return c.r >= c.b && c.r < 200 && c.g < 200; };
    EXPECT_GT(s.share(shotw - 110, shoth - 88, shotw, shoth, frame), 0.9f) << "the frame below it, in " << home;
}

TEST(rpgview, hud_bars_and_a_character_fixed_function) { checkview("rpgview0", { "-f0" }); }
TEST(rpgview, hud_bars_and_a_character_glsl) { checkview("rpgview1", { "-f1" }); }
TEST(rpgview, the_sword_is_held_clear_of_the_weapons_name_fixed_function) { checksword("rpgsword0", "-f0"); }
TEST(rpgview, the_sword_is_held_clear_of_the_weapons_name_glsl) { checksword("rpgsword1", "-f1"); }
TEST(rpgview, a_window_very_close_is_in_view_fixed_function) { checkclosewindow("rpgclose0", "-f0"); }
TEST(rpgview, a_window_very_close_is_in_view_glsl) { checkclosewindow("rpgclose1", "-f1"); }
TEST(rpgview, the_frame_rate_stands_above_the_hud_frame_fixed_function) { checkframerate("rpgrate0", "-f0"); }
TEST(rpgview, the_frame_rate_stands_above_the_hud_frame_glsl) { checkframerate("rpgrate1", "-f1"); }
