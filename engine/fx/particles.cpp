// The partkind table, the twenty renderer objects, the particle settings, the whole-system
// operations and the emitters. No GL here.
#include "engine/fx/particles.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "common/random.h"
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/world/bodies.h"
#include "engine/world/raycast.h"

// Each row gives an index into partrenderers, a colour and a base size, and the row number is the
// kind. Kinds can share a renderer and differ in colour: 8 and 9 both use renderer 8. Rows with
// renderer -1 are empty and are refused by kindrow.
const partkind partkindtable[numpartkinds] = {
    { 1, 0xB49B4B, 0.24f },  { 2, 0x897661, 0.6f },  { 3, 0x3232FF, 0.32f }, { 0, 0x60FFFF, 2.96f },  { 4, 0xFFC8C8, 4.8f },
    { 5, 0x897661, 2.4f },   { 6, 0xFFFFFF, 4.8f },  { 7, 0xFFFFFF, 4.8f },  { 8, 0xFF4B19, 4.0f },   { 8, 0x32FF64, 4.0f },
    { 9, 0xFFC864, 0.28f },  { 10, 0x1EC850, 2.0f }, { 7, 0xFFFFFF, 2.0f },  { 10, 0xFF4B19, 2.0f },  { 10, 0xB4B4B4, 2.0f },
    { 8, 0xFFC864, 4.0f },   { 10, 0x6496FF, 2.0f }, { 11, 0xFF1932, 2.0f }, { 11, 0x3219FF, 2.0f },  { 12, 0xFF1932, 2.0f },
    { 12, 0x3219FF, 2.0f },  { 13, 0x897661, 0.6f }, { 14, 0xFF8080, 4.0f }, { 14, 0xA0C080, 4.0f },  { -1, 0, 0 },
    { 16, 0x897661, 2.4f },  { -1, 0, 0 },           { -1, 0, 0 },           { 15, 0xFFFFFF, 0.28f }, { 15, 0xFF2222, 0.28f },
    { 15, 0x2222FF, 0.28f }, { 18, 0x802020, 4.8f }, { 18, 0x2020FF, 4.8f }, { 18, 0x208020, 4.8f },  { 8, 0x6496FF, 4.0f },
    { 14, 0x802020, 4.8f },  { 14, 0x2020FF, 4.8f },
};

// The renderers' storage is sized by maxparticles, so a new limit runs the whole set-up again,
// shader lookup included.
static void maxparticleschanged() { setupparticles(); }

// A percentage applied by scaledsize when a particle is emitted; the sizes of progress bars and
// text labels do not pass through it.
int particlesize = registerintvar("particlesize", 20, 100, 500, &particlesize, nullptr, identpersist);
int emitmillis = registerintvar("emitmillis", 1, 17, 1000, &emitmillis, nullptr, identpersist);
int outlinemeters = registerintvar("outlinemeters", 0, 0, 1, &outlinemeters, nullptr, identpersist);
int maxparticles = registerintvar("maxparticles", 10, 4000, 40000, &maxparticles, maxparticleschanged, identpersist);
int particleglare = registerintvar("particleglare", 0, 4, 100, &particleglare, nullptr, identpersist);
int debugparticles = registerintvar("debugparticles", 0, 0, 1, &debugparticles, nullptr, 0);
// Measured from the camera to the origin of a burst. The other emitters here do not test it.
int maxparticledistance = registerintvar("maxparticledistance", 256, 1024, 4096, &maxparticledistance, nullptr, identpersist);
// The most particles one spawnalongline call may emit.
int maxtrail = registerintvar("maxtrail", 1, 500, 10000, &maxtrail, nullptr, identpersist);
int particletext = registerintvar("particletext", 0, 1, 1, &particletext, nullptr, identpersist);
int explosion2d = registerintvar("explosion2d", 0, 0, 1, &explosion2d, nullptr, identpersist);
int flarelights = registerintvar("flarelights", 0, 0, 1, &flarelights, nullptr, 0);
int flarecutoff = registerintvar("flarecutoff", 0, 1000, 10000, &flarecutoff, nullptr, identpersist);
int flaresize = registerintvar("flaresize", 20, 100, 500, &flaresize, nullptr, identpersist);
int lnjittermillis = registerintvar("lnjittermillis", 0, 100, 1000, &lnjittermillis, nullptr, 0);
int lnjitterradius = registerintvar("lnjitterradius", 0, 2, 100, &lnjitterradius, nullptr, 0);

static physbody *nocamera = nullptr;
static const fvec3 noaxis;
static const bool nopass = false;
static const int zero = 0;
static const float noplane = 1e16f;
static int allvisible(float, const fvec3 &) { return 0; }
// Except for the last slot the view is passed as pointers, so emitters read current values without
// being told of changes. The defaults point at constants, which keeps each of them valid to
// dereference before wiring.
static constexpr particleview partviewdefaults = { &nocamera, &noaxis, &noaxis, &nopass, &nopass,  &nopass,   &nopass,
                                                   &nopass,   &zero,   &zero,   &zero,   &noplane, allvisible };
particleview partview = partviewdefaults;
static int partviewwired =
    wiretable("partview", &partview, &partviewdefaults, sizeof(partview), partviewwiring,
              { WIRINGSLOT(particleview, camera), WIRINGSLOT(particleview, right), WIRINGSLOT(particleview, up),
                WIRINGSLOT(particleview, shadowpass), WIRINGSLOT(particleview, objectsdrawn),
                WIRINGSLOT(particleview, reflecting), WIRINGSLOT(particleview, glaring), WIRINGSLOT(particleview, refractfogging),
                WIRINGSLOT(particleview, reflectside), WIRINGSLOT(particleview, renderpath), WIRINGSLOT(particleview, waterfog),
                WIRINGSLOT(particleview, reflectz), WIRINGSLOT(particleview, spherevisibility) });

static void nothing() {}
// Makes a do-nothing function for any parameter list. The types given in the table below must
// match the slot signatures exactly.
template <class... A> static void ignore(A...) {}
static constexpr particledrawing partdrawdefaults = { nothing,
                                                      ignore<partrenderer &>,
                                                      ignore<varendererbase &>,
                                                      ignore<listrenderer &>,
                                                      ignore<listrenderer &>,
                                                      ignore<listrenderer &, partrecord *, const fvec3 &, const fvec3 &, int>,
                                                      ignore<flarerenderer &> };
particledrawing partdraw = partdrawdefaults;
static int partdrawwired =
    wiretable("partdraw", &partdraw, &partdrawdefaults, sizeof(partdraw), partdrawwiring,
              { WIRINGSLOT(particledrawing, findshaders), WIRINGSLOT(particledrawing, bindtexture),
                WIRINGSLOT(particledrawing, quads), WIRINGSLOT(particledrawing, listbegin), WIRINGSLOT(particledrawing, listend),
                WIRINGSLOT(particledrawing, onepart), WIRINGSLOT(particledrawing, flares) });

static void noball(partrecord *, const fvec3 &, int, int) {}
static constexpr fireballdrawing fireballdrawdefaults = { nothing, nothing, noball, nothing };
fireballdrawing fireballdraw = fireballdrawdefaults;
static int fireballdrawwired =
    wiretable("fireballdraw", &fireballdraw, &fireballdrawdefaults, sizeof(fireballdraw), fireballdrawwiring,
              { WIRINGSLOT(fireballdrawing, begin), WIRINGSLOT(fireballdrawing, end), WIRINGSLOT(fireballdrawing, ball),
                WIRINGSLOT(fireballdrawing, release) });

static void nodecal(int, const fvec3 &, const fvec3 &, float, const uint8_t *, int) {}
static int nowatercolour() { return 0x14465A; }
static constexpr particlehooks particlehookdefaults = { nodecal, nowatercolour };
particlehooks particlehook = particlehookdefaults;
static int particlehookwired =
    wiretable("particlehook", &particlehook, &particlehookdefaults, sizeof(particlehook), particlehookwiring,
              { WIRINGSLOT(particlehooks, placedecal), WIRINGSLOT(particlehooks, watercolour) });

// the static renderers; the twelve vertex-array ones are made on the heap and kept
static textrenderer texts8(partstyletextup | partblend, -8, 0, nullptr), texts10(partstyletext | partblend, 0, 0, nullptr);
static meterrenderer meters11(partstylemeter | partblend, 0, 0, nullptr), meters12(partstylemetervs | partblend, 0, 0, nullptr);
static fireballrenderer fireballs14(partstylefireball | partglare, 0, 0, "packages/particles/explosion.jpg"),
    fireballs18(partstylefireball, 0, 0, "packages/particles/explosion.jpg");
// parttrack means the payload is read as an owner, so setfloatpayload leaves particles of this
// renderer alone.
static lightningrenderer lightning15(partstylelightning | parttrack | partglare, 0, 0, "packages/particles/lightning.jpg");
static flarerenderer flares19("packages/particles/lensflares.png", 64);

// The position in this array is the renderer number used in partkindtable, and the digits in the
// static objects' names match it. Moving an entry would send kinds to the wrong renderer.
partrenderer *partrenderers[numpartrenderers] = {
    new varenderer<0>(0x300, 2, 1, "packages/particles/blood.png"),
    new varenderer<0>(0x1000, 2, 0, "packages/particles/spark.png"),
    new varenderer<0>(0, -20, 0, "packages/particles/smoke.png"),
    new varenderer<0>(0x1000, 20, 0, "packages/particles/base.png"),
    new varenderer<0>(0x1000, 20, 0, "packages/particles/ball1.png"),
    new varenderer<0>(0, -20, 0, "packages/particles/smoke.png"),
    new varenderer<0>(0x1000, 20, 0, "packages/particles/ball2.png"),
    new varenderer<0>(0x1000, 20, 0, "packages/particles/ball3.png"),
    &texts8,
    new varenderer<1>(0x1001, 0, 0, "packages/particles/flare.jpg"),
    &texts10,
    &meters11,
    &meters12,
    new varenderer<0>(0, 20, 0, "packages/particles/smoke.png"),
    &fireballs14,
    &lightning15,
    new varenderer<0>(0, -15, 0, "packages/particles/smoke.png"),
    new varenderer<2>(0x402, 2, 0, "packages/particles/base.png"),
    &fireballs18,
    &flares19,
};

void setupparticles()
{
    // Runs when the effects are loaded and again on each change of maxparticles, so both calls
    // below must cope with being repeated.
    partdraw.findshaders();
    for(int i = 0; i < numpartrenderers; i++) partrenderers[i]->allocparts(maxparticles);
}

void clearallparticles()
{
    for(int i = 0; i < numpartrenderers; i++) partrenderers[i]->discardparts();
}

void releaseparticlegl()
{
    for(int i = 0; i < numpartrenderers; i++) partrenderers[i]->freepartgl();
}

void dropownedparticles(void *owner)
{
    for(int i = 0; i < numpartrenderers; i++) partrenderers[i]->discardownedparts(owner);
}

void debugparticleline(int i, char *out, int len)
{
    static const char *const stylenames[] = { "part",  "tape",    "trail",    "text",      "textup",
                                              "meter", "metervs", "fireball", "lightning", "flare" };
    // i is not checked here; the caller must keep it within 0 .. numpartrenderers - 1.
    partrenderer &r = *partrenderers[i];
    // Six flags of two characters need 12 bytes plus the terminator, so 16 is enough; another few
    // flags would need a larger buffer. Each letter brings its own comma, so the gravity number
    // can follow directly.
    char letters[16] = "";
    if(r.rendertype & partglare) strcat(letters, "g,");
    if(r.rendertype & partblend) strcat(letters, "l,");
    if(r.rendertype & partmultiply) strcat(letters, "m,");
    if(r.rendertype & partquarter) strcat(letters, "r,");
    if(r.rendertype & parttrack) strcat(letters, "t,");
    if(r.floordecal) strcat(letters, "c,");
    const char *file = "";
    if(r.texpath)
    {
        // Only the name after the last slash is shown: "packages/particles/blood.png" becomes
        // "blood.png".
        const char *slash = strrchr(r.texpath, '/');
        file = slash ? slash + 1 : r.texpath;
    }
    int s = r.style();
    snprintf(out, len, "%d\t%s(%s%d) %s", r.partcount(), s < 10 ? stylenames[s] : "", letters, r.gravity, file);
}

// Without a camera body a default position is returned, and the distance tests of the emitters are
// then made from there.
fvec3 partcamera() { return *partview.camera ? (*partview.camera)->pos : fvec3(); }

// ---- emitters ----
bool emittersclosed() { return *partview.shadowpass || *partview.objectsdrawn; }
// True while a reflection is drawn or the view lies on one side of a water plane. throttledburst
// stays silent then.
bool inwaterview() { return *partview.reflecting || *partview.reflectside != 0; }

// Gives 0 .. n - 1, so randomint(11) - 5 covers -5 .. 5. n must be above 0, since it is the
// divisor.
static inline int randomint(int n) { return (int)((nextrandom() & 0xFFFFFF) % (uint32_t)n); }

// rows outside the table and its empty rows name no renderer
static const partkind *kindrow(int kind)
{
    if(kind < 0 || kind >= numpartkinds || partkindtable[kind].renderer < 0) return nullptr;
    return &partkindtable[kind];
}
// With particlesize 50 a base size of 2.4 becomes 1.2.
static float scaledsize(const partkind &k) { return k.size * particlesize / 100.0f; }

// a float payload only where the renderer reads one as a number: tracked renderers take it as an
// owner and text renderers as a text, so there it stays 0
static void setfloatpayload(partrenderer &r, partrecord *p, float v)
{
    // A null record is accepted, so the result of emitpart can be passed in without a test.
    if(!p || (r.rendertype & parttrack) || r.style() == partstyletext || r.style() == partstyletextup) return;
    p->payload.f = v;
}

void burstparticles(int renderer, int colour, int radius, int count, int fade, const fvec3 &origin, float size)
{
    if(renderer < 0 || renderer >= numpartrenderers) return;
    // The test uses the origin alone, so a burst is either emitted as a whole or not at all.
    if(partcamera().dist(origin) > maxparticledistance) return;
    partrenderer &r = *partrenderers[renderer];
    float v = -1;
    if(r.floordecal)
    {
        // One ray down from the origin serves the whole burst. With origin.z 100 and a hit at
        // distance 30, v is 71, one unit above the floor; a negative distance leaves v at -1.
        float d = octreeraycast(origin, fvec3(0, 0, -1), 0, rayglass);
        if(d >= 0) v = origin.z - d + 1;
    }
    if(count <= 0) return;
    // Both limits protect the arithmetic below: fade keeps m at 3 or more for randomint, and
    // radius keeps 2 * radius positive.
    if(fade < 1) fade = 1;
    if(radius < 1) radius = 1;
    int m = 3 * fade;
    for(int i = 0; i < count; i++)
    {
        int x, y, z;
        // Draws points in a cube until one lies inside the sphere, so directions do not favour the
        // cube's corners. Zero is always among the possible values, so the loop can end even for
        // radius 1.
        do {
            x = randomint(2 * radius) - radius;
            y = randomint(2 * radius) - radius;
            z = randomint(2 * radius) - radius;
        } while(x * x + y * y + z * z > radius * radius);
        // Small bursts get random fades from 1 to m. From 10 particles on they are spread evenly:
        // with m 300 and count 10 the first gets 300, the sixth 134 and the last 1. The split also
        // keeps count - 1 from being zero.
        int f = count < 10 ? randomint(m) + 1 : m - (i * (m - 1)) / (count - 1);
        partrecord *p = r.emitpart(origin, fvec3((float)x, (float)y, (float)z), f, colour, size);
        // only a colliding renderer reads the floor height
        if(r.floordecal) setfloatpayload(r, p, v);
    }
}

void spawnburst(int kind, int count, int fade, const fvec3 &origin)
{
    const partkind *k = kindrow(kind);
    // Nothing is spawned in a shadow pass or once the objects have been drawn, so further passes
    // do not add the same burst again.
    if(!k || emittersclosed()) return;
    burstparticles(k->renderer, k->colour, 150, count, fade, origin, scaledsize(*k));
}

void throttledburst(int kind, int count, int fade, const fvec3 &origin, int chance)
{
    const partkind *k = kindrow(kind);
    // Unlike the other emitters this one does not look at objectsdrawn; emitgate decides instead,
    // together with the shadow and water view tests.
    if(!k || *partview.shadowpass || inwaterview() || !emitgate) return;
    // A chance of 4 lets about one call in four through; 0 or less lets them all through.
    if(chance > 0 && randomint(chance) != 0) return;
    // Kinds 5 and 25 use a third of the usual radius, which gives smaller direction vectors and a
    // tighter burst.
    burstparticles(k->renderer, k->colour, kind == 5 || kind == 25 ? 50 : 150, count, fade, origin, scaledsize(*k));
}

void spawnalongline(int kind, int fade, const fvec3 &from, const fvec3 &to)
{
    const partkind *k = kindrow(kind);
    if(!k || emittersclosed()) return;
    if(fade < 1) fade = 1;
    // Two particles per unit of length: a line of 10 gets 20. With maxtrail at 500, lines longer
    // than 250 keep 500 particles and the gaps widen.
    float len = (to - from).magnitude() * 2;
    int n = len >= (float)maxtrail ? maxtrail : (int)len;
    // At least one particle, which also keeps the division below valid when from and to are the
    // same point.
    if(n < 1) n = 1;
    fvec3 step = (to - from) / (float)n, p = from;
    partrenderer &r = *partrenderers[k->renderer];
    for(int i = 0; i < n; i++)
    {
        p += step;
        int x = randomint(11) - 5, y = randomint(11) - 5, z = randomint(11) - 5;
        // The last particle is put exactly at to, so rounding errors summed up in p do not show at
        // the end. Fades run from fade to 2 * fade - 1.
        r.emitpart(i == n - 1 ? to : p, fvec3((float)x, (float)y, (float)z), fade + randomint(fade), k->colour, scaledsize(*k));
    }
}

partrecord *spawnstreak(const fvec3 &origin, const fvec3 &end, int fade, int kind, void *payload)
{
    const partkind *k = kindrow(kind);
    if(!k || emittersclosed()) return nullptr;
    // The second argument, a direction in the other emitters, carries the end point here.
    partrecord *p = partrenderers[k->renderer]->emitpart(origin, end, fade, k->colour, scaledsize(*k));
    // The pointer is stored as given, without a copy, so what it points to must stay valid for as
    // long as the renderer reads it. Callers have to expect a null result.
    if(p) p->payload.p = payload;
    return p;
}

void spawnprogressbar(const fvec3 &origin, float value, int kind, int fade)
{
    const partkind *k = kindrow(kind);
    if(!k || emittersclosed()) return;
    partrenderer &r = *partrenderers[k->renderer];
    // value travels as the float payload; the bar uses the table's size unscaled.
    setfloatpayload(r, r.emitpart(origin, fvec3(0, 0, 1), fade, k->colour, k->size), value);
}

void spawntextlabel(const fvec3 &origin, const char *text, int kind, int fade)
{
    const partkind *k = kindrow(kind);
    // Labels further than 128 units from the camera are dropped at this point, and so are all
    // labels while particletext is off.
    if(!k || !text || emittersclosed() || !particletext || partcamera().dist(origin) > 128) return;
    partrenderer &r = *partrenderers[k->renderer];
    // only text renderers free their texts: elsewhere the text is not kept
    int style = r.style();
    if(style != partstyletext && style != partstyletextup) return;
    // the particle always owns a copy, marked by a leading '@', so no caller's buffer must outlive it
    size_t len = strlen(text);
    // Room for the '@', the text and its terminator.
    char *copy = (char *)malloc(len + 2);
    copy[0] = '@';
    // A text that already starts with '@' is copied without it, so both "ab" and "@ab" end up as
    // "@ab". In both cases the count includes the terminating zero.
    memcpy(copy + 1, text[0] == '@' ? text + 1 : text, text[0] == '@' ? len : len + 1);
    partrecord *p = r.emitpart(origin, fvec3(0, 0, 1), fade, k->colour, k->size);
    if(!p)
    {
        // Ownership passes to the particle only when the copy is stored in its payload; if no
        // record was given, the copy must be freed here.
        free(copy);
        return;
    }
    p->payload.p = copy;
    p->vertexflags = 1; // a text this particle owns (other emitters leave list records at 0)
}

void spawnexplosion(const fvec3 &origin, float maxsize, int kind, int fade)
{
    const partkind *k = kindrow(kind);
    if(!k || emittersclosed()) return;
    // The payload holds the growth from the starting size, not the final size, so the renderer
    // adds it to the particle's own size.
    float size = scaledsize(*k), growth = maxsize - size;
    // A negative fade asks for one that follows the growth: from size 4 to maxsize 44 the growth
    // is 40 and the fade 1000.
    if(fade < 0) fade = (int)(growth * 25);
    partrenderer &r = *partrenderers[k->renderer];
    setfloatpayload(r, r.emitpart(origin, fvec3(0, 0, 1), fade, k->colour, size), growth);
}
