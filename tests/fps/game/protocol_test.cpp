// The shared protocol tables: sizes, sender lists, modes and names.
#include <gtest/gtest.h>
#include "fps/protocol.h"
#include <set>
#include <vector>

// Pins the protocol's message numbers, sizes, sender rules and mode tables to literal values, so
// that a change to one of them shows up here. The tests call lookup functions and read constant
// tables without a server or a connection, so they share no state and need no order among
// themselves. Many lookups are also tried just outside their range, where they answer "unknown",
// -1 or false.
TEST(protocoltable, constants)
{
    EXPECT_EQ(netprotocolrev, 256);
    EXPECT_EQ(defaultgameport, 28785);
    EXPECT_EQ(defaultqueryport, 28786);
    EXPECT_EQ(netchannelcount, 3);
    EXPECT_EQ(netmsgcount, 86);
    EXPECT_EQ(msgrelaybundle, 85);
    EXPECT_EQ(msgunassigned, 24);
    EXPECT_EQ(msgflaglayout, 83);
    EXPECT_EQ(msgteamchat, 84);
    EXPECT_STREQ(netmsgname(msgchat), "msgchat");
    EXPECT_STREQ(netmsgname(86), "unknown");
}

TEST(protocoltable, sizetablelayout)
{
    // 173 is 2 * 86 + 1: a pair of numbers for each of the 86 types, then the closing -1.
    EXPECT_EQ(sizeof(msgsizetable), 173u);
    EXPECT_EQ(msgsizetable[172], -1);
    // type order 0..77, then 81, 82, 79, 78, 80, 83, 84, 85
    std::vector<int> order;
    for(int t = 0; t <= 77; t++) order.push_back(t);
    for(int t : { 81, 82, 79, 78, 80, 83, 84, 85 }) order.push_back(t);
    // A pair begins with its type, so pair 78 starts at index 156 and must hold 81.
    for(int k = 0; k < 86; k++) EXPECT_EQ(msgsizetable[2 * k], order[k]) << "pair " << k;
}

TEST(protocoltable, sizesbytype)
{
    // An expected size with the types that have it, so one row covers many types.
    struct group
    {
        int size;
        std::vector<int> types;
    };
    const group groups[] = {
        { 0, { 1, 2, 3, 6, 7, 20, 21, 31, 32, 33, 48, 54, 55, 57, 58, 59, 71, 73, 84, 85 } },
        { 1, { 8, 13, 19, 29, 45, 47, 51, 60, 62, 64, 65, 70, 76 } },
        { 2, { 4, 5, 16, 17, 18, 22, 23, 24, 25, 26, 27, 28, 34, 46, 49, 50, 56, 63, 66, 67, 68, 69, 72, 74, 75, 77, 78, 80 } },
        { 3, { 15, 30, 52, 53, 79 } },
        { 4, { 0, 9 } },
        { 5, { 61, 82 } },
        { 6, { 10, 11, 81, 83 } },
        { 9, { 12 } },
        { 10, { 35 } },
        { 13, { 14 } },
        { 14, { 39, 40, 41, 44 } },
        { 15, { 38, 42 } },
        { 16, { 36, 37, 43 } },
    };
    std::set<int> seen;
    for(const group &g : groups)
        for(int t : g.types)
        {
            EXPECT_EQ(expectedmsgsize(t), g.size) << netmsgname(t);
            seen.insert(t);
        }
    // The set ignores repeats, and the rows hold 86 numbers in total, so this shows that no type
    // is listed twice or left out.
    EXPECT_EQ(seen.size(), 86u);
    EXPECT_EQ(expectedmsgsize(85), 0);
    EXPECT_EQ(expectedmsgsize(24), 2);
    EXPECT_EQ(expectedmsgsize(83), 6);
    // 86 is one past the last type; it gets the same -1 as a negative number.
    EXPECT_EQ(expectedmsgsize(86), -1);
    EXPECT_EQ(expectedmsgsize(-1), -1);
}

TEST(protocoltable, senderlists)
{
    const int listed[] = { 0,  29, 31, 10, 11, 12, 9,  14, 16, 17, 30, 22, 28, 5,  52, 26, 33, 59,
                           58, 61, 63, 64, 65, 66, 67, 68, 69, 71, 73, 74, 48, 81, 82, 79, 85 };
    for(int t : listed) EXPECT_TRUE(isserveronlymsg(t)) << t;
    // no client may send these either
    EXPECT_TRUE(isserveronlymsg(msgunassigned));
    EXPECT_TRUE(isserveronlymsg(msgflagrespawn));
    // The 35 types in listed and the two named ones make 37, so adding a type to the server's list
    // fails here until the test is changed too.
    EXPECT_EQ(serveronlymsgcount, 37);
    for(int t : { 1, 2, 3, 6, 13, 15, 18, 21, 53, 54, 78, 83, 84 }) EXPECT_FALSE(isserveronlymsg(t)) << t;
    EXPECT_EQ(spectatorallowedmsgs[0], 21);
    EXPECT_EQ(spectatorallowedmsgs[1], 47);
    EXPECT_EQ(spectatorallowedmsgs[2], 3);
    EXPECT_EQ(spectatorallowedmsgs[3], 54);
    EXPECT_TRUE(isspectatorallowedmsg(msgchat));
    EXPECT_FALSE(isspectatorallowedmsg(msgfireshot));
}

TEST(protocoltable, modenames)
{
    // Titles run from -5 to 18, and the values next to both ends, -6 and 19, must give "unknown".
    EXPECT_STREQ(modetitle(-5), "slowmo SP");
    EXPECT_STREQ(modetitle(0), "ffa/default");
    EXPECT_STREQ(modetitle(1), "coopedit");
    EXPECT_STREQ(modetitle(11), "tactics clan arena");
    EXPECT_STREQ(modetitle(18), "insta ctf");
    EXPECT_STREQ(modetitle(19), "unknown");
    EXPECT_STREQ(modetitle(-6), "unknown");
    EXPECT_STREQ(mastermodetitle(0), "open");
    EXPECT_STREQ(mastermodetitle(3), "private");
    EXPECT_STREQ(mastermodetitle(4), "unknown");
    EXPECT_STREQ(mastermodetitle(-1), "unknown");
    EXPECT_STREQ(privilegename(1), "master");
    EXPECT_STREQ(privilegename(2), "admin");
    EXPECT_STREQ(privilegename(3), "unknown");
    EXPECT_STREQ(defaultteams[0], "good");
    EXPECT_STREQ(defaultteams[1], "evil");
}

TEST(protocoltable, modetests)
{
    typedef bool (*modetest)(int);
    // A mode test with the modes it must accept; any mode missing from the set must be refused.
    struct row
    {
        const char *name;
        modetest test;
        std::set<int> modes;
    };
    const row rows[] = {
        { "multiplayer", modeismultiplayer, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 } },
        { "teams", modehasteams, { 3, 5, 7, 9, 11, 12, 13, 14, 17, 18 } },
        { "insta", modeisinsta, { 4, 5, 8, 9, 13, 16, 18 } },
        { "rounds", modehasrounds, { 8, 9, 10, 11 } },
        { "bases", modehasbases, { 12, 13, 14 } },
        { "regen", modehasregen, { 14 } },
        { "targets", modehastargets, { 15, 16 } },
        { "flags", modehasflags, { 17, 18 } },
        { "monsters", modehasmonsters, { -5, -4, -2, -1 } },
        { "demo", modeisdemo, { -3 } },
        { "coopedit", modeiscoopedit, { 1 } },
        { "withoutitems", modewithoutitems, { 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, -3 } },
        { "classicsp", modeisclassicsp, { -5, -2 } },
        { "invasion", modeisinvasion, { -4, -1 } },
        { "slowmo", modeisslowmo, { -5, -4 } },
    };
    // -8 to 21 goes three past both ends of the titled modes, so a test that accepts an unknown
    // mode fails as well. Mode 14, for example, must pass multiplayer, teams, bases, regen and
    // withoutitems, and fail the rest.
    for(const row &r : rows)
        for(int m = -8; m <= 21; m++) EXPECT_EQ(r.test(m), r.modes.count(m) > 0) << r.name << " mode " << m;
    // Equal names make team mates in mode 3, but not in mode 0, which has no teams.
    EXPECT_TRUE(onsameteamnames(3, "good", "good"));
    EXPECT_FALSE(onsameteamnames(0, "good", "good"));
    EXPECT_FALSE(onsameteamnames(3, "good", "evil"));
}
