/*
 * Runs the extension probe and the choice of render path against an invented driver, without a GL
 * context. A test describes the driver by vendor, renderer and extension string; the probe reads
 * these through the glprobe hooks, sets capability flags, workarounds and settings, and
 * chooserenderpath then picks path 0 (fixed function), 1 (assembly) or 2 (GLSL). All results are
 * globals, so the fixture restores most of them before each test, and loops over several drivers
 * restore what a previous row may have changed. Warnings are checked as lines in the console.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "engine/client/videosettings.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/render/glcaps.h"
#include "engine/render/texture.h"

namespace
{
// settings of later renderer parts that the probe changes by name
int floatvtx = registerintvar("floatvtx", 0, 0, 1, &floatvtx, nullptr, 0);
int fpdepthfx = registerintvar("fpdepthfx", 0, 0, 1, &fpdepthfx, nullptr, 0);
int zpass = registerintvar("zpass", 0, 1, 1, &zpass, nullptr, 0);
// The numbers are the lowest, starting and highest value. Registration happens during static
// initialisation, so the names exist before any probe runs.
int oqdist = registerintvar("oqdist", 0, 256, 1024, &oqdist, nullptr, 0);

// a recorded driver
struct fakedriver
{
    // The strings are owned here because fakestring hands out pointers into them, which stay valid
    // only until the next assignment.
    std::string vendor, renderer, extensions;
    bool glsl = true;
} driver;

const char *fakestring(GLenum name)
{
    switch(name)
    {
        case GL_VENDOR: return driver.vendor.c_str();
        case GL_RENDERER: return driver.renderer.c_str();
        case GL_VERSION: return "2.1 test";
        case GL_EXTENSIONS: return driver.extensions.c_str();
        default: return "";
    }
}
// Nonzero counter bits make occlusion queries usable; every other limit, texture sizes included,
// reads as 2048.
int fakeinteger(GLenum name) { return name == GL_QUERY_COUNTER_BITS_ARB ? 32 : 2048; }
float fakefloat(GLenum) { return 16; }
// No entry point is ever found, so these tests cover the decisions of the probe and not GL calls.
void *fakeproc(const char *) { return nullptr; }
// Stands for the result of the GLSL loop test, separately from the extensions listed.
bool fakeglsl() { return driver.glsl; }

// GL_ARB_texture_float is left out on purpose: tests that want it append it with a leading space,
// as the list does not end in one.
const char *const everything =
    "GL_ARB_texture_env_combine GL_ARB_multitexture GL_ARB_vertex_buffer_object GL_EXT_draw_range_elements "
    "GL_EXT_framebuffer_object GL_ARB_occlusion_query GL_ARB_vertex_program GL_ARB_fragment_program "
    "GL_ARB_shading_language_100 GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_fragment_shader "
    "GL_ARB_texture_rectangle GL_ARB_texture_cube_map GL_ARB_texture_non_power_of_two GL_EXT_blend_minmax";

bool printed(const char *text)
{
    for(int i = 0; i < consolelines.count; i++)
        if(!strcmp(consolelines[i].text, text)) return true;
    return false;
}

struct glprobe_ : ::testing::Test
{
    void SetUp() override
    {
        glprobe = { fakestring, fakeinteger, fakefloat, fakeproc, fakeglsl };
        clearconsolelines();
        // Workarounds raised for one vendor would otherwise carry over into the next test.
        ati_texgen_bug = nvidia_texgen_bug = intel_quadric_bug = avoidshaders = minimizetcusage = emulatefog = 0;
        floatvtx = fpdepthfx = 0;
        zpass = 1;
        maxtexsize = 0;
        // -1 means the user has not chosen, which leaves the decision to avoidshaders; 1 asks for
        // shaders.
        shaders = -1;
        driver = fakedriver();
    }
    void probe(const char *vendor, const char *renderer, const std::string &extensions)
    {
        // The strings must be in place before the probe reads them, and the path is chosen last
        // because it depends on the flags the probe sets.
        driver.vendor = vendor;
        driver.renderer = renderer;
        driver.extensions = extensions;
        probeglextensions();
        chooserenderpath();
    }
};
} // namespace

TEST_F(glprobe_, mesa_avoids_shaders_without_a_warning_when_float_textures_exist)
{
    probe("Mesa/X.org", "llvmpipe", std::string(everything) + " GL_ARB_texture_float");
    EXPECT_EQ(avoidshaders, 1);
    EXPECT_EQ(renderpath, 0);
    // The driver reports 2048, so the 256 is a limit set for this vendor; the cube map size below
    // keeps the reported value.
    EXPECT_EQ(maxtexsize, 256);
    EXPECT_EQ(floatvtx, 1);
    EXPECT_TRUE(printed("Renderer: llvmpipe (Mesa/X.org)"));
    EXPECT_TRUE(printed("Rendering using the OpenGL 1.5 fixed-function path."));
    EXPECT_FALSE(printed("WARNING: Disabling shaders for extra performance. (use \"/shaders 1\" to enable shaders if desired)"));
    EXPECT_TRUE(glhascubemap);
    EXPECT_EQ(hwcubetexsize, 2048);
}

// a software rasterizer draws the world without the depth-only pass (its queries go around the colour
// pass) and queries near chunks as well; a hardware driver of the same vendor, or one without queries for other reasons, is told apart
TEST_F(glprobe_, software_rasterizers_leave_out_the_depth_pass)
{
    struct
    {
        const char *vendor, *renderer;
        int zpass, oqdist;
    } cases[] = {
        { "Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)", 0, 0 },
        { "Mesa/X.org", "softpipe", 0, 0 },
        { "Mesa/X.org", "AMD Radeon RX 580 (radeonsi, polaris10)", 1, 256 },
        { "Intel Open Source Technology Center", "Mesa DRI Intel", 1, 256 },
        { "NVIDIA Corporation", "GeForce 7800 GTX", 1, 256 },
    };
    for(auto &c : cases)
    {
        // An earlier row may have lowered both settings to 0, and the probe does not raise them
        // again.
        zpass = 1;
        oqdist = 256;
        probe(c.vendor, c.renderer, everything);
        // Queries are available in every row, so a zpass of 0 here does not come from missing
        // query support.
        EXPECT_TRUE(glhasocclusion) << c.renderer;
        EXPECT_EQ(zpass, c.zpass) << c.renderer;
        EXPECT_EQ(oqdist, c.oqdist) << c.renderer;
    }
}

TEST_F(glprobe_, intel_without_float_textures_disables_shaders_with_a_warning)
{
    probe("Intel Open Source Technology Center", "Mesa DRI Intel", everything);
    EXPECT_EQ(renderpath, 0);
    EXPECT_EQ(intel_quadric_bug, 1);
    EXPECT_EQ(floatvtx, 0) << "Intel keeps its vertex format";
    EXPECT_TRUE(printed("WARNING: Disabling shaders for extra performance. (use \"/shaders 1\" to enable shaders if desired)"));
    shaders = 1;
    // Only the choice is repeated, not the probe: avoidshaders keeps its value and the explicit
    // request outweighs it.
    chooserenderpath();
    EXPECT_EQ(renderpath, 2) << "asked for, shaders are used";
}

TEST_F(glprobe_, ati_takes_the_shader_path_with_its_workarounds)
{
    probe("ATI Technologies Inc.", "Radeon", everything);
    EXPECT_EQ(avoidshaders, 0);
    EXPECT_EQ(renderpath, 2);
    EXPECT_EQ(ati_texgen_bug, 1);
    EXPECT_EQ(minimizetcusage, 1);
    EXPECT_EQ(emulatefog, 1);
    EXPECT_EQ(floatvtx, 1);
    EXPECT_TRUE(printed("Rendering using the OpenGL 1.5 GLSL shader path."));
    // The GLSL extensions are still listed; only the loop test fails, which lowers the path from 2
    // to 1.
    driver.glsl = false;
    probe("ATI Technologies Inc.", "Radeon", everything);
    EXPECT_EQ(renderpath, 1) << "a failed loop test leaves the assembly path";
}

TEST_F(glprobe_, no_vertex_programs_means_fixed_function_even_when_asked)
{
    std::string exts = everything;
    // The longer token still contains the real name, so a plain substring search would wrongly
    // report support.
    exts.replace(exts.find("GL_ARB_vertex_program"), strlen("GL_ARB_vertex_program"), "GL_ARB_vertex_programX");
    // Shows that a request cannot replace missing vertex programs.
    shaders = 1;
    probe("NVIDIA Corporation", "GeForce 7800", exts);
    EXPECT_FALSE(glhasvertprograms) << "a longer token is not the extension";
    EXPECT_EQ(renderpath, 0);
    EXPECT_TRUE(printed("WARNING: No shader support! Using fixed-function fallback. (no fancy visuals for you)"));
    EXPECT_TRUE(printed("WARNING: Using NVIDIA texgen bug workaround. (use \"/nvidia_texgen_bug 0\" to disable if unnecessary)"));
}

TEST_F(glprobe_, geforce_6000_series_keeps_the_depth_effect_precision)
{
    struct
    {
        const char *renderer;
        int fpdepthfx;
    } cases[] = {
        { "GeForce 6200 GT/PCI/SSE2", 0 },
        { "GeForce 6599", 0 },
        { "GeForce 6600", 1 },
        { "GeForce 7800 GTX", 1 },
        { "GeForce 5200", 1 },
        { "Quadro FX 6500", 1 },
        { "GeForce", 1 },
    };
    for(auto &c : cases)
    {
        // A row that raised the setting would hide a later one that should leave it at 0.
        fpdepthfx = 0;
        probe("NVIDIA Corporation", c.renderer, std::string(everything) + " GL_ARB_texture_float");
        EXPECT_EQ(fpdepthfx, c.fpdepthfx) << c.renderer;
    }
    EXPECT_EQ(rtsharefb, 0);
    // The NVIDIA probe turned this off and the fixture does not restore it, so later tests depend
    // on this line.
    rtsharefb = 1;
}

TEST_F(glprobe_, missing_features_warn_and_lower_the_settings)
{
    // Three extensions are listed, and each warning below answers to one that is absent.
    probe("Mesa/X.org", "llvmpipe", "GL_ARB_multitexture GL_ARB_vertex_program GL_ARB_fragment_program");
    EXPECT_TRUE(printed("WARNING: No texture_env_combine extension! (your video card is WAY too old)"));
    EXPECT_TRUE(printed("WARNING: No vertex_buffer_object extension! (geometry heavy maps will be SLOW)"));
    EXPECT_TRUE(printed("WARNING: No framebuffer object support. (reflective water may be slow)"));
    EXPECT_TRUE(printed("WARNING: No occlusion query support! (large maps may be SLOW)"));
    EXPECT_TRUE(printed("WARNING: No texture rectangle support. (no full screen shaders)"));
    EXPECT_TRUE(printed("WARNING: Non-power-of-two textures not supported!"));
    EXPECT_EQ(zpass, 0);
    EXPECT_FALSE(glhasocclusion);
    EXPECT_FALSE(glhasglsl) << "no shader objects";
}

TEST_F(glprobe_, glext_answers_for_any_part_of_the_extension_string)
{
    probe("Mesa/X.org", "llvmpipe", everything);
    struct
    {
        const char *text;
        int answer;
    } cases[] = {
        { "GL_ARB_multitexture", 1 },
        { "GL_ARB_multi", 1 },
        { "texture_env", 1 },
        { "GL_NV_fence", 0 },
    };
    for(auto &c : cases) EXPECT_EQ(runscript((std::string("glext ") + c.text).c_str()), c.answer) << c.text;
    EXPECT_FALSE(hasglextension("GL_ARB_multi")) << "the probe itself still wants a whole token";
}
