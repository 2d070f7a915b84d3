/*
 * Places the camera for a frame and derives from it the zoom, the view directions, the matrices
 * and the fog. recomputecamera picks the body to look from, which computeviewaim then reads
 * through viewbody. Results are left in globals, so order matters: computeviewmatrices has to run
 * after mvmatrix or projmatrix changes, and before setclipmatrix, which reads the inverse it
 * stores. The fog functions work apart from this, from the fog variables and the map header's
 * liquid colours.
 */
#include "engine/render/camera.h"
#include "engine/core/wiring.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/world/bodies.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/world/physics.h"
#include "engine/world/pvs.h"
#include "engine/world/raycast.h"

physbody *viewcamera = nullptr;
bool cameradetached = false;
float curfov = 100, curhudgunfov = 65;
int zoomstartmillis = 0;

float fovy = 90, aspect = 1;
int farplane = 2048;
float mvmatrix[16], projmatrix[16], mvpmatrix[16], invmvmatrix[16], clipmatrix[16];
fvec3 camdir, camright, camup, worldpos;

float reflectz = 1e16f;
bool reflecting = false, reflectfading = false, refractfogging = false;
int reflectside = 0;
bool glaring = false, envmapping = false, gameobjectsdrawn = false;

static physbody *nosubject() { return nullptr; }
physbody *(*camerasubject)() = nosubject;
static int camerasubjectwired = wirepointer("camerasubject", &camerasubject, nosubject, wiredclient);

// the change hooks make a new field of view visible before the next frame
static void fovchanged() { curfov = fov; }
static void hudgunfovchanged() { curhudgunfov = hudgunfov; }
static void zoomchanged()
{
    // Both 1 and -1 restart the transition clock; 0 needs none, since computezoom then takes the
    // plain fields of view.
    if(zoom) zoomstartmillis = realmillis;
}

// The initialiser registers the variable under its own name and takes the returned value as its
// start. The numbers are lowest, default and highest.
#define CAMERAVAR(name, lo, def, hi, hook, flags) int name = registerintvar(#name, lo, def, hi, &name, hook, flags)
CAMERAVAR(fov, 10, 100, 150, fovchanged, identpersist);
CAMERAVAR(hudgunfov, 10, 65, 150, hudgunfovchanged, 0);
CAMERAVAR(zoom, -1, 0, 1, zoomchanged, 0);
CAMERAVAR(zoomfov, 10, 35, 60, nullptr, identpersist);
CAMERAVAR(hudgunzoomfov, 10, 25, 60, nullptr, 0);
CAMERAVAR(zoominvel, 0, 250, 5000, nullptr, identpersist);
CAMERAVAR(zoomoutvel, 0, 100, 5000, nullptr, identpersist);
CAMERAVAR(thirdperson, 0, 0, 2, nullptr, 0);
CAMERAVAR(thirdpersondistance, 10, 50, 1000, nullptr, 0);
CAMERAVAR(fog, 16, 4000, 1000024, nullptr, identmapsetting);
CAMERAVAR(fogcolour, 0, 0x8099B3, 0xFFFFFF, nullptr, identmapsetting);
CAMERAVAR(reflectclip, 0, 6, 64, nullptr, 0);
CAMERAVAR(wireframe, 0, 0, 1, nullptr, 0);
CAMERAVAR(skyboxglare, 0, 1, 1, nullptr, identpersist);
CAMERAVAR(reflectmms, 0, 1, 1, nullptr, identpersist);
// the liquid fog depths belong to the water effects; the camera's fog reads them
CAMERAVAR(waterfog, 0, 150, 10000, nullptr, identmapsetting);
CAMERAVAR(lavafog, 0, 50, 10000, nullptr, identmapsetting);
float polygonoffsetfactor = registerfloatvar("polygonoffsetfactor", -3.0f, &polygonoffsetfactor, nullptr, 0);
float polygonoffsetunits = registerfloatvar("polygonoffsetunits", -3.0f, &polygonoffsetunits, nullptr, 0);
float depthoffset = registerfloatvar("depthoffset", 0.01f, &depthoffset, nullptr, 0);

// zoom is 1 while zooming or zoomed in, -1 while zooming out and 0 when off. A finished zoom-out
// sets it to 0, and the next call then restores the plain fields of view.
void computezoom()
{
    if(!zoom)
    {
        curfov = fov;
        curhudgunfov = hudgunfov;
        return;
    }
    if(zoom < 0 && curfov >= fov)
    {
        zoom = 0;
        return;
    }
    bool in = zoom > 0;
    float fromfov = in ? fov : zoomfov, tofov = in ? zoomfov : fov;
    float fromgun = in ? hudgunfov : hudgunzoomfov, togun = in ? hudgunzoomfov : hudgunfov;
    int span = in ? zoominvel : zoomoutvel;
    if(span)
    {
        // t falls from 1 at the start to 0 after span ms. Example: fov 100, zoomfov 35, zoominvel
        // 250, 100 ms in: t is 0.6 and curfov is 100 * 0.6 + 35 * 0.4 = 74.
        float t = float(span - (realmillis - zoomstartmillis)) / span;
        if(t > 0)
        {
            curfov = fromfov * t + tofov * (1 - t);
            curhudgunfov = fromgun * t + togun * (1 - t);
            return;
        }
    }
    else if(fabsf(tofov - curfov) >= 1)
    {
        // With a velocity of 0 the change is made in one step.
        curfov = tofov;
        curhudgunfov = togun;
    }
    if(zoom < 0) zoom = 0;
}

// Pitch is limited to -90..90, while yaw wraps into 0 up to but not including 360: -30 becomes
// 330.
void clampcameraangles(physbody *body)
{
    if(body->pitch > 90) body->pitch = 90;
    if(body->pitch < -90) body->pitch = -90;
    while(body->yaw < 0) body->yaw += 360;
    while(body->yaw >= 360) body->yaw -= 360;
}

// Null when no camera has been placed and there is no subject either, so callers have to test for
// it.
physbody *viewbody() { return viewcamera ? viewcamera : camerasubject(); }

// Created on first use and kept, because a detached camera carries its angles from one frame to
// the next.
static physbody *thirdpersonbody = nullptr;

void recomputecamera()
{
    if(activegameclient) activegameclient->placecamera();
    computezoom();
    physbody *player = camerasubject();
    bool detach = thirdperson > 1 || (activegameclient && activegameclient->camerafree());
    // In first person the view is the subject's own body, not a copy; without a subject viewcamera
    // becomes null.
    if((!thirdperson && !detach) || !player)
    {
        viewcamera = player;
        cameradetached = false;
        return;
    }
    if(!thirdpersonbody) thirdpersonbody = new physbody;
    viewcamera = thirdpersonbody;
    // A camera that was already detached takes only the position, so its own yaw and pitch
    // survive. Otherwise the whole body is copied, which also gives a newly detached camera its
    // starting angles.
    if(cameradetached && detach) thirdpersonbody->pos = player->pos;
    else
    {
        *thirdpersonbody = *player;
        cameradetached = detach;
    }
    physbody &c = *thirdpersonbody;
    // The copy brought the player's motion along. It is cleared here so that the steps below start
    // from rest and go straight backward.
    c.forwardmove = -1;
    c.sidemove = 0;
    c.contact = contactfall;
    c.inliquid = 0;
    c.airtime = 0;
    c.velocity = c.fallvelocity = fvec3();
    c.floornormal = fvec3(0, 0, 1);
    c.bodyrole = bodycamera;
    c.eyelevel = 2;
    // each step moves the camera back until something blocks it: it never passes through a wall
    for(int i = 0; i < 10; i++)
        if(!stepphysent(&c, 10, true, thirdpersondistance)) break;
}

void computeviewaim()
{
    physbody *v = viewbody();
    if(!v) return;
    dirfromangles(v->yaw, v->pitch, 1, 0, camdir);
    // Made from yaw alone, so the right vector stays level however far the view is pitched.
    dirfromangles(v->yaw, 0, 0, -1, camright);
    dirfromangles(v->yaw, v->pitch + 90, 1, 0, camup);
    // When the ray hits nothing, the aim point is set two world spans ahead, so worldpos still
    // lies along the view direction.
    if(raycasthitpos(v->pos, camdir, worldpos, 0, rayglass | raynozero) == -1) worldpos = v->pos + camdir * (2.0f * worldspan);
    locateviewcell(v->pos);
}

bool viewoutsideplayer()
{
    physbody *v = viewbody();
    // A reflection pass counts as outside even in first person.
    return v != camerasubject() || cameradetached || reflecting;
}

// Computes a * b for column-major matrices, with row r of column c at 4 * c + r. The product is
// built in a local array, so out may be the same array as a or b.
void multiplymatrices(const float a[16], const float b[16], float out[16])
{
    float r[16];
    for(int c = 0; c < 4; c++)
        for(int row = 0; row < 4; row++)
        {
            float s = 0;
            for(int k = 0; k < 4; k++) s += a[4 * k + row] * b[4 * c + k];
            r[4 * c + row] = s;
        }
    memcpy(out, r, sizeof(r));
}

// Valid only for a rotation plus a translation: the inverse rotation is then the transpose. A
// matrix with scaling would come out wrong.
void invertrigidmatrix(const float m[16], float out[16])
{
    float r[16];
    for(int i = 0; i < 3; i++)
        for(int j = 0; j < 3; j++) r[4 * j + i] = m[4 * i + j];
    // The translation is turned by the inverse rotation and negated: without rotation, 10 along x
    // becomes -10.
    for(int i = 0; i < 3; i++) r[12 + i] = -(r[i] * m[12] + r[4 + i] * m[13] + r[8 + i] * m[14]);
    r[3] = r[7] = r[11] = 0;
    r[15] = 1;
    memcpy(out, r, sizeof(r));
}

void computeviewmatrices()
{
    multiplymatrices(projmatrix, mvmatrix, mvpmatrix);
    invertrigidmatrix(mvmatrix, invmvmatrix);
}

static float signof(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

// Gives the projection an oblique near plane, so that geometry on the negative side of the
// world-space plane is clipped without a separate clip plane.
void setclipmatrix(float a, float b, float c, float d, float out[16])
{
    const float plane[4] = { a, b, c, d };
    float pe[4];
    for(int j = 0; j < 4; j++)
    {
        float s = 0;
        // Planes transform by the inverse transpose, so the plane is multiplied by the inverse
        // view matrix to bring it into eye space.
        for(int i = 0; i < 4; i++) s += plane[i] * invmvmatrix[4 * j + i];
        pe[j] = s;
    }
    const float *p = projmatrix;
    memcpy(out, p, 16 * sizeof(float));
    // The corner of the view volume farthest along the plane's normal, taken back to eye space.
    // The shortcut relies on the sparse layout of a perspective projection, with p[0], p[5] and
    // p[14] not 0.
    float q[4] = { (signof(pe[0]) + p[8]) / p[0], (signof(pe[1]) + p[9]) / p[5], -1, (1 + p[10]) / p[14] };
    float dotq = pe[0] * q[0] + pe[1] * q[1] + pe[2] * q[2] + pe[3] * q[3];
    float scale = 2 / dotq;
    // Only the depth row changes, so screen positions stay as they were. The scale makes the far
    // plane pass through that corner. The 1 added to out[10] subtracts the w row, which is (0, 0,
    // -1, 0).
    out[2] = pe[0] * scale;
    out[6] = pe[1] * scale;
    out[10] = pe[2] * scale + 1;
    out[14] = pe[3] * scale;
}

void liquidcolour(int material, uint8_t rgb[3])
{
    const uint8_t *c = material == matlava ? worldheader.lavacolour : worldheader.watercolour;
    static const uint8_t water[3] = { 20, 70, 80 }, lava[3] = { 255, 64, 0 };
    // A colour of all zeros in the map header counts as unset, so a map cannot ask for pure black
    // liquid.
    if(!c[0] && !c[1] && !c[2]) c = material == matlava ? lava : water;
    memcpy(rgb, c, 3);
}

// Adds one material's share to f and never resets it, so calls whose weights sum to 1 give an
// average.
void blendfog(int material, float weight, float logweight, fogsetting &f)
{
    if(material == matwater || material == matlava)
    {
        uint8_t rgb[3];
        liquidcolour(material, rgb);
        for(int i = 0; i < 3; i++) f.colour[i] += weight * rgb[i] / 255.0f;
        int depth = material == matlava ? lavafog : waterfog;
        // Four times the depth, at least 32 and at most fog: waterfog 150 gives 600, and 0 gives
        // 32. A liquid adds nothing to the start distance.
        f.end += logweight * std::min(std::max(4 * depth, 32), fog);
        return;
    }
    f.colour[0] += weight * ((fogcolour >> 16) & 0xFF) / 255.0f;
    f.colour[1] += weight * ((fogcolour >> 8) & 0xFF) / 255.0f;
    f.colour[2] += weight * (fogcolour & 0xFF) / 255.0f;
    // With fog at 4000, full weight adds (4000 + 64) / 8 = 508 to the start.
    f.start += logweight * (fog + 64) / 8;
    f.end += logweight * fog;
}

fogsetting computefog(int fogmat, int abovemat, float blend)
{
    fogsetting f;
    f.colour[0] = f.colour[1] = f.colour[2] = 0;
    f.colour[3] = 1;
    // Colours blend linearly but distances by this logarithm, which still maps 0 to 0 and 1 to 1.
    // At a blend of 0.5 it is about 0.88, so the distances are already close to those of fogmat.
    float logblend = logf(255 * blend + 1) / logf(256);
    blendfog(fogmat, blend, logblend, f);
    if(blend < 1) blendfog(abovemat, 1 - blend, 1 - logblend, f);
    return f;
}

void planarfogvalues(float a, float b, float s1, float s2, float select[4], float plane[4])
{
    bool planar = a || b;
    // With a and b both 0 the first selector is 1 and the plane is all zeros; otherwise the
    // selector is 0 and the plane carries a and -b.
    select[0] = planar ? 0 : 1;
    select[1] = s1;
    select[2] = s2;
    select[3] = 0;
    plane[0] = plane[1] = 0;
    plane[2] = planar ? a : 0;
    plane[3] = planar ? -b : 0;
}
