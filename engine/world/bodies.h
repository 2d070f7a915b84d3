// Moving bodies: the record every mover starts with, its small enumerations, the per-frame grid that
// finds bodies near a point, the interpolation of shown positions and the angle helpers.
// The game modules own and allocate bodies; the physics only holds pointers within one frame.
#pragma once
#include <cstdint>
#include <cstring>
#include "common/geom.h"
#include "common/growarray.h"

// how a body touches the world; 2 and up touch a surface, 3 and up stand on one
enum contactstate : uint8_t
{
    contactfloat = 0,
    contactfall = 1,
    contactslide = 2,
    contactslope = 3,
    contactfloor = 4,
    contactstepup = 5,
    contactstepdown = 6,
    contactbounce = 7
};
// the names phystest prints, by contactstate
extern const char *const contactnames[8];

// life state; 2 is the game modules' own and counts as not alive
enum bodystate : uint8_t
{
    bodyalive = 0,
    bodydead = 1,
    bodylagged = 3,
    bodyediting = 4,
    bodyspectator = 5
};
// what drives a body
enum bodykind : uint8_t
{
    bodyplayer = 0,
    bodyai = 1,
    bodymovable = 2,
    bodycamera = 3,
    bodybouncer = 4
};
// shape against other bodies
enum collideshape : uint8_t
{
    shapebox = 0,
    shapeellipse = 1
};

struct physbody
{
    fvec3 pos;           // the eye point: the body spans pos.z - eyelevel .. pos.z + headroom
    float radius = 4.1f; // beside pos: the grid and the near-body scans read the two together
    fvec3 velocity;      // keys, jumping and friction, units per second
    fvec3 fallvelocity;  // gravity and slope pull, kept apart
    fvec3 interpdelta;   // position before the frame's last substep minus after it
    fvec3 physpos;       // physics position after the frame's last substep
    float yaw = 270, pitch = 0, roll = 0;
    float topspeed = 100;
    int32_t airtime = 0; // ms falling since the last floor contact
    float eyelevel = 14;
    float headroom = 1;
    float boxhalfx = 4.1f, boxhalfy = 4.1f;
    float floormargin = 0; // extra height tolerated below the body during a step-up's floor probe
    fvec3 floornormal = fvec3(0, 0, 1);
    int32_t inliquid = 0; // 0 none, 1 water, 2 lava
    uint8_t jumprequest = 0;
    uint8_t wasblocked = 0;
    uint8_t inmotion = 1;
    physbody *standingon = nullptr;
    int32_t lastmovetime = 0;
    int32_t laststeptime = 0;
    int32_t pushersfirst = 0; // platform moves: chain heads, -1 none
    int32_t ridersfirst = 0;
    int8_t forwardmove = 0; // -1 back, 0, 1 forward
    int8_t sidemove = 0;    // -1 right, 0, 1 left
    contactstate contact = contactfall;
    bodystate lifestate = bodyalive;
    bodystate savedstate = bodyalive;
    bodykind bodyrole = bodyplayer;
    collideshape shape = shapeellipse;
    uint8_t keyleft = 0, keyright = 0, keyforward = 0, keyback = 0;
    float aimyaw = 0;
    float turnrate = 0; // degrees per second toward aimyaw; 0 does not turn

    virtual ~physbody() {}
};

// one resolved animation of a model part: the model code's record, kept in bodies for cross-fades
struct animselection
{
    int animcode = 0;
    int firstframe = 0, framecount = 0;
    int basetime = 0;
    float frametime = 0; // milliseconds per frame
    uint32_t seed = 0;   // picks among an animation's variants
};
// a body's memory of one animation slot: what it showed before and now, and since when
struct animblendslot
{
    animselection previous, current;
    int switchtime = -1;            // gametime of the last change; -1 never switched
    const void *lastpart = nullptr; // the model part last drawn with the slot (identity only, never read)
};

// a body as the model code sees it: physics touches only the physbody part
struct dynbody : physbody
{
    animblendslot animblend[2];
    int lastdrawn = 0; // gametime of the body's last model draw
    uint32_t animid;   // stable per-body number: variant seeds and animation offsets
    fvec3 lightcolour = fvec3(1, 1, 1);
    fvec3 lightdir = fvec3(0, 0, 1);
    void *query = nullptr; // occlusion query of the model pass
    int lighttime = -1;    // gametime the light above was last computed at
    int occluded = 0;      // 3 after a PVS or chunk rejection, else the query rejections in a row up to 2

    dynbody() : animid(nextanimid()) {}
    // bodies are numbered as they are made; the number is spread over 32 bits so that neighbouring
    // bodies get unrelated variant seeds and animation offsets
    static uint32_t nextanimid()
    {
        static uint32_t made = 0;
        return ++made * 2654435761u;
    }
};

// body grid settings
extern int dynentsize; // log2 of the grid cell size
extern int physinterp; // interpolate the shown position of local bodies and bouncers

// makes every grid slot stale (each frame, and whenever bodies are added or removed)
void invalidatedynents();
// the alive bodies whose square overlaps the horizontal cell, refreshed when stale
growarray<physbody *> &bodygridcell(int x, int y);
// fills the cells of a block of at most two by two that are not yet filled, as bodygridcell would one by one
void fillbodygrid(int x0, int x1, int y0, int y1);
// adds a moved body to every valid slot its square overlaps
void gridlinkdynent(physbody *body);
// some listed body lies within distance of the point (map triggers)
bool bodynearpoint(const fvec3 &point, float distance);
// counts every change of any grid list (fills, links, invalidation): a reader that saw the same
// count saw the same lists
extern uint32_t bodygridchanges;
// the grid cells covering centre +- r on one axis
extern int worldspan;
inline void bodycellrange(float centre, float r, int &first, int &last)
{
    // clamped as floats first: a wild position never overflows the conversion, NaN covers nothing
    // (a NaN fails both comparisons)
    float flo = centre - r, fhi = centre + r, top = float(worldspan - 1);
    if(!(flo <= top && fhi >= 0))
    {
        first = 0;
        last = -1;
        return;
    }
    if(flo < 0) flo = 0;
    if(fhi > top) fhi = top;
    first = int(flo) >> dynentsize;
    last = int(fhi) >> dynentsize;
}
// the shown position of an interpolating body from physpos and interpdelta
void interpolatebody(physbody *body);
// turns a box (centre offset and half-extents, x and y) by an integer yaw rounded to 15 degrees
void turnboundsbyyaw(fvec3 &centre, fvec3 &halfextents, int yaw);
// direction of motion for a heading and key state (not normalised)
void dirfromangles(float yaw, float pitch, int move, int strafe, fvec3 &out);
// the sine and cosine of the last heading asked of it, for one caller that turns seldom
struct headingsines
{
    uint32_t bits;
    float s, c;
    bool known = false;
};
const float headingdegtorad = 0.017453292f; // degrees to radians, as the angle helpers turn them
// dirfromangles, taking the heading's sine and cosine from last while the heading keeps its bits
void dirfromanglesslow(float yaw, float pitch, int move, int strafe, fvec3 &out, headingsines &last);
inline void dirfromangles(float yaw, float pitch, int move, int strafe, fvec3 &out, headingsines &last)
{
    // a level heading already known is worked out in place, with dirfromanglesslow's own sums
    float y = yaw * headingdegtorad;
    uint32_t bits = floatbits(y);
    if(pitch || !last.known || last.bits != bits)
    {
        dirfromanglesslow(yaw, pitch, move, strafe, out, last);
        return;
    }
    float sy = last.s, cy = last.c;
    if(move)
    {
        out.x = sy * move;
        out.y = -cy * move;
    }
    else out.x = out.y = 0;
    out.z = 0;
    if(strafe)
    {
        out.x -= cy * strafe;
        out.y -= sy * strafe;
    }
}
// yaw and pitch of a direction
void anglesfromdir(const fvec3 &dir, float &yaw, float &pitch);
// frees the grid lists' storage (exit, tests)
void releasebodygrid();
