// The reader of the server's messages against packets built with the shared codec.
#include "tests/fps/client/fpsclienttesting.h"
#include "tests/support/servicefake.h"

namespace
{
// Tests reach the client through read() with whole packets, so parsing and handling are checked
// together. introduce() creates remote actors the same way, not by writing to the table.
struct messagetest : clienttest
{
    // a remote client introduced by a relayed hello
    fpsactor *introduce(int cn, const char *name, const char *team = "")
    {
        // A relayed message keeps the layout its client sent it in, hence dirup; the bundle around
        // it supplies the sender's number.
        read(bundle(cn, packet({ makemsg(msgclienthello, {}, { name, team }) }, dirup)));
        // The table may be shorter than cn when the hello was refused, so the range is checked
        // before the slot is read.
        return cl->remoteactors.inrange(cn) ? cl->remoteactors[cn] : nullptr;
    }
};
} // namespace

TEST_F(messagetest, server_hello_sets_the_client_number_or_refuses_another_protocol)
{
    read(packet({ makemsg(msgserverhello, { 3, netprotocolrev, 1 }) }));
    EXPECT_EQ(cl->localactor->clientnum, 3);
    // Revision 255 differs from the client's own 256, so the offered number 4 must not be taken
    // and the 3 from the first hello stays.
    read(packet({ makemsg(msgserverhello, { 4, 255, 1 }) }));
    EXPECT_EQ(cl->localactor->clientnum, 3);
    EXPECT_TRUE(printed("you are using a different game protocol (you: 256, server: 255)"));
}

TEST_F(messagetest, first_hello_announces_and_resets_the_own_hello_later_ones_rename)
{
    // Set beforehand, so that the false checked below can only come from the newcomer's hello.
    cl->clientcom.hellosent = true;
    fpsactor *d = introduce(2, "alice", "good");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name.text, "alice");
    EXPECT_STREQ(d->team.text, "good");
    EXPECT_EQ(d->clientnum, 2);
    EXPECT_FALSE(cl->clientcom.hellosent);
    EXPECT_TRUE(printed("connected: alice"));
    // Repeating an unchanged hello must print nothing; the line count shows this where a search
    // for one text could not.
    int lines = linecount();
    introduce(2, "alice", "good");
    EXPECT_EQ(linecount(), lines);
    introduce(2, "bob");
    EXPECT_TRUE(printed("alice is now known as bob"));
}

TEST_F(messagetest, hello_names_are_sanitised_and_cut)
{
    // Blanks and colour codes are removed: "\f3" goes together with its digit. Names are cut to 15
    // characters and teams to 4. A name with nothing left becomes "unnamed", while an empty team
    // stays empty.
    struct
    {
        const char *name, *team, *storedname, *storedteam;
    } cases[] = {
        { "  ", "", "unnamed", "" },
        { "abcdefghijklmnopqrst", "abcdefgh", "abcdefghijklmno", "abcd" },
        { "\f3red name", "ev il", "redname", "evil" },
    };
    // Each case takes a fresh client number, so it is a first hello and not a rename of the case
    // before.
    int cn = 1;
    for(auto &c : cases)
    {
        fpsactor *d = introduce(cn++, c.name, c.team);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name.text, c.storedname);
        EXPECT_STREQ(d->team.text, c.storedteam);
    }
}

TEST_F(messagetest, chat_needs_a_sender)
{
    // at the top level: dropped with the rest of the packet
    read(packet({ makemsg(msgchat, {}, { "hi" }), makemsg(msgservertext, {}, { "after" }) }));
    EXPECT_FALSE(printed("hi"));
    // A chat without a sender ends the reading, so even the valid server text behind it is lost.
    EXPECT_FALSE(printed("after"));
    // in a bundle of a client without an actor: chat first ends that bundle
    read(bundle(5, packet({ makemsg(msgchat, {}, { "early" }), makemsg(msgclienthello, {}, { "carol", "" }) }, dirup)));
    EXPECT_FALSE(printed("early"));
    // The hello stood behind the refused chat in the same bundle and was never reached, so no
    // actor 5 exists.
    EXPECT_FALSE(cl->remoteactors.inrange(5) && cl->remoteactors[5]);
    // hello first: the new actor speaks
    read(bundle(6, packet({ makemsg(msgclienthello, {}, { "dave", "" }), makemsg(msgchat, {}, { "hello there" }) }, dirup)));
    EXPECT_TRUE(printed("dave:\f0 hello there"));
}

TEST_F(messagetest, team_chat_names_its_speaker)
{
    introduce(1, "erin");
    // Unlike plain chat, team chat carries its speaker's number as a field, so it works at the top
    // level. Number 9 has no actor, and its line is not printed.
    read(packet({ makemsg(msgteamchat, { 1 }, { "go" }), makemsg(msgteamchat, { 9 }, { "nobody" }) }));
    EXPECT_TRUE(printed("erin:\f1 go"));
    EXPECT_FALSE(printed("nobody"));
}

TEST_F(messagetest, nested_bundles_and_a_length_beyond_the_packet)
{
    introduce(1, "frank");
    std::vector<unsigned char> inner = bundle(1, packet({ makemsg(msgchat, {}, { "deep" }) }, dirup));
    // The inner bundle is itself a message of the outer one, so the reader has to enter both
    // levels to reach the chat.
    read(bundle(1, inner));
    EXPECT_TRUE(printed("frank:\f0 deep"));
    // the length field claims more than is there: only what is there is parsed, then the loop ends
    std::vector<unsigned char> chat = packet({ makemsg(msgchat, {}, { "cut" }) }, dirup);
    // The third argument replaces the true length in the bundle's header, here by 50 bytes too
    // many. The reader must limit it to the bytes that are left.
    read(bundle(1, chat, (int)chat.size() + 50));
    EXPECT_TRUE(printed("frank:\f0 cut"));
}

TEST_F(messagetest, bad_types_end_the_packet_with_a_network_error)
{
    std::vector<unsigned char> bytes = packet({ makemsg(msgservertext, {}, { "before" }) });
    // The bad messages are written by hand as packed integers, so that any number can stand as a
    // type.
    unsigned char tail[8];
    bytecursor c(tail, sizeof(tail));
    writepackedint(c, msgplayermotion); // never sent on channel 1
    writepackedint(c, 0);
    bytes.insert(bytes.end(), tail, tail + c.position);
    read(bytes);
    // Messages are handled as they are read, so what stood before the bad type has already taken
    // effect.
    EXPECT_TRUE(printed("before"));
    EXPECT_TRUE(printed("illegal network message (type)"));
    for(int type : { 86, -1, 1000 })
    {
        // The error line of the previous pass would otherwise satisfy the check for this one.
        clearconsolelines();
        bytecursor t(tail, sizeof(tail));
        writepackedint(t, type);
        // Only the bytes up to the cursor are sent; the rest of tail still holds older content.
        read(std::vector<unsigned char>(tail, tail + t.position));
        EXPECT_TRUE(printed("illegal network message (type)")) << type;
    }
}

TEST_F(messagetest, truncated_packets_read_zeros_and_end)
{
    std::vector<unsigned char> bytes = packet({ makemsg(msgservertext, {}, { "whole" }), makemsg(msgprivilegeholder, { 2, 1 }) });
    // The level 1 is packed into a single byte, so cutting one byte removes the whole field and
    // leaves the client number intact.
    bytes.resize(bytes.size() - 1); // the level is missing
    read(bytes);
    EXPECT_TRUE(printed("whole"));
    ASSERT_TRUE(cl->remoteactors.inrange(2));
    // Actor 2 was still created, and the missing level was read as 0 rather than as leftover
    // memory.
    EXPECT_EQ(cl->remoteactors[2]->privilege, 0);
    // a string cut in the middle
    std::vector<unsigned char> text = packet({ makemsg(msgservertext, {}, { "abcdef" }) });
    // Four bytes hold the type and the letters "abc"; neither the rest of the text nor its
    // terminator is there.
    text.resize(4);
    read(text);
    EXPECT_TRUE(printed("abc"));
}

TEST_F(messagetest, client_numbers_up_to_the_servers_limit)
{
    // The limit itself is the first refused number: clientnumlimit - 1 is the highest that gets a
    // slot.
    struct
    {
        int cn;
        bool accepted;
    } cases[] = { { 0, true }, { 255, true }, { clientnumlimit - 1, true }, { clientnumlimit, false }, { 300, false } };
    for(auto &c : cases)
    {
        clearconsolelines();
        // The privilege message creates the actor it names, which makes it a short way to test
        // which numbers are accepted.
        read(packet({ makemsg(msgprivilegeholder, { c.cn, privmaster }) }));
        bool has = cl->remoteactors.inrange(c.cn) && cl->remoteactors[c.cn];
        EXPECT_EQ(has, c.accepted) << c.cn;
        if(has) { EXPECT_EQ(cl->remoteactors[c.cn]->privilege, privmaster); }
        // Refusal and error line go together: an accepted number must print no error, a refused
        // one must print it.
        EXPECT_EQ(printed("illegal network message (clientnum)"), !c.accepted) << c.cn;
    }
    // A negative number gives null, so callers have to check the result before using it.
    EXPECT_EQ(cl->clientbynumber(-1), nullptr);
}

TEST_F(messagetest, client_by_number_fills_the_table_with_empty_slots)
{
    fpsactor *d = cl->clientbynumber(5);
    ASSERT_NE(d, nullptr);
    // Creating client 5 makes the table 5 + 1 = 6 long. The slots below it stay null, so code that
    // walks the table must expect null entries.
    EXPECT_EQ(cl->remoteactors.length(), 6);
    for(int i = 0; i < 5; i++) EXPECT_EQ(cl->remoteactors[i], nullptr);
    EXPECT_EQ(d->clientnum, 5);
    // The six slots and the local player make 7. Remote clients are shifted by one: index 6 is
    // client 5, and index 2 is the empty slot of client 1.
    EXPECT_EQ(cl->dynentcount(), 7);
    EXPECT_EQ(cl->dynentbyindex(2), nullptr);
    EXPECT_EQ(cl->dynentbyindex(6), d);
}

TEST_F(messagetest, weapon_numbers_are_kept_inside_the_weapon_table)
{
    fpsactor *d = introduce(1, "gina");
    // The number comes from another client and is later used as an index, so it is clamped: below
    // the table to 0, above it to weaponcount - 1.
    struct
    {
        int sent, kept;
    } cases[] = { { 3, 3 }, { -4, 0 }, { weaponcount, weaponcount - 1 }, { 99999, weaponcount - 1 } };
    for(auto &c : cases)
    {
        read(bundle(1, packet({ makemsg(msgweaponswitch, { c.sent }) }, dirup)));
        EXPECT_EQ(d->selectedweapon, c.kept) << c.sent;
    }
}

TEST_F(messagetest, sound_cue_gesture_latency_and_leaving)
{
    // Static because the hook captures nothing and could not reach an ordinary local variable.
    static int lastsound;
    fakeservices().on.emitsound = [](int n, const fvec3 *) { lastsound = n; };
    fpsactor *d = introduce(1, "hank");
    cl->framemillis = 1234;
    read(bundle(1, packet({ makemsg(msgsoundcue, { 1 }), makemsg(msggesture), makemsg(msglatency, { 77 }) }, dirup)));
    EXPECT_EQ(lastsound, 1);
    EXPECT_EQ(d->lasttaunt, 1234);
    EXPECT_EQ(d->ping, 77);
    // The gesture was stamped with the clock 1234, and movement is blocked at that moment. At
    // 2234, 1000 ms later, it is allowed again.
    EXPECT_FALSE(cl->moveallowed(d));
    cl->framemillis = 2234;
    EXPECT_TRUE(cl->moveallowed(d));
    read(packet({ makemsg(msgplayerleft, { 1 }) }));
    EXPECT_TRUE(printed("player hank disconnected"));
    // The slot is emptied but stays in the table, so the numbers of the other clients do not move.
    EXPECT_EQ(cl->remoteactors[1], nullptr);
    usefakeservices();
}

TEST_F(messagetest, echo_reply_smooths_the_ping_and_reports_it)
{
    cl->localactor->ping = 60;
    cl->framemillis = 1000;
    read(packet({ makemsg(msgechoreply, { 880 }) }));
    // The round trip is 1000 - 880 = 120. The ping moves a sixth of the way towards it: (60 * 5 +
    // 120) / 6 = 70.
    EXPECT_EQ(cl->localactor->ping, 70);
    // the queue holds msglatency 70, unreliable
    ASSERT_GE(cl->clientcom.sendqueue.length(), 4);
    // Two header bytes stand before the message in the queue. The top bit of the second marks a
    // reliable message, and a ping report goes out without it.
    EXPECT_EQ(cl->clientcom.sendqueue[1] & 0x80, 0);
    EXPECT_EQ(cl->clientcom.sendqueue[2], msglatency);
    EXPECT_EQ(cl->clientcom.sendqueue[3], 70);
}

TEST_F(messagetest, player_states_leave_the_local_players_own_fields)
{
    cl->localactor->clientnum = 0;
    cl->localactor->selectedweapon = gunpistol;
    cl->localactor->lifestate = bodyalive;
    // cn, state, frags, quad, life, health, maxhealth, armour, armourkind, gun, six ammo counters
    netmessage m = makemsg(msgplayerstates, { 0, 1, 7, 500, 3,  55,  100, 20, 1,          gunrocket, 1, 2, 3, 4, 5, 6, 4,
                                              0, 2, 0, 1,   90, 100, 0,   0,  gunshotgun, 9,         0, 0, 0, 0, 0, -1 });
    // Each player takes 16 integers, and a client number of -1 ends the list. The first record is
    // the local player's, the second that of client 4, which does not exist yet and is created by
    // it.
    read(packet({ m }));
    fpsactor *me = cl->localactor;
    // For the local player only the server's results are taken: frags, health and the life
    // sequence. State, quad time, weapon and ammunition keep their local values although the
    // record sent others, such as quad 500.
    EXPECT_EQ(me->frags, 7);
    EXPECT_EQ(me->health, 55);
    EXPECT_EQ(me->lifesequence, 3);
    EXPECT_EQ(me->lifestate, bodyalive);
    EXPECT_EQ(me->quadleft, 0);
    EXPECT_EQ(me->selectedweapon, gunpistol);
    EXPECT_EQ(me->ammo[gunrocket], 0);
    ASSERT_TRUE(cl->remoteactors.inrange(4));
    fpsactor *o = cl->remoteactors[4];
    EXPECT_EQ(o->frags, 2);
    EXPECT_EQ(o->health, 90);
    EXPECT_EQ(o->selectedweapon, gunshotgun);
    // The six counters begin with the shotgun's, so the first one, 9, ends up here.
    EXPECT_EQ(o->ammo[gunshotgun], 9);
    // weapon numbers outside the table are clamped to it
    read(packet({ makemsg(msgplayerstates, { 4, 0, 2, 0, 1, 90, 100, 0, 0, 5000, 9, 0, 0, 0, 0, 0, -1 }) }));
    EXPECT_EQ(o->selectedweapon, weaponcount - 1);
}

TEST_F(messagetest, privilege_holder_clears_everyone_first)
{
    cl->localactor->clientnum = 0;
    read(packet({ makemsg(msgprivilegeholder, { 3, privadmin }) }));
    EXPECT_EQ(cl->remoteactors[3]->privilege, privadmin);
    // There is one holder at a time: naming client 0 also takes the level away from client 3.
    read(packet({ makemsg(msgprivilegeholder, { 0, privmaster }) }));
    EXPECT_EQ(cl->remoteactors[3]->privilege, privnone);
    EXPECT_EQ(cl->localactor->privilege, privmaster);
    // Number -1 names nobody, so only the clearing is left to happen.
    read(packet({ makemsg(msgprivilegeholder, { -1, 0 }) }));
    EXPECT_EQ(cl->localactor->privilege, privnone);
}

TEST_F(messagetest, spectator_toggles)
{
    cl->localactor->clientnum = 0;
    // The local player is dead with the scoreboard up before the toggle, so that switching
    // spectating off can be seen to lead back to exactly this state.
    cl->localactor->lifestate = bodydead;
    cl->scoreboardshown = true;
    read(packet({ makemsg(msgspectatetoggle, { 0, 1 }) }));
    EXPECT_TRUE(cl->clientcom.spectating);
    EXPECT_EQ(cl->localactor->lifestate, bodyspectator);
    EXPECT_FALSE(cl->scoreboardshown);
    read(packet({ makemsg(msgspectatetoggle, { 0, 0 }) }));
    EXPECT_FALSE(cl->clientcom.spectating);
    EXPECT_EQ(cl->localactor->lifestate, bodydead);
    EXPECT_TRUE(cl->scoreboardshown);
    // off for a player who is not a spectator changes nothing
    fpsactor *d = introduce(2, "ivy");
    // The actor is alive, and an off toggle must not turn it into a dead one as it does with a
    // spectator.
    read(packet({ makemsg(msgspectatetoggle, { 2, 0 }) }));
    EXPECT_EQ(d->lifestate, bodyalive);
    read(packet({ makemsg(msgspectatetoggle, { 2, 1 }) }));
    EXPECT_EQ(d->lifestate, bodyspectator);
}

TEST_F(messagetest, team_assignment_for_an_absent_client_drops_the_rest)
{
    fpsactor *d = introduce(1, "jack");
    // The team is sanitised like the one in a hello: the blank goes and four characters remain.
    read(packet({ makemsg(msgteamassign, { 1 }, { "evil team" }) }));
    EXPECT_STREQ(d->team.text, "evil");
    // No client 7 exists, so reading stops here and the text behind it is not shown.
    read(packet({ makemsg(msgteamassign, { 7 }, { "good" }), makemsg(msgservertext, {}, { "lost text" }) }));
    EXPECT_FALSE(printed("lost text"));
}

TEST_F(messagetest, demo_catalog_and_playback)
{
    read(packet({ makemsg(msgdemocatalog, { 0 }) }));
    EXPECT_TRUE(printed("no demos available"));
    // The count comes first and then that many names; they are printed with numbers starting at 1.
    netmessage list = makemsg(msgdemocatalog, { 2 }, { "first demo", "second demo" });
    read(packet({ list }));
    EXPECT_TRUE(printed("1. first demo"));
    EXPECT_TRUE(printed("2. second demo"));
    read(packet({ makemsg(msgreplaystate, { 1 }) }));
    EXPECT_TRUE(cl->clientcom.demoplayback);
    // Watching a demo makes the local player a spectator, since the recorded players are the ones
    // who act.
    EXPECT_EQ(cl->localactor->lifestate, bodyspectator);
    // ended on a remote server: an admin asks the server to stop, a master does not
    cl->clientcom.remote = true;
    for(int level : { privmaster, privadmin })
    {
        // Emptied for each level, so a request found below was queued in this pass.
        cl->clientcom.sendqueue.clear();
        cl->localactor->privilege = level;
        read(packet({ makemsg(msgreplaystate, { 0 }) }));
        EXPECT_FALSE(cl->clientcom.demoplayback);
        // The type follows the two header bytes of the queue entry, so it is found at index 2.
        bool sent = cl->clientcom.sendqueue.length() >= 3 && cl->clientcom.sendqueue[2] == msghaltdemo;
        EXPECT_EQ(sent, level == privadmin);
    }
}

TEST_F(messagetest, map_names_from_the_server_must_be_safe)
{
    // One name for each refused form: steps to a parent directory, an absolute path, a backslash
    // and a drive prefix. The current map must stay empty for all of them.
    for(const char *name : { "../../etc/passwd", "/abs", "a\\b", "c:evil" })
    {
        clearconsolelines();
        read(packet({ makemsg(msgloadmap, { 0, 1 }, { name }) }));
        EXPECT_TRUE(printed("unsafe name")) << name;
        EXPECT_STREQ(cl->currentmap.text, "");
    }
    EXPECT_FALSE(printed("could not read map"));
}

TEST_F(messagetest, messages_without_a_handler_are_read_over_by_their_layout)
{
    // a kill notice (three ints, one of them a large value) then a text: the text is still read
    read(packet({ makemsg(msgkillnotice, { 1, 2, 100000 }), makemsg(msgservertext, {}, { "still read" }) }));
    // The text is only found if exactly three packed integers were skipped. 100000 does not fit
    // into one byte, so skipping one byte for each field would lose the position.
    EXPECT_TRUE(printed("still read"));
    EXPECT_FALSE(printed("illegal network message"));
}

TEST_F(messagetest, minutes_left_and_intermission)
{
    read(packet({ makemsg(msgminutesleft, { 1 }) }));
    EXPECT_TRUE(printed("time remaining: 1 minute"));
    read(packet({ makemsg(msgminutesleft, { 5 }) }));
    EXPECT_TRUE(printed("time remaining: 5 minutes"));
    // Set before the last message to show that the intermission releases the trigger; otherwise
    // the player would go on firing.
    cl->localactor->attacking = true;
    read(packet({ makemsg(msgminutesleft, { 0 }) }));
    EXPECT_TRUE(cl->inintermission);
    EXPECT_FALSE(cl->localactor->attacking);
}

TEST_F(messagetest, display_names_mark_shared_and_empty_names)
{
    // The local player's name takes part in the comparison, so a remote "me" must be marked as
    // well.
    cl->localactor->name.copy("me");
    cl->localactor->clientnum = 0;
    fpsactor *a = introduce(1, "twin");
    fpsactor *b = introduce(2, "twin");
    fpsactor *c = introduce(3, "solo");
    fpsactor *m = introduce(4, "me");
    // The client number is added in its own colour, with the old colour saved before it and
    // restored after it.
    EXPECT_STREQ(cl->displayname(a), "twin \fs\f5(1)\fr");
    EXPECT_STREQ(cl->displayname(b), "twin \fs\f5(2)\fr");
    EXPECT_STREQ(cl->displayname(c), "solo");
    EXPECT_STREQ(cl->displayname(m), "me \fs\f5(4)\fr");
    // a remote player with the local player's name marks both
    EXPECT_STREQ(cl->displayname(cl->localactor), "me \fs\f5(0)\fr");
    // An empty name gets its number even though nobody shares it, since nothing else would
    // identify the player.
    c->name.copy("");
    EXPECT_STREQ(cl->displayname(c), " \fs\f5(3)\fr");
}

TEST_F(messagetest, following_moves_on_or_stops_when_the_followed_player_leaves)
{
    introduce(0, "k0");
    introduce(2, "k2");
    cl->localactor->clientnum = 5;
    cl->localactor->lifestate = bodyspectator;
    // Starting from nobody, a step of 1 lands on client 2, past the empty slot 1.
    cl->nextfollowcmd(1);
    EXPECT_EQ(cl->followcn, 2);
    EXPECT_TRUE(printed("follow on"));
    // When the followed player leaves, the view moves on to the remaining client 0. Once that one
    // is gone too, followcn becomes -1, which means following nobody.
    cl->forgetclient(2, true);
    EXPECT_EQ(cl->followcn, 0);
    cl->forgetclient(0, true);
    EXPECT_EQ(cl->followcn, -1);
    EXPECT_TRUE(printed("follow off"));
}

TEST_F(messagetest, a_sender_removed_inside_its_own_bundle_is_not_used_again)
{
    introduce(1, "lena");
    // the bundle's sender leaves in the middle of its own bundle; what follows must not touch it
    std::vector<unsigned char> inner =
        join({ packet({ makemsg(msgplayerleft, { 1 }) }), packet({ makemsg(msglatency, { 5 }) }, dirup) });
    // The inner packet holds the sender's departure and then its latency report. By then the actor
    // is gone, so the report must be dropped, while the text outside the bundle is still read.
    read(join({ bundle(1, inner), packet({ makemsg(msgservertext, {}, { "next" }) }) }));
    EXPECT_EQ(cl->remoteactors[1], nullptr);
    EXPECT_TRUE(printed("next"));
}

TEST_F(messagetest, deeply_nested_bundles_are_refused)
{
    introduce(1, "max");
    std::vector<unsigned char> bytes = packet({ makemsg(msgchat, {}, { "deepest" }) }, dirup);
    // Each turn wraps the packet in one more bundle. Every level is another nested read, so the
    // depth needs a limit that does not depend on the packet's size.
    for(int i = 0; i < 40; i++) bytes = bundle(1, bytes);
    read(join({ bytes, packet({ makemsg(msgservertext, {}, { "after bundles" }) }) }));
    EXPECT_TRUE(printed("nested too deeply"));
    EXPECT_FALSE(printed("deepest"));
    // Refusing the nesting gives up only that bundle; the outer packet is read to its end.
    EXPECT_TRUE(printed("after bundles"));
}

TEST_F(messagetest, hostile_counts_and_clocks)
{
    // a demo count far beyond the packet ends with the packet
    unsigned char raw[16];
    bytecursor c(raw, sizeof(raw));
    writepackedint(c, msgdemocatalog);
    // Two thousand million entries are announced and none follow. The loop has to stop at the end
    // of the packet, or it would print a line for each.
    writepackedint(c, 2000000000);
    read(std::vector<unsigned char>(raw, raw + c.position));
    EXPECT_LE(linecount(), 2);
    // an echoed clock that would overflow the ping arithmetic
    cl->localactor->ping = 2000000000;
    // The difference of the clocks is 4000000000, above the largest int of 2147483647, and the old
    // ping is as large. The smoothing must still come out positive.
    cl->framemillis = 2000000000;
    read(packet({ makemsg(msgechoreply, { -2000000000 }) }));
    EXPECT_GT(cl->localactor->ping, 0);
}

TEST_F(messagetest, the_local_spawn_takes_the_servers_state_and_confirms)
{
    cl->localactor->clientnum = 0;
    cl->localactor->lifestate = bodydead;
    cl->scoreboardshown = true;
    // life, health, maxhealth, armour, armourkind, gun, six ammo counters
    read(packet({ makemsg(msgspawnloadout, { 4, 100, 100, 0, 0, gunpistol, 0, 0, 0, 0, 1, 40 }) }));
    EXPECT_EQ(cl->localactor->lifestate, bodyalive);
    EXPECT_EQ(cl->localactor->lifesequence, 4);
    // The pistol's is the last of the six counters, hence 40.
    EXPECT_EQ(cl->localactor->ammo[gunpistol], 40);
    EXPECT_FALSE(cl->scoreboardshown);
    ASSERT_GE(cl->clientcom.sendqueue.length(), 5);
    // The confirmation sends the life sequence 4 back, so the server can tell which spawn it
    // answers.
    EXPECT_EQ(cl->clientcom.sendqueue[2], msgspawnconfirm);
    EXPECT_EQ(cl->clientcom.sendqueue[3], 4);
    // another client's spawn: spawning until its first motion
    fpsactor *d = introduce(2, "nora");
    // the server relays it with the spawned state: life, health, maxhealth, armour, kind, gun, ammo
    read(bundle(2, packet({ makemsg(msgspawnconfirm, { 3, 100, 100, 0, 0, gunrocket, 0, 0, 5, 0, 0, 40 }) })));
    EXPECT_EQ(d->lifestate, bodyspawning);
    EXPECT_EQ(d->lifesequence, 3);
    EXPECT_EQ(d->selectedweapon, gunrocket);
    // The rocket launcher's counter is the third of the six.
    EXPECT_EQ(d->ammo[gunrocket], 5);
}
