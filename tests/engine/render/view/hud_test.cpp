#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/render/hud.h"
#include "engine/world/bodies.h"

TEST(hud, damage_compass_quadrants_and_amounts)
{
    // a hit of 10 with damagecompassmin 25 counts 25 / 200
    physbody eye;
    eye.pos = fvec3(100, 100, 50);
    eye.yaw = 90;
    viewcamera = &eye;
    for(float &v : damagecompassvalues) v = 0;
    fvec3 ahead, behind;
    dirfromangles(eye.yaw, 0, 1, 0, ahead);
    dirfromangles(eye.yaw, 0, -1, 0, behind);
    adddamagecompass(10, eye.pos + ahead * 100);
    EXPECT_FLOAT_EQ(damagecompassvalues[0], 0.125f);
    // 100 units behind the camera fills quadrant 2
    adddamagecompass(10, eye.pos + behind * 100);
    EXPECT_FLOAT_EQ(damagecompassvalues[2], 0.125f);
    // a source within 4 units counts as straight ahead; values are cut at 1
    adddamagecompass(500, eye.pos + fvec3(0, 3, 0));
    EXPECT_FLOAT_EQ(damagecompassvalues[0], 1);
    // fading in the logarithmic scale: a full quadrant loses one unit of scale per damagecompassfade ms
    fadedamagecompass(500);
    EXPECT_NEAR(compassscale(damagecompassvalues[0]), 0.5f, 1e-5);
    fadedamagecompass(1000);
    EXPECT_EQ(damagecompassvalues[0], 0);
    viewcamera = nullptr;
    for(float &v : damagecompassvalues) v = 0;
}

TEST(hud, damage_flash_lasts_in_proportion)
{
    damageflash = 0;
    adddamageblend(50);
    // 50 damage with damageblendfactor 300 lasts 150 ms of game time
    fadedamageflash(149);
    EXPECT_GT(damageflash, 0);
    fadedamageflash(1);
    EXPECT_LE(damageflash, 1e-4f);
    fadedamageflash(10);
    EXPECT_EQ(damageflash, 0);
}

TEST(hud, liquid_tint)
{
    float rgb[3];
    liquidtint(0, 0, 1, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 1);
    // the default water (20, 70, 80): d = 80 * 7 / 8 + 32 = 102
    liquidtint(1, 0, 1, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.4f);
    EXPECT_NEAR(rgb[1], 70 / 102.0f, 1e-6);
    liquidtint(1, 0, 0.5f, rgb);
    EXPECT_NEAR(rgb[2], 0.5f * 80 / 102.0f + 0.5f, 1e-6);
}

TEST(hud, held_statistics_change_once_per_period)
{
    heldstats s;
    int a[heldstatcount] = { 1, 1, 1, 1, 1, 1, 1, 1 }, b[heldstatcount] = { 2, 2, 2, 2, 2, 2, 2, 2 };
    updateheldstats(s, a, 1000, 200);
    EXPECT_EQ(s.shown[0], 1);
    // within the period a number that changed once holds
    updateheldstats(s, b, 1050, 200);
    EXPECT_EQ(s.shown[0], 1);
    updateheldstats(s, b, 1250, 200);
    EXPECT_EQ(s.shown[0], 2);
    EXPECT_EQ(s.lastupdate, 1200);
    // statrate 0 refreshes every frame and divides by nothing
    updateheldstats(s, a, 1251, 0);
    EXPECT_EQ(s.shown[0], 1);
    updateheldstats(s, b, 1251, 0);
    EXPECT_EQ(s.shown[0], 2);
}

TEST(hud, crosshair_slots_and_saved_lines)
{
    // a game's answer above 3 has no slot, like a negative one
    EXPECT_EQ(crosshairslot(0), 0);
    EXPECT_EQ(crosshairslot(3), 3);
    EXPECT_EQ(crosshairslot(4), -1);
    EXPECT_EQ(crosshairslot(-1), -1);
    EXPECT_STREQ(defaultcrosshair(1), "data/crosshair.png");

    for(fixedstring &n : crosshairnames) n.copy("");
    crosshairnames[2].copy("data/hit.png");
    char buffer[256] = { 0 };
    FILE *f = fmemopen(buffer, sizeof(buffer), "w");
    savecrosshairs(f);
    fclose(f);
    EXPECT_EQ(std::string(buffer), "loadcrosshair \"data/hit.png\" 2\n\n");
    crosshairnames[2].copy("");
}
