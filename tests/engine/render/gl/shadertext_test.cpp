#include <gtest/gtest.h>
#include <string>
#include "engine/render/glcaps.h"
#include "engine/render/shader.h"
#include "engine/render/shadertext.h"
#include "tests/support/glrecorder.h"

namespace
{
// Matches one unbroken substring, so a part that spans several lines also checks their order and
// that nothing stands between them.
bool has(const shadertext &t, const char *part) { return strstr(t.text(), part) != nullptr; }

// an assembly vertex program writing texcoords first..last fully, and one writing x and y of 0
std::string asmvs(int first, int last, bool fog = true)
{
    std::string s = "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.texcoord[0].xy, vertex.texcoord[0];\n";
    for(int i = first; i <= last; i++) s += "MOV result.texcoord[" + std::to_string(i) + "], vertex.texcoord[0];\n";
    if(fog) s += "MOV result.fogcoord.x, vertex.position.z;\n";
    return s + "#pragma TESK2_water\n#pragma TESK2_shadowmap\n#pragma TESK2_dynlight\nEND\n";
}
// The shadow and light markers name c and come before it is copied to result.color, so inserted
// code can still change it. The water marker comes after the alpha write, so the alpha it inserts
// is the one that stays.
const char *const asmps = "!!ARBfp1.0\nOPTION ARB_fog_linear;\nTEMP c;\nTEX c, fragment.texcoord[0], texture[0], 2D;\n"
                          "#pragma TESK2_shadowmap c\n#pragma TESK2_dynlight c\nMOV result.color, c;\nMOV result.color.a, "
                          "c.a;\n#pragma TESK2_water\nEND\n";
} // namespace

TEST(shadertext, interpolators_and_free_components)
{
    // One bit per texcoord, partly written ones included: 0, 2 and 3 give 1 + 4 + 8 = 0x0d.
    EXPECT_EQ(usedtexcoords(asmvs(2, 3).c_str()), 0x0d);
    int tc = -1, comp = -1;
    ASSERT_TRUE(findfreetexcoordcomponent(asmvs(2, 3).c_str(), tc, comp));
    EXPECT_EQ(tc, 0);
    EXPECT_EQ(comp, 2) << "x and y are written: z is the first free component";
    // No mask and .rgba both count as fully written. The untouched texcoords don't help: the
    // search wants a spare component in one already in use.
    EXPECT_FALSE(findfreetexcoordcomponent("MOV result.texcoord[1], a;\nMOV result.texcoord[2].rgba, b;\n", tc, comp));
    // a number too long for an int names no texcoord (it once wrapped negative and wrote outside the table)
    EXPECT_EQ(usedtexcoords("MOV result.texcoord[99999999999999999999], a;\nMOV result.texcoord[16].x, b;\n"), 0);
}

TEST(shadertext, every_interpolator_used_leaves_no_shadow_or_light_form)
{
    variantcontext c;
    c.glsl = false;
    shadertext vs, ps;
    // With the xy write to texcoord 0, this occupies all eight interpolators, leaving just z and w
    // of texcoord 0.
    std::string full = asmvs(1, 7);
    EXPECT_FALSE(makeshadowmaptext(c, full.c_str(), asmps, vs, ps));
    dynlightplan plan;
    EXPECT_FALSE(plandynlights(c, 0, full.c_str(), asmps, plan));
    // the water form still fits in a spare component
    ASSERT_TRUE(makewatertext(c, 0, full.c_str(), asmps, vs, ps));
    EXPECT_TRUE(has(vs, "MAD result.texcoord[0].z, vertex.position.z, program.env[8].y, program.env[8].z;\n"));
    EXPECT_TRUE(has(ps, "#pragma TESK2_water\nMOV result.color.a, fragment.texcoord[0].z;\n"));
}

TEST(shadertext, the_reserved_interpolator_takes_the_shadow_map_and_fog_is_emulated)
{
    variantcontext c;
    c.glsl = false;
    c.emulatefog = 1;
    c.reserveshadowmaptc = 1;
    c.hasfbo = false;
    shadertext vs, ps;
    // Texcoord 7 stays unwritten, so the shadow map coordinates can go there while the fog
    // distance moves into texcoord[0].z.
    std::string most = asmvs(1, 6);
    ASSERT_TRUE(makeshadowmaptext(c, most.c_str(), asmps, vs, ps));
    EXPECT_TRUE(has(vs, "DP4 result.texcoord[7].x, state.matrix.texture[2].row[0], vertex.position;\n"));
    EXPECT_TRUE(has(vs, "MOV result.texcoord[0].z, vertex.position.z;\n")) << vs.text();
    // The padding brings this to 22 characters, the length of the "OPTION ARB_fog_linear;" it
    // stands in for. The double space after MOV below likewise makes up for emufogcolor being one
    // character shorter than result.color.
    EXPECT_TRUE(has(ps, "TEMP emufogcolor;     \n")) << ps.text();
    EXPECT_TRUE(has(ps, "MOV  emufogcolor, c;\nMOV result.color.a, c.a;\n")) << ps.text();
    EXPECT_TRUE(has(
        ps, "TEMP emufog;\nSUB emufog, state.fog.params.z, fragment.texcoord[0].z;\nMUL_SAT emufog, emufog, state.fog.params.w;\n"
            "LRP result.color.rgb, emufog, emufogcolor, state.fog.color;\nEND\n"))
        << ps.text();
    EXPECT_FALSE(has(ps, "smvals.w")) << "without framebuffer objects the test reads y";
    EXPECT_TRUE(has(ps, "MAD c.rgb, smvals.y, -smambient, c;\n"));
    EXPECT_EQ(std::string(ps.text()).find("END"), std::string(ps.text()).rfind("END")) << "one END, at the end";
}

TEST(shadertext, glsl_lights_reconstruct_from_the_first_when_interpolators_are_scarce)
{
    variantcontext c;
    c.minimizedynlighttcusage = 1;
    const char *vs = "uniform vec4 fogselect;\nvoid main(void)\n{\n#pragma TESK2_dynlight\n}\n";
    const char *ps = "void main(void)\n{\nvec4 light = vec4(0.0);\n#pragma TESK2_dynlight light\ngl_FragColor = light;\n}\n";
    dynlightplan plan;
    ASSERT_TRUE(plandynlights(c, 0, vs, ps, plan));
    // One interpolator is planned although three lights are generated below: lights 1 and 2 derive
    // their direction from dynlight0dir in the fragment shader.
    EXPECT_EQ(plan.count, 1);
    shadertext nvs, nps;
    ASSERT_TRUE(makedynlighttext(c, plan, 3, vs, ps, nvs, nps));
    EXPECT_TRUE(has(nvs, "uniform vec4 dynlight0pos;\nvarying vec3 dynlight0dir;\n"));
    EXPECT_TRUE(has(nvs, "#pragma TESK2_dynlight\ndynlight0dir = gl_Vertex.xyz*dynlight0pos.w + dynlight0pos.xyz;\n"));
    EXPECT_TRUE(
        has(nps, "uniform vec4 dynlight1pos, dynlight2pos;\nuniform vec4 dynlight0color, dynlight1color, dynlight2color;\n"));
    // The falloff is one minus the squared length: a direction of length 0.5 adds 0.75 of the
    // colour, and one of length 1 or more adds none.
    EXPECT_TRUE(has(nps, "vec3 dynlight2dir = dynlight0dir*dynlight2pos.w + dynlight2pos.xyz;\n"
                         "light.rgb += dynlight2color.rgb * (1.0 - clamp(dot(dynlight2dir, dynlight2dir), 0.0, 1.0));\n"));
}

// the water marker alone: one variant, in row 2, with the fade inserted after the markers
TEST(shadertext, only_the_water_marker_gives_one_water_variant)
{
    glrecording rec;
    renderpath = 2;
    const char *vs = "uniform vec4 fogselect;\nvoid main(void)\n{\n    gl_Position = ftransform();\n    #pragma TESK2_water\n}\n";
    const char *ps = "void main(void)\n{\n    gl_FragColor = vec4(1.0);\n    #pragma TESK2_water\n}\n";
    defineshader(4, "wateronly", vs, ps);
    shaderrecord *s = findshader("wateronly");
    ASSERT_TRUE(s);
    for(int row = 0; row < shadervariantrows; row++) EXPECT_EQ(s->variants[row].count, row == 2 ? 1 : 0) << row;
    // Asserted again because the loop's EXPECT doesn't stop the test, and the next line indexes
    // the first variant.
    ASSERT_EQ(s->variants[2].count, 1);
    shaderrecord *w = s->variants[2][0];
    EXPECT_STREQ(w->name, "<water>wateronly");
    EXPECT_EQ(w->base, s);
    // Position 0 means the declaration opens the source, ahead of main, as a varying must be
    // declared at global scope.
    EXPECT_EQ(std::string(w->vertexsource).find("varying float waterfade;\n"), 0u);
    EXPECT_NE(strstr(w->vertexsource, "#pragma TESK2_water\nwaterfade = gl_Vertex.z*fogselect.y + fogselect.z;\n"), nullptr);
    EXPECT_EQ(std::string(w->fragmentsource).find("varying float waterfade;\n"), 0u);
    EXPECT_NE(strstr(w->fragmentsource, "#pragma TESK2_water\ngl_FragColor.a = waterfade;\n"), nullptr);
    renderpath = 0;
}
