/*
 * Starts the real program with different options, environments and data folders, and judges it
 * from outside: by its exit status, the lines it prints and the files it leaves behind. Status 0
 * means that a script reached quit, 1 that a fatal error stopped the program first. A script given
 * with -x runs at the local connection, before the main loop; what needs drawn frames is put off
 * with sleep. Scratch folders serve as home, and where data files have to be missing or shots must
 * not land in the source folder, also as working folder.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <SDL.h>
#include "common/files.h"
#include "tests/support/programrun.h"

namespace
{
const std::string program = QM_TEST_PROGRAM;
// The source folder is the usual working folder, since the program looks for its data folder below
// the one it is started in.
const std::string source = QM_SOURCE_DIR;
} // namespace

TEST(startup, the_connect_script_runs_before_the_main_loop)
{
    std::string home = makescratchfolder("quit");
    programrun run = runwindowed(program, { "-gtestgame", "-q" + home, "-xquit" }, source);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.findline("init: localconnect"), std::string::npos) << run.output;
    EXPECT_EQ(run.findline("init: mainloop"), std::string::npos) << "quit ran at the local connection\n" << run.output;
}

TEST(startup, stages_in_order_and_quit_exits_cleanly)
{
    std::string home = makescratchfolder("stages");
    // The sleep puts quit off until the main loop runs. A bare quit would end the program before
    // "init: mainloop", as the test above shows.
    programrun run = runwindowed(program, { "-gtestgame", "-q" + home, "-xsleep 1 [quit]" }, source);
    EXPECT_EQ(run.status, 0) << run.output;
    const char *stages[] = { "init: sdl",   "init: enet",    "init: video: mode",  "init: video: misc",
                             "init: gl",    "init: console", "init: gl: effects",  "init: world",
                             "init: sound", "init: cfg",     "init: localconnect", "init: mainloop" };
    // The search for each stage begins just after the one before it, so a stage printed too early
    // counts as missing.
    size_t at = 0;
    for(const char *s : stages)
    {
        size_t found = run.findline(s, at);
        // The test has to stop here on a miss: npos + 1 is 0, and the next search would start
        // again from the top of the output.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << s << "\n" << run.output;
        at = found + 1;
    }
    EXPECT_NE(run.output.find("Renderer: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Rendering using the OpenGL 1.5 "), std::string::npos) << run.output;
}

// a new map puts the player's eye at the middle of the world, on its floor: the engine lifts it by its eye
// height (14) plus 1, so that it stands on the floor (the test game leaves the player where it is put)
TEST(startup, newmap_lifts_the_player_onto_the_floor)
{
    std::string home = makescratchfolder("newmap");
    // testgameplace prints a "place x y z" line, once before any new map and once after each of
    // the two. As the lift adds up, a first height of h is followed by h + 15 and h + 30.
    programrun run = runwindowed(program,
                                 { "-gtestgame", "-q" + home,
                                   "-xsleep 1 [testgameplace; edittoggle; newmap; testgameplace; newmap; testgameplace; quit]" },
                                 source);
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<float> heights;
    // "place " may also turn up inside other text; only where three numbers follow it does sscanf
    // return 3 and the height count.
    for(size_t at = run.output.find("place "); at != std::string::npos; at = run.output.find("place ", at + 1))
    {
        float x, y, z;
        if(sscanf(run.output.c_str() + at, "place %f %f %f", &x, &y, &z) == 3) heights.push_back(z);
    }
    // Exactly three heights, checked before they are indexed: a lost or extra line would shift the
    // comparisons.
    ASSERT_EQ(heights.size(), 3u) << run.output;
    EXPECT_FLOAT_EQ(heights[1], heights[0] + 15) << run.output;
    EXPECT_FLOAT_EQ(heights[2], heights[1] + 15) << run.output;
}

TEST(startup, missing_core_files_are_fatal)
{
    // missing is the file left out of the copied data folder. replacement, where it is not null,
    // is written under that same name, so font.cfg is tried both absent and present with only a
    // font called "other", which give different messages.
    struct
    {
        const char *missing;
        const char *replacement;
        const char *message;
    } cases[] = {
        { "notexture.png", nullptr, "could not find core textures" },
        { "stdlib.cfg", nullptr,
          "cannot find data files (you are running from the wrong folder, try .bat file in the main folder)" },
        { "font.cfg", nullptr, "cannot find font definitions" },
        { "font.cfg", "font other \"data/font.png\" 28 64 0 0 0 0\n", "no default font specified" },
    };
    for(auto &c : cases)
    {
        std::string folder = makescratchfolder("missing");
        copydatafolder(folder, { c.missing });
        if(c.replacement) std::ofstream(folder + "/data/" + c.missing) << c.replacement;
        // The program runs in the copy, so that it meets the gap in the data, and its home is a
        // folder inside that copy.
        programrun run = runwindowed(program, { "-gtestgame", "-q" + folder + "/home", "-xquit" }, folder);
        EXPECT_EQ(run.status, 1) << c.missing << "\n" << run.output;
        EXPECT_NE(run.findline(c.message), std::string::npos) << c.missing << "\n" << run.output;
        EXPECT_NE(run.output.find(std::string("quillmarrow fatal error: ") + c.message), std::string::npos)
            << "the message box text goes to standard error\n"
            << run.output;
        EXPECT_EQ(run.findline("init: mainloop"), std::string::npos) << run.output;
    }
}

TEST(startup, unknown_game_module_is_fatal)
{
    programrun run = runwindowed(program, { "-gnosuchgame", "-q" + makescratchfolder("nogame"), "-xquit" }, source);
    // Had the unknown module been passed over, the script's quit would have ended the run with 0.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.findline("cannot start game module: nosuchgame"), std::string::npos) << run.output;
}

TEST(startup, screenshot_has_the_window_size_and_shows_the_console)
{
    std::string home = makescratchfolder("shot");
    // The delays keep the order: the named shot, then the unnamed one, then quit. Statistics and
    // crosshair are switched off because the pixel checks below expect nothing but console text
    // and the clear colour. Only the width is given; the height of 600 follows from it.
    programrun run = runwindowed(
        program,
        { "-gtestgame", "-w800", "-q" + home,
          "-xhidestats 1; crosshairsize 0; sleep 300 [screenshot shot.bmp]; sleep 400 [screenshot \"\"]; sleep 600 [quit]" },
        source);
    ASSERT_EQ(run.status, 0) << run.output;
    SDL_Surface *shot = SDL_LoadBMP((home + "/shot.bmp").c_str());
    ASSERT_NE(shot, nullptr) << SDL_GetError() << "\n" << run.output;
    EXPECT_EQ(shot->w, 800);
    EXPECT_EQ(shot->h, 600);
    // The pixel reader below steps 3 bytes at a time, so another pixel size has to stop the test
    // here.
    ASSERT_EQ(shot->format->BytesPerPixel, 3);
    // Gives channel k (0 red, 1 green, 2 blue) of the pixel at x, y. Rows are stepped by pitch and
    // not by w * 3, since SDL may pad them.
    auto pixel = [&](int x, int y, int k)
    {
        const unsigned char *p = (const unsigned char *)shot->pixels + y * shot->pitch + x * 3;
        // BMP rows come back as BGR
        return (int)p[2 - k];
    };
    // text pixels: clearly lighter than the clear colour (128, 153, 179) in every channel
    int bright = 0, brightbelow = 0;
    // The limits come to 188, 203 and 219, so the clear colour itself never counts. Rows 120 to
    // 300 go into neither sum, which leaves room for a longer console without failing the test.
    for(int y = 0; y < shot->h; y++)
        for(int x = 0; x < shot->w; x++)
        {
            bool white = pixel(x, y, 0) > 128 + 60 && pixel(x, y, 1) > 153 + 50 && pixel(x, y, 2) > 179 + 40;
            if(!white) continue;
            if(y < 120) bright++;
            else if(y > 300) brightbelow++;
        }
    EXPECT_GT(bright, 400) << "console text in the top left";
    EXPECT_EQ(brightbelow, 0) << "nothing but the clear colour below the console";
    // the air's fog colour 0x8099B3 in the middle of the window (no world in the test game)
    EXPECT_NEAR(pixel(400, 450, 0), 128, 1);
    // 0x99 is 153 and 0xB3 is 179; a difference of one step is let through.
    EXPECT_NEAR(pixel(400, 450, 1), 153, 1);
    EXPECT_NEAR(pixel(400, 450, 2), 179, 1);
    SDL_FreeSurface(shot);

    // an empty name numbers the file with the game clock
    growarray<char *> files;
    // The folder also holds shot.bmp, which does not fit the pattern below and is not counted. The
    // unnamed shot was asked for after a sleep of 400, so the clock in its name cannot be lower
    // than that.
    ASSERT_TRUE(scanfolder(home.c_str(), "bmp", files));
    int numbered = 0;
    for(int i = 0; i < files.count; i++)
    {
        int clock = -1;
        if(sscanf(files[i], "screenshot_%d", &clock) == 1 && clock >= 400) numbered++;
    }
    files.deletearrays();
    EXPECT_EQ(numbered, 1) << run.output;
}

TEST(startup, every_screenshot_request_is_written_in_order)
{
    // shots lists the files in the order the script asks for them, which is also the order their
    // lines must appear in.
    struct
    {
        const char *script;
        std::vector<std::string> shots;
    } cases[] = {
        // requests followed at once by quit are drawn and written before the program ends
        { "screenshot a.bmp; screenshot b.bmp; quit", { "a.bmp", "b.bmp" } },
        // several in one frame, then one just before quitting from the frame loop
        { "sleep 300 [screenshot a.bmp; screenshot b.bmp; screenshot c.bmp]; sleep 600 [screenshot d.bmp; quit]",
          { "a.bmp", "b.bmp", "c.bmp", "d.bmp" } },
    };
    for(auto &c : cases)
    {
        std::string home = makescratchfolder("shots");
        programrun run = runwindowed(program, { "-gtestgame", "-w640", "-q" + home, std::string("-x") + c.script }, source);
        ASSERT_EQ(run.status, 0) << run.output;
        size_t at = 0;
        for(auto &name : c.shots)
        {
            // Each search starts after the line found last, so a shot written before its
            // predecessor is reported.
            size_t line = run.findline("screenshot written: " + home + "/" + name, at);
            EXPECT_NE(line, std::string::npos) << name << " in order\n" << run.output;
            // On a miss the position stays where it was: npos + 1 would be 0 and send the next
            // search back to the start of the output.
            if(line != std::string::npos) at = line + 1;
            // The printed line alone does not prove a usable file, so the picture is loaded and
            // its size compared as well.
            SDL_Surface *shot = SDL_LoadBMP((home + "/" + name).c_str());
            ASSERT_NE(shot, nullptr) << name << "\n" << run.output;
            EXPECT_EQ(shot->w, 640) << name;
            EXPECT_EQ(shot->h, 480) << name;
            SDL_FreeSurface(shot);
        }
    }

    // a folder that cannot be made (a file of that name is in the way) gets an error, not silence
    std::string home = makescratchfolder("shotfail");
    std::ofstream(home + "/taken") << "a file";
    programrun run = runwindowed(program, { "-gtestgame", "-q" + home, "-xscreenshot taken/x.bmp; quit" }, source);
    // A failed shot is no fatal error: the script goes on to its quit and the status is 0.
    EXPECT_EQ(run.status, 0) << run.output;
    // Only the text up to the colon is compared; the reason that follows it is left open.
    EXPECT_NE(run.output.find("could not write screenshot " + home + "/taken/x.bmp: "), std::string::npos) << run.output;
}

// a name that climbs out of the folder or names an absolute path is refused, with a home folder and
// without one (then the working folder is where shots go)
TEST(startup, screenshot_names_outside_the_folder_are_refused)
{
    std::string outside = makescratchfolder("shotoutside");
    // The last part of the folder's path: a folder /x/y1 gives "y1" and the climbing name
    // "../y1_climb.bmp". This ties the file that must not appear to this test's own folder.
    std::string stem = outside.substr(outside.rfind('/') + 1);
    for(bool withhome : { true, false })
    {
        std::string folder = makescratchfolder("shotfolder");
        std::vector<std::string> args = { "-gtestgame" };
        std::string cwd = source;
        if(withhome) args.push_back("-q" + folder);
        else
        {
            // Without a home folder the shots land in the working folder, which must hold the data
            // as well. A full copy (no file left out) serves as both, so that inside.bmp is not
            // written into the source folder.
            copydatafolder(folder, {});
            cwd = folder;
        }
        std::string climb = "../" + stem + "_climb.bmp", absolute = outside + "/absolute.bmp";
        // The third shot has an allowed name. It shows that the refusals do not stop the script
        // and that shots do land in the folder the test looks at.
        args.push_back("-xscreenshot " + climb + "; screenshot " + absolute + "; screenshot inside.bmp; quit");
        programrun run = runwindowed(program, args, cwd);
        EXPECT_EQ(run.status, 0) << run.output;
        for(const std::string &name : { climb, absolute })
            EXPECT_NE(run.findline("screenshot: refusing to write \"" + name + "\" (no \"..\" or absolute paths)"),
                      std::string::npos)
                << withhome << " " << name << "\n"
                << run.output;
        // "../" from the folder leads to its parent, so that is where a shot that climbed out
        // would be.
        std::string parent = folder.substr(0, folder.rfind('/'));
        EXPECT_FALSE(std::filesystem::exists(parent + "/" + stem + "_climb.bmp")) << withhome;
        EXPECT_FALSE(std::filesystem::exists(absolute)) << withhome;
        EXPECT_TRUE(std::filesystem::exists(folder + "/inside.bmp")) << withhome << "\n" << run.output;
        std::filesystem::remove_all(folder);
    }
    std::filesystem::remove_all(outside);
}

TEST(startup, init_config_is_written_only_with_the_r_option)
{
    // All three runs share this home and their order matters: the first must find no init.cfg, the
    // second writes it and the third reads it.
    std::string home = makescratchfolder("initcfg");
    programrun plain = runwindowed(program, { "-gtestgame", "-q" + home, "-xquit" }, source);
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_TRUE(readfile(home + "/init.cfg").empty()) << "no -r, no init.cfg";

    // No height is given, so 600 has to follow from the width of 800. -f9 asks for more than there
    // is and must end up as shaders 1 with shaderprecision 2.
    programrun run = runwindowed(program, { "-gtestgame", "-q" + home, "-r", "-w800", "-f9", "-xquit" }, source);
    ASSERT_EQ(run.status, 0) << run.output;
    std::string cfg = readfile(home + "/init.cfg");
    // rfind with position 0 can match only at the very start, so this asks whether the file begins
    // with the two lines.
    EXPECT_EQ(cfg.rfind("// automatically written on exit, DO NOT MODIFY\n// modify settings in game\n", 0), 0u) << cfg;
    EXPECT_NE(cfg.find("\nscr_w 800\nscr_h 600\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nshaders 1\nshaderprecision 2\n"), std::string::npos) << "kept within the variable's range\n" << cfg;

    // read back through -r: the settings return
    programrun again = runwindowed(program, { "-gtestgame", "-q" + home, "-r", "-xquit" }, source);
    // This run has no -w. As it writes init.cfg again on exit, the 800 has to come from the file
    // it read at the start.
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(readfile(home + "/init.cfg").find("\nscr_w 800\n"), std::string::npos);
}

TEST(startup, render_path_follows_the_probe_and_the_shader_option)
{
    // args are added to the common ones, hide is an extension override for Mesa (null for none)
    // and line is what the run must print. A leading "-" takes the extension away, so one machine
    // can play drivers with less support: without fragment shaders -f1 falls back to assembly,
    // without vertex programs to fixed function.
    struct
    {
        std::vector<std::string> args;
        const char *hide;
        const char *line;
    } cases[] = {
        // Mesa is among the vendors that avoid shaders; with float textures no warning is due
        { {}, nullptr, "Rendering using the OpenGL 1.5 fixed-function path." },
        { { "-f1" }, nullptr, "Rendering using the OpenGL 1.5 GLSL shader path." },
        { { "-f1" }, "-GL_ARB_fragment_shader", "Rendering using the OpenGL 1.5 assembly shader path." },
        { { "-f1" },
          "-GL_ARB_vertex_program",
          "WARNING: No shader support! Using fixed-function fallback. (no fancy visuals for you)" },
        { {}, "-GL_ARB_occlusion_query", "WARNING: No occlusion query support! (large maps may be SLOW)" },
        { {}, "-GL_EXT_framebuffer_object", "WARNING: No framebuffer object support. (reflective water may be slow)" },
    };
    for(auto &c : cases)
    {
        std::vector<std::string> args = { "-gtestgame", "-q" + makescratchfolder("path"), "-xquit" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::pair<std::string, std::string>> env;
        if(c.hide) env.push_back({ "MESA_EXTENSION_OVERRIDE", c.hide });
        programrun run = runwindowed(program, args, source, 60000, env);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.findline(c.line), std::string::npos) << (c.hide ? c.hide : "") << "\n" << run.output;
    }
    // The same options as the first case, run again because the table can only ask for a line that
    // is present, and here one must be absent.
    programrun plain = runwindowed(program, { "-gtestgame", "-q" + makescratchfolder("path"), "-xquit" }, source);
    EXPECT_EQ(plain.output.find("Disabling shaders"), std::string::npos) << plain.output;
}

TEST(startup, script_queries_of_the_engine)
{
    // GL_ARB_multi is just the beginning of an extension's name, yet must also give 1. The script
    // runs before the main loop, so the frame times still have their starting value of 1
    // millisecond, and 1000 / 1 makes 1000 frames per second.
    programrun run = runwindowed(program,
                                 { "-gtestgame", "-q" + makescratchfolder("queries"),
                                   "-xecho glext (glext GL_ARB_multitexture) (glext GL_ARB_multi) fps (getfps 0); "
                                   "reloadtex data/nosuch.png; reloadtex data/notexture.png; echo reloaded; quit" },
                                 source);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.findline("glext 1 1 fps 1000"), std::string::npos) << "any part of the extension string; 60 entries of 1\n"
                                                                     << run.output;
    EXPECT_NE(run.findline("texture data/nosuch.png is not loaded"), std::string::npos) << run.output;
    // This echo stands after both reloads, so finding it shows that the script got past them.
    size_t reloaded = run.findline("reloaded");
    ASSERT_NE(reloaded, std::string::npos) << run.output;
    // The search begins at the line about the first texture, so a failure reported from there on
    // belongs to the second. If that line were missing, the check above would already have failed.
    EXPECT_EQ(run.output.find("failed to reload texture", run.findline("texture data/nosuch.png is not loaded")),
              std::string::npos)
        << "the fallback texture reloads from its file\n"
        << run.output;
}

TEST(startup, gl_reset_rebuilds_the_window_and_keeps_drawing)
{
    std::string home = makescratchfolder("reset");
    // The window starts 640 wide, so a shot of 800 by 600 can only come from the rebuilt one. The
    // shot waits until 400, well after the reset at 100, so that frames have been drawn in
    // between.
    programrun run =
        runwindowed(program,
                    { "-gtestgame", "-w640", "-q" + home,
                      "-xsleep 100 [screenres 800 600; resetgl]; sleep 400 [screenshot after.bmp]; sleep 700 [quit]" },
                    source);
    ASSERT_EQ(run.status, 0) << run.output;
    SDL_Surface *shot = SDL_LoadBMP((home + "/after.bmp").c_str());
    ASSERT_NE(shot, nullptr) << run.output;
    EXPECT_EQ(shot->w, 800) << "the new window has the new size";
    EXPECT_EQ(shot->h, 600);
    int text = 0;
    for(int y = 0; y < 120; y++)
        for(int x = 0; x < shot->w; x++)
        {
            // The bytes are blue, green, red. The limits are those of the console test above: 188
            // for red, 203 for green and 219 for blue, counted over the top 120 rows.
            const unsigned char *p = (const unsigned char *)shot->pixels + y * shot->pitch + x * 3;
            if(p[2] > 188 && p[1] > 203 && p[0] > 219) text++;
        }
    EXPECT_GT(text, 400) << "the font texture came back after the reset";
    SDL_FreeSurface(shot);
}

TEST(startup, video_mode_fallbacks)
{
    // present tells whether line must be printed or must not be, so one table holds both the
    // warnings that are due and those that would be wrong.
    struct
    {
        std::vector<std::string> args;
        const char *line;
        bool present;
    } cases[] = {
        // the virtual server offers 4 samples at most: 8 are dropped with a warning, the depth request holds
        { { "-z24", "-a8" }, "8x anti-aliasing not supported - disabling", true },
        { { "-z24", "-a8" }, "24 bit z-buffer not supported - disabling", false },
        { { "-z24", "-s8", "-a4" }, "Stencil buffer not supported - disabling", false },
        // full screen: a size beyond every mode becomes the largest mode's
        { { "-t1", "-w2000", "-h1500" }, "size 1024 768", true },
        { { "-t0", "-w700", "-h500" }, "size 700 500", true },
    };
    for(auto &c : cases)
    {
        // The script echoes the size variables once the mode is set, so "size 1024 768" is what
        // the program settled on and not what was asked for.
        std::vector<std::string> args = { "-gtestgame", "-q" + makescratchfolder("mode"), "-xecho size $scr_w $scr_h; quit" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        programrun run = runwindowed(program, args, source);
        // A request that cannot be met is dropped or changed but never fatal, so every case still
        // reaches its quit.
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.findline(c.line) != std::string::npos, c.present) << c.line << "\n" << run.output;
    }
}
