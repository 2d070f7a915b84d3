#include "tests/support/scratchfolder.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "common/files.h"
#include "engine/render/glcaps.h"
#include "engine/render/imageload.h"
#include "tests/support/pixelrecorder.h"
#include "tests/support/pngwrite.h"
#include "tests/support/childpeak.h"

namespace
{
// a scratch home folder holding the test images; file lookups read it first
struct imagefolder
{
    std::string folder;
    imagefolder()
    {
        folder = makeexitscratchfolder("images");
        usehomefolder(folder.c_str());
        mkdir((folder + "/packages").c_str(), 0777);
    }
    ~imagefolder() { usehomefolder(""); }
};

// a w x h 24-bit image whose texel (x, y) is (10x + 1, 10y + 2, 100 + x + y), saved as BMP
void writegradient(const std::string &path, int w, int h)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xff, 0xff00, 0xff0000, 0);
    for(int y = 0; y < h; y++)
        for(int x = 0; x < w; x++)
        {
            unsigned char *p = (unsigned char *)s->pixels + y * s->pitch + x * 3;
            p[0] = 10 * x + 1;
            p[1] = 10 * y + 2;
            p[2] = 100 + x + y;
        }
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

// an 8-bit image with a grey ramp palette: index = luminance
void writegrey(const std::string &path, int w, int h, unsigned char value)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
    SDL_Color ramp[256];
    for(int i = 0; i < 256; i++) ramp[i].r = ramp[i].g = ramp[i].b = (Uint8)i;
    SDL_SetColors(s, ramp, 0, 256);
    for(int y = 0; y < h; y++) memset((unsigned char *)s->pixels + y * s->pitch, value, w);
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

const unsigned char *texel(SDL_Surface *s, int x, int y)
{
    return (const unsigned char *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
}

struct layerstub
{
    const char *path;
    int kind;
};
int stubkind(const texslotlayer *l) { return ((const layerstub *)l)->kind; }
const char *stubpath(const texslotlayer *l) { return ((const layerstub *)l)->path; }

struct imagecommands : ::testing::Test
{
    imagefolder images;
    void SetUp() override
    {
        renderpath = 0;
        writegradient(images.folder + "/grad.bmp", 4, 3);
        writegrey(images.folder + "/grey.bmp", 4, 4, 100);
    }
    SDL_Surface *load(const char *name) { return loadtextureimage(name, nullptr, false, nullptr); }
};
} // namespace

TEST_F(imagecommands, decoded_rgb_comes_in_memory_order)
{
    SDL_Surface *s = load("grad.bmp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format->BitsPerPixel, 24);
    EXPECT_EQ(texel(s, 2, 1)[0], 21);
    EXPECT_EQ(texel(s, 2, 1)[1], 12);
    EXPECT_EQ(texel(s, 2, 1)[2], 103);
    SDL_FreeSurface(s);
}

TEST_F(imagecommands, mad_multiplies_and_adds_with_clamping)
{
    struct
    {
        const char *name;
        int x, y, c0, c1, c2;
    } cases[] = {
        { "<mad:0.5>grad.bmp", 2, 1, 10, 6, 51 },
        { "<mad:1,0.2>grad.bmp", 2, 1, 21 + 51, 12 + 51, 103 + 51 },
        { "<mad:1,0.9>grad.bmp", 2, 1, 250, 241, 255 },
        { "<mad:,0.5>grad.bmp", 3, 2, 127, 127, 127 },
        { "<mad:0.5/1>grad.bmp", 2, 1, 10, 12, 0 },
        { "<m:0.5>grad.bmp", 2, 1, 10, 6, 51 },   // an abbreviation names the first command it begins
        { "<:0.5>grad.bmp", 2, 1, 10, 6, 51 },    // an empty name is "mad"
        { "<ffcolor:0>grad.bmp", 0, 0, 0, 0, 0 }, // the fixed-function path applies ffcolor
        { "<zzz:0>grad.bmp", 0, 0, 1, 2, 100 },   // unknown commands are skipped
    };
    for(auto &c : cases)
    {
        SDL_Surface *s = load(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        const unsigned char *p = texel(s, c.x, c.y);
        EXPECT_EQ(p[0], c.c0) << c.name;
        EXPECT_EQ(p[1], c.c1) << c.name;
        EXPECT_EQ(p[2], c.c2) << c.name;
        SDL_FreeSurface(s);
    }
    renderpath = 2;
    SDL_Surface *s = load("<ffcolor:0>grad.bmp");
    EXPECT_EQ(texel(s, 0, 0)[2], 100) << "ffcolor is ignored with shaders";
    SDL_FreeSurface(s);
}

TEST_F(imagecommands, mad_on_a_luminance_image_changes_its_one_channel)
{
    SDL_Surface *s = load("<mad:0.5>grey.bmp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format->BitsPerPixel, 8) << "a grey ramp stays a luminance image";
    EXPECT_EQ(texel(s, 1, 1)[0], 50);
    SDL_FreeSurface(s);
}

TEST_F(imagecommands, rotations_and_mirrors)
{
    SDL_Surface *plain = load("grad.bmp");
    SDL_Surface *twice = load("<rotate:2><rotate:2>grad.bmp");
    SDL_Surface *ignored = load("<rotate:7>grad.bmp");
    SDL_Surface *half = load("<rotate:2>grad.bmp");
    SDL_Surface *quarter = load("<rotate:1>grad.bmp");
    SDL_Surface *mirror = load("<rotate:4>grad.bmp");
    ASSERT_TRUE(plain && twice && ignored && half && quarter && mirror);
    for(int y = 0; y < 3; y++)
        for(int x = 0; x < 4; x++)
        {
            EXPECT_EQ(memcmp(texel(plain, x, y), texel(twice, x, y), 3), 0) << x << "," << y;
            EXPECT_EQ(memcmp(texel(plain, x, y), texel(ignored, x, y), 3), 0) << x << "," << y;
            EXPECT_EQ(memcmp(texel(plain, x, y), texel(half, 3 - x, 2 - y), 3), 0) << x << "," << y;
            EXPECT_EQ(memcmp(texel(plain, x, y), texel(mirror, 3 - x, y), 3), 0) << x << "," << y;
            // 90 degrees: flip y, then swap
            EXPECT_EQ(memcmp(texel(plain, x, y), texel(quarter, 2 - y, x), 3), 0) << x << "," << y;
        }
    EXPECT_EQ(quarter->w, 3);
    EXPECT_EQ(quarter->h, 4);
    for(SDL_Surface *s : { plain, twice, ignored, half, quarter, mirror }) SDL_FreeSurface(s);
}

TEST_F(imagecommands, normal_map_layers_turn_their_vectors)
{
    writegradient(images.folder + "/packages/n.bmp", 4, 3);
    imageloadhook.layerkind = stubkind;
    imageloadhook.layerpath = stubpath;
    layerstub layer = { "<rotate:1>n.bmp", 3 };
    SDL_Surface *s = loadtextureimage(nullptr, (const texslotlayer *)&layer, false, nullptr);
    ASSERT_NE(s, nullptr);
    // source texel (1, 2) = (11, 22, 103) lands at (0, 1): green inverted, then red and green exchanged
    const unsigned char *p = texel(s, 0, 1);
    EXPECT_EQ(p[0], 255 - 22);
    EXPECT_EQ(p[1], 11);
    EXPECT_EQ(p[2], 103);
    SDL_FreeSurface(s);
    layerstub missing = { "<rotate:1", 3 };
    EXPECT_EQ(loadtextureimage(nullptr, (const texslotlayer *)&missing, false, nullptr), nullptr);
}

TEST_F(imagecommands, offsets_shift_cyclically)
{
    SDL_Surface *plain = load("grad.bmp");
    SDL_Surface *down = load("<offset:-5,3>grad.bmp"); // negative counts as 0; 3 rows of 3 wrap fully
    SDL_Surface *same = load("<offset:4,0>grad.bmp");
    SDL_Surface *moved = load("<offset:1,1>grad.bmp");
    ASSERT_TRUE(plain && down && same && moved);
    for(int y = 0; y < 3; y++)
        for(int x = 0; x < 4; x++)
        {
            EXPECT_EQ(memcmp(texel(plain, x, y), texel(down, x, y), 3), 0);
            EXPECT_EQ(memcmp(texel(plain, x, y), texel(same, x, y), 3), 0);
            EXPECT_EQ(memcmp(texel(plain, x, y), texel(moved, (x + 1) % 4, (y + 1) % 3), 3), 0) << x << "," << y;
        }
    for(SDL_Surface *s : { plain, down, same, moved }) SDL_FreeSurface(s);
}

TEST_F(imagecommands, dup_copies_existing_channels_only)
{
    SDL_Surface *s = load("<dup:0,2>grad.bmp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(texel(s, 2, 1)[2], 21);
    SDL_FreeSurface(s);
    s = load("<dup:0,3>grad.bmp");
    EXPECT_EQ(texel(s, 2, 1)[2], 103) << "a 24-bit image has no channel 3";
    SDL_FreeSurface(s);
}

TEST_F(imagecommands, noff_and_ffmask_in_the_fixed_function_path)
{
    EXPECT_EQ(load("<noff>grad.bmp"), placeholderimage);
    SDL_Surface *mask = load("<ffmask:1>grad.bmp");
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(mask, placeholderimage);
    EXPECT_EQ(mask->format->BitsPerPixel, 16);
    EXPECT_EQ(texel(mask, 2, 1)[0], 12);
    EXPECT_EQ(texel(mask, 2, 1)[1], 103);
    SDL_FreeSurface(mask);
    nomasks = 1;
    EXPECT_EQ(load("<ffmask:1>grad.bmp"), placeholderimage);
    nomasks = 0;

    renderpath = 2;
    SDL_Surface *s = load("<noff>grad.bmp");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s, placeholderimage) << "with shaders <noff> names no command";
    SDL_FreeSurface(s);
    s = load("<ffmask:1>grad.bmp");
    EXPECT_EQ(s->format->BitsPerPixel, 24) << "ffmask leaves the image alone with shaders";
    SDL_FreeSurface(s);
}

TEST_F(imagecommands, compress_only_flags_with_s3tc)
{
    glhass3tc = true;
    bool compress = false;
    SDL_Surface *s = loadtextureimage("<compress:2>grad.bmp", nullptr, false, &compress);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(compress);
    EXPECT_EQ(s->w, 4);
    SDL_FreeSurface(s);
    glhass3tc = false;
}

TEST_F(imagecommands, bad_names_give_nothing)
{
    EXPECT_EQ(load("<mad:0.5grad.bmp"), nullptr) << "no closing bracket";
    EXPECT_EQ(load("nosuchfile.png"), nullptr);
    EXPECT_EQ(load("<rotate:1>"), nullptr) << "no file after the commands";
}

// SDL makes no image with a side of 16384 or more: a command that would make one costs that texture
// alone, with a message, and the program goes on
TEST_F(imagecommands, an_image_a_command_cannot_make_is_dropped_with_a_message)
{
    writegradient(images.folder + "/tall.bmp", 1, 16384);
    const char *cases[] = {
        "<rotate:1>tall.bmp",
        "<rotate:3>tall.bmp",
        "<reorient:0,0,1>tall.bmp",
        "<mad:0.5><rotate:1><mad:2>tall.bmp",
    };
    for(const char *name : cases)
    {
        testing::internal::CaptureStdout();
        SDL_Surface *s = loadtextureimage(name, nullptr, true, nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s, nullptr) << name;
        EXPECT_NE(out.find("could not make a 16384x1 image"), std::string::npos) << name << ": " << out;
        EXPECT_NE(out.find("could not load texture tall.bmp"), std::string::npos) << name << ": " << out;
    }
    SDL_Surface *turned = load("<rotate:2>tall.bmp");
    ASSERT_NE(turned, nullptr) << "a half turn keeps the sides";
    EXPECT_EQ(turned->h, 16384);
    SDL_FreeSurface(turned);
}

namespace
{
// a file of the header bytes alone: enough for the size check, which comes before decoding
void writeheader(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), bytes.size());
}

// loadtextureimage in a child process: whether it gave an image, and how far its peak resident
// size rose meanwhile
childpeak loadinchild(const char *name)
{
    return peakinchild([&] { return loadtextureimage(name, nullptr, true, nullptr) != nullptr; });
}
} // namespace

// an image past 16384 on a side or 8192 x 8192 texels is refused from the size its header states,
// before a byte of it is decoded, with a message saying why (the caller then uses the fallback
// texture); a 1 MB PNG of 16000 x 16000 once decoded to 4 GB of copies. Real sizes load.
TEST_F(imagecommands, images_past_the_size_bound_are_refused_before_decoding)
{
    const std::string f = images.folder + "/";
    writepng(f + "bomb.png", 16000, 16000, 1, [](int, uint8_t *row) { memset(row, 90, 16000); });
    writepng(f + "long.png", 16385, 1, 3, [](int, uint8_t *row) { memset(row, 90, 16385 * 3); });
    writepng(f + "wide.png", 8192, 4, 3, [](int, uint8_t *row) { memset(row, 90, 8192 * 3); });
    writepng(f + "tall.png", 4, 8192, 3, [](int, uint8_t *row) { memset(row, 90, 12); });
    // headers alone: a BMP, a TGA and a JPEG (after an application segment) stating 20000 x 20000
    std::vector<unsigned char> bmp(54, 0), tga(18, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[18] = 0x20;
    bmp[19] = 0x4E;
    bmp[22] = 0x20;
    bmp[23] = 0x4E;
    bmp[28] = 24;
    tga[2] = 2;
    tga[12] = 0x20;
    tga[13] = 0x4E;
    tga[14] = 0x20;
    tga[15] = 0x4E;
    tga[16] = 24;
    writeheader(f + "bomb.bmp", bmp);
    writeheader(f + "bomb.tga", tga);
    writeheader(f + "bomb.jpg",
                { 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11, 8, 0x4E, 0x20, 0x4E, 0x20, 3 });
    struct
    {
        const char *name, *refusal;
    } refused[] = {
        { "bomb.png",
          "texture bomb.png is 16000x16000: images are refused above 16384 on a side or 67108864 texels (8192x8192)" },
        { "long.png", "texture long.png is 16385x1:" },
        { "bomb.bmp", "texture bomb.bmp is 20000x20000:" },
        { "bomb.tga", "texture bomb.tga is 20000x20000:" },
        { "bomb.jpg", "texture bomb.jpg is 20000x20000:" },
        { "<mad:0.5>bomb.png", "texture bomb.png is 16000x16000:" },
    };
    for(auto &r : refused)
    {
        testing::internal::CaptureStdout();
        SDL_Surface *s = loadtextureimage(r.name, nullptr, true, nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s, nullptr) << r.name;
        EXPECT_NE(out.find(r.refusal), std::string::npos) << r.name << ": " << out;
    }
    childpeak bomb = loadinchild("bomb.png");
    ASSERT_GE(bomb.growthkb, 0) << "the child did not report";
    EXPECT_FALSE(bomb.succeeded);
    EXPECT_LT(bomb.growthkb, 8 * 1024);
    for(const char *name : { "wide.png", "tall.png" })
    {
        SDL_Surface *s = load(name);
        ASSERT_NE(s, nullptr) << name;
        SDL_FreeSurface(s);
    }
}

// the upload path through the recording GL shim, which touches exactly the bytes GL reads and writes
// at the alignments set: images above maxtexsize are halved once, from the decoder's padded rows into
// tight ones, whose every row is as long as the buffer was sized for (GL pads rows to four bytes
// unless told otherwise)
TEST(imageupload, halved_rows_fit_their_buffers_at_every_channel_count)
{
    texuploadlimits lim;
    lim.hwtexsize = lim.hwcubetexsize = 16384;
    lim.maxtexsize = 256;
    struct
    {
        int w, h, bpp;
    } images[] = { { 333, 77, 3 }, { 300, 200, 3 }, { 333, 77, 1 }, { 301, 3, 2 }, { 513, 9, 4 } };
    for(auto &img : images)
    {
        int pitch = (img.w * img.bpp + 3) & ~3;
        std::vector<unsigned char> pixels((size_t)pitch * img.h, 7);
        pixelrecording rec;
        pixelrows rows = { pixels.data(), img.w, img.h, img.bpp, pitch };
        bool released = false;
        uploadimage(
            lim, 1, rows, img.w, img.h, 0, true, false, [](void *r) { *(bool *)r = true; }, &released);
        EXPECT_TRUE(released) << img.w;
        ASSERT_EQ(rec.count("scaleimage"), 1) << img.w;
        ASSERT_EQ(rec.count("build2dmipmaps"), 1) << img.w;
        for(int i = 0; i < rec.count(); i++)
        {
            const recordedpixelcall &c = rec.at(i);
            if(!strcmp(c.fn, "build2dmipmaps"))
            {
                EXPECT_EQ(c.args[2], img.w / 2) << img.w;
                EXPECT_EQ(c.args[3], img.h / 2) << img.w;
            }
        }
        EXPECT_EQ(rec.packalignment(), 1);
        EXPECT_EQ(rec.unpackalignment(), 1);
    }
}
