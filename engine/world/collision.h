// Collision: may a body stand where it now is, given the direction it came from? Tests the body
// against the cells its box overlaps (solid cells through their exposed sides, shaped cells through
// their cached clip shapes, clip materials), the map models linked into those cells and the other
// bodies. Also owns the ring of cached clip shapes that collision and ray casts share.
#pragma once
#include "engine/core/wiring.h"
#include <cstdint>
#include "common/geom.h"
#include "common/growarray.h"

struct physbody;
struct octcube;
struct clipplaneset;
struct bihtree;

// results of the last collisiontest (reset at its start)
extern bool hitinside;    // overlaps something without a usable wall
extern physbody *hitbody; // the other body hit, or null
extern fvec3 hitwall;     // normal of the wall hit, from the obstacle toward the body; zero when none
extern float hitdepth;    // overlap along the last box-face wall (negative), -1e10 when none

// what collision and ray casts need of a map model (filled by the model layer through physhook)
struct mapmodelshape
{
    fvec3 centre, halfextents; // the model's bounding box in model space
    float collideradius = 0;   // > 0 replaces the x and y extents and centres the box on x, y
    float collideheight = 0;   // > 0: the box spans 0 .. this height
    bool collide = true;       // takes part in collision and ordinary ray casts
    bool ellipse = false;      // collides as an elliptic cylinder with ellipse bodies
    bool shadow = true;        // casts shadows (shadow rays)
    bihtree *tree = nullptr;   // triangle tree for ray tests, null when the model has none
};

// the box (centre and half-extents in model space, before the entity's yaw) a body meets: the
// collision cylinder's radius and height replace the model box where the model has them
void mapmodelcollidebox(const mapmodelshape &m, fvec3 &centre, fvec3 &halfextents);

// calls from physics into higher layers; every slot starts as a working default
struct physhooks
{
    // the collision shape of a map-model table row; false when the row has no model.
    // The default takes the row's box from maphook.mapmodelbounds, collides by box, has no tree.
    bool (*mapmodelshapeof)(int modelindex, mapmodelshape &out);
    // the view camera (the body the view is drawn from) for phystest; the default has none
    physbody *(*viewcamera)();
};
extern physhooks physhook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
// (the dedicated server moves no body: it holds no world)
inline constexpr wiringneeds physhookwiring = { wiredclient, nullptr, "" };
void resetphyshooks();

// between these calls only the body moves (the substeps of its physics steps): its tests gather the
// cells and bodies around it once and filter those short lists, with the results of the full walk.
// Each step calls it again; true when this call opened the span, which its caller then closes
bool beginbodysteps(physbody *body);
void endbodysteps();
// after a call into the game inside a span, which may have changed anything: the span's lists are
// gathered anew
void regatherbodysteps();
// materialat for a body; inside its span a point in the leaf of its last lookup is answered from it
uint8_t bodymaterialat(const physbody *body, const float pos[3]);
// true when the body at its pos collides with nothing; cutoff ignores clip planes the motion leaves
bool collisiontest(physbody *body, const fvec3 &dir, float cutoff, bool testbodies);
// true when every test of the stepping body at p, and at p lowered by drop, is certainly free and
// changes no result but the reset; the results are then reset as those tests leave them
bool testsfreeat(const physbody *body, const fvec3 &p, float drop);
// the cell's clip shape, built into the next ring record when missing or reused
clipplaneset &cachedclipshape(octcube &c, int x, int y, int z, int size);
// the body's box against one box (true: apart or merely inside)
bool boxoverlaptest(physbody *body, const fvec3 &dir, const fvec3 &centre, float halfx, float halfy, float above, float below,
                    uint8_t visiblemask, bool solid);
// the body's ellipse against a vertical elliptic cylinder turned by yaw
bool ellipseoverlaptest(physbody *body, const fvec3 &dir, const fvec3 &centre, float yaw, float halfx, float halfy, float above,
                        float below);
// one leaf cell
bool cellcollide(physbody *body, const fvec3 &dir, float cutoff, octcube &c, int x, int y, int z, int size, bool solid);
// every map model of a cell's list
bool mapmodelhit(physbody *body, const fvec3 &dir, const growarray<int> &mapmodels);
// every other body near the body
bool bodieshit(physbody *body, const fvec3 &dir);
// one other body, its depth below centre grown by extradepth
bool bodypaircollide(physbody *body, physbody *other, const fvec3 &dir, float extradepth);
// the children of one cell the box overlaps, recursively
bool subtreecollide(physbody *body, const fvec3 &dir, float cutoff, const int boxmin[3], const int boxsize[3], octcube *cells,
                    const int origin[3], int childsize);
// empties every clip-shape record and the ring cursor (world reset, tests)
void resetclipcache();
