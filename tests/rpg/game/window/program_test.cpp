// The real program with -g rpg under Xvfb: the game's world script and start map, the object
// commands at the console, and spawn names made in the editor that would be script text.
#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "tests/support/programrun.h"

namespace
{
const std::string program = QM_PROGRAM;
const std::string source = QM_SOURCE_DIR;
} // namespace

TEST(rpgprogram, starts_on_rpg_01_with_its_world_and_quits)
{
    std::string home = makescratchfolder("rpgquit");
    programrun run =
        runwindowed(program, { "-grpg", "-q" + home, "-w640", "-h480", "-t0", "-xecho (r_get_name); r_get_t abc; echo; quit" },
                    source, 60000, { { "ASAN_OPTIONS", "detect_leaks=0" } });
    EXPECT_EQ(run.status, 0) << run.output;
    // (the reading time in the line depends on how busy the machine is)
    size_t loaded = run.output.find("read map packages/base/rpg_01.ogz (");
    ASSERT_NE(loaded, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("could not read \"data/game_rpg.cfg\""), std::string::npos) << run.output;
    EXPECT_NE(run.findline("using: sword"), std::string::npos) << "spawn_player of data/game_rpg.cfg ran\n" << run.output;
    EXPECT_NE(run.findline("player"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Hello rpg abc "), std::string::npos) << run.output;
    // the world script runs before the object world makes its first player object, so every spawn, the
    // one at start-up too, finds its script
    EXPECT_EQ(run.output.find("unknown command: spawn_"), std::string::npos) << "every spawn point has its script\n"
                                                                             << run.output;
    EXPECT_EQ(countlines(run.output.substr(0, loaded), "using: sword"), 2) << "made at start-up, then on the empty world\n"
                                                                           << run.output;
}

// a first start of either module in a fresh home, on both drawing paths: every script it runs finds its
// commands and files, up to two drawn frames after its start map began (the map's own configuration,
// the fps game's main menu and the rpg HUD all run by then)
TEST(rpgprogram, a_clean_start_of_either_module_finds_every_command_and_file)
{
    // each names its player "player": the fps game's first name comes from its own file. The fps
    // start map loads in the main loop, after the start script; the rpg one before it
    struct row
    {
        const char *module, *path;
        std::vector<std::string> args;
        const char *mapline;
    };
    const char *fpsquit = "-xalias mapstart [sleep 1 [sleep 1 [echo (getname); quit]]]";
    const char *rpgquit = "-xsleep 1 [sleep 1 [echo (r_get_name); quit]]";
    const row rows[] = {
        { "fps", "-f0", { fpsquit }, "read map packages/base/metl4.ogz (" },
        { "fps", "-f1", { fpsquit }, "read map packages/base/metl4.ogz (" },
        { "rpg", "-f0", { "-grpg", rpgquit }, "read map packages/base/rpg_01.ogz (" },
        { "rpg", "-f1", { "-grpg", rpgquit }, "read map packages/base/rpg_01.ogz (" },
    };
    for(const row &r : rows)
    {
        std::string home = makescratchfolder((std::string("cleanstart") + r.module).c_str());
        std::vector<std::string> args = r.args;
        for(const char *a : { r.path, "-w800", "-h600", "-t0" }) args.push_back(a);
        args.push_back("-q" + home);
        std::string what = std::string(r.module) + " " + r.path + "\n";
        programrun run = runwindowed(program, args, source, 60000, { { "ASAN_OPTIONS", "detect_leaks=0" } });
        EXPECT_EQ(run.status, 0) << what << run.output;
        size_t loaded = run.output.find(r.mapline);
        EXPECT_NE(loaded, std::string::npos) << what << run.output;
        EXPECT_NE(run.findline("player", loaded == std::string::npos ? 0 : loaded), std::string::npos) << what << run.output;
        EXPECT_EQ(run.output.find("unknown command"), std::string::npos) << what << run.output;
        EXPECT_EQ(run.output.find("could not"), std::string::npos) << what << run.output;
        std::filesystem::remove_all(home);
    }
}

TEST(rpgprogram, a_spawn_name_that_is_script_text_only_names)
{
    std::string home = makescratchfolder("rpghostile");
    programrun run = runwindowed(program,
                                 { "-grpg", "-q" + home, "-w640", "-h480", "-t0",
                                   "-xedittoggle; newent spawn; spawnname [x;quit]; newent spawn; spawnname merchant; "
                                   "savemap hostile; map hostile; sleep 300 [echo still running; quit]" },
                                 source, 60000, { { "ASAN_OPTIONS", "detect_leaks=0" } });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("read map packages/base/hostile.ogz ("), std::string::npos) << run.output;
    EXPECT_EQ(countlines(run.output, "unknown command: spawn_x;quit"), 2) << "placed, then loaded\n" << run.output;
    EXPECT_NE(run.findline("still running"), std::string::npos) << run.output;
}
