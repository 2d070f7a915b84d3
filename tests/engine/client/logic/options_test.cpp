/*
 * Feeds whole command lines to parsecommandline() and reads the results back from the global video
 * settings, startoption and deferredoptions. The settings outlive a test, so parse() resets the
 * ones that derived values depend on before each run. The remaining ones, such as colorbits, keep
 * what the last command line gave them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "engine/client/options.h"
#include "engine/client/videosettings.h"
#include "engine/core/gamemodule.h"

namespace
{
// runs a whole command line after resetting the settings it may touch
void parse(std::initializer_list<const char *> args)
{
    scr_w = 1024;
    scr_h = 768;
    shaders = -1;
    shaderprecision = 0;
    startoption = startoptions();
    deferredoptions.deletearrays();
    std::vector<char *> argv = { (char *)"quillmarrow" };
    for(const char *a : args) argv.push_back((char *)a);
    parsecommandline((int)argv.size(), argv.data());
}
} // namespace

TEST(commandline, width_and_height_rules)
{
    // One size alone derives the other at 4:3, after its own minimum is applied: -w100 becomes 320
    // and gives 240, -h100 becomes 200 and gives 266 (800 / 3, rounded down). With both given, in
    // either order, neither is derived.
    struct
    {
        const char *a, *b;
        int w, h;
    } cases[] = {
        { "-w800", nullptr, 800, 600 }, { "-h600", nullptr, 800, 600 }, { "-w100", nullptr, 320, 240 },
        { "-h100", nullptr, 266, 200 }, { "-w800", "-h200", 800, 200 }, { "-h480", "-w1000", 1000, 480 },
    };
    for(auto &t : cases)
    {
        if(t.b) parse({ t.a, t.b });
        else parse({ t.a });
        EXPECT_EQ(scr_w, t.w) << t.a << " " << (t.b ? t.b : "");
        EXPECT_EQ(scr_h, t.h) << t.a << " " << (t.b ? t.b : "");
    }
}

TEST(commandline, shader_option_keeps_precision_in_range)
{
    // Above 0, precision is the number less one, held within 0..2, so 9 gives 2. A negative number
    // still turns shaders on, with precision 0.
    struct
    {
        const char *arg;
        int shaders, precision;
    } cases[] = {
        { "-f0", 0, 0 }, { "-f1", 1, 0 }, { "-f2", 1, 1 }, { "-f3", 1, 2 }, { "-f4", 1, 2 }, { "-f9", 1, 2 }, { "-f-5", 1, 0 },
    };
    for(auto &t : cases)
    {
        parse({ t.arg });
        EXPECT_EQ(shaders, t.shaders) << t.arg;
        EXPECT_EQ(shaderprecision, t.precision) << t.arg;
    }
}

TEST(commandline, start_map_drops_the_packages_folder)
{
    struct
    {
        const char *arg, *map;
    } cases[] = {
        { "-lpackages/base/foo", "base/foo" },
        { "-lfoo", "foo" },
        { "-l./packages/x/../base/bar", "base/bar" },
        { "-lmaps\\packages\\base\\baz", "base/baz" },
    };
    for(auto &t : cases)
    {
        parse({ t.arg });
        EXPECT_STREQ(startoption.startmap.text, t.map) << t.arg;
    }
}

TEST(commandline, other_arguments_wait_for_the_game_module)
{
    parse({ "-d", "-xecho hi", "-Yfoo", "bare", "-t0", "-v1", "-a4", "-b32", "-z24", "-s8" });
    EXPECT_TRUE(startoption.dedicated);
    EXPECT_STREQ(startoption.connectscript, "echo hi");
    ASSERT_EQ(deferredoptions.count, 2);
    EXPECT_STREQ(deferredoptions[0], "-Yfoo");
    EXPECT_STREQ(deferredoptions[1], "bare");
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(vsync, 1);
    EXPECT_EQ(fsaa, 4);
    EXPECT_EQ(colorbits, 32);
    EXPECT_EQ(depthbits, 24);
    EXPECT_EQ(stencilbits, 8);
    deferredoptions.deletearrays();
}

TEST(commandline, values_bypass_the_ranges)
{
    parse({ "-w20000", "-b99" });
    EXPECT_EQ(scr_w, 20000);
    // The derived height follows the oversized width: 20000 * 3 / 4.
    EXPECT_EQ(scr_h, 15000);
    EXPECT_EQ(colorbits, 99);
    // parse() does not reset colorbits, so the 99 would otherwise stay for later tests.
    colorbits = 0;
}
