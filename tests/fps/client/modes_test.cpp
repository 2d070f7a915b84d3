// The capture, capture-the-flag and assassin modes on the client: the map's bases and flags, the
// server's mode messages from packets built with the shared codec (lines, sounds, lists), hostile
// counts, the map-start report, the tick's refill and flag touches, the spawn base, the kill words,
// and what the bases and radars ask of the drawing hooks.
#include <climits>
#include <algorithm>
#include <cmath>
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "tests/fps/client/fpsclienttesting.h"
#include "tests/support/servicefake.h"

namespace
{
// what the mode drawing asked for beyond the common recorder
struct drawrecord
{
    struct image
    {
        std::string path;
        float x0, y0, x1, y1;
    };
    std::vector<image> images;
    std::vector<std::string> models;
    int streaks = 0, explosions = 0;
    std::vector<int> explosionkinds, meterkinds;
    std::vector<std::string> texts;
    int count(const char *path) const
    {
        int n = 0;
        for(auto &i : images)
            if(i.path == path) n++;
        return n;
    }
    const image *find(const char *path) const
    {
        for(auto &i : images)
            if(i.path == path) return &i;
        return nullptr;
    }
};
drawrecord &drawn()
{
    static drawrecord r;
    return r;
}
void installdrawrecorder()
{
    drawn() = drawrecord();
    fakeservices().on.hudimage = [](const char *path, float x0, float y0, float x1, float y1, float, float, float, float) {
        drawn().images.push_back({ path, x0, y0, x1, y1 });
    };
    fakeservices().on.hudtext = [](const char *text, int, int) { drawn().texts.push_back(text); };
    fakeservices().on.drawmodelinstance = [](instancelight *, const char *name, int, const fvec3 &, float, float, int, dynbody *,
                                             tagattachment *, int, float) { drawn().models.push_back(name); };
    fakeservices().on.streak = [](const fvec3 &, const fvec3 &, int, int) { drawn().streaks++; };
    fakeservices().on.explosion = [](const fvec3 &, float, int kind, int)
    {
        drawn().explosions++;
        drawn().explosionkinds.push_back(kind);
    };
    fakeservices().on.meter = [](const fvec3 &, float, int kind, int) { drawn().meterkinds.push_back(kind); };
}

struct modetest : worldclienttest
{
    fpsactor *other = nullptr;
    void SetUp() override
    {
        worldclienttest::SetUp();
        me->name.copy("me");
        me->team.copy("good");
        me->pos = fvec3(300, 500, 530);
        me->lifestate = bodyalive;
        other = cl->clientbynumber(1);
        other->name.copy("them");
        other->team.copy("evil");
        other->pos = fvec3(700, 500, 530);
    }
    // a capture game with bases at the given points (ammo type 1 each)
    void capturegame(std::initializer_list<fvec3> at)
    {
        cl->activemode = modecapture;
        for(const fvec3 &p : at) add(entbase, p, 1, 0);
        cl->capture.setupmap();
    }
    // a ctf game: a good flag and an evil flag
    void ctfgame()
    {
        cl->activemode = modectf;
        add(entflag, fvec3(300, 500, 514), 0, 1);
        add(entflag, fvec3(700, 500, 514), 90, 2);
        add(entflag, fvec3(500, 500, 514), 0, 3); // neither team: never a flag
        cl->ctfmode.setupmap();
    }
    std::vector<unsigned char> raw(std::initializer_list<int> ints)
    {
        bytecursor c(buf, sizeof(buf));
        for(int v : ints) writepackedint(c, v);
        return std::vector<unsigned char>(buf, buf + c.position);
    }
};
} // namespace

TEST_F(modetest, map_setup_takes_bases_and_flags_from_the_entities)
{
    definealias("base_7", duplicatetext("north gate"));
    capturegame({ fvec3(300, 500, 514), fvec3(700, 500, 514) });
    cl->entities.ents[1]->attrib2 = 7;
    cl->capture.setupmap();
    ASSERT_EQ(cl->capture.bases.length(), 2);
    EXPECT_STREQ(cl->capture.bases[0].label.text, "base 1");
    EXPECT_STREQ(cl->capture.bases[1].label.text, "north gate");
    EXPECT_EQ(cl->capture.bases[0].capturetime, -1);
    // twice the largest distance from the mean
    EXPECT_FLOAT_EQ(cl->capture.radarrange, 400);
    EXPECT_EQ(cl->capture.lastrefillbase, -1);

    ctfgame();
    ASSERT_EQ(cl->ctfmode.flags.length(), 2);
    EXPECT_EQ(cl->ctfmode.flags[0].team, 1);
    EXPECT_EQ(cl->ctfmode.flags[1].team, 2);
    EXPECT_FLOAT_EQ(cl->ctfmode.radarrange, 400);

    // a map of 101 flags keeps 100
    for(int i = 0; i < 101; i++) add(entflag, fvec3(100 + i, 100, 514), 0, 1 + (i & 1));
    cl->ctfmode.setupmap();
    EXPECT_EQ(cl->ctfmode.flags.length(), 100);
}

TEST_F(modetest, capture_messages_print_and_sound_as_the_base_changes)
{
    capturegame({ fvec3(300, 500, 514) });
    clientcapturebase &b = cl->capture.bases[0];
    struct
    {
        const char *owner, *enemy;
        int ammo;
        const char *line; // null: no line
        int sound;        // -1: none
        bool burst;
    } cases[] = {
        { "good", "", 0, "\f2good captured base 1", 52, true },
        { "good", "", 2, nullptr, 13, false },     // only the ammunition grew
        { "good", "evil", 2, nullptr, -1, false }, // attacked: no line yet
        { "", "evil", 0, "\f2good lost base 1", 53, true },
        { "evil", "", 0, "\f2evil captured base 1", -1, true },
    };
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.owner);
        clearconsolelines();
        installhookrecorder();
        read(packet({ makemsg(msgbasestatus, { 0, 0, c.ammo }, { c.owner, c.enemy }) }));
        EXPECT_STREQ(b.owner.text, c.owner);
        EXPECT_STREQ(b.enemy.text, c.enemy);
        EXPECT_EQ(b.ammo, c.ammo);
        if(c.line) EXPECT_TRUE(printed(c.line)) << c.line;
        else EXPECT_EQ(linecount(), 0);
        EXPECT_EQ(hooked().sounds.size(), c.sound < 0 ? 0u : 1u);
        if(c.sound >= 0) { EXPECT_TRUE(hooked().heard(c.sound)); }
        EXPECT_EQ(hooked().burstcount(0), c.burst ? 200 : 0);
    }
}

TEST_F(modetest, capture_lists_points_refill_and_heal)
{
    capturegame({ fvec3(300, 500, 514), fvec3(700, 500, 514) });
    // a list longer than the map's: the extra entry is read and dropped, the message after it still read
    netmessage list = makemsg(msgbaselist, { 3 });
    for(int i = 0; i < 3; i++) list.i(2 + i).s(i ? "evil" : "good").s("").i(10 * i).i(i);
    read(packet({ list, makemsg(msgservertext, {}, { "after" }) }));
    EXPECT_EQ(cl->capture.bases[0].ammotype, 2);
    EXPECT_STREQ(cl->capture.bases[1].owner.text, "evil");
    EXPECT_EQ(cl->capture.bases[1].converted, 10);
    EXPECT_TRUE(printed("after"));

    read(packet({ makemsg(msgteampoints, { 5 }, { "good" }), makemsg(msgteampoints, { 10000 }, { "evil" }) }));
    ASSERT_EQ(cl->capturescores.length(), 2);
    EXPECT_EQ(cl->capturescores[0].score, 5);
    EXPECT_TRUE(printed("team evil captured all bases"));
    EXPECT_FALSE(printed("team good captured"));
    // a server naming ever new teams fills the records only up to their cap
    for(int i = 0; i < 120; i++)
    {
        char name[16];
        snprintf(name, sizeof(name), "t%d", i);
        read(packet({ makemsg(msgteampoints, { 1 }, { name }) }));
    }
    EXPECT_EQ(cl->capturescores.length(), maxteamscores);

    me->ammo[gunshotgun] = 25;
    installhookrecorder();
    read(packet({ makemsg(msgrefillammo, { gunshotgun }), makemsg(msgrefillammo, { 99 }) }));
    EXPECT_EQ(me->ammo[gunshotgun], 30); // capped at the row's maximum
    EXPECT_TRUE(hooked().heard(9));
    ASSERT_EQ(queued(msgsoundcue).size(), 1u);
    EXPECT_EQ(queued(msgsoundcue)[0].ints[0], 9);

    read(packet({ makemsg(msgbaseheal, { 80, 20, gunrocket, 7 }) }));
    EXPECT_EQ(me->health, 80);
    EXPECT_EQ(me->armour, 20);
    EXPECT_EQ(me->ammo[gunrocket], 7);

    // outside the capture modes the messages are read and change nothing
    cl->activemode = modeffa;
    read(packet({ makemsg(msgbaseheal, { 1, 1, gunrocket, 1 }), makemsg(msgservertext, {}, { "still read" }) }));
    EXPECT_EQ(me->health, 80);
    EXPECT_TRUE(printed("still read"));
}

TEST_F(modetest, mode_messages_inside_a_relay_bundle_are_read_over_in_their_senders_layout)
{
    capturegame({ fvec3(300, 500, 514) });
    me->ammo[gunshotgun] = 5;
    int ammotype = cl->capture.bases[0].ammotype;
    // a client's refill request has no field and its base list four ints an entry: read in the layouts
    // the server sends, they would swallow the chat after them
    read(bundle(
        1, packet({ makemsg(msgrefillammo), makemsg(msgbaselist, { 1, gunrocket, 0, 0, 0 }), makemsg(msgchat, {}, { "after" }) },
                  dirup)));
    EXPECT_EQ(me->ammo[gunshotgun], 5);
    EXPECT_EQ(cl->capture.bases[0].ammotype, ammotype);
    EXPECT_TRUE(printed("them:\f0 after"));
    EXPECT_FALSE(printed("illegal network message"));
}

TEST_F(modetest, flag_messages_print_and_sound)
{
    ctfgame();
    clientctfflag &good = cl->ctfmode.flags[0], &evil = cl->ctfmode.flags[1];
    struct
    {
        netmessage msg;
        const char *line;
        int sound;
    } cases[] = {
        { makemsg(msgflaggrab, { 0, 1 }), "you stole the enemy flag", 60 },
        { makemsg(msgflagonground, { 0, 1, 600 * 16, 500 * 16, 600 * 16 }), "you dropped the enemy flag", 61 },
        { makemsg(msgflaggrab, { 1, 1 }), "them picked up the enemy flag", 60 },
        { makemsg(msgflaghome, { 1, 1 }), "them returned the enemy flag", 62 },
        { makemsg(msgflaggrab, { 1, 0 }), "them stole your flag", 60 },
        { makemsg(msgflagrespawn, { 0 }), "your flag reset", 64 },
        { makemsg(msgflaggrab, { 0, 1 }), "you stole the enemy flag", 60 },
        { makemsg(msgflagcapture, { 0, 1, 0, 1 }), "you scored for your team", 63 },
    };
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.line);
        clearconsolelines();
        installhookrecorder();
        read(packet({ c.msg }));
        EXPECT_TRUE(printed(c.line));
        ASSERT_EQ(hooked().sounds.size(), 1u);
        EXPECT_EQ(hooked().sounds[0].number, c.sound);
        EXPECT_TRUE(consolelines[0].kind & linegameevent);
    }
    // the capture sent the carried flag home and scored the goal flag
    EXPECT_EQ(evil.carrier, nullptr);
    EXPECT_EQ(evil.dropped, 0);
    EXPECT_EQ(good.score, 1);

    // a drop settles on the floor; with no floor below the flag has no drop position
    read(packet({ makemsg(msgflaggrab, { 1, 0 }), makemsg(msgflagonground, { 1, 0, 600 * 16, 500 * 16, 700 * 16 }) }));
    EXPECT_EQ(good.dropped, 1);
    EXPECT_NEAR(good.droppos.x, 600, 0.01f);
    EXPECT_LT(good.droppos.z, 600);
    EXPECT_GT(good.droppos.z, 500);
    read(packet({ makemsg(msgflagonground, { 1, 0, -5000 * 16, 500 * 16, 700 * 16 }) }));
    EXPECT_EQ(good.droppos.x, -1);
    EXPECT_EQ(good.interptime, 0);

    // another's capture that brings the team's flags to 10: the score over its head and the total line
    clearconsolelines();
    installhookrecorder();
    read(packet({ makemsg(msgflaggrab, { 1, 0 }), makemsg(msgflagcapture, { 1, 0, 1, 10 }) }));
    EXPECT_TRUE(printed("them scored for the enemy team"));
    EXPECT_TRUE(printed("the enemy team captured 10 flags"));
    ASSERT_EQ(hooked().labels.size(), 1u);
    EXPECT_EQ(hooked().labels[0].text, "@10");

    // flag numbers outside the list and other modes change nothing
    read(packet({ makemsg(msgflaggrab, { 1, 7 }), makemsg(msgflagcapture, { 1, 0, 9, 3 }) }));
    cl->activemode = modecapture;
    read(packet({ makemsg(msgflaggrab, { 1, 1 }) }));
    EXPECT_EQ(evil.carrier, nullptr);
}

TEST_F(modetest, flag_layout_entries_read_by_their_carrier_and_drop)
{
    ctfgame();
    // carried by client 1: two values; at home: three; dropped: six; then a message that must still be read
    read(join({ raw({ msgflaglayout, 2, 3, -1, 0, 4, 1 }), packet({ makemsg(msgservertext, {}, { "after" }) }) }));
    EXPECT_EQ(cl->ctfmode.flags[0].score, 3);
    EXPECT_EQ(cl->ctfmode.flags[0].carrier, nullptr);
    EXPECT_EQ(cl->ctfmode.flags[0].dropped, 0);
    EXPECT_EQ(cl->ctfmode.flags[1].score, 4);
    EXPECT_EQ(cl->ctfmode.flags[1].carrier, other);
    EXPECT_TRUE(printed("after"));

    read(raw({ msgflaglayout, 3, 0, -1, 1, 650 * 16, 500 * 16, 600 * 16, 0, 0, 0, -1, 0 }));
    EXPECT_EQ(cl->ctfmode.flags[0].dropped, 1);
    EXPECT_NEAR(cl->ctfmode.flags[0].droppos.x, 650, 0.01f);
    EXPECT_EQ(cl->ctfmode.flags[1].carrier, me);
}

TEST_F(modetest, hostile_counts_end_at_the_packet)
{
    capturegame({ fvec3(300, 500, 514) });
    ctfgame();
    // counts of 2^31 (negative as an int) and 2^31 - 1 with nothing behind them return at once
    for(int count : { INT_MIN, INT_MAX })
    {
        cl->activemode = modecapture;
        read(raw({ msgbaselist, count }));
        cl->activemode = modectf;
        read(raw({ msgflaglayout, count }));
    }
    // a count past its entries keeps what came before the end
    read(raw({ msgflaglayout, INT_MAX, 5, -1, 0 }));
    EXPECT_EQ(cl->ctfmode.flags[0].score, 5);
    // a client number past the limit leaves the flag without a carrier
    read(raw({ msgflaglayout, 1, 2, 300 }));
    EXPECT_EQ(cl->ctfmode.flags[0].carrier, nullptr);
}

TEST_F(modetest, target_and_hunter_lists_follow_the_messages)
{
    cl->activemode = modeassassin;
    assassinmodeclient &a = cl->assassinmode;
    read(packet({ makemsg(msgtargetgained, { 1 }), makemsg(msgtargetgained, { 1 }), makemsg(msghuntergained, { 2 }) }));
    ASSERT_EQ(a.targets.length(), 1);
    EXPECT_EQ(a.targets[0], other);
    ASSERT_EQ(a.hunters.length(), 1);
    read(packet({ makemsg(msgtargetlost, { 9 }), makemsg(msghunterlost, { 40 }) }));
    EXPECT_EQ(a.targets.length(), 1);
    EXPECT_EQ(a.hunters.length(), 1);
    // a player leaving goes from both lists
    read(packet({ makemsg(msghuntergained, { 1 }) }));
    cl->forgetclient(1, false);
    EXPECT_EQ(a.targets.length(), 0);
    EXPECT_EQ(a.hunters.length(), 1);
    read(packet({ makemsg(msghuntersreset) }));
    EXPECT_EQ(a.hunters.length(), 0);
}

TEST_F(modetest, assassin_kills_name_the_relation)
{
    cl->activemode = modeassassin;
    assassinmodeclient &a = cl->assassinmode;
    fpsactor *third = cl->clientbynumber(2);
    third->name.copy("third");
    struct
    {
        bool target, hunter;
        bool localvictim;
        const char *line;
        int targetsafter, huntersafter;
    } cases[] = {
        { true, false, false, "\f2you fragged them (target +1)", 0, 0 },
        { false, true, false, "\f2you fragged them (assassin +0)", 0, 1 },
        { false, false, false, "\f2you fragged them (friend -1)", 0, 0 },
        { false, true, true, "\f2you got fragged by them (assassin)", 0, 0 },
        { true, false, true, "\f2you got fragged by them (target)", 1, 0 },
        { false, false, true, "\f2you got fragged by them (friend)", 0, 0 },
    };
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.line);
        a.targets.clear();
        a.hunters.clear();
        if(c.target) a.targets.append(other);
        if(c.hunter) a.hunters.append(other);
        me->lifestate = other->lifestate = bodyalive;
        clearconsolelines();
        if(c.localvictim) cl->reportkill(me, other);
        else cl->reportkill(other, me);
        EXPECT_TRUE(printed(c.line));
        EXPECT_EQ(a.targets.length(), c.targetsafter);
        EXPECT_EQ(a.hunters.length(), c.huntersafter);
    }
    third->lifestate = bodyalive;
    cl->reportkill(third, other);
    EXPECT_TRUE(printed("\f2them fragged third"));
}

TEST_F(modetest, map_start_report_lists_bases_or_flags)
{
    capturegame({ fvec3(300.5f, 500, 514), fvec3(700, 500, 514) });
    cl->clientcom.senditems = true;
    static unsigned char out[8192];
    bytecursor p(out, sizeof(out));
    bool reliable = false;
    cl->clientcom.composeupdate(p, reliable, me);
    EXPECT_TRUE(reliable);
    bytecursor r(out, p.position);
    netmessage m;
    bool found = false;
    while(!r.atend() && readmessage(r, m, dirup))
        if(m.type == msgbaselist)
        {
            found = true;
            ASSERT_EQ(m.ints.length(), 9);
            EXPECT_EQ(m.ints[0], 2);
            EXPECT_EQ(m.ints[1], 1);
            EXPECT_EQ(m.ints[2], 4808);
            EXPECT_EQ(m.ints[4], 514 * 16);
        }
    EXPECT_TRUE(found);

    ctfgame();
    cl->clientcom.senditems = true;
    bytecursor q(out, sizeof(out));
    cl->clientcom.composeupdate(q, reliable, me);
    bytecursor s(out, q.position);
    found = false;
    while(!s.atend() && readmessage(s, m, dirup))
        if(m.type == msgflaglayout)
        {
            found = true;
            ASSERT_EQ(m.ints.length(), 9);
            EXPECT_EQ(m.ints[1], 1);
            EXPECT_EQ(m.ints[5], 2);
            EXPECT_EQ(m.ints[6], 700 * 16);
        }
    EXPECT_TRUE(found);
}

TEST_F(modetest, refill_once_per_visit_and_repammo_by_mode)
{
    capturegame({ fvec3(300, 500, 514) });
    clientcapturebase &b = cl->capture.bases[0];
    b.owner.copy("good");
    b.ammo = 3;
    me->eyelevel = 14;
    me->pos = fvec3(305, 500, 528);
    me->ammo[gunshotgun] = 10;
    cl->capture.autorefill();
    cl->capture.autorefill();
    EXPECT_EQ(queued(msgrefillammo).size(), 1u);
    me->pos = fvec3(400, 500, 528);
    cl->capture.autorefill();
    EXPECT_EQ(cl->capture.lastrefillbase, -1);
    me->pos = fvec3(305, 500, 528);
    cl->capture.autorefill();
    EXPECT_EQ(queued(msgrefillammo).size(), 2u);
    cl->clientcom.sendqueue.clear();

    // a spawn the server sends clears the last base too: the player spawned on it refills at once
    me->pos = fvec3(305, 500, 528);
    cl->capture.autorefill();
    ASSERT_EQ(cl->capture.lastrefillbase, 0);
    cl->clientcom.sendqueue.clear();
    read(packet({ makemsg(msgspawnloadout, { 4, 100, 100, 0, 0, gunpistol, 0, 10, 0, 0, 0, 40 }) }));
    EXPECT_EQ(cl->capture.lastrefillbase, -1);
    me->pos = fvec3(305, 500, 528);
    cl->capture.autorefill();
    EXPECT_EQ(queued(msgrefillammo).size(), 1u);

    struct
    {
        int mode, shells;
        size_t sent;
    } cases[] = {
        { modecapture, 10, 1 },      { modecapture, 30, 0 }, { modeinstacapture, 10, 0 },
        { modecaptureregen, 10, 0 }, { modeffa, 10, 1 },
    };
    for(auto &c : cases)
    {
        cl->clientcom.sendqueue.clear();
        cl->activemode = c.mode;
        me->ammo[gunshotgun] = c.shells;
        runscript("repammo");
        EXPECT_EQ(queued(msgrefillammo).size(), c.sent) << c.mode << " " << c.shells;
    }
}

TEST_F(modetest, spawn_goes_near_the_front_base)
{
    // the player's bases at 100 and 500, the enemy's at 900: the front one is at 500
    capturegame({ fvec3(100, 500, 514), fvec3(500, 500, 514), fvec3(900, 500, 514) });
    cl->capture.bases[0].owner.copy("good");
    cl->capture.bases[1].owner.copy("good");
    cl->capture.bases[2].owner.copy("evil");
    add(entplayerstart, fvec3(120, 500, 514));
    int nearfront = cl->entities.ents.length();
    add(entplayerstart, fvec3(520, 500, 514));
    add(entplayerstart, fvec3(460, 500, 514));
    add(entplayerstart, fvec3(510, 500, 514), 0, 1); // tagged: never
    for(int i = 0; i < 8; i++)
    {
        int e = cl->capture.spawnentity(me);
        EXPECT_TRUE(e == nearfront || e == nearfront + 1) << e;
    }
    // in regen capture the base farthest from the enemy
    cl->activemode = modecaptureregen;
    for(int i = 0; i < 8; i++)
    {
        int e = cl->capture.spawnentity(me);
        EXPECT_TRUE(e == nearfront - 1 || e == nearfront + 1) << e;
    }
    // no own base: nothing forced
    me->team.copy("other");
    EXPECT_EQ(cl->capture.spawnentity(me), -1);
}

TEST_F(modetest, flag_touches_ask_once_per_approach)
{
    ctfgame();
    me->eyelevel = 14;
    me->pos = fvec3(705, 500, 528); // at the enemy flag
    cl->ctfmode.touchflags();
    cl->ctfmode.touchflags();
    auto grabs = queued(msgflaggrab);
    ASSERT_EQ(grabs.size(), 1u);
    EXPECT_EQ(grabs[0].ints[0], 1);
    me->pos = fvec3(600, 500, 528);
    cl->ctfmode.touchflags();
    me->pos = fvec3(705, 500, 528);
    cl->ctfmode.touchflags();
    EXPECT_EQ(queued(msgflaggrab).size(), 2u);
    // the own flag at home is never asked for
    cl->clientcom.sendqueue.clear();
    me->pos = fvec3(300, 500, 528);
    cl->ctfmode.touchflags();
    EXPECT_TRUE(queued(msgflaggrab).empty());
}

// a map reset frees the entities while the modes' bases and flags wait for the next map start (a
// server can also send flag news in a mode it set up no flags for): nothing of theirs reads the freed
// entities, and a flag without its entity is neither shown at an angle nor asked for
TEST_F(modetest, bases_and_flags_outlive_the_entities_they_came_from)
{
    capturegame({ fvec3(300, 500, 514), fvec3(700, 500, 514) });
    ctfgame();
    releaseallentities();
    add(entflag, fvec3(700, 500, 514), 45, 2); // another map's entity where the first one was
    installdrawrecorder();
    fvec3 p;
    float angle = -1;
    cl->ctfmode.shownposition(cl->ctfmode.flags[1], p, angle);
    EXPECT_EQ(angle, 0);
    me->eyelevel = 14;
    me->pos = fvec3(705, 500, 528);
    cl->ctfmode.touchflags();
    EXPECT_TRUE(queued(msgflaggrab).empty());
    cl->ctfmode.drawctfradar(me, 640, 480);
    cl->capture.drawcapturebases();
    EXPECT_EQ(drawn().models.size(), 2u);
}

TEST_F(modetest, bases_draw_models_beacons_labels_and_tethers)
{
    capturegame({ fvec3(300, 500, 514), fvec3(500, 500, 514), fvec3(700, 500, 514) });
    cl->capture.bases[0].owner.copy("good");
    cl->capture.bases[1].owner.copy("evil");
    cl->capture.bases[2].enemy.copy("good");
    cl->capture.bases[2].converted = 50;
    installdrawrecorder();
    me->pos = fvec3(600, 500, 528);
    cl->capture.drawcapturebases();
    EXPECT_EQ(drawn().models, (std::vector<std::string>{ "base/blue", "base/red", "base/neutral" }));
    EXPECT_EQ(drawn().explosionkinds, (std::vector<int>{ 32, 31, 33 }));
    ASSERT_EQ(hooked().labels.size(), 3u);
    EXPECT_EQ(hooked().labels[0].text, "good");
    EXPECT_EQ(hooked().labels[0].kind, 16);
    EXPECT_EQ(hooked().labels[1].kind, 13);
    EXPECT_EQ(hooked().labels[2].text, "good"); // the converting side of a neutral base
    EXPECT_EQ(drawn().meterkinds, std::vector<int>{ 18 });
    EXPECT_EQ(drawn().streaks, 0);

    // entering an own base: one arrival effect, then a streak every frame; leaving: the second effect
    struct
    {
        fvec3 pos;
        int streaks, effects;
    } steps[] = {
        { fvec3(310, 500, 528), 1, 1 },
        { fvec3(312, 500, 528), 1, 0 },
        { fvec3(400, 500, 528), 0, 1 },
        { fvec3(400, 500, 528), 0, 0 },
    };
    for(auto &s : steps)
    {
        installdrawrecorder();
        me->pos = s.pos;
        cl->capture.drawcapturebases();
        EXPECT_EQ(drawn().streaks, s.streaks);
        EXPECT_EQ(drawn().explosions - 3, s.effects);
    }
    // tethers off: none, while bases still draw
    runscript("capturetether 0");
    installdrawrecorder();
    me->pos = fvec3(310, 500, 528);
    cl->capture.drawcapturebases();
    EXPECT_EQ(drawn().streaks, 0);
    EXPECT_EQ(drawn().explosions, 3);
    runscript("capturetether 1");
}

TEST_F(modetest, capture_radar_places_and_blinks_blips)
{
    capturegame({ fvec3(300, 500, 514), fvec3(5300, 500, 514) });
    cl->capture.bases[0].owner.copy("good");
    cl->capture.bases[0].enemy.copy("evil");
    cl->capture.radarrange = 0;
    me->pos = fvec3(300, 500, 528);
    me->yaw = 0;
    struct
    {
        int clock;
        int blue, red;
    } cases[] = { { 1200, 1, 0 }, { 1700, 0, 1 } };
    for(auto &c : cases)
    {
        installdrawrecorder();
        cl->framemillis = c.clock;
        cl->drawgamehud(800, 600);
        EXPECT_EQ(drawn().count("packages/hud/radar.png"), 1);
        EXPECT_EQ(drawn().count("packages/hud/blip_blue.png"), c.blue) << c.clock;
        EXPECT_EQ(drawn().count("packages/hud/blip_red.png"), c.red) << c.clock;
        EXPECT_EQ(drawn().count("packages/hud/blip_grey.png"), 1);
    }
    // the neutral base 5000 away sits on the rim in its direction
    const drawrecord::image *grey = drawn().find("packages/hud/blip_grey.png");
    const drawrecord::image *back = drawn().find("packages/hud/radar.png");
    ASSERT_TRUE(grey && back);
    EXPECT_EQ(back->x0, 2040);
    EXPECT_EQ(back->x1 - back->x0, 300);
    EXPECT_NEAR(grey->x0, 2040 + 150 * 1.9f, 0.01f);
    EXPECT_NEAR(grey->y0, 45 + 150 * 0.95f, 0.01f);

    // dead: the countdown; none in regen capture
    me->lifestate = bodydead;
    me->deathtime = 1000;
    cl->framemillis = 4500;
    installdrawrecorder();
    cl->drawgamehud(800, 600);
    EXPECT_NE(std::find(drawn().texts.begin(), drawn().texts.end(), "7"), drawn().texts.end());
    cl->activemode = modecaptureregen;
    installdrawrecorder();
    cl->drawgamehud(800, 600);
    EXPECT_EQ(std::find(drawn().texts.begin(), drawn().texts.end(), "7"), drawn().texts.end());
}

TEST_F(modetest, ctf_radar_shows_homes_flags_and_the_carried_icon)
{
    ctfgame();
    me->pos = fvec3(300, 500, 528);
    clientctfflag &evil = cl->ctfmode.flags[1];
    struct
    {
        int clock;
        bool carried, dropped, nodrop;
        int flagblips;
        bool icon;
    } cases[] = {
        { 100, false, false, false, 2, false }, { 100, true, false, false, 2, true },
        { 600, true, false, false, 1, true },                                          // a carried flag blinks each half second
        { 100, false, true, false, 2, false },  { 200, false, true, false, 1, false }, // a dropped one three times as fast
        { 100, false, true, true, 1, false }, // no floor found: no flag blip, the home blip stays
    };
    for(auto &c : cases)
    {
        evil.carrier = c.carried ? me : nullptr;
        evil.dropped = c.dropped;
        evil.droppos = c.nodrop ? fvec3(-1, -1, -1) : fvec3(600, 500, 520);
        cl->framemillis = c.clock;
        installdrawrecorder();
        cl->drawgamehud(800, 600);
        EXPECT_EQ(drawn().count("packages/hud/blip_blue.png") + drawn().count("packages/hud/blip_red.png"), 2);
        EXPECT_EQ(drawn().count("packages/hud/blip_blue_flag.png") + drawn().count("packages/hud/blip_red_flag.png"), c.flagblips)
            << c.clock << c.carried << c.dropped;
        const drawrecord::image *icon = nullptr;
        for(auto &i : drawn().images)
            if(i.path == "packages/hud/items.png" && i.x0 == 1820) icon = &i;
        EXPECT_EQ(icon != nullptr, c.icon);
    }
}
