// The particle system: the partkind table game code emits by, the twenty renderer objects that own
// every particle, the emitters, and the map particle effects with their lens flares. Storage,
// ageing, motion and collision are headless (particles.cpp, partrenderers.cpp, mapeffects.cpp); only
// putting quads, texts, bars, bolts and flares on the screen calls GL (particlesgl.cpp).
#pragma once
#include "engine/core/wiring.h"
#include <cstdint>
#include "common/geom.h"

struct texrecord;
struct worldentity;
struct physbody;
struct listrenderer;
struct varendererbase;
struct flarerenderer;

// ---- renderer type word: drawing style in the low byte, flags above ----
enum partdrawstyle
{
    partstylepart = 0,
    partstyletape,
    partstyletrail,
    partstyletext,
    partstyletextup,
    partstylemeter,
    partstylemetervs,
    partstylefireball,
    partstylelightning,
    partstyleflare
};
enum partrendererflags
{
    partmultiply = 0x100,
    partquarter = 0x200,
    partblend = 0x400,
    parttrack = 0x800,
    partglare = 0x1000
};

// the payload: a float, an int or a pointer by renderer (floor height, owner, text, fraction, growth)
union partpayload
{
    float f;
    int32_t i;
    void *p;
};

struct partrecord
{
    fvec3 origin;
    fvec3 target;   // direction (units per 5000 ms) or, for tape and lightning, the end point
    int fademillis; // 5 or less: one frame; negative: a dead vertex-array slot
    int birthtime;  // gametime at emission
    uint8_t colour[3];
    uint8_t vertexflags; // vertex-array renderers only
    float size;
    partpayload payload;
    partrecord *next;  // list renderers: the next node of the list or the pool
    uint32_t identity; // a stable per-particle number (slot or pool serial) for pseudo-random picks
};

struct partrenderer
{
    const char *texpath;
    texrecord *loadedtexture = nullptr;
    int rendertype;
    int gravity;
    int floordecal;

    partrenderer(int type, int gravity, int floordecal, const char *texpath)
        : texpath(texpath), rendertype(type), gravity(gravity), floordecal(floordecal)
    {
    }
    virtual ~partrenderer() {}

    virtual void allocparts(int) {}
    virtual void discardparts() = 0;
    virtual void discardownedparts(void *) {}
    virtual partrecord *emitpart(const fvec3 &origin, const fvec3 &target, int fade, int colour, float size) = 0;
    virtual void stepparts() {}
    virtual void drawparts() = 0;
    virtual bool hasparts() = 0;
    virtual int partcount() = 0;
    virtual bool needsvertexarrays() { return false; }
    virtual void freepartgl() {}

    int style() const { return rendertype & 0xFF; }
};

// the drawing of the renderers that put something on the screen: the GL side installs it
// (particlesgl.cpp); every default draws nothing, so storage and ageing run without a window
struct particledrawing
{
    void (*findshaders)();
    void (*bindtexture)(partrenderer &r);
    void (*quads)(varendererbase &r);
    void (*listbegin)(listrenderer &r);
    void (*listend)(listrenderer &r);
    void (*onepart)(listrenderer &r, partrecord *p, const fvec3 &pos, const fvec3 &target, int blend);
    void (*flares)(flarerenderer &r);
};
extern particledrawing partdraw;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds partdrawwiring = { wiredclient, nullptr, "" };

// ---- shared rules of motion, fading and floor collision ----
// the current position and target of a particle (followed owner, gravity); t: the clamped age used
void partposition(partrenderer &r, const partrecord &p, fvec3 &pos, fvec3 &target, int &t);
// 255 - age * 256 / fade (fades of 5 or less: 255)
int partblendlevel(const partrecord &p);
// the floor collision of a colliding renderer: true when the particle landed (a decal is placed)
bool partlanded(partrenderer &r, partrecord &p, const fvec3 &pos);

// ---- list renderers: particles in linked lists of pooled nodes ----
struct listrenderer : partrenderer
{
    partrecord *list = nullptr;

    using partrenderer::partrenderer;
    void discardparts() override;
    void discardownedparts(void *owner) override;
    partrecord *emitpart(const fvec3 &origin, const fvec3 &target, int fade, int colour, float size) override;
    void drawparts() override;
    bool hasparts() override { return list != nullptr; }
    int partcount() override;

    virtual void freepartpayload(partrecord *) {}
    virtual void beginpartlist() = 0;
    virtual void endpartlist() = 0;
    virtual void drawonepart(partrecord *p, const fvec3 &pos, const fvec3 &target, int blend, int age,
                             const uint8_t colour[3]) = 0;
};
// nodes made so far by the shared pool (grown 256 at a time)
int partpoolnodes();

// ---- vertex-array renderers: quads (style 0), tapes (1) and trails (2) ----
struct partvertex
{
    fvec3 pos;
    float s, t;
    uint8_t colour[4];
};
static_assert(sizeof(partvertex) == 24, "particle vertex packs position, texture coordinates and colour");

struct varendererbase : partrenderer
{
    partvertex *verts = nullptr;
    partrecord *parts = nullptr;
    int maxparts = 0, numparts = 0, lastupdate = -1;

    using partrenderer::partrenderer;
    ~varendererbase() override;
    void allocparts(int n) override;
    void discardparts() override
    {
        numparts = 0;
        lastupdate = -1;
    }
    void discardownedparts(void *owner) override;
    partrecord *emitpart(const fvec3 &origin, const fvec3 &target, int fade, int colour, float size) override;
    void stepparts() override;
    void drawparts() override { partdraw.quads(*this); }
    bool hasparts() override { return numparts > 0; }
    int partcount() override { return numparts; }
    bool needsvertexarrays() override { return true; }

    // writes slot i's four vertices; all: texture coordinates and full colour
    void genverts(int i, bool all);
};
template <int S> struct varenderer : varendererbase
{
    varenderer(int type, int gravity, int floordecal, const char *texpath) : varendererbase(type, gravity, floordecal, texpath) {}
};

// ---- text and meter particles ----

struct textrenderer : listrenderer
{
    using listrenderer::listrenderer;
    void freepartpayload(partrecord *p) override;
    void beginpartlist() override { partdraw.listbegin(*this); }
    void endpartlist() override { partdraw.listend(*this); }
    void drawonepart(partrecord *p, const fvec3 &pos, const fvec3 &target, int blend, int, const uint8_t *) override
    {
        partdraw.onepart(*this, p, pos, target, blend);
    }
};
struct meterrenderer : listrenderer
{
    using listrenderer::listrenderer;
    void beginpartlist() override { partdraw.listbegin(*this); }
    void endpartlist() override { partdraw.listend(*this); }
    void drawonepart(partrecord *p, const fvec3 &pos, const fvec3 &target, int blend, int, const uint8_t *) override
    {
        partdraw.onepart(*this, p, pos, target, blend);
    }
};
// explosions: growing balls of fire, drawn by the GL side's explosion pass (explosiongl.cpp); without
// it they age and draw nothing
struct fireballdrawing
{
    void (*begin)();
    void (*end)();
    void (*ball)(partrecord *p, const fvec3 &pos, int blend, int age);
    void (*release)();
};
extern fireballdrawing fireballdraw;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds fireballdrawwiring = { wiredclient, nullptr, "" };
struct fireballrenderer : listrenderer
{
    using listrenderer::listrenderer;
    void beginpartlist() override { fireballdraw.begin(); }
    void endpartlist() override { fireballdraw.end(); }
    void drawonepart(partrecord *p, const fvec3 &pos, const fvec3 &, int blend, int age, const uint8_t *) override
    {
        fireballdraw.ball(p, pos, blend, age);
    }
    void freepartgl() override { fireballdraw.release(); }
};

// ---- lightning ----
extern int jitterx[64], jittery[64], lastjitter;
struct lightningrenderer : listrenderer
{
    using listrenderer::listrenderer;
    void stepparts() override;
    void beginpartlist() override { partdraw.listbegin(*this); }
    void endpartlist() override { partdraw.listend(*this); }
    void drawonepart(partrecord *p, const fvec3 &pos, const fvec3 &target, int blend, int, const uint8_t *) override
    {
        partdraw.onepart(*this, p, pos, target, blend);
    }
};
// the jagged points of a bolt from p to e (at most 65 points); returns the segment count n (points 0..n)
int lightningpoints(const fvec3 &p, const fvec3 &e, float size, fvec3 *points);

// ---- lens flares ----
struct lensflare
{
    fvec3 light, centre;
    float size;
    uint8_t colour[3];
    uint8_t flickering;
};
struct flaresprite
{
    fvec3 pos;
    float size;
    int subimage;
    uint8_t colour[4];
};
struct flarerenderer : partrenderer
{
    int maxflares, numflares = 0, shinetime = 0;
    lensflare *flares;

    flarerenderer(const char *texpath, int maxflares)
        : partrenderer(partstyleflare, 0, 0, texpath), maxflares(maxflares), flares(new lensflare[maxflares])
    {
    }
    ~flarerenderer() override { delete[] flares; }
    void discardparts() override { numflares = 0; }
    partrecord *emitpart(const fvec3 &, const fvec3 &, int, int, float) override { return nullptr; }
    void drawparts() override { partdraw.flares(*this); }
    bool hasparts() override;
    int partcount() override { return numflares; }

    // the sprites of one flare in drawing order (9, or 12 with the flicker); advances shinetime per sparkle
    int flaresprites(const lensflare &f, flaresprite out[12]);
    void addflare(const fvec3 &light, const fvec3 &centre, float size, const fvec3 &colour, bool flickering);
};

// ---- the kind table and the renderers ----
struct partkind
{
    int renderer;
    int colour;
    float size;
};
enum
{
    numpartkinds = 37,
    numpartrenderers = 20
};
extern const partkind partkindtable[numpartkinds];
extern partrenderer *partrenderers[numpartrenderers];

extern int particlesize, emitmillis, outlinemeters, maxparticles, particleglare, debugparticles, maxparticledistance, maxtrail,
    particletext, explosion2d, flarelights, flarecutoff, flaresize, lnjittermillis, lnjitterradius;

// the view and pass state the particles read, through pointers at the renderer's own variables
// (pointparticleview sets them; until then they point at defaults: no camera, no pass running)
struct particleview
{
    physbody *const *camera;
    const fvec3 *right, *up;
    const bool *shadowpass, *objectsdrawn, *reflecting, *glaring, *refractfogging;
    const int *reflectside, *renderpath, *waterfog;
    const float *reflectz;
    int (*spherevisibility)(float radius, const fvec3 &centre);
};
extern particleview partview;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h);
// each slot is one pointer, as the check counts them
inline constexpr wiringneeds partviewwiring = { wiredclient, nullptr, "" };
// points partview at the renderer's camera, pass flags and culling (GL side)
void pointparticleview();

// what the particles ask of other layers; each default answers "nothing there"
struct particlehooks
{
    // a floor decal of the decals layer (kind, centre, surface normal, radius, colour, sub-image)
    void (*placedecal)(int kind, const fvec3 &centre, const fvec3 &normal, float radius, const uint8_t colour[3], int subimage);
    int (*watercolour)(); // the map's water colour as 0xRRGGBB
};
extern particlehooks particlehook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds particlehookwiring = { wiredclient, nullptr, "" };

void setupparticles();
void clearallparticles();
void releaseparticlegl();
void dropownedparticles(void *owner);
// the particle pass of every scene (GL side)
void drawparticles();
// the debug listing line of renderer i ("12\tpart(m,r,c,2) blood.png")
void debugparticleline(int i, char *out, int len);

// the camera position the particles face and measure distances from
fvec3 partcamera();

// ---- emitters ----
// true while no particle may be added (shadow-map pass, or the frame's game objects already drawn)
bool emittersclosed();
// true while a water reflection or refraction (or the glare scene) is being drawn
bool inwaterview();
void burstparticles(int renderer, int colour, int radius, int count, int fade, const fvec3 &origin, float size);
void spawnburst(int kind, int count, int fade, const fvec3 &origin);
void throttledburst(int kind, int count, int fade, const fvec3 &origin, int chance);
void spawnalongline(int kind, int fade, const fvec3 &from, const fvec3 &to);
partrecord *spawnstreak(const fvec3 &origin, const fvec3 &end, int fade, int kind, void *payload = nullptr);
void spawnprogressbar(const fvec3 &origin, float value, int kind, int fade);
void spawntextlabel(const fvec3 &origin, const char *text, int kind, int fade);
void spawnexplosion(const fvec3 &origin, float maxsize, int kind, int fade);

// ---- map particle effects ----
extern bool emitgate;
extern int lastemitmillis;
int expandcolour12(int c);
void tickmapeffects();
void emitentityparticles(worldentity &e);
void emitshapedparticles(int renderer, int radius, int colour, int shape, int count, int fade, worldentity &e, float size);
