/*
 * Runs the real program with small scripts and judges each run by its exit status and the lines it
 * prints, on the GLSL path and, in most tests, on the assembly path too. countdefined builds a
 * script that asks about every name in the two arrays, and expecteddefined and expectedmodels
 * build the lines it must answer with from the same arrays, so a name added to an array changes
 * question and answer together. runshaders starts the program for all the tests, with shaders
 * asked for and a scratch home folder. A script has to reach quit, which is what ends a good run
 * with status 0.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include "tests/support/programrun.h"

namespace
{
const std::string program = QM_TEST_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// every standard shader the renderer and its users look up by name
const char *const standardshaders[] = {
    "default",      "stdworld",        "rect",         "notexture",         "nocolor",
    "fogged",       "foggednotexture", "colorworld",   "glowworld",         "pulseglowworld",
    "bumpworld",    "glare",           "fogworld",     "nocolorglsl",       "shadowmapreceiver",
    "noglareworld", "caustic",         "depthfxworld", "depthfxsplitworld", "blurx1",
    "blury7",       "blurx4rect",      "blury7rect"
};
// the model shaders, echoed on a line of their own (a command takes a bounded number of arguments)
const char *const modelshaders[] = { "dynshadow",       "shadowmapcaster",      "stdmodel",       "nospecmodel",
                                     "masksmodel",      "masksnospecmodel",     "envmapmodel",    "envmapnospecmodel",
                                     "bumpmodel",       "bumpnospecmodel",      "bumpmasksmodel", "bumpmasksnospecmodel",
                                     "bumpenvmapmodel", "bumpenvmapnospecmodel" };

// "echo defined 1 1 ...": whether each standard shader is defined
std::string countdefined()
{
    // Each name adds a query in parentheses, whose result takes its place in the echoed line, so
    // two defined shaders would print "defined 1 1". The order is the array's: the place of a 0 in
    // the output tells which shader is lacking.
    std::string s = "echo defined";
    for(const char *n : standardshaders) s += std::string(" (isshaderdefined ") + n + ")";
    s += "; echo modelsdefined";
    for(const char *n : modelshaders) s += std::string(" (isshaderdefined ") + n + ")";
    return s;
}
std::string expectedmodels()
{
    std::string s = "modelsdefined";
    for(const char *n : modelshaders)
    {
        (void)n;
        // One " 1" for each name, whatever the name is: a single undefined shader puts a 0 in the
        // real line and the two no longer match.
        s += " 1";
    }
    return s;
}
std::string expecteddefined()
{
    std::string s = "defined";
    for(const char *n : standardshaders)
    {
        (void)n;
        s += " 1";
    }
    return s;
}

// Looks for the words anywhere in the output, so a script must not echo them itself. "unknown
// command" also catches a misspelt command in a test's own script, which would otherwise go
// unnoticed.
bool haserrorline(const std::string &out)
{
    return out.find("ERROR") != std::string::npos || out.find("EXCEEDED NATIVE LIMITS") != std::string::npos ||
           out.find("no such shader") != std::string::npos || out.find("unknown command") != std::string::npos;
}

programrun runshaders(const std::string &tag, const std::string &script, bool assembly, const std::string &cwd = source)
{
    // The debug configuration has to be on disk before the program starts, since it is handed over
    // with -r.
    std::string home = makescratchfolder(tag.c_str());
    // variant errors are reported too
    std::ofstream(home + "/debug.cfg") << "dbgshader 1\n";
    std::vector<std::pair<std::string, std::string>> env;
    // The variable hides GLSL from the test program, which then takes the assembly path; with an
    // empty list the run stays on GLSL. The first test checks the path line, so a switch that did
    // nothing would show there.
    if(assembly) env.push_back({ "QM_TEST_HIDEGLSL", "1" });
    return runwindowed(program, { "-gtestgame", "-q" + home, "-r" + home + "/debug.cfg", "-f1", "-x" + script }, cwd, 90000, env);
}
} // namespace

TEST(shaders, every_standard_shader_compiles_on_both_shader_paths)
{
    for(bool assembly : { false, true })
    {
        programrun run = runshaders("compile", countdefined() + "; quit", assembly);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.findline(assembly ? "Rendering using the OpenGL 1.5 assembly shader path."
                                        : "Rendering using the OpenGL 1.5 GLSL shader path."),
                  std::string::npos)
            << run.output;
        EXPECT_FALSE(haserrorline(run.output)) << run.output;
        EXPECT_NE(run.findline(expecteddefined()), std::string::npos) << run.output;
        EXPECT_NE(run.findline(expectedmodels()), std::string::npos) << run.output;
    }
}

TEST(shaders, the_generated_variants_exist_and_compile)
{
    // every variant compiled (dbgshader reports failures); the water form shows they were made
    for(bool assembly : { false, true })
    {
        // The square brackets keep a name with a space in it, such as <dynlight 5>stdworld,
        // together as one argument of isshaderdefined.
        programrun run =
            runshaders("variants",
                       "echo water (isshaderdefined [<water>stdworld]) shadow (isshaderdefined [<shadowmap>stdworld]) "
                       "lights (isshaderdefined [<dynlight 5>stdworld]); "
                       "echo models (isshaderdefined [<shadowmap>stdmodel]) (isshaderdefined [<dynlight 5>masksmodel]) "
                       "(isshaderdefined [<shadowmap>bumpenvmapmodel]); quit",
                       assembly);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_FALSE(haserrorline(run.output)) << run.output;
        EXPECT_NE(run.findline("water 1 shadow 1 lights 1"), std::string::npos) << run.output;
        EXPECT_NE(run.findline("models 1 1 1"), std::string::npos) << run.output;
    }
}

TEST(shaders, without_default_the_program_stops)
{
    std::string folder = makescratchfolder("nodefault");
    // The copy leaves out stdshader.cfg, because an edited one is written in its place below; the
    // source folder's own file is only read.
    copydatafolder(folder, { "stdshader.cfg" });
    std::ifstream in(source + "/data/stdshader.cfg");
    std::stringstream all;
    all << in.rdbuf();
    // The search text " default [" is 10 characters long, hence the 10 in the replacement. The new
    // text has "not" between the space and "default", so it does not match again and the loop ends
    // once the last definition is renamed.
    std::string text = all.str();
    // the definitions of "default" go: every "shader N default" becomes another name
    for(size_t at; (at = text.find(" default [")) != std::string::npos;) text.replace(at, 10, " notdefault [");
    std::ofstream(folder + "/data/stdshader.cfg") << text;
    for(bool assembly : { false, true })
    {
        programrun run = runshaders("nodefault", "quit", assembly, folder);
        // The script is only quit, which would give status 0: a 1 means the program stopped by
        // itself before that.
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.findline("cannot find shader definitions"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("quillmarrow fatal error: cannot find shader definitions"), std::string::npos) << run.output;
    }
}

TEST(shaders, a_broken_glsl_shader_is_reported_and_stays_undefined)
{
    // The vertex part is valid and only the fragment part uses an undeclared name, so the error
    // has to name the PS stage. haserrorline is of no use here, as the expected line itself
    // contains "ERROR".
    programrun run = runshaders("broken",
                                "shader 4 brokenps [void main(void) { gl_Position = ftransform(); }] "
                                "[void main(void) { gl_FragColor = nosuchthing; }]; echo broken (isshaderdefined brokenps); quit",
                                false);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.findline("GLSL ERROR (PS:brokenps)"), std::string::npos) << run.output;
    EXPECT_NE(run.findline("broken 0"), std::string::npos) << run.output;
}

TEST(shaders, a_gl_reset_keeps_every_shader_defined)
{
    for(bool assembly : { false, true })
    {
        // "mine" comes from the script and from no data file, so it outlives the reset only if the
        // program keeps the source it was given. The queries stand after resetgl in the same
        // delayed block and so see the state the reset left.
        programrun run = runshaders("reset",
                                    "shader 4 mine [void main(void) { gl_Position = ftransform(); }] "
                                    "[void main(void) { gl_FragColor = vec4(1.0); }]; "
                                    "exec data/default_map_settings.cfg; sleep 100 [resetgl; " +
                                        countdefined() + "; echo mine (isshaderdefined mine); quit]",
                                    assembly);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_FALSE(haserrorline(run.output)) << run.output;
        EXPECT_NE(run.findline(expecteddefined()), std::string::npos) << run.output;
        EXPECT_NE(run.findline(expectedmodels()), std::string::npos) << run.output;
        EXPECT_NE(run.findline(assembly ? "mine 0" : "mine 1"), std::string::npos)
            << "a GLSL shader of a script is recompiled (and never made on the assembly path)\n"
            << run.output;
    }
}
