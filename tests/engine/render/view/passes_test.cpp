#include <gtest/gtest.h>
#include <vector>
#include "engine/render/batchmath.h"
#include "engine/render/culling.h"
#include "engine/render/framehooks.h"
#include "engine/render/worldpass.h"
#include "engine/world/entities.h"

namespace
{
struct drawnmodel
{
    int index, anim;
    float yaw, pitch;
    int flags, basetime;
};
std::vector<drawnmodel> drawn;
void recordmodel(worldentity *, int index, int anim, const fvec3 &, float yaw, float pitch, int flags, int basetime)
{
    drawn.push_back({ index, anim, yaw, pitch, flags, basetime });
}
} // namespace

TEST(passes, map_model_animation_and_yaw)
{
    framehook.drawmapmodel = recordmodel;
    drawn.clear();
    worldentity e;
    e.attrib1 = 82;
    e.attrib2 = 5;
    drawmapmodelentity(e);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].anim, 279);
    EXPECT_FLOAT_EQ(drawn[0].yaw, 75);
    EXPECT_EQ(drawn[0].index, 5);
    EXPECT_EQ(drawn[0].flags, 0x83);
    resetframehooks();

    // triggered models by state; yaw rounds to multiples of 15 (the remainder keeps the sign of a + 7)
    struct row
    {
        int attrib1, trigstate, anim;
        float yaw;
        bool basetime;
    };
    const row rows[] = { { 0, 0, 536, 0, false },      { 8, 1, 24, 15, true },      { -8, 2, 1048, 0, false },
                         { -23, 2, 1048, -15, false }, { 359, 3, 2072, 360, true }, { 30, 4, 279, 30, false } };
    for(const row &r : rows)
    {
        worldentity t;
        t.attrib1 = r.attrib1;
        t.attrib3 = 1;
        t.trigstate = r.trigstate;
        t.lasttrigger = 1234;
        int anim, basetime;
        float yaw;
        mapmodelanimation(t, anim, yaw, basetime);
        EXPECT_EQ(anim, r.anim) << r.trigstate;
        EXPECT_FLOAT_EQ(yaw, r.yaw) << r.attrib1;
        EXPECT_EQ(basetime, r.basetime ? 1234 : 0);
    }
    // a triggered model that is gone is not drawn; an untriggered one always is
    worldentity gone;
    gone.attrib3 = 1;
    gone.trigstate = 4;
    EXPECT_FALSE(mapmodeleligible(gone));
    gone.attrib3 = 0;
    EXPECT_TRUE(mapmodeleligible(gone));
}

TEST(passes, batch_keys_order_buffer_lights_shader_then_texture)
{
    batchkey a = { 1, 0, 0, 0, 5, 2, 2 };
    batchkey b = a;
    EXPECT_EQ(comparebatchkeys(a, b), 0);
    b.texture = 4;
    EXPECT_EQ(comparebatchkeys(a, b), 1);
    // the vertex buffer decides before everything else
    b.vertexbuffer = 2;
    EXPECT_EQ(comparebatchkeys(a, b), -1);
    b = a;
    b.dynlightmask = 1;
    b.texture = 0;
    EXPECT_EQ(comparebatchkeys(a, b), -1);
    b = a;
    b.shader = 8;
    b.texture = 0;
    EXPECT_EQ(comparebatchkeys(a, b), -1);
    b = a;
    b.lightmap = 3;
    EXPECT_EQ(comparebatchkeys(a, b), -1);
    b = a;
    b.envmap = 1;
    EXPECT_EQ(comparebatchkeys(a, b), 1);
}

TEST(passes, texgen_of_a_slot)
{
    // a 64 by 32 texture at scale 2 with offsets 8, 4 and a scroll along x
    slottexgeninput slot = {
        0, 2, 8, 4, 0.001f, 0,
    };
    texgenvalues v = slottexgen(slot, 64, 32, 1000);
    EXPECT_FLOAT_EQ(v.sscale, 1.0f / 128);
    EXPECT_FLOAT_EQ(v.tscale, 1.0f / 64);
    EXPECT_FLOAT_EQ(v.soffset, (64 * 0.001f * 1000 - 8) / 64);
    EXPECT_FLOAT_EQ(v.toffset, -4.0f / 32);
    // rotations 1 and 3 exchange the axes of offset and scroll
    slot.rotation = 1;
    v = slottexgen(slot, 64, 32, 1000);
    EXPECT_FLOAT_EQ(v.soffset, -4.0f / 64);
    EXPECT_FLOAT_EQ(v.tscale, -1.0f / 64);
    EXPECT_FLOAT_EQ(v.toffset, (32 * 0.001f * 1000 - 8) / -32);
    slot.rotation = 2;
    v = slottexgen(slot, 64, 32, 0);
    EXPECT_FLOAT_EQ(v.sscale, -1.0f / 128);
    EXPECT_FLOAT_EQ(v.tscale, -1.0f / 64);

    // the planes of the z axis (floors) take x and y; the chunk origin moves the offsets
    texgenvalues u = { 0.5f, 0.25f, 0.125f, 0 };
    int origin[3] = { 4096, 8192, 0 };
    float s[4], t[4];
    texgenplanes(0, 2, u, origin, s, t);
    EXPECT_FLOAT_EQ(s[0], 0.5f);
    EXPECT_FLOAT_EQ(s[3], 0.25f + 0.5f * 4096 * 8);
    EXPECT_FLOAT_EQ(t[1], 0.125f);
    EXPECT_FLOAT_EQ(t[3], 0.125f * 8192 * 8);
    // walls (x axis) flip t, and rotation 1 turns the planes
    texgenplanes(0, 0, u, origin, s, t);
    EXPECT_FLOAT_EQ(s[1], 0.5f);
    EXPECT_FLOAT_EQ(t[2], -0.125f);
    texgenplanes(1, 0, u, origin, s, t);
    EXPECT_FLOAT_EQ(s[2], -0.5f);
    EXPECT_FLOAT_EQ(t[1], 0.125f);
    EXPECT_FLOAT_EQ(t[3], 0.125f * 8192 * 8);

    // the tangent frame table
    const float *tangent = orienttangent(3, 2), *binormal = orientbinormal(3, 2);
    EXPECT_EQ(tangent[1], -1);
    EXPECT_EQ(binormal[0], 1);
    EXPECT_EQ(orienttangent(1, 0)[2], -1);
}

TEST(passes, depth_effect_scales)
{
    float S[4], O[4];
    depthfxparams(2, nullptr, -3, S, O);
    EXPECT_FLOAT_EQ(S[0], 0.5f);
    EXPECT_FLOAT_EQ(S[1], 128);
    EXPECT_FLOAT_EQ(S[2], 32768);
    EXPECT_EQ(S[3], 0);
    for(float o : O) EXPECT_EQ(o, 0);
    const float offsets[2] = { 4, 6 };
    depthfxparams(2, offsets, 2, S, O);
    EXPECT_FLOAT_EQ(S[1], 0.5f);
    EXPECT_FLOAT_EQ(O[1], -3);
    EXPECT_EQ(S[2], 0);
    depthfxparams(4, nullptr, 0, S, O);
    EXPECT_FLOAT_EQ(S[3], 0.25f);
}

TEST(passes, query_boxes_show_the_faces_towards_the_eye)
{
    int origin[3] = { 0, 0, 0 }, size[3] = { 10, 10, 10 }, corners[12][3];
    // from outside a corner three faces show; from beside one face only one
    EXPECT_EQ(queryboxcorners(origin, size, fvec3(-5, -5, -5), corners), 12);
    EXPECT_EQ(queryboxcorners(origin, size, fvec3(5, 5, 20), corners), 4);
    // that face is +z: every corner at z 10, in the table's order 5, 4, 3, 2
    for(int i = 0; i < 4; i++) EXPECT_EQ(corners[i][2], 10);
    EXPECT_EQ(corners[0][0], 0);
    EXPECT_EQ(corners[0][1], 0);
    EXPECT_EQ(corners[1][0], 10);
    EXPECT_EQ(corners[1][1], 0);
    // inside the box nothing faces the eye
    EXPECT_EQ(queryboxcorners(origin, size, fvec3(5, 5, 5), corners), 0);
}
