// The frame update, spawning and respawn, and the game events the engine reports.
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "tests/fps/client/fpsclienttesting.h"
#include "tests/support/servicefake.h"

namespace
{
// Adds two readers of the raw send queue to the client fixture. Both step over whole records, a
// two-byte length followed by that many bytes, and look only at the first of those bytes for the
// type, without decoding the message. The queued here returns a count and hides the base fixture's
// queued, which returns the decoded messages.
struct eventtest : clienttest
{
    // the type of the newest queued record, -1 when the queue is empty
    int lastqueued()
    {
        auto &q = cl->clientcom.sendqueue;
        int at = 0, type = -1;
        while(at + 2 <= q.length())
        {
            // The length is stored low byte first, and the top bit of the second byte is masked
            // off. Bytes 0x2C 0x81 give 44 + 256 = 300, so the next record starts 302 bytes
            // further on.
            int length = q[at] | ((q[at + 1] & 0x7F) << 8);
            type = q[at + 2];
            at += 2 + length;
        }
        return type;
    }
    int queued(int type)
    {
        // Counting leaves the queue as it is, so a later call counts the earlier records again.
        // Tests therefore compare running totals or clear the queue first.
        auto &q = cl->clientcom.sendqueue;
        int at = 0, n = 0;
        while(at + 2 <= q.length())
        {
            int length = q[at] | ((q[at + 1] & 0x7F) << 8);
            if(q[at + 2] == type) n++;
            at += 2 + length;
        }
        return n;
    }
};
} // namespace

TEST_F(eventtest, kill_lines_by_killer_and_victim)
{
    cl->localactor->name.copy("me");
    fpsactor *a = cl->clientbynumber(1);
    a->name.copy("alf");
    fpsactor *b = cl->clientbynumber(2);
    b->name.copy("bea");
    struct
    {
        // A killer that is neither a player nor a bodyai, like the bodymovable row, is reported as
        // the victim's own suicide. A bodyai killer gives "got killed by" in place of "got fragged
        // by".
        fpsactor *victim, *killer;
        int killerrole;
        const char *line;
    } cases[] = {
        { b, a, bodyplayer, "\f2alf fragged bea" },
        { cl->localactor, a, bodyplayer, "\f2you got fragged by alf" },
        { a, cl->localactor, bodyplayer, "\f2you fragged alf" },
        { a, a, bodyplayer, "\f2alf suicided" },
        { cl->localactor, cl->localactor, bodyplayer, "\f2you suicided!" },
        { b, a, bodymovable, "\f2bea suicided" },
        { cl->localactor, a, bodyai, "\f2you got killed by alf!" },
    };
    for(auto &c : cases)
    {
        // printed searches every console line for a substring, so a line left from an earlier row
        // could satisfy this one.
        clearconsolelines();
        // The same actors die in several rows, and reportkill ignores a victim that is already
        // dead.
        c.victim->lifestate = bodyalive;
        c.killer->bodyrole = (bodykind)c.killerrole;
        cl->reportkill(c.victim, c.killer);
        EXPECT_TRUE(printed(c.line)) << c.line;
        EXPECT_EQ(c.victim->lifestate, bodydead);
        // The actor is shared between rows, so a role left on it would change the wording of the
        // next one.
        c.killer->bodyrole = bodyplayer;
    }
}

TEST_F(eventtest, team_kills_and_frag_line_kinds)
{
    cl->activemode = modeteamplay;
    cl->localactor->team.copy("good");
    fpsactor *a = cl->clientbynumber(1);
    a->name.copy("ann");
    a->team.copy("good");
    cl->reportkill(cl->localactor, a);
    EXPECT_TRUE(printed("\f2you got fragged by a teammate (ann)"));
    // Index 0 is the newest line. A kill that involves the local player gets its own kind, while
    // the later kill of ben by cat gets lineotherfrag.
    EXPECT_EQ(consolelines[0].kind, lineownfrag);
    fpsactor *b = cl->clientbynumber(2);
    b->name.copy("ben");
    b->team.copy("evil");
    fpsactor *c = cl->clientbynumber(3);
    c->name.copy("cat");
    c->team.copy("good");
    cl->reportkill(b, c);
    EXPECT_EQ(consolelines[0].kind, lineotherfrag);
}

TEST_F(eventtest, local_death_state_and_overkill)
{
    fpsactor *me = cl->localactor;
    // Overkill is the distance below zero: health -60 is recorded as 60, while the death copy
    // keeps the raw -60.
    me->health = -60;
    me->attacking = true;
    me->pitch = 30;
    cl->framemillis = 5000;
    cl->reportkill(me, me);
    EXPECT_EQ(me->overkill, 60);
    EXPECT_EQ(me->deathtime, 5000);
    EXPECT_EQ(me->deaths, 1);
    EXPECT_FALSE(me->attacking);
    EXPECT_EQ(me->pitch, 0);
    EXPECT_TRUE(cl->scoreboardshown);
    EXPECT_EQ(cl->deathcopy.health, -60);
    // a second report of a dead player changes nothing
    cl->reportkill(me, me);
    EXPECT_EQ(me->deaths, 1);
}

TEST_F(eventtest, a_death_places_the_scoreboard_and_gibs_only_other_victims)
{
    // Being static, it can be read by the hook without a capture, and the test can move the origin
    // between deaths.
    static fvec3 lookingat;
    fakeservices().on.menuorigin = [](fvec3 &v) { v = lookingat; };
    auto gibs = [&]
    {
        int n = 0;
        for(bouncebody *b : cl->weapons.bouncers)
            if(b->kind == bouncegib) n++;
        return n;
    };
    fpsactor *me = cl->localactor, *ann = cl->clientbynumber(1);
    ann->name.copy("ann");
    lookingat = fvec3(10, 20, 30);
    // realmillis is a global that outlives the test, so its value is put back at the end.
    int oldrealmillis = realmillis;
    realmillis = 4321;
    me->health = -60;
    cl->reportkill(me, ann);
    EXPECT_TRUE(cl->scoreboardshown);
    EXPECT_EQ(cl->scoreboard.origin, fvec3(10, 20, 30));
    EXPECT_EQ(cl->scoreboard.starttime, 4321);
    EXPECT_EQ(gibs(), 0) << "the local player's own body is not thrown apart in front of its camera";
    // a table already showing stays where it is
    applyspawnloadout(*me, cl->activemode);
    // The player is revived by hand because a real respawn hides the scoreboard. It is thus still
    // showing at the second death, which must keep both the old origin and the old start time.
    me->lifestate = bodyalive;
    lookingat = fvec3(1, 1, 1);
    realmillis = 5000;
    me->health = -60;
    cl->reportkill(me, ann);
    EXPECT_EQ(cl->scoreboard.origin, fvec3(10, 20, 30));
    EXPECT_EQ(cl->scoreboard.starttime, 4321);
    ann->health = -60;
    cl->reportkill(ann, me);
    EXPECT_EQ(gibs(), 3);
    realmillis = oldrealmillis;
}

TEST_F(eventtest, a_player_killed_while_editing_stays_editing)
{
    fpsactor *me = cl->localactor;
    me->lifestate = bodyediting;
    cl->reportkill(me, me);
    EXPECT_EQ(me->lifestate, bodyediting);
    // The death goes into the saved state, so editing is not interrupted. It still counts as a
    // death but prints no line.
    EXPECT_EQ(me->savedstate, bodydead);
    EXPECT_EQ(me->deaths, 1);
    EXPECT_EQ(linecount(), 0);
}

TEST_F(eventtest, suicide_asks_the_server_once_per_life_in_multiplayer)
{
    cl->activemode = modeffa;
    cl->deadlycontact(cl->localactor);
    cl->deadlycontact(cl->localactor);
    EXPECT_EQ(queued(msgselfkill), 1);
    // In multiplayer the contact only queues a request; the player stays alive locally.
    EXPECT_EQ(cl->localactor->lifestate, bodyalive);
    // A new life number stands in for a respawn and allows one more request.
    cl->localactor->lifesequence++;
    cl->deadlycontact(cl->localactor);
    EXPECT_EQ(queued(msgselfkill), 2);
    // outside multiplayer the death is local
    cl->activemode = modedemo;
    cl->deadlycontact(cl->localactor);
    EXPECT_EQ(cl->localactor->lifestate, bodydead);
}

TEST_F(eventtest, respawn_waits_by_mode)
{
    fpsactor *me = cl->localactor;
    struct
    {
        int mode;
        int deadfor;
        bool requested;
    } cases[] = {
        { modecapture, 9500, false }, { modecapture, 10000, true }, { modecaptureregen, 0, true },
        { modectf, 4999, false },     { modectf, 5000, true },      { modeffa, 0, true },
    };
    for(auto &c : cases)
    {
        cl->clientcom.sendqueue.clear();
        cl->activemode = c.mode;
        // The life number does not change between rows, so without this reset a request sent in
        // one row would block those after it.
        cl->respawnrequestlife = -1;
        me->lifestate = bodydead;
        me->deathtime = 1000;
        cl->framemillis = 1000 + c.deadfor;
        // A dead player may not jump, but the key press itself is what tries the respawn.
        EXPECT_FALSE(cl->jumpallowed());
        EXPECT_EQ(queued(msgrespawnrequest), c.requested ? 1 : 0) << c.mode << " " << c.deadfor;
        // A refused try leaves its time behind. For capture at 9500 ms that is 1000 + 9500 =
        // 10500.
        if(!c.requested) { EXPECT_EQ(cl->spawnblockedtime, cl->framemillis); }
        // once per life
        cl->attackkey(true);
        EXPECT_EQ(queued(msgrespawnrequest), c.requested ? 1 : 0);
        EXPECT_FALSE(me->attacking);
    }
}

TEST_F(eventtest, arena_rounds_wait_and_local_modes_respawn_at_once)
{
    fpsactor *me = cl->localactor;
    cl->activemode = modeinstaarena;
    me->lifestate = bodydead;
    cl->tryrespawn();
    EXPECT_TRUE(printed("waiting for new round to start..."));
    cl->activemode = modedemo;
    cl->scoreboardshown = true;
    // Here the try revives the player within the call, so the same key press already counts as one
    // from a living player.
    EXPECT_TRUE(cl->jumpallowed());
    EXPECT_EQ(me->lifestate, bodyalive);
    EXPECT_FALSE(cl->scoreboardshown);
    // Intermission refuses the jump even though the player is alive.
    cl->inintermission = true;
    EXPECT_FALSE(cl->jumpallowed());
}

TEST_F(eventtest, single_player_respawn_refills_from_the_death_copy)
{
    fpsactor *me = cl->localactor;
    cl->activemode = modesp;
    cl->deathcopy.ammo[gunshotgun] = 30;
    cl->deathcopy.ammo[gunrocket] = 4;
    me->lifestate = bodydead;
    cl->tryrespawn();
    EXPECT_EQ(me->lifestate, bodyalive);
    // The refill cuts down a large store but keeps a small one: 30 in the death copy comes back as
    // 10, while 4 stays 4.
    EXPECT_EQ(me->ammo[gunshotgun], 10);
    EXPECT_EQ(me->ammo[gunrocket], 4);
    EXPECT_EQ(me->ammo[gunpistol], 80);
    EXPECT_EQ(me->armour, 0);
}

TEST_F(eventtest, taunts_lock_movement_for_a_second_and_go_out_once)
{
    fpsactor *me = cl->localactor;
    // A taunt needs footing, so the player is put on the floor first.
    me->contact = contactfloor;
    cl->framemillis = 5000;
    cl->tauntcmd();
    cl->framemillis = 5500;
    cl->tauntcmd();
    EXPECT_EQ(queued(msggesture), 1);
    EXPECT_FALSE(cl->moveallowed(me));
    // The lock covers less than 1000 ms: at 5500 the player is held, and at 6000, exactly a second
    // after the taunt, it may move again.
    cl->framemillis = 6000;
    EXPECT_TRUE(cl->moveallowed(me));
    // a falling player cannot taunt
    me->contact = contactfall;
    // The first taunt's lock ended long ago, so only the falling state can refuse this one.
    cl->framemillis = 9000;
    cl->tauntcmd();
    EXPECT_EQ(queued(msggesture), 1);
}

TEST_F(eventtest, jumps_and_landings_cue_a_sound_for_the_others)
{
    cl->physicsevent(cl->localactor, true, 1, 0, 0);
    cl->physicsevent(cl->localactor, true, -1, 0, 0);
    EXPECT_EQ(queued(msgsoundcue), 2);
    // The flag is false for another client's actor, and nothing is queued for it, so the total
    // stays at 2.
    cl->physicsevent(cl->clientbynumber(1), false, 1, 0, 0);
    EXPECT_EQ(queued(msgsoundcue), 2);
}

TEST_F(eventtest, the_first_frame_of_a_map_only_starts_its_clock)
{
    // Zero marks a map whose clock has not started. The first tick stores 1000 + 16 = 1016 and
    // stops there, which is why framemillis is still 0 afterwards.
    cl->mapstarttime = 0;
    cl->localactor->clientnum = 0;
    cl->tickworld(fvec3(), 16, 1000);
    EXPECT_EQ(cl->mapstarttime, 1016);
    EXPECT_EQ(cl->framemillis, 0);
    // a frame without elapsed time moves and sends nothing
    cl->tickworld(fvec3(), 0, 1016);
    EXPECT_EQ(cl->framemillis, 1016);
}

TEST_F(eventtest, quad_damage_runs_out)
{
    // Any value but zero keeps this tick from being taken for the first frame of the map, which
    // would leave the quad time alone.
    cl->mapstarttime = 1;
    // A 30 ms frame is longer than the 20 ms left, and the remainder must stop at 0, not fall to
    // -10.
    cl->localactor->quadleft = 20;
    cl->tickworld(fvec3(), 30, 2000);
    EXPECT_EQ(cl->localactor->quadleft, 0);
    EXPECT_TRUE(printed("\f2quad damage is over"));
}

TEST_F(eventtest, mode_command_refuses_unknown_modes_only_remotely)
{
    cl->modecmd(20);
    // Nothing here marks the client as remote, and the number is stored as given.
    EXPECT_EQ(cl->pendingmode, 20);
    cl->modecmd(3);
    EXPECT_EQ(cl->pendingmode, 3);
}

TEST_F(eventtest, map_begin_resets_the_play_state)
{
    // Every field gets a value unlike its reset one, so each check below can fail if mapbegun
    // leaves that field alone. For the request lives, -1 means that no life has asked yet.
    cl->respawnrequestlife = cl->suiciderequestlife = 3;
    cl->lasthit = 99;
    cl->localactor->frags = 5;
    cl->localactor->maxhealth = 150;
    cl->inintermission = true;
    cl->scoreboardshown = true;
    cl->activemode = modeffa;
    cl->mapbegun("arena");
    EXPECT_EQ(cl->respawnrequestlife, -1);
    EXPECT_EQ(cl->suiciderequestlife, -1);
    EXPECT_EQ(cl->lasthit, 0);
    EXPECT_EQ(cl->localactor->frags, 0);
    EXPECT_EQ(cl->localactor->maxhealth, 100);
    EXPECT_FALSE(cl->inintermission);
    EXPECT_FALSE(cl->scoreboardshown);
    EXPECT_STREQ(cl->currentmap.text, "arena");
    EXPECT_TRUE(cl->clientcom.senditems);
    EXPECT_TRUE(printed("\f2game mode is ffa/default"));
}

TEST_F(eventtest, the_first_map_opens_the_main_menu_once)
{
    static int menus;
    // The static keeps its value when the test is repeated in one process, so it is cleared here.
    menus = 0;
    fakeservices().on.showgui = [](const char *) { menus++; };
    cl->mapbegun("one");
    cl->mapbegun("two");
    EXPECT_EQ(menus, 1);
    usefakeservices();
}

TEST_F(eventtest, a_local_map_request_forgets_the_other_players)
{
    cl->clientbynumber(1)->name.copy("olga");
    cl->clientcom.requestmap("metl4");
    // The other actors are dropped as soon as the request is made, with no reply from the server
    // read in between.
    EXPECT_EQ(cl->remoteactors[1], nullptr);
    EXPECT_TRUE(printed("player olga disconnected"));
    EXPECT_EQ(lastqueued(), msgmapsuggest);
}

TEST_F(eventtest, editing_in_multiplayer_needs_coopedit)
{
    cl->clientcom.connected = cl->clientcom.remote = true;
    cl->activemode = modeffa;
    EXPECT_FALSE(cl->clientcom.editswitchpermitted());
    EXPECT_TRUE(printed("editing in multiplayer requires coopedit mode (1)"));
    cl->activemode = modecoopedit;
    EXPECT_TRUE(cl->clientcom.editswitchpermitted());
    // Spectating overrides the mode: coopedit alone permitted the switch a moment ago.
    cl->clientcom.spectating = true;
    EXPECT_FALSE(cl->clientcom.editswitchpermitted());
}

TEST_F(eventtest, following_by_name_or_number)
{
    cl->localactor->clientnum = 0;
    cl->localactor->lifestate = bodyspectator;
    cl->clientbynumber(2)->name.copy("Pia");
    // The name is matched without regard to case.
    cl->followcmd("pia");
    EXPECT_EQ(cl->followcn, 2);
    // A number that belongs to no client ends the following and does not keep the old target.
    cl->followcmd("9");
    EXPECT_EQ(cl->followcn, -1);
    cl->followcmd("2");
    EXPECT_EQ(cl->followcn, 2);
    // Placing the camera moves the local player itself onto the followed one.
    cl->placecamera();
    fpsactor *p = cl->remoteactors[2];
    EXPECT_EQ(cl->localactor->pos, p->pos);
    cl->followcmd("");
    EXPECT_EQ(cl->followcn, -1);
    EXPECT_TRUE(printed("follow off"));
}
