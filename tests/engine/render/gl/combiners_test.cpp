/*
 * Checks how texture combiner expressions become fixed-function texture environment calls, using a
 * recorder in place of a driver. Each expression is parsed into the cached state of one unit, and
 * only fields that differ from that cache are sent. The tests therefore look at both sides: the
 * cache in texunitstates and the calls in the recorder. What is sent depends on what went before,
 * so the fixture resets the cache first, and tests clear the recorder just before the call they
 * measure.
 */
#include <gtest/gtest.h>
#include <string>
#include "engine/render/combiners.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "tests/support/glrecorder.h"

namespace
{
struct combiners : ::testing::Test
{
    // Built before SetUp runs, so calls made during SetUp are recorded too.
    glrecording rec;
    void SetUp() override
    {
        renderpath = 0;
        maxtmus = 4;
        resettexunitstates();
        resetglstatecache();
    }
    // Formats a name and value in the form used by the recorder's texenv text, so a pair can be
    // searched for there.
    std::string hex(unsigned a, unsigned b)
    {
        char s[32];
        snprintf(s, sizeof(s), "%x %x", a, b);
        return s;
    }
};
} // namespace

// expression, then the fields it must send on a fresh unit (name and value), in order
TEST_F(combiners, expressions_send_their_fields)
{
    struct row
    {
        const char *rgb, *alpha;
        GLenum function;
        GLenum src1;
        GLenum op1;
        int scale;
        GLenum mode;
    };
    const row rows[] = {
        { "P * T", nullptr, GL_MODULATE, GL_TEXTURE, GL_SRC_COLOR, 0, GL_COMBINE_ARB },
        { "P * T~a", nullptr, GL_MODULATE, GL_TEXTURE, GL_ONE_MINUS_SRC_ALPHA, 0, GL_COMBINE_ARB },
        { "P * Ta~", nullptr, GL_MODULATE, GL_TEXTURE, GL_ONE_MINUS_SRC_COLOR, 0, GL_COMBINE_ARB },
        { "C * T x 2", nullptr, GL_MODULATE, GL_TEXTURE, GL_SRC_COLOR, 2, GL_COMBINE_ARB },
        { "T , P @ Ca", nullptr, GL_INTERPOLATE_ARB, GL_PREVIOUS_ARB, GL_SRC_COLOR, 0, GL_COMBINE_ARB },
        { "TKP14", nullptr, GL_ADD, GL_CONSTANT_ARB, GL_SRC_COLOR, 0, GL_COMBINE4_NV },
        { "Pa * Ta x 4", "Pa * Ta x 4", GL_MODULATE, GL_TEXTURE, GL_SRC_ALPHA, 4, GL_COMBINE_ARB },
    };
    for(const row &r : rows)
    {
        // Without this reset, fields equal to those of the previous row would not be sent and the
        // searches below would fail.
        resettexunitstates();
        rec.clear();
        setupunitcombine(0, r.rgb, r.alpha);
        const texunitstate &u = texunitstates[0];
        EXPECT_EQ(u.mode, r.mode) << r.rgb;
        EXPECT_EQ(u.rgb.function, r.function) << r.rgb;
        EXPECT_EQ(u.rgb.sources[1], r.src1) << r.rgb;
        EXPECT_EQ(u.rgb.operands[1], r.op1) << r.rgb;
        EXPECT_EQ(u.rgb.scale, r.scale) << r.rgb << ": the template's scale stays without x";
        std::string sent = rec.texenv();
        EXPECT_NE(sent.find(hex(GL_TEXTURE_ENV_MODE, r.mode)), std::string::npos) << r.rgb << ": " << sent;
        EXPECT_NE(sent.find(hex(GL_COMBINE_RGB_ARB, r.function)), std::string::npos) << r.rgb << ": " << sent;
        EXPECT_NE(sent.find(hex(GL_OPERAND1_RGB_ARB, r.op1)), std::string::npos) << r.rgb << ": " << sent;
        // Cuts the text to the name and the space after it, so source 3 is found whatever value
        // was sent with it.
        bool sentsource3 = sent.find(hex(GL_SOURCE3_RGB_NV, 0).substr(0, 5)) != std::string::npos;
        EXPECT_EQ(sentsource3, r.mode == GL_COMBINE4_NV) << r.rgb << ": source 3 only in combine4 mode";
    }
}

TEST_F(combiners, a_scale_stays_until_an_expression_names_one_and_a_repeat_sends_nothing)
{
    setupunitcombine(0, "P + T", nullptr);
    setupunitcombine(0, "C * T x 2", nullptr);
    EXPECT_EQ(texunitstates[0].rgb.function, (GLenum)GL_MODULATE);
    EXPECT_EQ(texunitstates[0].rgb.scale, 2);
    setupunitcombine(0, "P * T", nullptr);
    EXPECT_EQ(texunitstates[0].rgb.scale, 2) << "no x: the scale set earlier stays";
    setupunitcombine(0, "C * T x", nullptr);
    EXPECT_EQ(texunitstates[0].rgb.scale, 2) << "x without a digit keeps the scale";
    // Cleared after the same expression has been applied, so only the repeat is counted.
    rec.clear();
    setupunitcombine(0, "C * T x", nullptr);
    EXPECT_EQ(rec.count(), 0) << rec.describe();
    setunitenvcolour(0, 1, 0.5f, 0, 1);
    rec.clear();
    setunitenvcolour(0, 1, 0.5f, 0, 1);
    EXPECT_EQ(rec.count(), 0);
}

TEST_F(combiners, after_a_reset_every_field_that_differs_from_the_template_is_sent)
{
    setupunitcombine(0, "P * T", "Pa * Ta");
    int first = rec.count("texenvi");
    rec.clear();
    resettexunitstates();
    setupunitcombine(0, "P * T", "Pa * Ta");
    // A reset returns the cache to the template, so the same fields differ again. Had it kept the
    // last sent values, this count would be 0.
    EXPECT_EQ(rec.count("texenvi"), first);
    // Guards the comparison above against passing with two empty recordings.
    EXPECT_GT(first, 8);
}

TEST_F(combiners, shader_paths_and_missing_units_touch_nothing)
{
    for(int path : { 1, 2 })
    {
        renderpath = path;
        setupunitcombine(0, "P * T", nullptr);
        setunitenvcolour(0, 1, 1, 1, 1);
        resetunitenv(0);
    }
    renderpath = 0;
    // Unit 5 lies beyond the four units set in the fixture, so the call returns before touching
    // GL.
    setupunitcombine(5, "P * T", nullptr);
    EXPECT_EQ(rec.count(), 0);
}

TEST_F(combiners, setuptmus_counts_and_resets_the_units)
{
    glhascombine = glhasmultitex = true;
    setuptmus();
    EXPECT_EQ(maxtmus, 4) << "the shim's driver has four units";
    EXPECT_EQ(rec.count("activetexture"), 5) << "units 0..3, then 0 again";
    EXPECT_EQ(texunitstates[3].mode, (GLenum)GL_MODULATE);
    // Setup leaves a scale of 1, unlike the template, whose scale is 0.
    EXPECT_EQ(texunitstates[3].rgb.scale, 1);
    // These flags are globals that the fixture does not reset, so they are put back here.
    glhascombine = glhasmultitex = false;
}
