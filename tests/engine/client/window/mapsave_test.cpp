// A map saved under a new name in the real program loads as it was saved: its faces index the texture
// slots of the configuration the map ran, and that configuration goes with it; one the new name has
// already is left as it is.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string program = QM_GAME_PROGRAM, source = QM_SOURCE_DIR;
} // namespace

TEST(mapsave, a_map_saved_under_a_new_name_keeps_its_settings)
{
    for(const char *path : { "-f0", "-f1" })
    {
        std::string home = makescratchfolder("mapsave");
        // a configuration of one of the new names, written by the mapper before the save
        std::filesystem::create_directories(home + "/packages/base");
        const std::string mine = "// my own settings\ncloudscrollx 0.5\n";
        std::ofstream(home + "/packages/base/kept.cfg") << mine;
        // each map's start tells the map, a map setting and the first and last of faceoff's own texture slots
        // (8 to 13 after the eight every map has; an entity selected, so that no cell selection needs to be
        // in view), then goes on: faceoff is saved under its own and three new names, each loaded in turn,
        // and the last one shot just before the program quits
        const std::string tell = "edittoggle; entselect 1; echo (concat (mapname) $cloudscrollx (gettexname 8 0) "
                                 "(gettexname 13 0)); entcancel; edittoggle";
        const std::string script =
            "startmenu 0; hidehud 1; hudgun 0; alias step 0; alias mapstart [alias step (+ $step 1); " + tell +
            "; if (= $step 1) [savecurrentmap; savemap carried; savemap kept; savemap mine/elsewhere; map kept]; "
            "if (= $step 2) [map mine/elsewhere]; if (= $step 3) [map carried]; if (= $step 4) [screenshot carried.bmp; "
            "quit]]";
        programrun run = runwindowed(program, { "-w640", "-h480", "-t0", path, "-q" + home, "-lfaceoff", "-x" + script }, source,
                                     120000, { { "ASAN_OPTIONS", "detect_leaks=0" } });
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string original = " 0.012000 textures/stone.png textures/tiles.png";
        EXPECT_NE(run.findline("faceoff" + original), std::string::npos) << run.output;
        // the new names' own configurations: faceoff's, written into the home folder beside each map
        EXPECT_NE(run.findline("carried" + original), std::string::npos) << run.output;
        EXPECT_NE(run.findline("mine/elsewhere" + original), std::string::npos) << run.output;
        std::string shipped = readfile(source + "/packages/base/faceoff.cfg");
        ASSERT_FALSE(shipped.empty());
        EXPECT_NE(readfile(home + "/packages/base/carried.cfg").find(shipped), std::string::npos);
        EXPECT_NE(readfile(home + "/packages/mine/elsewhere.cfg").find(shipped), std::string::npos);
        EXPECT_NE(run.findline("wrote map settings packages/base/carried.cfg"), std::string::npos) << run.output;
        // the mapper's own configuration is kept as it was, and runs with its map
        EXPECT_EQ(readfile(home + "/packages/base/kept.cfg"), mine);
        EXPECT_NE(run.findline("kept the map settings packages/base/kept.cfg as they are (the loaded map's are "
                               "packages/base/faceoff.cfg)"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("\nkept 0.500000 "), std::string::npos) << run.output;
        // saving the loaded map under its own name (savecurrentmap) writes no configuration
        EXPECT_EQ(run.output.find("wrote map settings packages/base/faceoff.cfg"), std::string::npos) << run.output;
        // faceoff is one closed hall whose every face has one of the map's own slots: drawn with them, no
        // pixel shows the blue of the sky, which a face without its slot is drawn as
        screenshot shot;
        ASSERT_TRUE(shot.load(home + "/carried.bmp")) << run.output;
        shot.savepng(home + "/carried.png");
        EXPECT_LT(shot.share(0, 0, shot.width, shot.height, [](const rgb &c) { return c.b > c.r + 50; }), 0.01f) << path;
    }
}
