/*
 * Gives each test a fresh object set and player body, with recorders in place of the strike,
 * apply, burst and label hooks. Strikes are only logged to rpgrec, while item uses are logged and
 * then really applied, so their scripts take effect.
 */
#include "tests/rpg/game/rpgtesting.h"
#include "tests/support/servicefake.h"

rpgrecord rpgrec;

namespace
{
void recordstrike(rpgobjset &, rpgbody *striker, const fvec3 &, rpgobj *weapon)
{
    rpgrec.calls.push_back({ "strike", striker->owner, weapon, 0 });
}
// the recorder applies as the world does, without the mana and sound part
void recordapply(rpgobjset &set, rpgobj *item, rpgobj *target, rpgbody *user, bool manacheck)
{
    // Logged before applying, which may destroy the item or target; afterwards the stored pointers
    // are fit only for comparison.
    rpgrec.calls.push_back({ "apply", item, target, manacheck ? 1 : 0 });
    applyitem(set, item, target, user, false);
}
void recordburst(int, int count, int, const fvec3 &) { rpgrec.bursts.push_back(count); }
void recordlabel(const fvec3 &, const char *text, int, int) { rpgrec.labels.push_back(text); }
} // namespace

void rpgtest::SetUp()
{
    groundworld::SetUp();
    clearconsolelines();
    rpgrec = rpgrecord();
    usefakeservices();
    fakeservices().on.burst = recordburst;
    fakeservices().on.spawntextlabel = recordlabel;
    for(statcurve &c : statcurves) c = { 0, 0 };
    realmillis = 5000;
    seam.strikewithitem = recordstrike;
    seam.applyitem = recordapply;
    seam.lastgametime = 10000;
    playerbody = new rpgbody(nullptr, &seam, fvec3(512, 512, groundeye), 0);
    seam.playerbody = playerbody;
    seam.crosshairpos = fvec3(1000, 512, groundeye);
    // Made after the seam is filled, since the new player takes its lastregen, 10000, from the
    // seam's clock.
    set = new rpgobjset(seam);
}

void rpgtest::TearDown()
{
    delete set;
    delete playerbody;
    usefakeservices();
    clearconsolelines();
    groundworld::TearDown();
}

rpgobj *rpgtest::placed(const char *name, float x, float y, int ai)
{
    rpgobj *o = new rpgobj(set, set->internname(name));
    rpgbody *b = new rpgbody(o, &seam, fvec3(x, y, groundeye), 0);
    b->bodyrole = bodyai;
    b->topspeed = 40;
    b->contact = contactfloor;
    o->body = b;
    o->ai = ai;
    // With the curves zeroed in SetUp, a divisor of 0 makes stateffect return 100, so both start
    // at 100.
    o->hp = stateffect(maxhp, 0);
    o->mana = stateffect(maxmana, 0);
    set->worldobjs.append(o);
    return o;
}
