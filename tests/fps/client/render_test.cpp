// The game objects of a frame against a recording model layer: the player models, their animations
// and attachments, team colours, name labels, the overkill rule, monsters, movables, items, bouncing
// bodies and rockets, all between one opening and one flush of the batch.
#include <algorithm>
#include <string>
#include <vector>
#include "engine/model/mapmodels.h"
#include "fpsclienttesting.h"
#include "tests/support/servicefake.h"

namespace
{
// Draws frames of game objects against fake model services and checks the calls that come out.
// SetUp installs fakes that append a record to one shared list in call order; a test then arranges
// players, monsters, entities or shots, runs drawactorsandshots or buildattachments, and looks its
// records up by kind or by body. The list and the outsideview switch live outside the fixture, so
// SetUp resets both, and a test that draws twice must clear the list in between or it finds the
// earlier records first. The last case needs no drawing: it collects the names from the preload
// list.
struct drawcall
{
    std::string kind; // "open", "flush", "actor", "instance"
    std::string name;
    std::vector<std::string> attached; // "name@tag animcode"
    // Fields a kind of call does not carry keep these zeros: actor records fill delay, basetime
    // and lastpain, instance records fill pos, yaw, pitch and flags.
    int anim = 0, delay = 0, basetime = 0, lastpain = 0, flags = 0;
    fvec3 pos;
    float yaw = 0, pitch = 0;
    // Used to tell whose model was drawn; the record does not own the body, and it is null for
    // models drawn without one.
    const dynbody *body = nullptr;
};
// Batch calls have no model, so their record is just a kind whose place in the list shows when the
// batch was opened or flushed.
drawcall marker(const char *kind)
{
    drawcall c;
    c.kind = kind;
    return c;
}
// The static list is shared by the fakes and the tests; the reference stays good, but pointers to
// its elements do not survive a clear or further draws.
std::vector<drawcall> &drawn()
{
    static std::vector<drawcall> calls;
    return calls;
}
// The fake reads this at the moment of the call, so a test can switch between the inside and
// outside view from one draw to the next.
bool outsideview = false;

struct rendertest : worldclienttest
{
    void SetUp() override
    {
        worldclienttest::SetUp();
        drawn().clear();
        outsideview = false;
        fakeservices().on.openmodelbatch = [] { drawn().push_back(marker("open")); };
        fakeservices().on.flushmodelbatches = [] { drawn().push_back(marker("flush")); };
        fakeservices().on.viewoutsideplayer = [] { return outsideview; };
        // The attachments are turned into strings during the call, so the record does not depend
        // on the caller's array afterwards. The walk accepts a null array and otherwise ends at
        // the entry whose name is null.
        fakeservices().on.drawactormodel =
            [](dynbody *d, const char *name, tagattachment *a, int anim, int delay, int basetime, int lastpain, float)
        {
            drawcall c;
            c.kind = "actor";
            c.name = name;
            for(; a && a->name; a++)
                c.attached.push_back(std::string(a->name) + "@" + a->tag + " " + std::to_string(a->animcode));
            c.anim = anim;
            c.delay = delay;
            c.basetime = basetime;
            c.lastpain = lastpain;
            c.body = d;
            drawn().push_back(c);
        };
        fakeservices().on.drawmodelinstance = [](instancelight *, const char *name, int anim, const fvec3 &pos, float yaw,
                                                 float pitch, int flags, dynbody *d, tagattachment *, int, float)
        {
            drawcall c;
            c.kind = "instance";
            c.name = name;
            c.anim = anim;
            c.pos = pos;
            c.yaw = yaw;
            c.pitch = pitch;
            c.flags = flags;
            c.body = d;
            drawn().push_back(c);
        };
        me->name.copy("me");
        me->team.copy("good");
    }
    // Sets up a player other than the local one. The state comes in as an int and is cast, and the
    // default team is empty, so a team test has to name one.
    fpsactor *remote(int cn, const char *name, const char *team = "", int state = bodyalive)
    {
        fpsactor *d = cl->clientbynumber(cn);
        d->name.copy(name);
        d->team.copy(team);
        d->lifestate = (bodystate)state;
        return d;
    }
    // Returns copies in drawing order, which stay usable after the list is cleared.
    std::vector<drawcall> calls(const char *kind)
    {
        std::vector<drawcall> out;
        for(drawcall &c : drawn())
            if(c.kind == kind) out.push_back(c);
        return out;
    }
    // Gives the first record for the body, or null when it was not drawn. The pointer leads into
    // the shared list, so use it before the next clear or draw.
    const drawcall *modelof(const dynbody *d)
    {
        for(drawcall &c : drawn())
            if(c.body == d) return &c;
        return nullptr;
    }
    // Draws one actor alone and flattens the result to the model name, a colon and the attachments
    // in order. Anything but exactly one draw call gives "not drawn". The record stays in the
    // list, so callers can go on to check drawn()[0] for its animation and times.
    std::string attachments(fpsactor *d, int row, int colour = 0)
    {
        drawn().clear();
        cl->render.buildattachments(d, playermodeltable[row], colour);
        if(drawn().size() != 1) return "not drawn";
        std::string out = drawn()[0].name + ":";
        for(auto &a : drawn()[0].attached) out += " " + a;
        return out;
    }
};
} // namespace

TEST_F(rendertest, attachmentsanimationanddelayperrowandweapon)
{
    fpsactor *d = remote(1, "bob");
    // Two different times, so that the checks below can tell them apart: lastaction comes out as
    // the animation's base time and deathtime as the last pain.
    d->lastaction = 9000;
    d->deathtime = 8000;
    int rocketdelay = weapontable[gunrocket].attackdelay + 50;
    struct row
    {
        int playermodel, weapon, armour, armourkind, quad, testquad, testarmour, state;
        const char *expected;
        int anim, delay;
    };
    // A row gives the playermodeltable index, the player's state and the two test switches, then
    // the expected text, animation and delay. The switches show a power-up or armour the player
    // does not have: the second shotgun row has no armour and no quad time, yet both models
    // appear. Armour kinds are clamped to 0 to 2, so 9 gives yellow and -4 gives blue.
    const row rows[] = {
        { 0, gunrocket, 0, 0, 0, 0, 0, bodyalive, "mrfixit: vwep/rocket@tag_weapon 276", 8, rocketdelay },
        { 0, gunfist, 0, 0, 0, 0, 0, bodyalive, "mrfixit: vwep/fist@tag_weapon 276", 7, weapontable[gunfist].attackdelay + 50 },
        // weapons past the player's seven hold nothing
        { 0, gunfireball, 0, 0, 0, 0, 0, bodyalive, "mrfixit:", 8, weapontable[gunfireball].attackdelay + 50 },
        { 0, gunbarrel, 0, 0, 0, 0, 0, bodyalive, "mrfixit:", 8, weapontable[gunbarrel].attackdelay + 50 },
        { 0, gunpistol, 50, 1, 3000, 0, 0, bodyalive,
          "mrfixit: vwep/pistol@tag_weapon 276 mrfixit/horns@tag_powerup 278 mrfixit/armor/green@tag_shield 277", 8,
          weapontable[gunpistol].attackdelay + 50 },
        // an armour kind out of range from the network picks the nearest of the three
        { 1, gunshotgun, 50, 9, 0, 0, 0, bodyalive, "ironsnout: vwep/shotg@tag_weapon 276 shield/yellow@tag_shield 277", 8,
          weapontable[gunshotgun].attackdelay + 50 },
        { 1, gunshotgun, 0, -4, 0, 1, 1, bodyalive,
          "ironsnout: vwep/shotg@tag_weapon 276 quadspheres@tag_powerup 278 shield/blue@tag_shield 277", 8,
          weapontable[gunshotgun].attackdelay + 50 },
        // the dead keep their weapon but show no power-up or armour
        { 0, gunrifle, 50, 0, 3000, 0, 0, bodydead, "mrfixit: vwep/rifle@tag_weapon 276", 8,
          weapontable[gunrifle].attackdelay + 50 },
        // the ogro row: its own held model, none for the fist, delay 300 always, no quad or armour models
        { 2, gunfist, 50, 0, 3000, 1, 1, bodyalive, "monster/ogro:", 7, 300 },
        { 2, gunrocket, 0, 0, 0, 0, 0, bodyalive, "monster/ogro: monster/ogro/vwep@tag_weapon 276", 8, 300 },
    };
    for(const row &r : rows)
    {
        // The same actor serves all rows, so each varied field is written again; otherwise a row
        // would inherit armour or quad time from the one before.
        d->selectedweapon = r.weapon;
        d->armour = r.armour;
        d->armourkind = r.armourkind;
        d->quadleft = r.quad;
        d->lifestate = (bodystate)r.state;
        cl->render.testquad = r.testquad;
        cl->render.testarmour = r.testarmour;
        SCOPED_TRACE(std::string("row ") + std::to_string(r.playermodel) + " weapon " + std::to_string(r.weapon));
        EXPECT_EQ(attachments(d, r.playermodel), r.expected);
        EXPECT_EQ(drawn()[0].anim, r.anim);
        EXPECT_EQ(drawn()[0].delay, r.delay);
        EXPECT_EQ(drawn()[0].basetime, 9000);
        EXPECT_EQ(drawn()[0].lastpain, 8000);
    }
    // the team colour picks the row's folder, blue or red model
    d->lifestate = bodyalive;
    // The weapon is not reset: the last row left the rocket launcher selected, which is why both
    // lines below expect its held model.
    d->armour = 0;
    d->quadleft = 0;
    cl->render.testquad = cl->render.testarmour = 0;
    EXPECT_EQ(attachments(d, 2, 1), "monster/ogro/blue: monster/ogro/vwep@tag_weapon 276");
    EXPECT_EQ(attachments(d, 0, 2), "mrfixit/red: vwep/rocket@tag_weapon 276");
}

TEST_F(rendertest, tauntandintermissionanimations)
{
    fpsactor *d = remote(1, "bob");
    d->selectedweapon = gunrocket;
    // a taunt within the second, once the attack is over
    d->lastaction = 5000;
    // 400 ms into a taunt that is shown for 1000, and its base time is the taunt's start, not the
    // last action.
    d->lasttaunt = cl->framemillis - 400;
    attachments(d, 0);
    EXPECT_EQ(drawn()[0].anim, 15);
    EXPECT_EQ(drawn()[0].basetime, d->lasttaunt);
    EXPECT_EQ(drawn()[0].delay, 1000);
    // still attacking: the shot is shown
    d->lastaction = cl->framemillis - 100;
    attachments(d, 0);
    EXPECT_EQ(drawn()[0].anim, 8);

    // intermission in teamplay with two teams tied: both teams' players win, the third team loses
    cl->activemode = modeteamplay;
    cl->inintermission = true;
    fpsactor *e = remote(2, "eve", "evil"), *x = remote(3, "xena", "other");
    d->team.copy("good");
    d->frags = 3;
    e->frags = 3;
    x->frags = 1;
    // The local player is on team good too, so its frags must be 0 to keep the tie: good has 3 +
    // 0, evil 3 and other 1.
    me->frags = 0;
    drawn().clear();
    cl->render.drawactorsandshots(modeteamplay);
    for(fpsactor *p : { d, e, x })
    {
        const drawcall *c = modelof(p);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->anim, p == x ? 0x111 : 0x110) << p->name.text;
        EXPECT_EQ(c->basetime, cl->framemillis);
        EXPECT_EQ(c->delay, 1000);
        EXPECT_EQ(c->lastpain, 0);
    }
    // outside team modes the players with the most frags win
    drawn().clear();
    cl->activemode = modeffa;
    cl->render.drawactorsandshots(modeffa);
    // Here the players count singly: d and e share the top score of 3 and both win, x with 1
    // loses.
    EXPECT_EQ(modelof(d)->anim, 0x110);
    EXPECT_EQ(modelof(e)->anim, 0x110);
    EXPECT_EQ(modelof(x)->anim, 0x111);
}

TEST_F(rendertest, teamcoloursandlabelsbymode)
{
    fpsactor *mate = remote(1, "mate", "good"), *foe = remote(2, "foe", "evil");
    outsideview = true;
    struct row
    {
        int mode, teamskins;
        const char *mate, *foe, *self;
        int matelabel, foelabel;
    };
    // Without teams, teamskins paints everyone else red and the local player blue, even a player
    // whose team name matches. In teamplay the colours follow the teams with or without it.
    const row rows[] = {
        { modeffa, 0, "mrfixit", "mrfixit", "mrfixit", 11, 11 },
        { modeffa, 1, "mrfixit/red", "mrfixit/red", "mrfixit/blue", 13, 13 },
        { modeteamplay, 0, "mrfixit/blue", "mrfixit/red", "mrfixit/blue", 16, 13 },
        { modeteamplay, 1, "mrfixit/blue", "mrfixit/red", "mrfixit/blue", 16, 13 },
        // assassin: the target red, a hunter in the folder's colours, anyone else blue
        { modeassassin, 0, "mrfixit/red", "mrfixit", "mrfixit/blue", 13, 11 },
    };
    // The two lists stay filled for all rows, so the rows of the other modes also show that they
    // ignore them.
    cl->assassinmode.targets.append(mate);
    cl->assassinmode.hunters.append(foe);
    for(const row &r : rows)
    {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + " teamskins " + std::to_string(r.teamskins));
        cl->render.teamskins = r.teamskins;
        drawn().clear();
        hooked().labels.clear();
        cl->render.drawactorsandshots(r.mode);
        ASSERT_TRUE(modelof(mate) && modelof(foe) && modelof(me));
        EXPECT_EQ(modelof(mate)->name, r.mate);
        EXPECT_EQ(modelof(foe)->name, r.foe);
        EXPECT_EQ(modelof(me)->name, r.self);
        // Two labels for three drawn players: the local player gets a model but no label over it.
        ASSERT_EQ(hooked().labels.size(), 2u);
        EXPECT_EQ(hooked().labels[0].text, "mate");
        EXPECT_EQ(hooked().labels[0].kind, r.matelabel);
        EXPECT_EQ(hooked().labels[1].kind, r.foelabel);
    }
    // from inside the local player it is not drawn
    outsideview = false;
    drawn().clear();
    cl->render.drawactorsandshots(modeffa);
    EXPECT_EQ(modelof(me), nullptr);
}

TEST_F(rendertest, labelsoverkillandhiddenplayers)
{
    // Two players share a name and one has none; these get their client number added to tell them
    // apart, while alice keeps a plain name. Her maximum health of 120 shows as +20, the part
    // above 100.
    fpsactor *a = remote(1, "bob"), *b = remote(2, "bob"), *c = remote(3, "alice"), *n = remote(4, "");
    c->maxhealth = 120;
    fpsactor *gibbed = remote(5, "gib", "", bodydead), *corpse = remote(6, "corpse", "", bodydead);
    // The limit for a gibbed body is 50: at 50 the corpse disappears, at 49 it is still drawn.
    gibbed->overkill = 50;
    corpse->overkill = 49;
    remote(7, "ghost", "", bodyspectator);
    remote(8, "newcomer", "", bodyspawning);
    cl->render.drawactorsandshots(modeffa);
    EXPECT_EQ(a->infolabel.text, std::string("@bob \fs\f5(1)\fr"));
    EXPECT_EQ(b->infolabel.text, std::string("@bob \fs\f5(2)\fr"));
    EXPECT_EQ(c->infolabel.text, std::string("alice +20"));
    EXPECT_EQ(n->infolabel.text, std::string("@ \fs\f5(4)\fr"));
    // a gibbed body is not drawn; dead players show no label, but theirs is prepared
    EXPECT_EQ(modelof(gibbed), nullptr);
    EXPECT_NE(modelof(corpse), nullptr);
    EXPECT_EQ(gibbed->infolabel.text, std::string("gib"));
    std::vector<std::string> labels;
    for(auto &l : hooked().labels) labels.push_back(l.text);
    EXPECT_EQ(labels, (std::vector<std::string>{ "@bob \fs\f5(1)\fr", "@bob \fs\f5(2)\fr", "alice +20", "@ \fs\f5(4)\fr" }));
    // The five are both bobs, alice, the nameless player and the corpse. The local player is
    // missing as well, because the view is from inside it.
    EXPECT_EQ(calls("actor").size(), 5u) << "spectators and spawning players are not drawn";

    // a spectator looking out of the player it follows does not draw that player (nor itself)
    me->lifestate = bodyspectator;
    cl->followcn = 3;
    drawn().clear();
    cl->render.drawactorsandshots(modeffa);
    EXPECT_EQ(modelof(c), nullptr);
    EXPECT_NE(modelof(a), nullptr);
    outsideview = true;
    drawn().clear();
    cl->render.drawactorsandshots(modeffa);
    // Seen from outside, the followed player is drawn again, but the local player still is not,
    // since it is a spectator.
    EXPECT_NE(modelof(c), nullptr);
    EXPECT_EQ(modelof(me), nullptr);
    // a follow index past the list hides nobody and draws nothing wrong
    cl->followcn = 500;
    outsideview = false;
    drawn().clear();
    cl->render.drawactorsandshots(modeffa);
    EXPECT_NE(modelof(c), nullptr);
}

TEST_F(rendertest, oneframeofobjectsinsideonebatch)
{
    // The order matters: the models get the indexes 0, 1 and 2, so mapmodel 1 below is the barrel
    // and the teleport with 2 shows the exit.
    addmapmodel("mapmodels/box");
    addmapmodel("mapmodels/barrel");
    addmapmodel("mapmodels/exit");
    remote(1, "bob");
    fpsmonster *m = cl->monsters.makemonster(2, 0, mshunt, 0, 0);
    cl->monsters.monsters.append(m);
    // The recovering state and lastaction together give the attack pose, with 7000 as its base
    // time.
    m->aistate = msrecover;
    m->lastaction = 7000;
    fpsmonster *gibbedmonster = cl->monsters.makemonster(0, 0, mshunt, 0, 0);
    gibbedmonster->lifestate = bodydead;
    gibbedmonster->overkill = 60;
    cl->monsters.monsters.append(gibbedmonster);
    movableprop *box = new movableprop;
    box->mapmodel = 1;
    box->pos = fvec3(100, 100, 600);
    box->eyelevel = 10;
    box->yaw = 30;
    cl->movables.movables.append(box);
    movableprop *gone = new movableprop;
    gone->mapmodel = 1;
    // A dead movable stays in the list, so the drawing has to pass over it.
    gone->lifestate = bodydead;
    cl->movables.movables.append(gone);

    add(entteleport, fvec3(10, 10, 600), 0, -1);
    add(entteleport, fvec3(20, 10, 600), 0, 0);
    add(entteleport, fvec3(30, 10, 600), 0, 2);
    add(entcarrot, fvec3(40, 10, 600), 0, 0);
    add(entrespawnpoint, fvec3(50, 10, 600), 0, 1);
    worldentity *health = add(14, fvec3(60, 10, 600));
    add(15, fvec3(70, 10, 600)); // not spawned: not shown
    health->spawned = true;

    cl->weapons.tossbouncebody(fvec3(200, 200, 600), me, bouncegib, nullptr);
    cl->weapons.tossbouncebody(fvec3(200, 200, 600), me, bouncebarreldebris, nullptr);
    missile flying, arrived, fireball;
    flying.weapon = arrived.weapon = gunrocket;
    fireball.weapon = gunfireball;
    flying.pos = fvec3(300, 300, 600);
    flying.dest = fvec3(400, 300, 600);
    flying.offsettime = 0;
    // Position and destination are equal, so no way is left to fly and this rocket must not show
    // up.
    arrived.pos = arrived.dest = fvec3(300, 300, 600);
    arrived.offsettime = 0;
    fireball.pos = fvec3(300, 300, 600);
    fireball.dest = fvec3(500, 300, 600);
    cl->weapons.missiles.append(flying);
    cl->weapons.missiles.append(arrived);
    cl->weapons.missiles.append(fireball);

    // Item spin is worked out from this time: the carrot turns to 31400 / 10 = 3140, the respawn
    // point to 31400.
    cl->framemillis = 31400;
    cl->render.drawactorsandshots(modesp);
    ASSERT_GE(drawn().size(), 2u);
    EXPECT_EQ(drawn().front().kind, "open");
    EXPECT_EQ(drawn().back().kind, "flush");
    EXPECT_EQ(calls("open").size(), 1u);
    EXPECT_EQ(calls("flush").size(), 1u);

    // the monster shoots while it recovers, with its kind's held weapon
    const drawcall *mc = modelof(m);
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->name, cl->monsters.table[2].model.text);
    EXPECT_EQ(mc->anim, -8);
    EXPECT_EQ(mc->delay, 300);
    EXPECT_EQ(mc->basetime, 7000);
    ASSERT_EQ(mc->attached.size(), 1u);
    EXPECT_EQ(mc->attached[0], std::string(cl->monsters.table[2].weaponmodel.text) + "@tag_weapon 276");
    EXPECT_EQ(modelof(gibbedmonster), nullptr);

    // the movable stands on the floor with its map model
    const drawcall *bc = modelof(box);
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->name, "mapmodels/barrel");
    EXPECT_EQ(bc->flags, 0x57);
    EXPECT_EQ(bc->anim, 0x117);
    // A movable's pos is at its eye level, so the model is put at 600 - 10 = 590.
    EXPECT_FLOAT_EQ(bc->pos.z, 590);
    EXPECT_FLOAT_EQ(bc->yaw, 30);
    EXPECT_EQ(modelof(gone), nullptr);

    // items: the teleport with -1 shows nothing, 0 the teleporter, 2 its map model; the respawn point
    // with attrib2 spins ten times as fast as the carrot
    std::vector<std::string> items;
    std::vector<float> yaws;
    std::vector<drawcall> instances = calls("instance");
    // The flags sort the instances: 0x17 marks the items and 0x57 the movables, and what remains
    // is the bouncing bodies and shots.
    for(drawcall &c : instances)
        if(c.flags == 0x17)
        {
            items.push_back(c.name);
            yaws.push_back(c.yaw);
            // Items float one unit above the entity's height of 600, and the tolerance leaves room
            // for a small deviation.
            EXPECT_NEAR(c.pos.z, 601, 0.06f) << c.name;
        }
    EXPECT_EQ(items, (std::vector<std::string>{ "teleporter", "mapmodels/exit", "carrot", "checkpoint", "health" }));
    ASSERT_EQ(yaws.size(), 5u);
    EXPECT_FLOAT_EQ(yaws[2], 3140);
    EXPECT_FLOAT_EQ(yaws[3], 31400);

    // a gib and barrel debris, then the rocket that has not arrived, drawn 3 units ahead along its way
    std::vector<std::string> rest;
    for(drawcall &c : instances)
        if(c.flags != 0x17 && c.flags != 0x57) rest.push_back(c.name + " " + std::to_string(c.flags));
    ASSERT_EQ(rest.size(), 3u);
    // Either gib model may be picked, so both are accepted; the debris below is compared without
    // its last digit for the same reason.
    EXPECT_TRUE(rest[0] == "gibc 103" || rest[0] == "gibh 103") << rest[0];
    EXPECT_EQ(rest[1].substr(0, 20), "barreldebris/debris0");
    EXPECT_EQ(rest[1].substr(rest[1].size() - 2), " 7");
    // Three entries in all, so neither the arrived rocket nor the fireball has produced a model.
    EXPECT_EQ(rest[2], "projectiles/rocket 69");
    // Shots are drawn after everything else, so the flying rocket is the last instance. It starts
    // at x 300 and heads for 400, so 3 units ahead is 303.
    const drawcall &rocket = instances.back();
    EXPECT_FLOAT_EQ(rocket.pos.x, 303);
    float yaw, pitch;
    anglesfromdir(fvec3(1, 0, 0), yaw, pitch);
    EXPECT_FLOAT_EQ(rocket.yaw, yaw + 90);
    // The map model table is global and would otherwise carry these three entries into later
    // tests.
    mapmodeltable.release();
}

TEST_F(rendertest, preloadlistfollowsrowandmode)
{
    std::vector<std::string> names;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
    // travels through the data argument instead.
    auto collect = [](const char *n, void *data) { ((std::vector<std::string> *)data)->push_back(n); };
    listgamemodels(modeffa, 2, cl->monsters.table, collect, &names);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], std::string("hudguns/") + weapontable[0].modelfolder);
    EXPECT_EQ(names[1], std::string("hudguns/") + weapontable[0].modelfolder + "/blue");
    EXPECT_EQ(names[2], std::string("vwep/") + weapontable[0].modelfolder);
    // Captures the vector by reference, so it searches whatever the latest call has collected.
    auto has = [&](const char *n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    EXPECT_TRUE(has("monster/ogro/vwep"));
    EXPECT_FALSE(has("mrfixit"));
    EXPECT_TRUE(has("barreldebris/debris04"));
    EXPECT_TRUE(has("teleporter"));
    EXPECT_FALSE(has("flags/red"));
    // collect only appends, so without this the absence checks would still see names from the mode
    // before.
    names.clear();
    listgamemodels(modectf, 0, cl->monsters.table, collect, &names);
    EXPECT_TRUE(has("flags/red") && has("flags/blue") && has("mrfixit/armor/yellow"));
    // Flags belong to the flag mode's list, while the base models stay out of it.
    EXPECT_FALSE(has("base/neutral"));
    names.clear();
    listgamemodels(modesp, 0, cl->monsters.table, collect, &names);
    // In single player all monster kinds must be listed, whatever the map goes on to use.
    for(int k = 0; k < monsterkinds; k++) EXPECT_TRUE(has(cl->monsters.table[k].model.text)) << k;
}
