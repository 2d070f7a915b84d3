/*
 * Checks how shaders are defined, looked up, bound and given parameters by running the engine code
 * and script commands against a recording GL shim and examining the calls it saw. Parameters set
 * by script wait in a pending list for the next shader definition, while environment values are
 * queued in numbered slots and reach GL when a shader is bound or its parameters are applied. Much
 * of this state is global, so the fixture resets it before each test. renderpath selects the GLSL
 * path with 2, the assembly path with 1 and the fixed-function path with 0, and has to be set
 * before the calls it should affect.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "engine/core/console.h"
#include "engine/core/script.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/postprocess.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texslot.h"
#include "tests/support/alloccount.h"
#include "tests/support/glrecorder.h"

namespace
{
// Matches a substring of any console line since the last clear, so a message from an earlier step
// of the same test also counts.
bool printed(const char *text)
{
    for(int i = 0; i < consolelines.count; i++)
        if(strstr(consolelines[i].text, text)) return true;
    return false;
}

// These sources serve nearly every GLSL shader here. The uniforms a test works with come from
// rec.setuniforms, not from this text, so names such as "camera" need not appear in it.
const char *const glslvs = "void main(void) { gl_Position = ftransform(); }";
const char *const glslps = "uniform vec4 colour; void main(void) { gl_FragColor = colour; }";

// shader records compiled against the recording shim on the GLSL or the assembly path
struct shaders : ::testing::Test
{
    glrecording rec;
    void SetUp() override
    {
        // Tests in one process share these globals. Without the resets, a shader or slot value
        // left by an earlier test could make an upload look unchanged and alter the recorded
        // counts.
        renderpath = 2;
        shaderdetail = 3;
        nativeshaders = 1;
        boundshader = nullptr;
        clearpendingshaderparams();
        invalidateallshaderenv();
        resetglstatecache();
        clearconsolelines();
    }
    void TearDown() override
    {
        renderpath = 0;
        boundshader = nullptr;
    }
    // a fresh name per test: records stay in the table for the process's life
    std::string unique(const char *base)
    {
        // The counter is shared by the tests of this fixture and isn't reset, so a name can't meet
        // a record left by an earlier test, whose first definition would win.
        static int n = 0;
        return std::string(base) + std::to_string(n++);
    }
    // Bit 4 of type selects the GLSL sources; without it the assembly pair is used. The result
    // comes from a lookup, so a refused or failed definition shows up as null.
    shaderrecord *define(const std::string &name, int type = 4)
    {
        defineshader(type, name.c_str(), type & 4 ? glslvs : "!!ARBvp1.0\nEND\n", type & 4 ? glslps : "!!ARBfp1.0\nEND\n");
        return findshader(name.c_str());
    }
};
} // namespace

TEST_F(shaders, defining_twice_keeps_the_first_and_lookups_follow_alternatives)
{
    std::string a = unique("first"), b = unique("second");
    shaderrecord *s = define(a);
    ASSERT_TRUE(s);
    char *first = s->fragmentsource;
    defineshader(4, a.c_str(), glslvs, "void main(void) { gl_FragColor = vec4(1.0); }");
    // The pointer is compared, not just the text: the second definition must leave the stored
    // source in place.
    EXPECT_EQ(findshader(a.c_str())->fragmentsource, first);
    EXPECT_EQ(findshader("no such shader"), nullptr);
    shaderrecord *alt = define(b);
    std::string placeholder = unique("placeholder");
    runscript(("altshader " + placeholder + " " + b).c_str());
    EXPECT_EQ(findshader(placeholder.c_str()), alt) << "a name without a record yields the alternative";
    runscript(("altshader " + a + " " + b).c_str());
    EXPECT_EQ(findshader(a.c_str()), s) << "a native record keeps its place";
}

TEST_F(shaders, fast_alternatives_follow_shaderdetail_and_binding_is_change_driven)
{
    std::string name = unique("detailed"), fastname = unique("fast");
    shaderrecord *s = define(name), *fast = define(fastname);
    // Level 0 replaces only fast[0]; fast[1] still points to the shader itself. With shaderdetail
    // 0 binding therefore picks the fast shader, and with 3 the original.
    runscript(("fastshader " + name + " " + fastname + " 0").c_str());
    EXPECT_EQ(s->fast[0], fast);
    EXPECT_EQ(s->fast[1], s);
    shaderdetail = 0;
    useshader(s);
    EXPECT_EQ(boundshader, fast);
    shaderdetail = 3;
    boundshader = nullptr;
    useshader(s);
    EXPECT_EQ(boundshader, s);
    // Clearing here limits the count to the repeated bind, which must make no program switch.
    rec.clear();
    useshader(s);
    EXPECT_EQ(rec.count("useprogramobject"), 0) << "already bound";
    renderpath = 0;
    boundshader = nullptr;
    useshader(s);
    EXPECT_EQ(boundshader, nullptr) << "no shaders on the fixed-function path";
}

TEST_F(shaders, commands_refuse_what_cannot_run_and_report_missing_names)
{
    renderpath = 1;
    std::string glsl = unique("glslonasm");
    // A pending parameter belongs to the next shader defined. If the refused GLSL shader left it
    // in the list, the assembly shader defined further down would pick it up.
    runscript("setuniformparam colour 1 2 3 4");
    define(glsl, 4);
    EXPECT_EQ(findshader(glsl.c_str()), nullptr);
    EXPECT_EQ(pendingshaderparams.count, 0) << "the skipped shader discards its parameters";
    runscript("setshader nothere");
    EXPECT_TRUE(printed("no such shader: nothere"));
    char *native = evalscript(("isshadernative " + glsl).c_str());
    EXPECT_STREQ(native, "0");
    // evalscript hands over a string that the caller must free with delete[].
    delete[] native;
    std::string arb = unique("arb");
    rec.nativelimits = 0;
    shaderrecord *s = define(arb, 0);
    ASSERT_TRUE(s) << "a plain record beyond the native limits stays usable";
    EXPECT_FALSE(s->native);
    EXPECT_TRUE(printed("EXCEEDED NATIVE LIMITS"));
    // The limits are restored first so that the next refusal can only come from the row number.
    // Row 5 is out of range, whereas row 4 is accepted in the native limits test, and a refused
    // row must leave the variant lists empty.
    rec.nativelimits = 1;
    runscript(("variantshader 0 " + arb + " 5 [] []").c_str());
    EXPECT_TRUE(printed("variant row 5"));
    for(auto &row : s->variants) EXPECT_EQ(row.count, 0);
}

TEST_F(shaders, compile_errors_use_the_fixed_messages)
{
    rec.compileok = false;
    rec.infolog = "0:1(1): error: broken";
    std::string name = unique("broken");
    define(name);
    EXPECT_TRUE(printed(("GLSL ERROR (VS:" + name + ")").c_str()));
    EXPECT_EQ(findshader(name.c_str()), nullptr);
    // GLSL compilation is made to succeed again before the path changes, so the second failure
    // comes from errorposition alone. In assembly programs -1 means no error and any other value
    // is the offset of one.
    rec.compileok = true;
    renderpath = 1;
    rec.errorposition = 4;
    std::string arb = unique("badarb");
    define(arb, 0);
    EXPECT_TRUE(printed(("COMPILE ERROR (VS:" + arb + ") - recorded error").c_str()));
    EXPECT_EQ(findshader(arb.c_str()), nullptr);
    rec.errorposition = -1;
}

TEST_F(shaders, environment_slots_upload_only_changes)
{
    const char *names[] = { "colour", "p3" };
    // The uniform names must be set before the shader is first used, because that is when its
    // uniform table is built.
    rec.setuniforms(names, 2);
    std::string name = unique("params");
    shaderrecord *s = define(name);
    ASSERT_TRUE(s);
    // The arguments are the slot's name, whether it is a pixel slot, its index and four values.
    // Slot 3 has a name the program lacks but is still found as "p3"; slot 4 matches neither by
    // name nor as "p4".
    queueshaderenv("colour", true, 2, 1, 2, 3, 4);
    queueshaderenv("nameless", true, 3, 5, 6, 7, 8);
    queueshaderenv("absent", true, 4, 9, 9, 9, 9);
    rec.clear();
    useshader(s);
    EXPECT_EQ(rec.count("uniform4fv"), 2) << "by the slot's name, and by p3; slot 4 has no uniform\n" << rec.describe();
    rec.clear();
    queueshaderenv("colour", true, 2, 1, 2, 3, 4);
    applyshaderparams(s, nullptr);
    EXPECT_EQ(rec.count(), 0) << rec.describe();
    // Unlike queueshaderenv, this reaches the bound shader at once, with no applyshaderparams
    // call. One changed component, 4 to 5, is enough to upload the vector.
    sendshaderenv("colour", true, 2, 1, 2, 3, 5);
    EXPECT_EQ(rec.count("uniform4fv"), 1);

    // assembly: one flush per bind, only of changed slots; a stale slot uploads even when equal
    renderpath = 1;
    shaderrecord *a = define(unique("asm"), 0);
    ASSERT_TRUE(a);
    invalidateallshaderenv();
    queueshaderenv("x", false, 5, 1, 1, 1, 1);
    rec.clear();
    useshader(a);
    EXPECT_EQ(rec.count("programenvparameter4fv"), 1);
    rec.clear();
    applyshaderparams(a, nullptr);
    queueshaderenv("x", false, 5, 1, 1, 1, 1);
    applyshaderparams(a, nullptr);
    EXPECT_EQ(rec.count("programenvparameter4fv"), 0);
    invalidateshaderenv(false, 5, 1);
    queueshaderenv("x", false, 5, 1, 1, 1, 1);
    applyshaderparams(a, nullptr);
    EXPECT_EQ(rec.count("programenvparameter4fv"), 1) << "state 1 uploads the same value";
}

// GLSL uniforms belong to the whole program: the world's "camera" (vertex 4) and a model's
// "camera" (vertex 1) name one uniform, which gets the value set last, every time
TEST_F(shaders, one_uniform_named_by_two_slots_takes_the_later_value)
{
    const char *names[] = { "camera" };
    rec.setuniforms(names, 1);
    shaderrecord *s = define(unique("shared"));
    ASSERT_TRUE(s);
    queueshaderenv("camera", false, 4, 100, 100, 100, 1);
    queueshaderenv("camera", false, 1, 1, 2, 3, 1);
    useshader(s);
    for(float world : { 200.0f, 300.0f })
    {
        // The model's value is queued first and the world's last, so only the world's, 200 in the
        // first round, may be sent. Sending both would make the count 2.
        queueshaderenv("camera", false, 1, 1, 2, 3, 1);
        queueshaderenv("camera", false, 4, world, world, world, 1);
        rec.clear();
        applyshaderparams(s, nullptr);
        ASSERT_EQ(rec.count("uniform4fv"), 1) << rec.describe();
        EXPECT_EQ(rec.at(0).values[0], world) << "the world's camera, set last";
        // The model's slot still holds (1, 2, 3, 1), but the uniform now holds the world's value.
        // Comparing the slot with its own previous value would wrongly skip this upload; what
        // counts is what the uniform holds.
        queueshaderenv("camera", false, 1, 1, 2, 3, 1);
        rec.clear();
        applyshaderparams(s, nullptr);
        ASSERT_EQ(rec.count("uniform4fv"), 1) << rec.describe();
        EXPECT_EQ(rec.at(0).values[0], 1) << "the model's camera, set last";
    }
}

// A world shader's glow colour is its texture slot's parameter ("setuniformparam glowscale"); the
// models queue their own glow in the pixel slot of that name. Once a model has drawn before the
// world shader's first use, the model's value must not reach the world's uniform, neither at that
// first use nor when it changes in a later frame (the parameter's own upload skips an unchanged
// value, so the floor would keep glowing at the model's strength); a model shader without such a
// parameter still reads the slot.
TEST_F(shaders, a_uniform_set_by_the_shaders_own_parameter_takes_no_environment_slot)
{
    const char *names[] = { "glowscale" };
    rec.setuniforms(names, 1);
    // The recorder numbers uniform locations from 1 in the order given to setuniforms, so this is
    // the location to look for in args[0].
    const unsigned glowscale = 1;
    // This must come before the world shader's definition, which takes the pending parameter. The
    // model shader, defined next, then has none of its own.
    runscript("setuniformparam glowscale 0.6 0.6 0.6 0");
    shaderrecord *world = define(unique("glowworld"));
    shaderrecord *model = define(unique("masksmodel"));
    ASSERT_TRUE(world && model);
    texslot slot;
    // the values that reached the glow uniform of a shader bound as the world pass and the model draw bind theirs
    auto uploads = [&](shaderrecord *s, float modelglow)
    {
        queueshaderenv("glowscale", true, 4, modelglow, modelglow, modelglow, 0);
        rec.clear();
        useshader(s);
        // Only the world pass applies parameters after the bind. For the model the bind alone has
        // to deliver the slot's value.
        if(s == world)
        {
            applyshaderparams(s, &slot);
            applyslotshaderparams(s, &slot);
        }
        std::vector<float> sent;
        for(int i = 0; i < rec.count(); i++)
            if(!strcmp(rec.at(i).fn, "uniform4fv") && rec.at(i).args[0] == glowscale) sent.push_back(rec.at(i).values[0]);
        return sent;
    };
    // The first use sends the shader's own 0.6 and not the queued 3. In the next two calls the
    // model's glow changes to 2 and back to 3, but 0.6 hasn't changed, so nothing is sent. The
    // model shader does follow the slot, with 3 and then 2.
    EXPECT_EQ(uploads(world, 3), std::vector<float>({ 0.6f })) << rec.describe();
    EXPECT_EQ(uploads(world, 2), std::vector<float>()) << rec.describe();
    EXPECT_EQ(uploads(world, 3), std::vector<float>()) << rec.describe();
    EXPECT_EQ(uploads(model, 3), std::vector<float>({ 3 })) << rec.describe();
    EXPECT_EQ(uploads(model, 2), std::vector<float>({ 2 })) << rec.describe();
}

TEST_F(shaders, pending_parameters_merge_by_name_and_refuse_bad_indices)
{
    // The second glow replaces the value of the first instead of adding an entry, and index 9 is
    // refused without adding one, so one parameter remains.
    runscript("setuniformparam glow 1 1 1 1; setuniformparam glow 2 2 2 2; setpixelparam 9 1 1 1 1");
    ASSERT_EQ(pendingshaderparams.count, 1);
    EXPECT_EQ(pendingshaderparams[0].value[0], 2);
    EXPECT_TRUE(printed("shader param index must be 0..7"));
}

TEST_F(shaders, binding_and_parameter_upload_allocate_nothing_and_skip_equal_values)
{
    if(!alloccountavailable()) GTEST_SKIP() << "allocations are counted in sanitised builds";
    const char *names[] = { "colour", "glowscale" };
    rec.setuniforms(names, 2);
    runscript("setuniformparam glowscale 1 0 0 0");
    shaderrecord *glsl = define(unique("frameglsl"));
    renderpath = 1;
    // Set after the GLSL shader is defined, so that each shader takes exactly one parameter of its
    // own.
    runscript("setpixelparam 0 1 0 0 0");
    shaderrecord *arb = define(unique("framearb"), 0);
    ASSERT_TRUE(glsl && arb);
    texslot slot;
    auto frame = [&](float t)
    {
        // the frame names its slots before binding: a GLSL uniform table is built on first use
        renderpath = 2;
        queueshaderenv("colour", true, 0, t, 0, 0, 1);
        useshader(glsl);
        applyshaderparams(glsl, &slot);
        applyslotshaderparams(glsl, &slot);
        renderpath = 1;
        queueshaderenv("colour", true, 0, t, 0, 0, 1);
        useshader(arb);
        applyshaderparams(arb, &slot);
        applyslotshaderparams(arb, &slot);
    };
    // Two frames of warm-up: the first does the work of first use, and the second brings the slots
    // to 1, the value that the measured frames repeat.
    frame(0);
    frame(1);
    long before = alloccount();
    rec.clear();
    for(int i = 0; i < 100; i++) frame(1);
    EXPECT_EQ(alloccount() - before, 0) << "binding and upload allocate nothing per frame";
    EXPECT_EQ(rec.count("uniform4fv"), 0) << rec.describe();
    EXPECT_EQ(rec.count("programenvparameter4fv"), 0) << rec.describe();
    // Each of the 100 frames binds two shaders in turn, which gives 2 x 100 = 200 calls.
    EXPECT_EQ(rec.count(), 200) << "only the program switches between the two shaders\n" << rec.describe().substr(0, 400);
    rec.clear();
    frame(2);
    // Both paths queue the same new value into the same slot, yet each must upload it once: having
    // sent it to the GLSL uniform doesn't bring the assembly slot up to date.
    EXPECT_EQ(rec.count("uniform4fv"), 1);
    EXPECT_EQ(rec.count("programenvparameter4fv"), 1);
}

TEST_F(shaders, fullscreen_names_give_levels_and_steps)
{
    // The fixture doesn't reset this flag, so the test turns it off again at its end.
    glhastexrect = true;
    for(const char *n : { "fx42", "fx42_scale", "fx52", "fx52_scale", "fx3", "fx3_scale", "plainfx" }) define(n);
    setfullscreenshader("fx42", 255, 0, 0, 0);
    EXPECT_EQ(fullscreenshader, findshader("fx42"));
    // The digits at the end of the name are read separately: in "fx42" the 4 gives the passes and
    // the 2 the step. A name without digits, such as "plainfx", gets 7 passes and step 1.
    EXPECT_EQ(fullscreenpasses, 4);
    EXPECT_EQ(fullscreenstep, 2);
    // Parameters are given on a scale of 0 to 255 and stored divided by 255, so 255 becomes 1.
    EXPECT_FLOAT_EQ(fullscreenparams[0], 1);
    setfullscreenshader("fx52", 0, 0, 0, 0);
    EXPECT_TRUE(printed("fx52"));
    EXPECT_EQ(fullscreenshader, findshader("fx42")) << "levels beyond L6 are refused, nothing changes";
    setfullscreenshader("nothing", 0, 0, 0, 0);
    EXPECT_TRUE(printed("no such fullscreen shader: nothing"));
    EXPECT_EQ(fullscreenshader, findshader("fx42"));
    setfullscreenshader("plainfx", 0, 0, 0, 0);
    EXPECT_EQ(fullscreenpasses, 7);
    EXPECT_EQ(fullscreenstep, 1);
    setfullscreenshader("", 0, 0, 0, 0);
    EXPECT_EQ(fullscreenshader, nullptr);
    glhastexrect = false;
}

TEST_F(shaders, native_limits_and_error_positions)
{
    renderpath = 1;
    std::string base = unique("nativebase");
    shaderrecord *s = define(base, 0);
    ASSERT_TRUE(s);
    // Lowered only after the base is defined, so the base itself is native and just the variant
    // exceeds the limits.
    rec.nativelimits = 0;
    runscript(("variantshader 0 " + base + " 4 [!!ARBvp1.0\nEND\n] [!!ARBfp1.0\nEND\n]").c_str());
    EXPECT_EQ(s->variants[4].count, 0) << "a variant beyond the native limits is not filed";
    rec.nativelimits = 1;
    runscript(("variantshader 0 " + base + " 4 [] [!!ARBfp1.0\nEND\n]").c_str());
    ASSERT_EQ(s->variants[4].count, 1) << "an empty vertex source reuses the base's program";
    EXPECT_EQ(s->variants[4][0]->vertexprogram, s->vertexprogram);
    // The donor records whose vertex program is being shared, since the variant didn't compile one
    // itself.
    EXPECT_EQ(s->variants[4][0]->vertexdonor, s);
    // an error at the very end of the text prints no source
    rec.errorposition = (int)strlen("!!ARBvp1.0\nEND\n");
    testing::internal::CaptureStdout();
    define(unique("errorattheend"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("<<HERE>>"), std::string::npos) << out;
    // Finding the error message shows that the output was captured; without that, the missing
    // marker would prove nothing.
    EXPECT_NE(out.find("COMPILE ERROR (VS:"), std::string::npos) << out;
    rec.errorposition = -1;
}

TEST_F(shaders, fastshader_leaves_records_with_an_alternative_and_missing_names_are_not_native)
{
    std::string a = unique("withalt"), b = unique("alt"), c = unique("fastone");
    define(a);
    shaderrecord *alt = define(b);
    define(c);
    shaderrecord *s = lookupshaderrecord(a.c_str());
    s->alternative = alt;
    // Level 2 would cover fast[0] as well, so finding the shader itself there shows that the
    // command changed nothing.
    runscript(("fastshader " + a + " " + c + " 2").c_str());
    EXPECT_EQ(s->fast[0], s) << "a record with an alternative keeps its fast levels";
    char *native = evalscript("isshadernative nosuchnameatall");
    EXPECT_STREQ(native, "0");
    delete[] native;
    // The record outlives the test, so its link to the alternative is removed again.
    s->alternative = nullptr;
}

TEST_F(shaders, blur_parameters_go_to_the_blur_shader_of_the_axis_and_radius)
{
    const char *names[] = { "weights", "offsets", "weights2", "offsets2" };
    rec.setuniforms(names, 4);
    // The shader name is built from the axis, the radius and the texture target: axis 0 with
    // radius 2 gives "blurx2", and axis 1 on a rectangle texture gives "blury2rect". These names
    // must therefore be exact and can't come from unique.
    define("blurx2");
    define("blury2rect");
    float w[8] = { 0.5f, 0.25f, 0.125f, 0, 0, 0, 0, 0 }, o[8] = { 0, 1.5f, 2.5f, 0, 0, 0, 0, 0 };
    rec.clear();
    setupblurshader(0, 256, 2, w, o, GL_TEXTURE_2D);
    EXPECT_EQ(boundshader, findshader("blurx2"));
    // the x axis sends (offsets[1], offsets[0], offsets[2], offsets[3]) / size
    bool offsetsent = false;
    for(int i = 0; i < rec.count(); i++)
    {
        const recordedglcall &c = rec.at(i);
        // Location 2 is "offsets", the second name given to setuniforms.
        if(strcmp(c.fn, "uniform4fv") || c.args[0] != 2) continue;
        offsetsent = true;
        EXPECT_FLOAT_EQ(c.values[0], 1.5f / 256);
        EXPECT_FLOAT_EQ(c.values[1], 0);
        EXPECT_FLOAT_EQ(c.values[2], 2.5f / 256);
    }
    EXPECT_TRUE(offsetsent) << rec.describe();
    rec.clear();
    // A size of 1 leaves the offsets in texels, the unit in which rectangle textures are
    // addressed, so 1.5 arrives undivided.
    setupblurshader(1, 1, 2, w, o, GL_TEXTURE_RECTANGLE_ARB);
    EXPECT_EQ(boundshader, findshader("blury2rect"));
    offsetsent = false;
    for(int i = 0; i < rec.count(); i++)
    {
        const recordedglcall &c = rec.at(i);
        if(strcmp(c.fn, "uniform4fv") || c.args[0] != 2) continue;
        offsetsent = true;
        EXPECT_FLOAT_EQ(c.values[0], 0) << "the y axis keeps the order";
        EXPECT_FLOAT_EQ(c.values[1], 1.5f);
    }
    EXPECT_TRUE(offsetsent) << rec.describe();
}
