// The Mumble link record, written through the platform's shared memory.
#include "engine/client/mumble.h"
#include <cmath>
#include <cstring>
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/platform/sharedmemory.h"
#include "engine/world/bodies.h"

// the game client's body 0 is the local player
static bool localplayerpose(fvec3 &position, float &yaw, float &pitch)
{
    dynbody *player = activegameclient ? activegameclient->dynentbyindex(0) : nullptr;
    if(!player) return false;
    position = player->pos;
    yaw = player->yaw;
    pitch = player->pitch;
    return true;
}
mumblehooks mumblehook = { localplayerpose };

static void mumblechanged();
// Starts at 1, so the link is wanted by default. A change opens or closes the record at once
// through mumblechanged, with no restart.
int mumble = registerintvar("mumble", 0, 1, 1, &mumble, mumblechanged, identpersist);
unsigned int mumbletick = 0;

static sharedview mumbleview;

static void mumblechanged()
{
    if(mumble) openmumble();
    else closemumble();
}

bool openmumbleat(const char *objectname)
{
    // False covers three cases: the setting is off, the record is already open, or it cannot be
    // opened. A second call while open therefore leaves the view and the name in it alone.
    if(!mumble || sharedviewopen(mumbleview)) return false;
    if(!opensharedview(mumbleview, objectname, mumblelinkbytes)) return false;
    writelinktext((unsigned char *)mumbleview.address + mumblenameoffset, "Quillmarrow", mumblenamechars);
    return true;
}

void openmumble() { openmumbleat(mumblelinkobjectname()); }
void closemumble() { closesharedview(mumbleview); }
bool mumbleopen() { return sharedviewopen(mumbleview); }

static void putle32(unsigned char *out, unsigned int v)
{
    // Low byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
    for(int b = 0; b < 4; b++) out[b] = (unsigned char)(v >> (8 * b));
}

static void putlefloats(unsigned char *out, const fvec3 &v)
{
    for(int i = 0; i < 3; i++) putle32(out + 4 * i, floatbits(v[i]));
}

// Takes radians and returns a unit vector in Mumble's axes: yaw 0 and pitch 0 give (0, 0, 1).
static fvec3 mumbledirection(float yaw, float pitch)
{
    return fvec3(sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch));
}

void updatemumble()
{
    if(!sharedviewopen(mumbleview)) return;
    fvec3 pos;
    float yaw, pitch;
    if(!mumblehook.playerpose(pos, yaw, pitch)) return;
    const float rad = float(M_PI) / 180;
    unsigned char *rec = (unsigned char *)mumbleview.address;
    putle32(rec, 1);
    putle32(rec + 4, ++mumbletick);
    // world units are an eighth of a metre and world z is up; Mumble's y is up
    putlefloats(rec + 8, fvec3(pos.x / 8, pos.z / 8, -pos.y / 8));
    putlefloats(rec + 20, mumbledirection(yaw * rad, pitch * rad));
    // The top vector is the view direction tilted a further 90 degrees: for a level view at yaw 0
    // it is (0, 1, 0), straight up.
    putlefloats(rec + 32, mumbledirection(yaw * rad, (pitch + 90) * rad));
}
