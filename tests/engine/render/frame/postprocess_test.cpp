/*
 * Runs the frame program twice, once with a GLSL and once with an assembly version of the same
 * inverting shader, and compares screenshots taken before, during and after its use. One console
 * script drives each run, so the shots come from a single view. Pixels are compared at equal
 * positions, which needs that view to hold still throughout.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string program = QM_FRAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// a post-process that inverts the view: the screen quad's vertices are clip coordinates and its
// texture coordinates are pixels of the rectangle copy of the view
const char *const invertglsl =
    "shader 4 fxinvert [void main(void) { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; }] "
    "[#extension GL_ARB_texture_rectangle : enable\nuniform sampler2DRect tex0; "
    "void main(void) { gl_FragColor = vec4(1.0) - texture2DRect(tex0, gl_TexCoord[0].xy); }]";
// Has the same shader name as the GLSL version, so one script serves both passes. The RECT target
// takes pixel coordinates, as sampler2DRect does.
const char *const invertasm =
    "shader 0 fxinvert [!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.texcoord[0], vertex.texcoord[0];\nEND\n] "
    "[!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], RECT;\nSUB result.color, 1, t;\nEND\n]";
} // namespace

// the full-screen shader draws over the finished view on both shader paths; an empty name turns it off
TEST(postprocess, a_fullscreen_shader_inverts_the_view)
{
    for(bool assembly : { false, true })
    {
        std::vector<std::pair<std::string, std::string>> env;
        if(assembly) env.push_back({ "QM_TEST_HIDEGLSL", "1" });
        // The shader is defined ahead of the timed steps because setfullscreenshader refers to it
        // by name.
        std::string script = std::string("hidehud 1; ") + (assembly ? invertasm : invertglsl) + "; " +
                             insequence({ { 1200, "screenshot plain.bmp" },
                                          { 200, "setfullscreenshader fxinvert" },
                                          { 300, "screenshot inverted.bmp" },
                                          { 200, "setfullscreenshader \"\"" },
                                          { 300, "screenshot off.bmp" },
                                          { 300, "quit" } });
        shotrun run = runforshots(program, { "-w640", "-f1" }, makescratchfolder("fullscreen"), source, script,
                                  { "plain", "inverted", "off" }, env);
        ASSERT_EQ(run.status, 0) << run.output;
        // The references below index three shots, so a missing one has to end the test here.
        ASSERT_EQ(run.shots.size(), 3u) << run.output;
        EXPECT_NE(run.output.find("now rendering with: fxinvert"), std::string::npos) << run.output;
        const screenshot &plain = run.shots[0], &inverted = run.shots[1], &off = run.shots[2];
        int matching = 0, total = 0;
        for(int y = 0; y < plain.height; y += 7)
            for(int x = 0; x < plain.width; x += 7, total++)
            {
                rgb a = plain.at(x, y), b = inverted.at(x, y);
                // An inverted channel adds up with the plain one to 255, as 200 and 55 do; 3
                // either way allows for rounding. An unchanged pixel passes only if its channels
                // lie within 126 to 129.
                if(abs(a.r + b.r - 255) <= 3 && abs(a.g + b.g - 255) <= 3 && abs(a.b + b.b - 255) <= 3) matching++;
            }
        // The comparison is strict, so an empty picture, with 0 of 0 matching, fails too.
        EXPECT_GT(matching, total * 95 / 100)
            << (assembly ? "assembly" : "GLSL") << ": the inverted shot is the plain one turned over";
        EXPECT_LT(off.difference(plain), 1) << "switched off, the view is as before";
    }
}
