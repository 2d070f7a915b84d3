// The particle system without a window: the emitters against a recording renderer, and the
// renderers' storage, ageing and geometry.
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include "common/random.h"
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/fx/explosionmesh.h"
#include "engine/fx/particles.h"
#include "engine/fx/watersettings.h"
#include "engine/render/camera.h"
#include "engine/render/renderframe.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "tests/engine/world/physics/physicstesting.h"

namespace
{
// The arguments of one emitpart call as the renderer received them, after the emitter has applied
// its own scaling and limits, so tests can check an emitter without any renderer storage.
struct emitted
{
    fvec3 origin, target;
    int fade, colour;
    float size;
};

// stands in for one renderer slot and keeps every emission
struct recordingrenderer : partrenderer
{
    std::vector<emitted> calls;
    // Owned by this renderer. The emitters write the payload through the returned pointer after
    // emitpart has returned, so each record is allocated separately and stays in place when the
    // vector grows.
    std::vector<partrecord *> records;
    // The settings of the replaced renderer are copied, because emitters may choose their
    // behaviour by them, as with the floor height that is stored for slot 0 but not for slot 3.
    explicit recordingrenderer(const partrenderer &r) : partrenderer(r.rendertype, r.gravity, r.floordecal, r.texpath) {}
    ~recordingrenderer() override
    {
        for(partrecord *p : records) delete p;
    }
    void discardparts() override {}
    partrecord *emitpart(const fvec3 &o, const fvec3 &t, int fade, int colour, float size) override
    {
        calls.push_back({ o, t, fade, colour, size });
        // Value-initialised on purpose: a payload that still reads 0 tells a test that the emitter
        // stored nothing in it.
        records.push_back(new partrecord());
        return records.back();
    }
    void drawparts() override {}
    bool hasparts() override { return !calls.empty(); }
    int partcount() override { return (int)calls.size(); }
};

// Puts a recording renderer into the global table for the lifetime of a local variable. The table
// holds the address of rec, so an object of this type must not be copied or moved while it is
// installed.
struct recordslot
{
    int index;
    partrenderer *saved;
    recordingrenderer rec;
    // Members are initialised in declaration order, so both saved and rec read the slot while it
    // still holds the real renderer; the body replaces it afterwards.
    explicit recordslot(int i) : index(i), saved(partrenderers[i]), rec(*partrenderers[i]) { partrenderers[i] = &rec; }
    ~recordslot() { partrenderers[index] = saved; }
};

// the list renderer walk with a drawonepart that keeps what it was given
struct recordinglist : listrenderer
{
    // One entry per drawn part, in the order of the walk. A part that is removed undrawn leaves no
    // entry, which is how the tests tell the two apart.
    std::vector<int> blends;
    recordinglist(int type, int gravity) : listrenderer(type, gravity, 0, nullptr) {}
    void beginpartlist() override {}
    void endpartlist() override {}
    void drawonepart(partrecord *, const fvec3 &, const fvec3 &, int blend, int, const uint8_t *) override
    {
        blends.push_back(blend);
    }
};

// Gives each test the same starting state in the globals that the particle code reads. A variable
// that SetUp does not set keeps its value into the next test, so a test that changes one has to
// put it back itself.
struct particles : ::testing::Test
{
    // viewcamera points at this member, which dies with the fixture, so TearDown has to clear the
    // pointer.
    physbody camera;
    void SetUp() override
    {
        pointparticleview();
        camera.pos = fvec3(512, 512, 512);
        viewcamera = &camera;
        gametime = 1000;
        // A fixed seed makes the random targets, fades and jitter the same on each run.
        seedrandom(7);
        inshadowpass = gameobjectsdrawn = reflecting = glaring = false;
        reflectside = 0;
        emitgate = true;
        setvar("particlesize", 100);
        setvar("maxtrail", 500);
        setvar("maxparticles", 4000);
        clearallparticles();
    }
    void TearDown() override
    {
        clearallparticles();
        viewcamera = nullptr;
    }
    // Goes through the script interpreter, as a console line would: setvar("maxtrail", 500) runs
    // "maxtrail 500".
    static void setvar(const char *name, int v)
    {
        fixedstring s;
        fixedformat(s, "%s %d", name, v);
        runscript(s);
    }
};
} // namespace

TEST_F(particles, kindtableandrenderers)
{
    EXPECT_EQ(partkindtable[3].renderer, 0);
    // A renderer of -1 marks a kind that lies inside the table but has nothing to draw it, so
    // emitters need this check besides the one on the index range.
    EXPECT_EQ(partkindtable[24].renderer, -1);
    EXPECT_EQ(partkindtable[36].colour, 0x2020FF);
    char line[128];
    debugparticleline(0, line, sizeof(line));
    EXPECT_STREQ(line, "0\tpart(m,r,c,2) blood.png");
    debugparticleline(15, line, sizeof(line));
    EXPECT_STREQ(line, "0\tlightning(g,t,0) lightning.jpg");
    debugparticleline(11, line, sizeof(line));
    EXPECT_STREQ(line, "0\tmeter(l,0) ");
    // Each 4-bit digit becomes the high half of a byte whose low half is F: 7, A, 3 give 7F, AF,
    // 3F. Black therefore comes out as 0F0F0F and not as 0.
    EXPECT_EQ(expandcolour12(0x7A3), 0x7FAF3F);
    EXPECT_EQ(expandcolour12(0x000), 0x0F0F0F);
    EXPECT_EQ(expandcolour12(0xF00), 0xFF0F0F);
}

TEST_F(particles, burstfadesfallevenly)
{
    recordslot slot(4);
    spawnburst(4, 10, 100, fvec3(512, 512, 500));
    std::vector<int> fades;
    for(auto &c : slot.rec.calls) fades.push_back(c.fade);
    // The first fade is three times the argument and the last is 1, with integer steps between:
    // 300 - i * 299 / 9 gives 300 - 33 = 267 for i = 1 and 300 - 66 = 234 for i = 2.
    EXPECT_EQ(fades, (std::vector<int>{ 300, 267, 234, 201, 168, 134, 101, 68, 35, 1 }));
    // For a burst the target is a velocity, not a point in the world, so its own length is what
    // has a limit.
    for(auto &c : slot.rec.calls) EXPECT_LE(c.target.squaredlen(), 150 * 150);
    EXPECT_FLOAT_EQ(slot.rec.calls[0].size, 4.8f);
    // particlesize is a percentage: 4.8 * 50 / 100 = 2.4. The recorder still holds the first ten
    // calls, hence back() below.
    setvar("particlesize", 50);
    spawnburst(4, 1, 100, fvec3(512, 512, 500));
    EXPECT_FLOAT_EQ(slot.rec.calls.back().size, 2.4f);
}

TEST_F(particles, emittersrefuseclosedpassesandbadkinds)
{
    recordslot slot(4);
    // Slot 4 records none of these kinds, so apart from the null streak the loop checks that each
    // emitter returns before it indexes the renderer table with a bad number.
    for(int kind : { -1, 24, 26, 27, 37, 1000 })
    {
        spawnburst(kind, 3, 100, fvec3(512, 512, 500));
        throttledburst(kind, 3, 100, fvec3(512, 512, 500), 0);
        spawnalongline(kind, 100, fvec3(), fvec3(10, 0, 0));
        EXPECT_EQ(spawnstreak(fvec3(), fvec3(1, 0, 0), 10, kind), nullptr);
        spawnprogressbar(fvec3(), 1, kind, 10);
        spawntextlabel(camera.pos, "x", kind, 10);
        spawnexplosion(fvec3(), 10, kind, 10);
    }
    inshadowpass = true;
    spawnburst(4, 3, 100, fvec3(512, 512, 500));
    throttledburst(4, 3, 100, fvec3(512, 512, 500), 0);
    inshadowpass = false;
    // This flag stops the plain burst but not the throttled one, which is why the two are tried
    // separately.
    gameobjectsdrawn = true;
    spawnburst(4, 3, 100, fvec3(512, 512, 500));
    EXPECT_TRUE(slot.rec.calls.empty());
    throttledburst(4, 3, 100, fvec3(512, 512, 500), 0); // only the shadow and water passes and the gate stop it
    EXPECT_EQ(slot.rec.calls.size(), 3u);
    emitgate = false;
    throttledburst(4, 3, 100, fvec3(512, 512, 500), 0);
    EXPECT_EQ(slot.rec.calls.size(), 3u);
    spawnburst(4, 3, 100, fvec3(512, 512, 512 + 1025)); // beyond maxparticledistance
    EXPECT_EQ(slot.rec.calls.size(), 3u);
}

TEST_F(particles, collidingburstremembersthefloor)
{
    newphysworld(10);
    solidbox(0, 0, 0, 1024, 1024, 64, 64);
    recordslot slot(0);
    burstparticles(0, 0xFF0000, 150, 5, 100, fvec3(100, 100, 104), 1);
    ASSERT_EQ(slot.rec.records.size(), 5u);
    // The floor's top is at z 64, so the stored height of 104 - 39 = 65 lies one unit above it.
    for(partrecord *p : slot.rec.records) EXPECT_NEAR(p->payload.f, 104 - 39, 0.25f);
    recordslot other(3);
    // The first argument is a renderer slot here, not a kind: kind 3 belongs to renderer 0, yet
    // this burst arrives in slot 3.
    burstparticles(3, 0xFF0000, 150, 1, 100, fvec3(100, 100, 104), 1);
    EXPECT_EQ(other.rec.records[0]->payload.i, 0); // no floor height where nothing reads one
}

TEST_F(particles, alonglineandstreaks)
{
    recordslot slot(13);
    // A line of no length still gives one particle, at its end point, and must not divide by the
    // zero distance.
    spawnalongline(21, 100, fvec3(10, 10, 10), fvec3(10, 10, 10));
    ASSERT_EQ(slot.rec.calls.size(), 1u);
    EXPECT_EQ(slot.rec.calls[0].origin, fvec3(10, 10, 10));
    slot.rec.calls.clear();
    spawnalongline(21, 100, fvec3(0, 0, 0), fvec3(1000, 0, 0));
    // maxtrail caps the count at 500, so 1000 units are covered in steps of 2. The first particle
    // sits one step in, at x 2, and the last exactly on the end.
    ASSERT_EQ(slot.rec.calls.size(), 500u);
    EXPECT_FLOAT_EQ(slot.rec.calls[0].origin.x, 2);
    EXPECT_EQ(slot.rec.calls.back().origin, fvec3(1000, 0, 0));
    for(auto &c : slot.rec.calls)
    {
        // Each fade is drawn at random from the argument up to just under twice its value.
        EXPECT_GE(c.fade, 100);
        EXPECT_LT(c.fade, 200);
    }
    slot.rec.calls.clear();
    spawnalongline(21, 0, fvec3(0, 0, 0), fvec3(3, 0, 0)); // a fade of 0 counts as 1
    for(auto &c : slot.rec.calls) EXPECT_EQ(c.fade, 1);

    recordslot bolts(15);
    // Its address alone serves as the owner's identity; the value is not read.
    int owner;
    partrecord *p = spawnstreak(fvec3(), fvec3(50, 0, 0), 100, 28, &owner);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->payload.p, &owner);
    EXPECT_EQ(bolts.rec.calls[0].target, fvec3(50, 0, 0));
}

TEST_F(particles, explosionsbarsandlabels)
{
    recordslot fireballs(14);
    spawnexplosion(fvec3(), 20, 22, -1);
    ASSERT_EQ(fireballs.rec.calls.size(), 1u);
    // The fireball starts at size 4 and its payload holds the growth still to come, 16, which
    // together make the 20 asked for. The fade of -1 is replaced by a default, 400 here.
    EXPECT_FLOAT_EQ(fireballs.rec.calls[0].size, 4);
    EXPECT_EQ(fireballs.rec.calls[0].fade, 400);
    EXPECT_FLOAT_EQ(fireballs.rec.records[0]->payload.f, 16);

    recordslot meters(11);
    spawnprogressbar(fvec3(), 0.5f, 17, 10);
    EXPECT_FLOAT_EQ(meters.rec.records[0]->payload.f, 0.5f);
    EXPECT_EQ(meters.rec.calls[0].target, fvec3(0, 0, 1));

    // labels are owned copies, so a caller's buffer may go at once
    spawntextlabel(camera.pos + fvec3(129, 0, 0), "far", 16, 100);
    // Labels have a distance limit from the camera: 129 units is too far, while 100 below is
    // accepted.
    EXPECT_EQ(partrenderers[10]->partcount(), 0);
    char buffer[8];
    strcpy(buffer, "near");
    spawntextlabel(camera.pos + fvec3(100, 0, 0), buffer, 16, 100);
    strcpy(buffer, "gone");
    spawntextlabel(camera.pos, "@abc", 16, 100);
    ASSERT_EQ(partrenderers[10]->partcount(), 2);
    // New parts go to the head of the list, so the last label comes first. Text without a leading
    // @ gains one in the copy, and text that has one is stored as it is.
    listrenderer &texts = *(listrenderer *)partrenderers[10];
    EXPECT_STREQ((const char *)texts.list->payload.p, "@abc");
    EXPECT_STREQ((const char *)texts.list->next->payload.p, "@near");
    setvar("particletext", 0);
    spawntextlabel(camera.pos, "off", 16, 100);
    // SetUp does not reset particletext, so without this line later tests would get no labels.
    setvar("particletext", 1);
    EXPECT_EQ(partrenderers[10]->partcount(), 2);
}

TEST_F(particles, listrendererblendlifeandpool)
{
    recordinglist r(partstylepart, 0);
    r.emitpart(fvec3(), fvec3(), 1000, 0xFFFFFF, 1);
    gametime += 500;
    r.drawparts();
    // Half of the life is left, and half of 255 rounds down to 127.
    EXPECT_EQ(r.blends, (std::vector<int>{ 127 }));
    gametime += 499;
    r.drawparts();
    EXPECT_EQ(r.blends.size(), 1u); // blend 0 at 999: removed undrawn
    EXPECT_FALSE(r.hasparts());

    // a one-frame particle survives a water view and goes after the main view
    r.blends.clear();
    r.emitpart(fvec3(), fvec3(), 5, 0xFFFFFF, 1);
    // gametime stands still between the two walks, so the reflecting flag alone decides whether
    // the walk may remove the part.
    reflecting = true;
    r.drawparts();
    reflecting = false;
    EXPECT_TRUE(r.hasparts());
    r.drawparts();
    EXPECT_FALSE(r.hasparts());
    EXPECT_EQ(r.blends, (std::vector<int>{ 255, 255 }));

    int before = partpoolnodes();
    for(int i = 0; i < 257; i++) r.emitpart(fvec3(), fvec3(), 1000, 0, 1);
    EXPECT_GE(partpoolnodes() - before, 256);
    EXPECT_EQ(r.partcount(), 257);
    r.discardparts();
}

TEST_F(particles, listrenderercapandowners)
{
    setvar("maxparticles", 10);
    recordinglist r(partstylelightning | parttrack, 0);
    int a, b;
    // The first five parts belong to a and the other five to b. The eleventh emission below pushes
    // out the oldest, one of a's.
    for(int i = 0; i < 10; i++) r.emitpart(fvec3((float)i, 0, 0), fvec3(), 1000, 0, 1)->payload.p = i < 5 ? &a : &b;
    partrecord *newest = r.emitpart(fvec3(99, 0, 0), fvec3(), 1000, 0, 1);
    EXPECT_EQ(r.partcount(), 10); // the oldest went
    EXPECT_EQ(r.list, newest);
    newest->payload.p = &b;
    r.discardownedparts(&a);
    // Four parts of a were left after the eviction, so 10 - 4 = 6 remain: five of b's and the
    // newest, which was given to b.
    EXPECT_EQ(r.partcount(), 6);
    recordinglist untracked(partstylepart, 0);
    untracked.emitpart(fvec3(), fvec3(), 1000, 0, 1)->payload.p = &a;
    // Without the parttrack bit the payload is not an owner, so even the null argument, which
    // empties a tracked list below, leaves this one alone.
    untracked.discardownedparts(nullptr);
    EXPECT_EQ(untracked.partcount(), 1);
    r.discardownedparts(nullptr);
    EXPECT_FALSE(r.hasparts());
    untracked.discardparts();
}

TEST_F(particles, ownedlabelsarefreedonexpiry)
{
    spawntextlabel(camera.pos, "@abc", 16, 100);
    spawntextlabel(camera.pos, "abc", 16, 100);
    // a burst or a bar on a text kind carries no text: nothing is freed or drawn for it
    spawnburst(11, 3, 30, camera.pos);
    spawnprogressbar(camera.pos, 0.5f, 11, 100);
    // and a burst on the tracked lightning kind names no owner
    spawnburst(28, 2, 30, camera.pos);
    // discardownedparts compares this pointer with an owner, so a part without one must hold null
    // and not a leftover value.
    for(partrecord *p = ((listrenderer *)partrenderers[15])->list; p; p = p->next) EXPECT_EQ(p->payload.p, nullptr);
    textrenderer &texts = *(textrenderer *)partrenderers[10];
    // 200 ms outlasts the labels and the bar at 100 and the burst's longest fade of 3 * 30 = 90,
    // so a single walk has to remove them all.
    gametime += 200;
    // the walk without a font draws nothing but still removes the expired labels (ASan checks the frees)
    texts.drawparts();
    EXPECT_FALSE(texts.hasparts());
}

TEST_F(particles, vertexarraylevelsandslots)
{
    // The cast is unchecked: it holds only while slot 3 contains a vertex array renderer. The same
    // goes for the other slots that these tests cast.
    varendererbase &r = *(varendererbase *)partrenderers[3];
    r.allocparts(4);
    r.emitpart(fvec3(), fvec3(), 1000, 0x102030, 1);
    gametime += 749;
    r.stepparts();
    EXPECT_EQ(r.verts[0].colour[3], 255);
    gametime += 1;
    r.stepparts();
    // Alpha stays full for three quarters of the life and then falls four times as fast: with a
    // quarter left the blend is 63, and 4 * 63 = 252.
    EXPECT_EQ(r.verts[0].colour[3], 252);
    EXPECT_EQ(r.verts[0].colour[0], 0x10);

    // fade 3: drawn at 255 in one step, freed at the next
    r.discardparts();
    r.emitpart(fvec3(), fvec3(), 3, 0xFFFFFF, 1);
    gametime++;
    r.stepparts();
    EXPECT_EQ(r.numparts, 1);
    EXPECT_EQ(r.verts[0].colour[3], 255);
    gametime++;
    r.stepparts();
    EXPECT_EQ(r.numparts, 0);

    // full: a further emission replaces one slot
    for(int i = 0; i < 4; i++) r.emitpart(fvec3(), fvec3(), 1000, 0, 1);
    r.stepparts();
    partrecord *p = r.emitpart(fvec3(5, 5, 5), fvec3(), 1000, 0, 1);
    EXPECT_EQ(r.numparts, 4);
    // Which slot gives way is left open, so the test asks only that the record lies within the
    // array of four.
    EXPECT_TRUE(p >= r.parts && p < r.parts + 4);
    EXPECT_TRUE(p->vertexflags & 0x80);

    // same gametime, no emission: the quads stay as they were
    gametime++;
    r.stepparts();
    // Four parts of four corners each make 16 vertices. They are copied because the next step
    // works on the same array.
    std::vector<partvertex> first(r.verts, r.verts + 16);
    r.stepparts();
    EXPECT_EQ(memcmp(first.data(), r.verts, sizeof(partvertex) * 16), 0);
    setvar("maxparticles", 4000);
}

TEST_F(particles, tapeandtrailgeometry)
{
    varendererbase &tape = *(varendererbase *)partrenderers[9];
    tape.allocparts(4);
    tape.emitpart(fvec3(0, 0, 0), fvec3(100, 0, 0), 1000, 0xFFFFFF, 1);
    gametime += 500;
    tape.stepparts();
    EXPECT_EQ(tape.verts[0].colour[3], 127); // a tape fades over its whole life
    EXPECT_FLOAT_EQ(tape.verts[0].pos.x, 100);
    EXPECT_FLOAT_EQ(tape.verts[1].pos.x, 0);

    varenderer<2> trail(partstyletrail, 0, 0, nullptr);
    trail.allocparts(2);
    trail.emitpart(fvec3(10, 0, 0), fvec3(75, 0, 0), 1000, 0xFFFFFF, 1);
    trail.stepparts();
    // The target is a velocity for a trail: 75 along +x makes a tail of one unit. No time has
    // passed since the emission, so the head is still at x 10.
    EXPECT_FLOAT_EQ(trail.verts[0].pos.x, 9); // the tail one unit behind along -x
    EXPECT_FLOAT_EQ(trail.verts[2].pos.x, 10);
    setvar("maxparticles", 4000);
}

TEST_F(particles, lightningsegmentsandjitter)
{
    // The return value counts segments, at most 64, and n segments have n + 1 points. That is why
    // the array holds 65 and the loop below includes n.
    fvec3 points[65];
    EXPECT_EQ(lightningpoints(fvec3(), fvec3(10, 0, 0), 1, points), 2);
    EXPECT_EQ(lightningpoints(fvec3(), fvec3(1000, 0, 0), 1, points), 64);
    EXPECT_EQ(points[64], fvec3(1000, 0, 0));
    setvar("lnjitterradius", 0);
    // Moves the last refresh 2000 ms into the past, so that the step is due and draws the offsets
    // again with the radius of 0.
    lastjitter = -1000;
    partrenderers[15]->stepparts();
    int n = lightningpoints(fvec3(), fvec3(0, 0, 300), 1, points);
    for(int i = 0; i <= n; i++)
    {
        EXPECT_FLOAT_EQ(points[i].x, 0);
        EXPECT_FLOAT_EQ(points[i].y, 0);
    }
    setvar("lnjitterradius", 2);
    // a period of 0 refreshes every step without dividing by it
    setvar("lnjittermillis", 0);
    gametime = 1234;
    lastjitter = 0;
    partrenderers[15]->stepparts();
    EXPECT_EQ(lastjitter, 1234);
    // SetUp does not set this variable, so the period of 0 would otherwise last into later tests.
    setvar("lnjittermillis", 100);
    for(int i = 0; i < 64; i++)
    {
        EXPECT_GE(jitterx[i], -2);
        EXPECT_LE(jitterx[i], 2);
    }
}

TEST_F(particles, flaresprites)
{
    flarerenderer &f = *(flarerenderer *)partrenderers[19];
    f.numflares = 0;
    f.shinetime = 4;
    f.addflare(fvec3(100, 0, 0), fvec3(0, 0, 0), 10, fvec3(200, 100, 50), true);
    flaresprite s[12];
    EXPECT_EQ(f.flaresprites(f.flares[0], s), 12);
    // Flickering adds three sprites to the fixed nine, and each of them advances shinetime by one:
    // 4 + 3 = 7.
    EXPECT_EQ(f.shinetime, 7);
    EXPECT_EQ(s[9].subimage, 11);
    EXPECT_EQ(s[9].colour[0], 200);
    // The first flickering sprite keeps just the red part of the flare's colour, 200 of (200, 100,
    // 50).
    EXPECT_EQ(s[9].colour[1], 0);
    // Sprites lie on the line through the two points given: this one is 0.3 of their distance
    // beyond the first, 100 + 30 = 130. Its size is 0.04 of the flare's 10.
    EXPECT_FLOAT_EQ(s[0].pos.x, 130);
    EXPECT_FLOAT_EQ(s[0].size, 0.4f);
    f.flares[0].flickering = 0;
    EXPECT_EQ(f.flaresprites(f.flares[0], s), 9);
    EXPECT_TRUE(f.hasparts());
    glaring = true;
    EXPECT_FALSE(f.hasparts());
    glaring = false;
    for(int i = 0; i < 70; i++) f.addflare(fvec3(), fvec3(), 1, fvec3(), false);
    // One flare was already stored, so the array fills up during the loop and the additions past
    // 64 are dropped.
    EXPECT_EQ(f.numflares, 64);
    clearallparticles();
    EXPECT_EQ(f.numflares, 0);
}

TEST_F(particles, emitgateandentityeffects)
{
    setvar("emitmillis", 17);
    lastemitmillis = 0;
    int gates = 0;
    // Frames of 10 ms do not fit a period of 17 ms. As lastemitmillis is kept on multiples of 17,
    // a late frame does not delay the next opening, giving about 1000 / 17 = 58 gates; counting
    // from the frame's own time would give one every 20 ms, or 50.
    for(gametime = 1000; gametime < 2000; gametime += 10)
    {
        tickmapeffects();
        if(emitgate)
        {
            gates++;
            EXPECT_EQ(lastemitmillis % 17, 0);
        }
    }
    EXPECT_GE(gates, 45);
    EXPECT_LE(gates, 65);

    worldentity e;
    e.position = camera.pos;
    e.type = entparticles;
    // A style that the code does not know puts up a label with its number, so a mapper can see the
    // mistake.
    e.attrib1 = 12;
    e.attrib2 = e.attrib3 = e.attrib4 = 0;
    emitentityparticles(e);
    listrenderer &labels = *(listrenderer *)partrenderers[10];
    ASSERT_TRUE(labels.list);
    EXPECT_STREQ((const char *)labels.list->payload.p, "@particles 12?");

    recordslot meters(11);
    e.attrib1 = 5;
    e.attrib2 = 250;
    emitentityparticles(e);
    // attrib2 is a percentage, and 250 is capped to a full bar.
    EXPECT_FLOAT_EQ(meters.rec.records[0]->payload.f, 1);

    // streak axes and shapes from hostile values
    recordslot tapes(9);
    e.attrib1 = 4;
    e.attrib2 = -7;
    e.attrib3 = 10;
    emitentityparticles(e);
    ASSERT_EQ(tapes.rec.calls.size(), 1u);
    // A negative direction must still select a unit axis; the length is 1 + attrib3 = 11.
    EXPECT_FLOAT_EQ((tapes.rec.calls[0].target - e.position).magnitude(), 11);
    emitgate = true;
    e.attrib2 = 256 + 14;
    e.attrib3 = -32768;
    emitentityparticles(e);
    // One tape was recorded before, so this shape emits five.
    EXPECT_EQ(tapes.rec.calls.size(), 6u);
}

// the fountain style sprays in the map's water colour: the built-in one until the map sets its own
TEST_F(particles, fountaintakesthemapswatercolour)
{
    recordslot drops(17);
    worldentity e;
    e.position = camera.pos;
    e.type = entparticles;
    e.attrib1 = 2;
    e.attrib2 = e.attrib3 = e.attrib4 = 0;
    // Three zeros mean that the map has set no colour, so the built-in one is used.
    runscript("watercolour 0 0 0");
    emitentityparticles(e);
    runscript("watercolour 200 30 10");
    uint8_t set[3];
    currentwatercolour(set);
    EXPECT_EQ(set[0] << 16 | set[1] << 8 | set[2], 0xC81E0A);
    emitentityparticles(e);
    runscript("watercolour 0 0 0");
    ASSERT_EQ(drops.rec.calls.size(), 8u);
    EXPECT_EQ(drops.rec.calls[0].colour, 0x144650) << "20, 70, 80";
    // Each call emits four drops, which makes index 4 the first one after the colour change.
    EXPECT_EQ(drops.rec.calls[4].colour, 0xC81E0A);
}

TEST(explosionmeshes, sphereshalfsphereandfalloffs)
{
    // 13 columns by 7 rings of x, y, z, u, v. Twelve segments need a thirteenth column because the
    // seam has the same position but another u. The 432 indices are 6 bands * 12 segments * 6.
    float sphere[91 * 5];
    uint16_t sphereindices[432];
    buildlatlongsphere(sphere, sphereindices);
    // the seam vertex repeats the first of its ring; the poles sit on z = +-1; v runs 1 .. 0
    for(int j = 0; j <= 6; j++)
        for(int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(sphere[(13 * j + 12) * 5 + c], sphere[(13 * j) * 5 + c]);
    EXPECT_FLOAT_EQ(sphere[2], 1);
    EXPECT_NEAR(sphere[(13 * 6) * 5 + 2], -1, 1e-6f);
    EXPECT_NEAR(sphere[(13 * 6 + 12) * 5 + 4], 0, 1e-6f);
    for(uint16_t i : sphereindices) EXPECT_LT(i, 91);
    EXPECT_EQ(sphereindices[0], 0);
    // A band takes 12 * 6 = 72 indices, so the second starts at 72, with the last column before
    // the seam, 11, on ring 1.
    EXPECT_EQ(sphereindices[36 * 1 * 2], 13 + 11); // the second band starts at its falling end

    fvec3 dome[81];
    uint16_t domeindices[240];
    EXPECT_EQ(buildfireballdome(dome, domeindices), 81);
    for(const fvec3 &p : dome)
    {
        EXPECT_NEAR(p.magnitude(), 1, 1e-5f);
        EXPECT_GE(p.z, -1e-6f);
    }
    for(uint16_t i : domeindices) EXPECT_LT(i, 81);
    // Seven floats per vertex: the displaced position first, then four texture values that start
    // at index 3.
    float animated[81 * 7];
    animatefireballdome(dome, animated, 1000);
    EXPECT_FLOAT_EQ(animated[3], 0.4f); // 0.5 * 0 + 0.0004 * 1000 at the top vertex
    // The animation pushes vertices outwards from the unit dome, not inwards.
    EXPECT_GE(fvec3(animated[0], animated[1], animated[2]).magnitude(), 1);

    uint8_t first[64 * 64], second[64 * 64];
    buildfallofftextures(first, second);
    EXPECT_EQ(first[0], 0);
    // A quarter of 255 is 63.75, cut to 63.
    EXPECT_EQ(second[0], 63); // the floor of 0.25
    EXPECT_GT(first[32 * 64 + 32], 250);
}
