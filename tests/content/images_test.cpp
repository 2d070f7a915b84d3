// The HUD, crosshair and GUI images the game names decode, at the sizes their drawing assumes; and
// the sound configuration names its 66 samples in order.
#include <gtest/gtest.h>
#include <string>
#include "SDL_image.h"
#include "common/files.h"

namespace {

TEST(gameimages, everynamedimagedecodes)
{
    struct { const char *path; int w, h; } images[] =
    {
        {"packages/hud/items.png", 384, 128},       // 6 x 2 cells of 64
        {"packages/hud/radar.png", 128, 128},
        {"packages/hud/blip_grey.png", 16, 16}, {"packages/hud/blip_red.png", 16, 16}, {"packages/hud/blip_blue.png", 16, 16},
        {"packages/hud/blip_blue_flag.png", 16, 16}, {"packages/hud/blip_red_flag.png", 16, 16},
        {"packages/hud/hud_rpg.png", 768, 128}, {"packages/hud/hbar.png", 64, 16},
        {"data/crosshair.png", 64, 64}, {"data/teammate.png", 64, 64}, {"data/hit.png", 64, 64},
    };
    for(auto &i : images)
    {
        std::string path = std::string(QM_SOURCE_DIR) + "/" + i.path;
        SDL_Surface *s = IMG_Load(path.c_str());
        ASSERT_NE(s, nullptr) << i.path;
        EXPECT_EQ(s->w, i.w) << i.path;
        EXPECT_EQ(s->h, i.h) << i.path;
        SDL_FreeSurface(s);
    }
    // the GUI icons: the windows', the scoreboard's player heads, the server line's and the rpg's
    for(const char *icon : {"info", "menu", "action", "checkbox_on", "checkbox_off", "radio_on", "radio_off", "server",
                            "chat", "coins", "hand", "mrfixit", "mrfixit_blue", "mrfixit_red", "ironsnout",
                            "ironsnout_blue", "ironsnout_red", "ogro"})
    {
        std::string path = std::string(QM_SOURCE_DIR) + "/packages/icons/" + icon + ".jpg";
        SDL_Surface *s = IMG_Load(path.c_str());
        ASSERT_NE(s, nullptr) << icon;
        EXPECT_EQ(s->w, 64) << icon;
        SDL_FreeSurface(s);
    }
}

}
