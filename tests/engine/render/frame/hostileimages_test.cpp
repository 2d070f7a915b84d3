// Valid images of unusual shapes and sizes as the start map's world textures, read by the real program
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include "tests/support/programrun.h"
#include "tests/support/pngwrite.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string program = QM_FRAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;

struct craftedimage
{
    const char *file;
    int width, height, channels;
    rgb colour; // every texel
};

void writetga(const std::string &path, int w, int h, const rgb &c)
{
    std::ofstream f(path, std::ios::binary);
    unsigned char header[18] = {
        0,  0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, (unsigned char)w, (unsigned char)(w >> 8), (unsigned char)h, (unsigned char)(h >> 8),
        24, 0
    };
    f.write((const char *)header, 18);
    std::string row;
    for(int x = 0; x < w; x++)
    {
        row += (char)c.b;
        row += (char)c.g;
        row += (char)c.r;
    }
    for(int y = 0; y < h; y++) f << row;
}

void writecrafted(const std::string &folder, const craftedimage &img)
{
    std::string path = folder + "/" + img.file;
    if(path.size() > 4 && path.compare(path.size() - 4, 4, ".tga") == 0)
    {
        writetga(path, img.width, img.height, img.colour);
        return;
    }
    const uint8_t c[3] = { (uint8_t)img.colour.r, (uint8_t)img.colour.g, (uint8_t)img.colour.b };
    writepng(path, img.width, img.height, img.channels,
             [&](int, uint8_t *row)
             {
                 for(int x = 0; x < img.width; x++) memcpy(row + (size_t)x * img.channels, c, img.channels);
             });
}

// a home folder whose start map wears the images: slots 2..7 (faces towards -x, +x, -y, +y, -z, +z)
// hold the images of slotimages
std::string homewith(const char *tag, const std::vector<craftedimage> &images, const int slotimages[6], const char *autoexec)
{
    std::string home = makescratchfolder(tag);
    useplainstartmap(home);
    mkdir((home + "/packages").c_str(), 0777);
    mkdir((home + "/packages/crafted").c_str(), 0777);
    mkdir((home + "/packages/base").c_str(), 0777);
    for(const craftedimage &img : images) writecrafted(home + "/packages/crafted", img);
    std::ofstream cfg(home + "/packages/base/metl4.cfg");
    cfg << "texturereset\nsetshader stdworld\ntexture 0 \"textures/sky.png\"\ntexture 0 \"textures/default.png\"\n";
    for(int slot = 2; slot < 8; slot++) cfg << "texture 0 \"crafted/" << images[slotimages[slot - 2]].file << "\"\n";
    std::ofstream(home + "/autoexec.cfg") << autoexec << "\n";
    return home;
}
} // namespace

// the image's colour under the start map's baked light: the same shares of red, green and blue at
// any brightness (a sheared row mixes in another image's colour and fails)
bool near(const rgb &c, const rgb &want)
{
    float sum = float(c.r + c.g + c.b), wantsum = float(want.r + want.g + want.b);
    if(sum < 60) return false;
    return fabsf(c.r / sum - want.r / wantsum) < 0.05f && fabsf(c.g / sum - want.g / wantsum) < 0.05f &&
           fabsf(c.b / sum - want.b / wantsum) < 0.05f;
}

// mipmapped images above maxtexsize (256, as the driver probe sets it for weak hardware) are halved
// before the upload: the halved RGB rows of these images are not a multiple of four bytes, and GL
// pads the rows it writes unless told otherwise (overrunning the buffer, and shearing every row
// into the next one's colours). The program comes up with the walls in the images' own colours.
TEST(hostileimages, odd_rows_shrunk_to_maxtexsize)
{
    const std::vector<craftedimage> images = {
        { "rgbodd.png", 333, 77, 3, { 200, 60, 60 } },
        { "rgbwide.png", 300, 200, 3, { 60, 200, 60 } },
        { "rgbwide.tga", 300, 200, 3, { 60, 60, 200 } },
        { "greyodd.png", 333, 77, 1, { 150, 150, 150 } },
    };
    // the grey image on the floor; the spawn point looks at the -y wall (left) and the +x wall (right)
    const int layouts[2][6] = { { 3, 1, 0, 0, 0, 3 }, { 3, 0, 2, 2, 2, 3 } };
    for(const auto &slots : layouts)
    {
        std::string home = homewith("oddrows", images, slots, "maxtexsize 256");
        for(const char *path : { "-f0", "-f1" })
        {
            shotrun run = runforshots(program, { "-w640", path }, home, source,
                                      "hidehud 1; sleep 1200 [screenshot view.bmp]; sleep 1500 [quit]", { "view" });
            ASSERT_EQ(run.status, 0) << path << "\n" << run.output;
            ASSERT_EQ(run.shots[0].width, 640) << run.output;
            EXPECT_EQ(run.output.find("could not load texture"), std::string::npos) << run.output;
            const screenshot &s = run.shots[0];
            const rgb &left = images[slots[2]].colour, &right = images[slots[1]].colour, &floor = images[3].colour;
            EXPECT_GT(s.share(0, 40, 400, 240, [&](const rgb &c) { return near(c, left); }), 0.95f)
                << path << " " << images[slots[2]].file;
            EXPECT_GT(s.share(520, 40, 640, 240, [&](const rgb &c) { return near(c, right); }), 0.95f)
                << path << " " << images[slots[1]].file;
            EXPECT_GT(s.share(0, 440, 400, 480, [&](const rgb &c) { return near(c, floor); }), 0.95f) << path;
        }
    }
}

// images far past any real texture (grey PNGs of 16000 x 16000 and 12000 x 12000, of a few hundred KB)
// are refused before decoding with a message, and the walls wear the fallback texture's magenta
// and black checks; the program comes up at once
TEST(hostileimages, image_bombs_give_the_fallback_texture)
{
    const std::vector<craftedimage> images = {
        { "bomb.png", 16000, 16000, 1, { 200, 200, 200 } },
        { "greybomb.png", 12000, 12000, 1, { 150, 150, 150 } },
        { "greyodd.png", 333, 77, 1, { 150, 150, 150 } },
    };
    const int slots[6] = { 2, 1, 0, 0, 2, 2 };
    // magenta, black (a dark grey under the light) and the blends of the two that filtering makes,
    // under the start map's coloured lights: green stays low and no higher than red or blue
    auto checks = [](const rgb &c) { return c.g < 60 && c.r + 8 >= c.g && c.b + 8 >= c.g; };
    std::string home = homewith("bombs", images, slots, "maxtexsize 256");
    for(const char *path : { "-f0", "-f1" })
    {
        shotrun run = runforshots(program, { "-w640", path }, home, source,
                                  "hidehud 1; sleep 1200 [screenshot view.bmp]; sleep 1500 [quit]", { "view" });
        ASSERT_EQ(run.status, 0) << path << "\n" << run.output;
        ASSERT_EQ(run.shots[0].width, 640) << run.output;
        EXPECT_NE(run.output.find("texture packages/crafted/bomb.png is 16000x16000: images are refused"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("texture packages/crafted/greybomb.png is 12000x12000: images are refused"), std::string::npos)
            << run.output;
        const screenshot &s = run.shots[0];
        EXPECT_GT(s.share(0, 40, 400, 240, checks), 0.9f) << path;
        EXPECT_GT(s.share(520, 40, 640, 240, checks), 0.9f) << path;
    }
}
