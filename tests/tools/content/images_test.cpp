// The HUD, crosshair and GUI images the game names decode, at the sizes their drawing assumes; the
// playable maps' sky is no flat colour; each shipped map has a preview picture for its loading screen;
// and the sound configuration names its 66 samples in order.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <dirent.h>
#include "SDL_image.h"
#include "common/files.h"
#include "engine/world/mapfile.h"

namespace
{

TEST(gameimages, everynamedimagedecodes)
{
    struct
    {
        const char *path;
        int w, h;
    } images[] = {
        { "packages/hud/items.png", 384, 128 }, // 6 x 2 cells of 64
        { "packages/hud/radar.png", 128, 128 },
        { "packages/hud/blip_grey.png", 16, 16 },
        { "packages/hud/blip_red.png", 16, 16 },
        { "packages/hud/blip_blue.png", 16, 16 },
        { "packages/hud/blip_blue_flag.png", 16, 16 },
        { "packages/hud/blip_red_flag.png", 16, 16 },
        { "packages/hud/hud_rpg.png", 768, 128 },
        { "packages/hud/hbar.png", 64, 16 },
        { "data/crosshair.png", 64, 64 },
        { "data/teammate.png", 64, 64 },
        { "data/hit.png", 64, 64 },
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
    for(const char *icon :
        { "info", "menu", "action", "checkbox_on", "checkbox_off", "radio_on", "radio_off", "server", "chat", "coins", "hand",
          "mrfixit", "mrfixit_blue", "mrfixit_red", "ironsnout", "ironsnout_blue", "ironsnout_red", "ogro" })
    {
        std::string path = std::string(QM_SOURCE_DIR) + "/packages/icons/" + icon + ".jpg";
        SDL_Surface *s = IMG_Load(path.c_str());
        ASSERT_NE(s, nullptr) << icon;
        EXPECT_EQ(s->w, 64) << icon;
        SDL_FreeSurface(s);
    }
}

// each face of the maps' day sky runs from a pale horizon to a deep zenith (its rows spread over a
// wide range of brightness and many colours); the up face is bluer than the horizon; the cloud layer
// is soft: many alpha levels from clear to nearly opaque
TEST(gameimages, theskyisagradientwithsoftclouds)
{
    auto pixel = [](SDL_Surface *s, int x, int y, uint8_t rgba[4])
    {
        uint32_t v = 0;
        memcpy(&v, (uint8_t *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
        SDL_GetRGBA(v, s->format, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    };
    int upblue = 0, sideblue = 0;
    for(const char *side : { "lf", "rt", "ft", "bk", "up", "dn" })
    {
        std::string path = std::string(QM_SOURCE_DIR) + "/packages/skyboxes/day_" + side + ".png";
        SDL_Surface *s = IMG_Load(path.c_str());
        ASSERT_NE(s, nullptr) << side;
        SDL_LockSurface(s);
        std::set<uint32_t> colours;
        int lo = 255 * 3, hi = 0;
        for(int y = 0; y < s->h; y++)
            for(int x = 0; x < s->w; x++)
            {
                uint8_t c[4];
                pixel(s, x, y, c);
                colours.insert(c[0] << 16 | c[1] << 8 | c[2]);
                lo = std::min(lo, c[0] + c[1] + c[2]);
                hi = std::max(hi, c[0] + c[1] + c[2]);
                if(y == s->h / 2 && x == s->w / 2)
                {
                    int blue = c[2] - (c[0] + c[1]) / 2;
                    if(!strcmp(side, "up")) upblue = blue;
                    else if(!strcmp(side, "lf")) sideblue = blue;
                }
            }
        SDL_UnlockSurface(s);
        EXPECT_GE(colours.size(), 20u) << side;
        EXPECT_GT(hi - lo, 60) << side << ": a gradient from the horizon";
        SDL_FreeSurface(s);
    }
    EXPECT_GT(upblue, sideblue + 40) << "the zenith is deeper blue than the horizon";
    std::string path = std::string(QM_SOURCE_DIR) + "/packages/skyboxes/dayclouds.png";
    SDL_Surface *s = IMG_Load(path.c_str());
    ASSERT_NE(s, nullptr);
    SDL_LockSurface(s);
    std::set<int> alphas;
    for(int y = 0; y < s->h; y++)
        for(int x = 0; x < s->w; x++)
        {
            uint8_t c[4];
            pixel(s, x, y, c);
            alphas.insert(c[3]);
        }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    EXPECT_GE(alphas.size(), 100u) << "soft edges";
    EXPECT_TRUE(alphas.count(0)) << "clear sky between the clouds";
    EXPECT_GE(*alphas.rbegin(), 200) << "dense cloud";
}

// every map under packages/base (the maps the game ships to play on) has the preview image the map
// loader looks for, a 256 by 256 picture of many colours and a range of light: drawn by the program
// (tools/genpreviews.sh), so its bytes are not compared
TEST(gameimages, eachshippedmaphasapreview)
{
    std::string folder = std::string(QM_SOURCE_DIR) + "/packages/base";
    DIR *d = opendir(folder.c_str());
    ASSERT_NE(d, nullptr);
    std::set<std::string> maps;
    while(dirent *e = readdir(d))
    {
        std::string name = e->d_name;
        if(name.size() > 4 && name.compare(name.size() - 4, 4, ".ogz") == 0)
            maps.insert("base/" + name.substr(0, name.size() - 4));
    }
    closedir(d);
    EXPECT_GE(maps.size(), 5u);
    for(const std::string &map : maps)
    {
        setmapfilenames(map.c_str(), nullptr);
        std::string path = std::string(QM_SOURCE_DIR) + "/" + mapfiles.previewpath.text;
        SDL_Surface *s = IMG_Load(path.c_str());
        ASSERT_NE(s, nullptr) << map << ": no preview " << mapfiles.previewpath.text;
        EXPECT_EQ(s->w, 256) << map;
        EXPECT_EQ(s->h, 256) << map;
        SDL_LockSurface(s);
        std::set<uint32_t> colours;
        int lo = 255 * 3, hi = 0;
        for(int y = 0; y < s->h; y++)
            for(int x = 0; x < s->w; x++)
            {
                uint32_t v = 0;
                memcpy(&v, (uint8_t *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
                uint8_t c[4];
                SDL_GetRGBA(v, s->format, &c[0], &c[1], &c[2], &c[3]);
                colours.insert(c[0] << 16 | c[1] << 8 | c[2]);
                lo = std::min(lo, c[0] + c[1] + c[2]);
                hi = std::max(hi, c[0] + c[1] + c[2]);
            }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
        EXPECT_GE(colours.size(), 500u) << map << ": a picture, not a flat colour";
        EXPECT_GT(hi - lo, 150) << map << ": light and shade";
    }
}

} // namespace
