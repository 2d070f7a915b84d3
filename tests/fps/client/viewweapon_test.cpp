// The first-person weapon against a recording model layer: which model, which animation at which
// speed, where it stands as it sways, and when there is none.
#include <cmath>
#include <string>
#include <vector>
#include "fpsclienttesting.h"
#include "tests/support/servicefake.h"

namespace
{
// One record per model the client asks the fake service to draw. The lambda in SetUp fills it by
// position, so the order of the fields must match the order of its braces. lit, body and attached
// keep just whether a light record, a body or attachments were passed, not the pointers
// themselves.
struct weapondraw
{
    std::string name;
    int anim = 0, flags = 0, basetime = 0;
    float speed = 0, yaw = 0, pitch = 0;
    fvec3 pos;
    bool lit = false, body = false, attached = false;
};
// The list lives as long as the process and is shared by the tests here, so SetUp empties it
// before each test and drawnname before each draw.
std::vector<weapondraw> &weapondraws()
{
    static std::vector<weapondraw> d;
    return d;
}

struct viewweapontest : clienttest
{
    fpsactor *me = nullptr;
    void SetUp() override
    {
        // The base fixture runs first, because the lines below need its cl and the local actor.
        clienttest::SetUp();
        weapondraws().clear();
        fakeservices().on.drawmodelinstance = [](instancelight *light, const char *name, int anim, const fvec3 &pos, float yaw,
                                                 float pitch, int flags, dynbody *d, tagattachment *a, int basetime, float speed)
        {
            weapondraws().push_back(
                { name, anim, flags, basetime, speed, yaw, pitch, pos, light != nullptr, d != nullptr, a != nullptr });
        };
        me = cl->localactor;
        me->lifestate = bodyalive;
        me->name.copy("me");
        me->team.copy("good");
        me->pos = fvec3(500, 400, 300);
        me->yaw = 30;
        me->pitch = -10;
        // With sway off the weapon stands exactly at the eye; sway_follows_movement turns it on.
        cl->hudgunsway = 0;
        // A clock well past zero lets a test put a shot in the past: 799 ms ago becomes lastaction
        // 19201, still positive.
        cl->framemillis = 20000;
    }
    // Makes the numbered client an alive player with a weapon, so that following it has something
    // to show.
    fpsactor *remote(int cn, const char *name, const char *team, int weapon)
    {
        fpsactor *d = cl->clientbynumber(cn);
        d->name.copy(name);
        d->team.copy(team);
        d->lifestate = bodyalive;
        d->selectedweapon = weapon;
        return d;
    }
    // the one model drawn this frame, or "" when none
    std::string drawnname()
    {
        // Dropping the earlier records makes index 0 this draw's. The record stays after the
        // return, so callers read its other fields from weapondraws()[0] once they know the name
        // is not empty.
        weapondraws().clear();
        cl->drawviewweapon();
        if(weapondraws().empty()) return "";
        EXPECT_EQ(weapondraws().size(), 1u);
        return weapondraws()[0].name;
    }
};

TEST_F(viewweapontest, model_names_by_viewer_mode_and_team)
{
    // The local player is on "good", so client 2 is a team mate and client 3 an opponent.
    remote(2, "mate", "good", gunshotgun);
    remote(3, "foe", "evil", gunrifle);
    struct row
    {
        const char *what;
        int mode, follow, teamhudguns, teamskins, weapon;
        const char *expected;
    };
    // Rows that follow somebody leave weapon at 0, as the followed player's own weapon decides:
    // the first of them expects the shotgun of client 2 although the local player still holds the
    // pistol of the row before. In assassin even client 2, whose team name is the same, comes out
    // red.
    const row rows[] = {
        { "free for all: the plain model", modeffa, -1, 1, 0, gunpistol, "hudguns/pistol" },
        { "each player weapon has its folder", modeffa, -1, 1, 0, gunrocket, "hudguns/rocket" },
        { "the fist", modeffa, -1, 1, 0, gunfist, "hudguns/fist" },
        { "a team mode: one's own weapon is blue", modeteamplay, -1, 1, 0, gunchaingun, "hudguns/chaing/blue" },
        { "team colours switched off", modeteamplay, -1, 0, 0, gunchaingun, "hudguns/chaing" },
        { "team skins outside team modes: one's own is blue", modeffa, -1, 1, 1, gungrenade, "hudguns/gl/blue" },
        { "assassin: one's own is blue", modeassassin, -1, 1, 0, gunpistol, "hudguns/pistol/blue" },
        { "following a team mate: blue", modeteamplay, 2, 1, 0, 0, "hudguns/shotg/blue" },
        { "following the other team: red", modeteamplay, 3, 1, 0, 0, "hudguns/rifle/red" },
        { "following anybody in assassin: red", modeassassin, 2, 1, 0, 0, "hudguns/shotg/red" },
        { "following with team skins outside team modes: red", modeffa, 2, 1, 1, 0, "hudguns/shotg/red" },
        { "following without teams or skins: plain", modeffa, 3, 1, 0, 0, "hudguns/rifle" },
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        cl->activemode = r.mode;
        cl->teamhudguns = r.teamhudguns;
        cl->render.teamskins = r.teamskins;
        if(r.follow >= 0)
        {
            me->lifestate = bodyspectator;
            cl->followcn = r.follow;
        }
        else
        {
            // Both are set back for each row, or a row after a followed one would still be seen
            // through the other player.
            me->lifestate = bodyalive;
            cl->followcn = -1;
            me->selectedweapon = r.weapon;
        }
        EXPECT_EQ(drawnname(), r.expected);
    }
}

TEST_F(viewweapontest, no_weapon_shown)
{
    fpsactor *other = remote(4, "other", "", gunpistol);
    struct row
    {
        const char *what;
        int state, weapon, follow, hudgun;
        bool editing;
        int followstate;
    };
    // Each row breaks one condition and leaves the others fit for drawing, so an empty name can be
    // put down to that condition. In the last row the followed player holds a valid pistol, and
    // its being a spectator is what hides it.
    const row rows[] = {
        { "hudgun off", bodyalive, gunpistol, -1, 0, false, bodyalive },
        { "edit mode", bodyalive, gunpistol, -1, 1, true, bodyalive },
        { "the player edits", bodyediting, gunpistol, -1, 1, false, bodyalive },
        { "a monster's weapon 7", bodyalive, gunfireball, -1, 1, false, bodyalive },
        { "a monster's weapon 11", bodyalive, gunbarrel, -1, 1, false, bodyalive },
        { "a weapon number from the network past the table", bodyalive, 99, -1, 1, false, bodyalive },
        { "a negative weapon number", bodyalive, -1, -1, 1, false, bodyalive },
        { "a spectator following nobody", bodyspectator, gunpistol, -1, 1, false, bodyalive },
        { "a follow index past the list", bodyspectator, gunpistol, 40, 1, false, bodyalive },
        { "an empty slot of the list", bodyspectator, gunpistol, 1, 1, false, bodyalive },
        { "following a spectator", bodyspectator, gunpistol, 4, 1, false, bodyspectator },
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        me->lifestate = (bodystate)r.state;
        me->selectedweapon = r.weapon;
        cl->followcn = r.follow;
        cl->hudgun = r.hudgun;
        ineditmode = r.editing;
        other->lifestate = (bodystate)r.followstate;
        EXPECT_EQ(drawnname(), "");
    }
    // This flag is a global outside the fixture and would carry over into later tests.
    ineditmode = false;
    // the dead still hold their weapon
    me->lifestate = bodydead;
    // The loop ended with the local player following client 4 under its own settings; these lines
    // restore a drawable state. The drawn pistol also shows that the empty names above did not
    // come from a fixture that never draws.
    me->selectedweapon = gunpistol;
    cl->hudgun = 1;
    cl->followcn = -1;
    EXPECT_EQ(drawnname(), "hudguns/pistol");
}

TEST_F(viewweapontest, firing_and_idle_animation)
{
    struct row
    {
        const char *what;
        int weapon, lastattack, ago;
        int anim;
        float speed;
    };
    // The firing animation needs the held weapon to be the one last fired and less than its attack
    // delay to have passed: at 799 of 800 ms the rocket launcher still fires, at 800 it is idle.
    // The speed is the delay over 17, about 47.1 for 800 ms and 5.9 for 100 ms.
    const row rows[] = {
        { "a rocket 100 ms ago fires at 800/17", gunrocket, gunrocket, 100, 18, 800 / 17.0f },
        { "a rocket 799 ms ago still fires", gunrocket, gunrocket, 799, 18, 800 / 17.0f },
        { "after the attack delay: idle", gunrocket, gunrocket, 800, 0x113, 0 },
        { "a switch right after a shot: idle", gunpistol, gunrocket, 50, 0x113, 0 },
        { "the chaingun's short delay", gunchaingun, gunchaingun, 99, 18, 100 / 17.0f },
        { "never fired: idle", gunpistol, gunpistol, -1, 0x113, 0 },
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        me->selectedweapon = r.weapon;
        me->lastattackweapon = r.lastattack;
        // A negative ago stands for never fired, stored as a last action time of 0.
        me->lastaction = r.ago < 0 ? 0 : cl->framemillis - r.ago;
        ASSERT_NE(drawnname(), "");
        const weapondraw &w = weapondraws()[0];
        EXPECT_EQ(w.anim, r.anim);
        EXPECT_FLOAT_EQ(w.speed, r.speed);
        // The firing animation counts from the moment of the shot; the idle one has base time 0.
        EXPECT_EQ(w.basetime, r.anim == 18 ? me->lastaction : 0);
        // lit by the world and the dynamic lights, never culled, no light record, body or attachments
        EXPECT_EQ(w.flags, mdllight);
        EXPECT_FALSE(w.lit || w.body || w.attached);
        // The model is drawn a quarter turn from the view: 30 + 90 = 120. The pitch is passed on
        // unchanged.
        EXPECT_FLOAT_EQ(w.yaw, 120);
        EXPECT_FLOAT_EQ(w.pitch, -10);
    }
}

TEST_F(viewweapontest, sway_follows_movement)
{
    me->selectedweapon = gunpistol;
    // Set before the first draw, which has sway off, to prove that they are then ignored: x stays
    // 500, not 500.5.
    cl->swayvector = fvec3(0.5f, -0.25f, 0.125f);
    cl->swaytime = 300;
    // without sway the weapon stands at the eye
    ASSERT_NE(drawnname(), "");
    EXPECT_FLOAT_EQ(weapondraws()[0].pos.x, 500);
    EXPECT_FLOAT_EQ(weapondraws()[0].pos.z, 300);

    cl->hudgunsway = 1;
    struct row
    {
        const char *what;
        fvec3 velocity;
        // The expected bob strength is the horizontal speed, capped at 4. For (1.5, 2, 40) it is
        // 2.5, the vertical 40 left out; for (100, -60, 0) the speed of about 116.6 becomes 4.
        float s;
    };
    const row rows[] = {
        { "standing still keeps only the smoothed vector", fvec3(0, 0, 0), 0 },
        { "slow movement bobs in proportion", fvec3(1.5f, 2, 40), 2.5f },
        { "fast movement bobs as at speed 4", fvec3(100, -60, 0), 4 },
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        me->velocity = r.velocity;
        ASSERT_NE(drawnname(), "");
        fvec3 f;
        dirfromangles(me->yaw, me->pitch, 1, 0, f);
        f = f * r.s;
        // The phase is the sway time over 115, in radians: 300 gives about 2.61, so a is about
        // 0.0051 and c about -0.0086.
        float k = 300 / 115.0f, a = sinf(k) / 100, c = cosf(k) / 100;
        const fvec3 &p = weapondraws()[0].pos;
        // (-f.y, f.x) is the forward direction turned a quarter, so the weapon swings sideways.
        // The same sway vector and time are expected in each row, so drawing must not advance
        // them.
        EXPECT_NEAR(p.x, 0.5f - f.y * a + 500, 1e-4f);
        EXPECT_NEAR(p.y, f.x * a - 0.25f + 400, 1e-4f);
        // The absolute value makes the bob dip below the smoothed height whatever the sign of the
        // cosine: at strength 4 by about 0.034, giving z near 300.091.
        EXPECT_NEAR(p.z, 0.125f - fabsf(r.s * c) + 300, 1e-4f);
    }
}
} // namespace
