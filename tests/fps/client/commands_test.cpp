// The weapon selection commands and the multiplayer commands, run as scripts; what they queue is
// read back with the shared codec.
#include "tests/support/scratchfolder.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include "engine/core/script.h"
#include "tests/fps/client/fpsclienttesting.h"

namespace
{
// Runs the client's commands as scripts and checks the player's state, the messages left in the
// send queue, the sounds heard and the console lines printed. Setup makes the local player client
// 0 with the name me, which the name lookups and chat checks depend on. Cases clear the queue
// before their script, so what is decoded afterwards belongs to that script alone. What a command
// may do depends on the remote flag, the game mode, the privilege and the life state, so tests set
// these first.
struct commandtest : clienttest
{
    fpsactor *me = nullptr;
    void SetUp() override
    {
        clienttest::SetUp();
        me = cl->localactor;
        me->clientnum = 0;
        me->name.copy("me");
    }
    std::string run(const char *script)
    {
        char *r = evalscript(script);
        std::string out = r ? r : "";
        // The result of evalscript belongs to the caller, so it is copied and then freed. A null
        // result becomes an empty string, and delete[] accepts null.
        delete[] r;
        return out;
    }
    // holds exactly these weapons' ammunition
    void holding(int selected, std::initializer_list<int> guns)
    {
        for(int &a : me->ammo) a = 0;
        for(int g : guns) me->ammo[g] = 5;
        me->selectedweapon = selected;
        // Clearing the queue and installing a new recorder keeps messages and sounds of the
        // previous case out of the checks that follow.
        cl->clientcom.sendqueue.clear();
        installhookrecorder();
    }
    int switched()
    {
        // The last switch counts if several were queued. No weapon has the number -1, so it can
        // stand for nothing sent.
        auto q = queued(msgweaponswitch);
        return q.empty() ? -1 : q.back().ints[0];
    }
};
} // namespace

TEST_F(commandtest, weapon_selection)
{
    struct
    {
        // The weapons in a script are tried in order, starting after the selected one if it is
        // listed. With weapon 2 in hand, cycleweapon 1 2 3 tries 3 first and wraps to 1 when 3 has
        // no ammunition.
        const char *script;
        int selected;
        std::initializer_list<int> ammo;
        int expect;
        bool sent;
        // Set when the command finds nothing to select. A weapon number out of range gives neither
        // this nor a switch, and neither does a cycle that finds just the weapon already held.
        bool empty;
    } cases[] = {
        { "weapon 3 2", gunrocket, { gunrocket, gunchaingun }, gunchaingun, true, false },
        { "weapon 12", gunpistol, { gunrocket }, gunpistol, false, false },
        { "weapon -2", gunpistol, { gunrocket }, gunpistol, false, false },
        { "weapon", gunpistol, { gunpistol }, gunfist, true, false },
        { "weapon", gunpistol, { gunpistol, gunrifle }, gunrifle, true, false },
        { "setweapon 7 1", gunpistol, {}, gunpistol, false, false },
        { "setweapon 3 0", gunpistol, { gunpistol }, gunpistol, false, true },
        { "setweapon 3 1", gunpistol, { gunpistol }, gunrocket, true, false },
        { "nextweapon 1", gunpistol, { gunpistol, gunshotgun }, gunshotgun, true, false },
        // the step goes round the player's weapons 0..6 only, forced or not
        { "nextweapon 1", gunpistol, { gunpistol, gunslimeball }, gunpistol, false, true },
        { "nextweapon 1", gunpistol, { gunpistol }, gunpistol, false, true },
        { "nextweapon -1", gunfist, { gunbarrel }, gunfist, false, true },
        { "nextweapon -1", gunfist, { gungrenade }, gungrenade, true, false },
        { "nextweapon 1 1", gunpistol, {}, gunfist, true, false },
        { "nextweapon -1 1", gunfist, {}, gunpistol, true, false },
        { "cycleweapon 1 2 3", gunchaingun, { gunshotgun, gunchaingun, gunrocket }, gunrocket, true, false },
        { "cycleweapon 1 2 3", gunchaingun, { gunshotgun, gunchaingun }, gunshotgun, true, false },
        { "cycleweapon 1 2 3", gunchaingun, { gunchaingun }, gunchaingun, false, false },
        { "cycleweapon 4 5", gunchaingun, {}, gunchaingun, false, true },
    };
    for(auto &c : cases)
    {
        holding(c.selected, c.ammo);
        run(c.script);
        EXPECT_EQ(me->selectedweapon, c.expect) << c.script;
        // The message must carry the weapon the player now holds, or the server and the client
        // would disagree.
        EXPECT_EQ(switched(), c.sent ? c.expect : -1) << c.script;
        EXPECT_EQ(hooked().heard(8), c.sent) << c.script;
        EXPECT_EQ(hooked().heard(15), c.empty) << c.script;
    }
    // a dead player cannot choose, but still tells which weapon it holds
    holding(gunrifle, { gunchaingun });
    me->lifestate = bodydead;
    // The chaingun has ammunition, so a living player would get it; the refusal comes from the
    // life state alone.
    run("weapon 2");
    EXPECT_EQ(me->selectedweapon, gunrifle);
    EXPECT_EQ(run("getweapon"), "4");
}

TEST_F(commandtest, moderation_requests_need_a_remote_server_and_a_valid_player)
{
    cl->clientcom.remote = true;
    fpsactor *bob = cl->clientbynumber(3);
    bob->name.copy("Bob");
    cl->clientbynumber(5);
    // Client 5 was created just to make the list reach that far. Its empty slot still passes the
    // range check, so kick 5 is sent, while 6 lies past the end and is not.
    cl->forgetclient(5, false); // a slot below the list's end, not in use
    struct
    {
        const char *script;
        // A type of -1 means that the script must queue nothing at all.
        int type;
        // The first integer of the message, or -1 where it is not checked.
        int arg;
    } cases[] = {
        { "kick 5", msgbanplayer, 5 },
        { "kick 3", msgbanplayer, 3 },
        { "kick bob", msgbanplayer, 3 }, // letter case ignored when nothing matches exactly
        { "kick 6", -1, 0 },             // beyond the list
        { "kick me", -1, 0 },
        { "kick 0", -1, 0 },
        { "approve 0", msggrantmaster, 0 },
        { "setteam Bob evil", msgteamassign, 3 },
        { "setteam me evil", -1, 0 },
        { "spectator 1", msgspectatetoggle, 0 },
        { "spectator 1 Bob", msgspectatetoggle, 3 },
        { "mastermode 2", msgchangemastermode, 2 },
        { "clearbans", msgunbanall, -1 },
    };
    for(auto &c : cases)
    {
        cl->clientcom.sendqueue.clear();
        run(c.script);
        auto q = queuedmessages();
        if(c.type < 0)
        {
            EXPECT_TRUE(q.empty()) << c.script;
            // With an empty queue there is no first message for the checks below to read.
            continue;
        }
        ASSERT_EQ(q.size(), 1u) << c.script;
        EXPECT_EQ(q[0].type, c.type) << c.script;
        if(c.arg >= 0) { EXPECT_EQ(q[0].ints[0], c.arg) << c.script; }
    }
    struct
    {
        const char *arg;
        // A lone 1 or 0 claims or gives up the privilege without a password. Anything else is
        // taken as a password for level 1, even digits: 12 gives level 1 and the password 12.
        int level;
        const char *password;
    } claims[] = {
        { "1", 1, "" },
        { "0", 0, "" },
        { "12", 1, "12" },
        { "secret", 1, "secret" },
    };
    for(auto &c : claims)
    {
        cl->clientcom.sendqueue.clear();
        std::string script = std::string("setmaster ") + c.arg;
        run(script.c_str());
        auto q = queued(msgclaimprivilege);
        ASSERT_EQ(q.size(), 1u) << c.arg;
        EXPECT_EQ(q[0].ints[0], c.level);
        EXPECT_STREQ(q[0].text(0), c.password);
    }
    // on the in-process server none of these are sent
    cl->clientcom.remote = false;
    cl->clientcom.sendqueue.clear();
    run("kick 3; setmaster 1; mastermode 1; clearbans");
    EXPECT_TRUE(queuedmessages().empty());
}

TEST_F(commandtest, names_teams_and_queries)
{
    // Set by hand so that the rename can be seen to clear it.
    cl->clientcom.hellosent = true;
    run("name abcdefghijklmnopqrst");
    // The 20 letters given are cut to 15.
    EXPECT_STREQ(me->name.text, "abcdefghijklmno");
    EXPECT_FALSE(cl->clientcom.hellosent);
    // The name is nothing but two colour codes, each a form feed and a digit. Once they are
    // stripped it is empty, and the default name takes its place.
    run("name \"\f3\f1\"");
    EXPECT_STREQ(me->name.text, "unnamed");
    run("name");
    EXPECT_TRUE(printed("your name is: unnamed"));
    run("team \"ev il team\"");
    // Spaces are dropped before the length is limited to 4: ev il team becomes evilteam and then
    // evil.
    EXPECT_STREQ(me->team.text, "evil");
    EXPECT_EQ(run("getteam"), "evil");
    // The client name query and the team chat line further down expect this name again.
    run("name me");

    fpsactor *ann = cl->clientbynumber(2);
    ann->name.copy("Ann");
    fpsactor *ANN = cl->clientbynumber(4);
    ANN->name.copy("ann");
    EXPECT_EQ(run("getclientnum ann"), "4"); // the exact name first
    EXPECT_EQ(run("getclientnum ANN"), "2"); // then the first ignoring letter case
    EXPECT_EQ(run("getclientnum nobody"), "-1");
    // Without an argument the command answers with the player's own number.
    EXPECT_EQ(run("getclientnum"), "0");
    EXPECT_EQ(run("getclientname 2"), "Ann");
    EXPECT_EQ(run("getclientname 0"), "me");
    EXPECT_EQ(run("getclientname 9"), "");
    // The argument decides whether the local player, number 0, is part of the list.
    EXPECT_EQ(run("listclients 1"), "0 2 4");
    EXPECT_EQ(run("listclients 0"), "2 4");
    cl->forgetallclients(false);
    EXPECT_EQ(run("listclients 1"), "0");
    EXPECT_EQ(run("listclients 0"), "");
    cl->activemode = modectf;
    EXPECT_EQ(run("getmode"), "17");
    EXPECT_EQ(run("ai_get_type"), "rrr");

    // goto only while editing or spectating
    fpsactor *far = cl->clientbynumber(1);
    far->pos = fvec3(300, 300, 300);
    me->pos = fvec3(10, 10, 10);
    me->yaw = 0;
    me->pitch = 0;
    run("goto 1");
    // The player is alive here, so goto must leave the position alone.
    EXPECT_FLOAT_EQ(me->pos.x, 10);
    me->lifestate = bodyspectator;
    run("goto 1");
    // The jump ends 32 units from the target, not inside it.
    EXPECT_NEAR(me->pos.dist(far->pos), 32, 0.01f);

    // sayteam prints and sends
    run("sayteam go go");
    EXPECT_TRUE(printed("me:\f1 go go"));
    auto q = queued(msgteamchat);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_STREQ(q[0].text(0), "go go");
}

TEST_F(commandtest, demo_and_map_requests)
{
    cl->clientcom.remote = true;
    run("getmap");
    EXPECT_TRUE(printed("\"getmap\" only works in coopedit mode"));
    run("sendmap");
    EXPECT_TRUE(printed("\"sendmap\" only works in coopedit mode"));
    cl->activemode = modecoopedit;
    run("getmap");
    EXPECT_EQ(queued(msgwantmap).size(), 1u);
    run("getdemo 0; getdemo 3; listdemos");
    // Demo 0 is announced without a number, unlike demo 3, yet both requests are sent.
    EXPECT_TRUE(printed("getting demo..."));
    EXPECT_TRUE(printed("getting demo 3..."));
    EXPECT_EQ(queued(msgdemofetch).size(), 2u);
    EXPECT_EQ(queued(msgdemoquery).size(), 1u);
    // demo recording and clearing need an admin
    me->privilege = privmaster;
    run("recorddemo 1; cleardemos 0; stopdemo");
    // The queue is not cleared between the two runs, so these empty results are what prove that
    // the single messages counted later come from the admin's run.
    EXPECT_TRUE(queued(msgrecordnextmatch).empty());
    EXPECT_TRUE(queued(msgdeletedemos).empty());
    EXPECT_TRUE(queued(msghaltdemo).empty());
    me->privilege = privadmin;
    run("recorddemo 1; cleardemos 0; stopdemo");
    EXPECT_EQ(queued(msgrecordnextmatch).size(), 1u);
    EXPECT_EQ(queued(msgdeletedemos).size(), 1u);
    EXPECT_EQ(queued(msghaltdemo).size(), 1u);
}

TEST_F(commandtest, map_uploads_stop_at_one_mebibyte)
{
    std::string folder = makeexitscratchfolder("sendmap");
    ASSERT_FALSE(folder.empty());
    std::string path = folder + "/map.ogz";
    struct
    {
        // The sizes sit on both sides of the limit: 1024 * 1024 = 1048576 bytes still go out, and
        // one more is refused. An empty file is reported as unreadable.
        long size;
        bool sent;
        const char *error;
    } cases[] = {
        { 1048576, true, nullptr },
        { 1048577, false, "map is too large" },
        { 0, false, "could not read map" },
    };
    for(auto &c : cases)
    {
        // An error printed for the previous size must not satisfy the check for this one.
        clearconsolelines();
        // Opening for writing truncates the file, so each case gets exactly its own size, and
        // binary mode keeps newline bytes from being expanded.
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for(long i = 0; i < c.size; i++) fputc((int)(i & 0xFF), f);
        fclose(f);
        EXPECT_EQ(cl->clientcom.sendmapfile(path.c_str()), c.sent) << c.size;
        if(c.error) { EXPECT_TRUE(printed(c.error)) << c.size; }
    }
    // With the file gone, the same call now covers a path that cannot be opened. The folder is
    // then empty, which rmdir requires.
    remove(path.c_str());
    EXPECT_FALSE(cl->clientcom.sendmapfile(path.c_str()));
    EXPECT_TRUE(printed("could not read map"));
    rmdir(folder.c_str());
}
