/*
 * Keeps the HUD's settings and the state that outlives a frame, and does the arithmetic on it.
 * Hits raise damageflash and damagecompassvalues, and the two fade functions lower them by one
 * frame's step. The held statistics and the crosshair names work apart from these.
 */
#include "engine/render/hud.h"
#include <algorithm>
#include <cmath>
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/world/bodies.h"
#include "engine/world/octree.h"

#define HUDVAR(name, lo, def, hi, flags) int name = registerintvar(#name, lo, def, hi, &name, nullptr, flags)
HUDVAR(damagecompass, 0, 1, 1, identpersist);
HUDVAR(damagecompassfade, 1, 1000, 10000, identpersist);
HUDVAR(damagecompasssize, 1, 30, 100, identpersist);
HUDVAR(damagecompassalpha, 1, 25, 100, identpersist);
HUDVAR(damagecompassmin, 1, 25, 1000, identpersist);
HUDVAR(damagecompassmax, 1, 200, 1000, identpersist);
HUDVAR(damageblend, 0, 1, 1, identpersist);
HUDVAR(damageblendfactor, 1, 300, 1000, identpersist);
HUDVAR(hidestats, 0, 0, 1, identpersist);
HUDVAR(hidehud, 0, 0, 1, identpersist);
HUDVAR(crosshairsize, 0, 15, 50, identpersist);
HUDVAR(cursorsize, 0, 30, 50, identpersist);
HUDVAR(crosshairfx, 0, 1, 1, identpersist);
HUDVAR(showfpsrange, 0, 0, 1, identpersist);
HUDVAR(showeditstats, 0, 0, 1, 0);
HUDVAR(statrate, 0, 200, 1000, 0);

float damagecompassvalues[4] = { 0, 0, 0, 0 };
float damageflash = 0;

void adddamageblend(int amount)
{
    if(damageblend) damageflash += amount;
}

int damagequadrant(const fvec3 &eye, float camerayaw, const fvec3 &source)
{
    fvec3 delta = source - eye;
    // a source at the camera counts as straight ahead
    if(delta.magnitude() < 4) return 0;
    float yaw = 0, pitch = 0;
    anglesfromdir(delta, yaw, pitch);
    yaw -= camerayaw;
    if(yaw < 0) yaw += 360;
    // Adding 45 centres quadrant 0 on the view direction: a relative yaw of 350 gives 395 % 360 =
    // 35, quadrant 0, and 50 gives 95 / 90 = 1.
    return (((int)yaw + 45) % 360) / 90;
}

void adddamagecompass(int damage, const fvec3 &source)
{
    if(!damagecompass) return;
    physbody *v = viewbody();
    fvec3 eye = v ? v->pos : fvec3();
    int q = damagequadrant(eye, v ? v->yaw : 0, source);
    float &value = damagecompassvalues[q];
    // With the defaults a hit of 10 counts as 25 and adds 25 / 200 = 0.125; the sum stops at 1.
    value = std::min(1.0f, value + (float)std::max(damage, damagecompassmin) / damagecompassmax);
}

float compassscale(float v) { return logf(31 * v + 1) / logf(32); }

void fadedamagecompass(int step)
{
    for(float &v : damagecompassvalues)
    {
        if(v <= 0) continue;
        // The fade is linear on the drawn scale, which is then inverted back to a value: a full
        // quadrant after 100 of the default 1000 has p = 0.9 and v = (32^0.9 - 1) / 31 = 0.70.
        float p = compassscale(v) - (float)step / damagecompassfade;
        v = p > 0 ? (powf(32, p) - 1) / 31 : 0;
    }
}

void fadedamageflash(int step)
{
    damageflash -= step * 100.0f / damageblendfactor;
    if(damageflash < 0) damageflash = 0;
}

void liquidtint(int fogmat, int abovemat, float blend, float rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0;
    int mats[2] = { fogmat, abovemat };
    float weights[2] = { blend, 1 - blend };
    for(int k = 0; k < 2; k++)
    {
        int m = mats[k];
        float w = weights[k];
        if(m != matwater && m != matlava)
        {
            for(int i = 0; i < 3; i++) rgb[i] += w;
            continue;
        }
        uint8_t c[3];
        liquidcolour(m, c);
        float top = std::max(c[0], std::max(c[1], c[2]));
        float d = std::min(top * 7 / 8 + 32, 255.0f);
        // A brightest channel of 64 gives d = 64 * 7 / 8 + 32 = 88 and a factor of 0.73; no factor
        // falls below 0.4.
        for(int i = 0; i < 3; i++) rgb[i] += w * std::max(c[i] / d, 0.4f);
    }
}

heldstats editstats;

void updateheldstats(heldstats &s, const int now[heldstatcount], int millis, int rate)
{
    // a rate of 0 refreshes every frame (and must not divide)
    if(millis - s.lastupdate >= rate)
    {
        for(int i = 0; i < heldstatcount; i++) s.previous[i] = s.shown[i];
        // Rounding down keeps the periods aligned: at 1234 with a rate of 200 it stores 1200, so
        // the next refresh is due at 1400.
        s.lastupdate = rate > 0 ? millis - millis % rate : millis;
    }
    // A number equal to its previous copy may still take a new value; once changed, it holds until
    // the next copy.
    for(int i = 0; i < heldstatcount; i++)
        if(s.shown[i] == s.previous[i]) s.shown[i] = now[i];
}

fixedstring crosshairnames[crosshairslots];

int crosshairslot(int index) { return index >= 0 && index < crosshairslots ? index : -1; }

const char *defaultcrosshair(int index)
{
    const char *path = activegameclient ? activegameclient->crosshairpath(index) : nullptr;
    return path ? path : "data/crosshair.png";
}

void savecrosshairs(FILE *f)
{
    for(int i = 0; i < crosshairslots; i++)
        if(crosshairnames[i].text[0]) fprintf(f, "loadcrosshair \"%s\" %d\n", crosshairnames[i].text, i);
    fprintf(f, "\n");
}
