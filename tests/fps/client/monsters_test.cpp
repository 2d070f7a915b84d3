// Single-player monsters in a small world built here (solid below z = 512, open above): the map's
// tagged monsters and their script commands, the invasion, decisions, waking, anger and death.
#include <climits>
#include <string>
#include "common/random.h"
#include "engine/core/script.h"
#include "tests/fps/client/fpsclienttesting.h"

namespace
{
// Each test builds its own scene on this fixture: it places the player and either adds tagged map
// entities for monsterclear to turn into monsters, or makes monsters by hand. A hit or a script
// command then changes the set, and frame or a direct monsterthink lets the monsters act. Results
// are read from three places: the monsters' fields, the captured standard output holding the
// script traces, and the console lines that printed searches. Many steps only leave a mark that
// the next frame carries out, so the order of command, frame and check matters.
struct monstertest : worldclienttest
{
    fpsmonsterset &ms() { return cl->monsters; }
    // a monster made by hand at a point, listed
    fpsmonster *monster(int kind, const fvec3 &at, int state = mshunt)
    {
        // The monster starts asleep and gets its position and state afterwards. It must be
        // appended by hand, or updatemonsters would not step it.
        fpsmonster *m = ms().makemonster(kind, 0, msasleep, 0, 0);
        m->pos = at;
        m->aistate = state;
        ms().monsters.append(m);
        return m;
    }
    // The clock moves before the monsters are updated, so they see the new time. Only monsters are
    // stepped here. The parameter has its underscore because a plain ms would hide the function
    // ms() called in the body.
    void frame(int ms_)
    {
        cl->framemillis += ms_;
        ms().updatemonsters(ms_);
    }
    // Counts every gib in the world, not those of one monster, so a test using it must know which
    // kills came before.
    int gibs()
    {
        int n = 0;
        for(bouncebody *b : cl->weapons.bouncers)
            if(b->kind == bouncegib) n++;
        return n;
    }
};
} // namespace

TEST_F(monstertest, tagged_map_monsters_are_killed_by_setstate_and_the_map_is_cleared_once)
{
    // The last two arguments are the monster kind and the tag. Two monsters share tag 3 and the
    // third has tag 5, so a command for tag 3 has one monster it must leave alone. Kind 12 is
    // outside the table: it gives a warning and still makes a monster, of kind 0.
    add(21, fvec3(100, 100, 520), 0, 0, 3);
    add(21, fvec3(200, 100, 520), 0, 1, 3);
    add(21, fvec3(300, 100, 520), 0, 12, 5);
    me->pos = fvec3(900, 900, 600);
    testing::internal::CaptureStdout();
    ms().monsterclear(modesp);
    std::string made = testing::internal::GetCapturedStdout();
    EXPECT_NE(made.find("\n monster 0 Attrib3 3 \n"), std::string::npos);
    EXPECT_NE(made.find("\n monster 2 Attrib3 5 \n"), std::string::npos);
    EXPECT_TRUE(printed("warning: unknown monster in spawn: 12"));
    ASSERT_EQ(ms().monsters.length(), 3);
    EXPECT_EQ(ms().monsters[2]->kind, 0);
    EXPECT_EQ(ms().total, 3);
    // The player counts as a dynamic entity too and comes before the monsters, so three monsters
    // give four entities and index 3 is monster 2.
    EXPECT_EQ(cl->dynentcount(), 4);
    EXPECT_EQ(cl->dynentbyindex(3), ms().monsters[2]);

    testing::internal::CaptureStdout();
    // The arguments are tag, state and move. State 10 means kill, but the command only marks the
    // monsters whose tag matches; the deaths come in the next frame.
    runscript("setstate 3 10 0");
    std::string set = testing::internal::GetCapturedStdout();
    EXPECT_NE(set.find("\n Hello from setState1 \n\n Hello from setState2 \n"), std::string::npos);
    EXPECT_NE(set.find("\n struc Index 2 Compare tag 5 with 3 next move 0\n"), std::string::npos);
    EXPECT_NE(set.find("\n setState 3 set 10 \n"), std::string::npos);
    testing::internal::CaptureStdout();
    frame(10);
    std::string killed = testing::internal::GetCapturedStdout();
    EXPECT_NE(killed.find("\n Killing  0 \n"), std::string::npos);
    EXPECT_NE(killed.find("\n Killing  1 \n"), std::string::npos);
    EXPECT_EQ(ms().killed, 2);
    EXPECT_TRUE(printed("only 1 monster(s) remaining"));
    EXPECT_EQ(ms().monsters[2]->lifestate, bodyalive);

    ms().monsterhurt(ms().monsters[2], 1000, me);
    // The last death completes the count, 3 of 3. The second frame shows that the finished map is
    // not announced, or its end sent, again.
    frame(10);
    frame(10);
    int cleared = 0;
    for(const consoleentry &e : consolelines)
        if(strstr(e.text, "you have cleared the map!")) cleared++;
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(queued(msgendlevel).size(), 1u);
}

TEST_F(monstertest, setstate_with_another_state_sets_it_in_the_next_frame)
{
    add(21, fvec3(100, 100, 520), 0, 0, 3);
    add(21, fvec3(200, 100, 520), 0, 0, 5);
    me->pos = fvec3(900, 900, 600);
    testing::internal::CaptureStdout();
    ms().monsterclear(modesp);
    // State 2 is mshunt. The player stands far off and behind these yaw 0 monsters, so the one
    // with tag 5 has no other cause to wake and must still be asleep after the frame.
    runscript("setstate 3 2 1");
    frame(10);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n Got a state for 0 of 2 move value 1\n"), std::string::npos);
    EXPECT_EQ(ms().monsters[0]->aistate, mshunt);
    EXPECT_EQ(ms().monsters[0]->forwardmove, 1);
    EXPECT_EQ(ms().monsters[1]->aistate, msasleep);
}

TEST_F(monstertest, an_invasion_of_skill_one_spawns_ten_a_second_apart_after_ten_seconds)
{
    runscript("skill 1");
    cl->activemode = modedmsp;
    me->pos = fvec3(900, 900, 600);
    ms().monsterclear(modedmsp);
    EXPECT_EQ(ms().total, 10);
    int start = cl->framemillis;
    std::vector<int> spawned;
    // Ten spawns end at 10100 + 9 * 1100 = 20000 ms, so the loop normally stops when tospawn
    // reaches zero; the 25000 limit only keeps a failure from looping forever.
    for(int t = 0; t < 25000 && ms().tospawn; t += 100)
    {
        int before = ms().monsters.length();
        frame(100);
        if(ms().monsters.length() > before) spawned.push_back(cl->framemillis - start);
    }
    ASSERT_EQ(spawned.size(), 10u);
    // A spawn happens in the first frame past its due time, not on it. Due at 10000, it comes at
    // 10100; the next is due 1000 later, at 11100, and comes at 11200, which makes the gap 1100 in
    // steps of 100.
    EXPECT_EQ(spawned[0], 10100);
    for(int i = 1; i < 10; i++) EXPECT_EQ(spawned[i] - spawned[i - 1], 1100) << i;
    EXPECT_TRUE(printed("The invasion has begun!"));
    EXPECT_TRUE(hooked().heard(54));
}

TEST_F(monstertest, invasion_draws_follow_the_frequencies_and_stay_in_the_table)
{
    // A fixed seed makes the draws repeatable, so the tolerances below cannot fail by chance from
    // run to run.
    seedrandom(7);
    int counts[monsterkinds] = {};
    for(int i = 0; i < 14000; i++) counts[ms().invasionkind()]++;
    EXPECT_NEAR(counts[0] / (double)counts[2], 3.0, 0.4);
    EXPECT_NEAR(counts[5] / (double)counts[2], 3.0, 0.4);
    // frequencies edited down to 1 in all: the rest of the draw falls to the last row
    for(int k = 0; k < monsterkinds; k++) ms().table[k].frequency = 1;
    int last = 0;
    for(int i = 0; i < 1400; i++)
        if(ms().invasionkind() == 8) last++;
    // The draw still spans 14 while the nine rows now cover only 9. Rows 0 to 7 take one part
    // each, leaving 14 - 8 = 6 parts for row 8.
    EXPECT_NEAR(last / 1400.0, 6 / 14.0, 0.06);
}

TEST_F(monstertest, decision_times_after_a_blocked_sight_line)
{
    me->pos = fvec3(500, 500, 100); // inside the solid ground
    fpsmonster *m = monster(0, fvec3(500, 520, 530));
    for(int i = 0; i < 50; i++)
    {
        // Each round puts back what the last decision may have changed, and sets the decision time
        // just into the past so that a new one is due. The clock stands still, so every wait is
        // measured from the same moment.
        m->aistate = mshunt;
        m->nextdecision = cl->framemillis - 1;
        m->pos = fvec3(500, 520, 530);
        ms().monsterthink(m, 1);
        int wait = m->nextdecision - cl->framemillis;
        EXPECT_GE(wait, 845);
        EXPECT_LE(wait, 1345);
    }
}

TEST_F(monstertest, sleeping_monsters_wake_by_distance_and_angle)
{
    // a monster of yaw 0 looks toward -y
    struct
    {
        float dx, dy;
        bool wakes;
    } cases[] = {
        { 0, 30, true }, // behind, within 32
        { 200 * sinf(40 * (float)M_PI / 180), -200 * cosf(40 * (float)M_PI / 180), true },
        { 200 * sinf(50 * (float)M_PI / 180), -200 * cosf(50 * (float)M_PI / 180), false },
        { 300 * sinf(5 * (float)M_PI / 180), -300 * cosf(5 * (float)M_PI / 180), true },
        { 300 * sinf(20 * (float)M_PI / 180), -300 * cosf(20 * (float)M_PI / 180), false },
        { 0, 100, false },
    };
    for(auto &c : cases)
    {
        fpsmonster *m = monster(0, fvec3(500, 500, 530), msasleep);
        m->yaw = m->targetyaw = 0;
        me->pos = fvec3(500 + c.dx, 500 + c.dy, 530);
        me->lifestate = bodyalive;
        ms().monsterthink(m, 1);
        EXPECT_EQ(m->aistate == mshunt, c.wakes) << c.dx << " " << c.dy;
    }
    // a monster hurt by the player wakes the sleepers near it
    fpsmonster *near = monster(0, fvec3(500, 500, 530), msasleep);
    fpsmonster *hurt = monster(0, fvec3(560, 500, 530), msasleep);
    near->yaw = near->targetyaw = 0;
    // The player is now 400 units behind the sleeper, where its own senses do not reach, so only
    // the noise of the hurt monster 60 units away can wake it. The frame also uses up that noise.
    me->pos = fvec3(500, 900, 530);
    ms().monsterhurt(hurt, 1, me);
    frame(1);
    EXPECT_EQ(near->aistate, mshunt);
    EXPECT_FALSE(ms().noise);
}

TEST_F(monstertest, anger_loyalty_and_overkill_gibs)
{
    me->pos = fvec3(900, 900, 600);
    fpsmonster *rhino = monster(1, fvec3(500, 500, 530));
    fpsmonster *same = monster(1, fvec3(520, 500, 530));
    fpsmonster *other = monster(0, fvec3(540, 500, 530));
    // A monster turns on its own kind only at the fourth hit, but on another kind at the second,
    // as the next block shows. Until then its enemy stays the player.
    for(int hit = 1; hit <= 4; hit++)
    {
        ms().monsterhurt(rhino, 1, same);
        EXPECT_EQ(rhino->enemy == same, hit == 4) << hit;
    }
    fpsmonster *second = monster(1, fvec3(500, 540, 530));
    ms().monsterhurt(second, 1, other);
    EXPECT_EQ(second->enemy, me);
    ms().monsterhurt(second, 1, other);
    EXPECT_EQ(second->enemy, other);
    EXPECT_EQ(second->aistate, mshurt);
    EXPECT_TRUE(hooked().heard(33));

    fpsmonster *ogro = monster(0, fvec3(600, 600, 530));
    // Kind 0 has 100 health, so 160 damage leaves an overkill of 60. No monster has died before
    // this, so the three gibs counted are all from this kill.
    ms().monsterhurt(ogro, 160, me);
    EXPECT_EQ(ogro->lifestate, bodydead);
    EXPECT_EQ(ogro->overkill, 60);
    EXPECT_EQ(gibs(), 3);
    EXPECT_TRUE(hooked().heard(23));
    EXPECT_EQ(me->frags, 1);
}

TEST_F(monstertest, shots_and_deadly_contact_hurt_monsters)
{
    cl->activemode = modesp;
    fpsmonster *m = monster(0, fvec3(500, 500, 530));
    fvec3 dir(1, 0, 0);
    cl->weapons.dealhit(30, m, me, dir, gunshotgun, 1);
    EXPECT_EQ(m->health, 70);
    EXPECT_EQ(m->enemy, me);
    // Contact must kill the body passed in, here the monster, and leave the local player alive.
    cl->deadlycontact(m);
    EXPECT_EQ(m->lifestate, bodydead);
    EXPECT_EQ(me->lifestate, bodyalive);
}

TEST_F(monstertest, script_commands_and_their_trace_lines)
{
    me->pos = fvec3(900, 900, 600);
    struct
    {
        const char *script, *out;
    } cases[] = {
        { "ai_set_gun 0 5", "\nset monster 0 5  \n" },
        { "ai_set_gun 0 12", "\nset monster 0 12  \n" },
        { "ai_set_gun 0 -1", "\nset monster 0 -1  \n" },
        { "ai_set_speed 9 5", "\nset monster 9 5  \n" },
        { "ai_set_health -1 5", "\nset monster -1 5  \n" },
        { "ai_set_freq 2 70000", "\nset monster 2 70000  \n" },
        { "ai_set_rate 3 7", "\nset monster 3 7  \n" },
        { "ai_set_name 9 x", "\nset monster 9 x  \n" },
        { "ai_set_name -1 x", "\nset monster -1 x  \n" },
        { "ai_set_mdlname 4 monster/other", "\nset monster 4 monster/other  \n" },
        { "ai_set_vwepname 4 none", "\nset monster 4 none  \n" },
        { "ai_set_health 0 1000", "\nset monster 0 1000  \n" },
    };
    monsterdef before[monsterkinds];
    for(int k = 0; k < monsterkinds; k++) before[k] = ms().table[k];
    for(auto &c : cases)
    {
        testing::internal::CaptureStdout();
        runscript(c.script);
        // the console echoes its lines after the trace
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(c.out, 0), 0u) << c.script;
    }
    EXPECT_EQ(ms().table[0].weapon, 5);
    // The frequency is kept in a short, so 70000 wraps to 70000 - 65536 = 4464.
    EXPECT_EQ(ms().table[2].frequency, (short)70000);
    EXPECT_EQ(ms().table[3].rate, 7);
    EXPECT_STREQ(ms().table[4].model, "monster/other");
    EXPECT_STREQ(ms().table[4].weaponmodel, "none");
    EXPECT_TRUE(printed("Invalid monster number 9"));
    EXPECT_TRUE(printed("Invalid monster number -1"));
    // Row 0 is left out because its health was changed on purpose by the last command; refused
    // numbers must not have touched the other rows.
    for(int k = 1; k < monsterkinds; k++)
    {
        EXPECT_EQ(ms().table[k].speed, before[k].speed) << k;
        EXPECT_EQ(ms().table[k].health, before[k].health) << k;
        EXPECT_STREQ(ms().table[k].name, before[k].name) << k;
    }
    std::string longname(300, 'n');
    testing::internal::CaptureStdout();
    runscript(("ai_set_name 1 " + longname).c_str());
    testing::internal::GetCapturedStdout();
    // The name is cut to 259 characters and its terminator instead of running past its field.
    EXPECT_EQ(strlen(ms().table[1].name), 259u);

    // the state commands act on the monster made last, and on nothing after a clear
    fpsmonster *m = monster(0, fvec3(500, 500, 530));
    // A new monster takes its health from the table at the time it is made, so the edit to 1000
    // above shows here.
    EXPECT_EQ(m->health, 1000);
    struct
    {
        const char *script, *out;
        int state, move;
    } states[] = {
        { "ai_set_state 7 0 0 0", "set state ", mshold, 0 },
        { "ai_set_state 2 1 100 -1", "set state ", mshunt, 1 },
        { "ai_set_state 6 0 2147483647 2147483647", "set state ", msaim, 0 },
        { "ai_set_state 1 1 -2147483647 0", "set state ", mswander, 1 },
    };
    for(auto &c : states)
    {
        testing::internal::CaptureStdout();
        runscript(c.script);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.script;
        EXPECT_EQ(m->aistate, c.state) << c.script;
        EXPECT_EQ(m->forwardmove, c.move) << c.script;
    }
    testing::internal::CaptureStdout();
    runscript("ai_set_state 2 1 100 -1");
    testing::internal::GetCapturedStdout();
    // The wait is 130 - 24 = 106 ms. The check is exact, so it holds only if a last argument of -1
    // adds no random part.
    EXPECT_EQ(m->nextdecision - cl->framemillis, 130 - 3 * 8);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runscript("ai_get_state"), mshunt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "get state");
    // No map entities were added, so the clear leaves no monster. The state commands must then
    // forget the last one made: reading gives 0 and neither command prints a trace.
    ms().monsterclear(modesp);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runscript("ai_get_state"), 0);
    runscript("ai_set_state 7 0 0 0");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Puts back the default rows after the edits above.
    defaultmonstertable(ms().table);
}

TEST_F(monstertest, a_blocked_monster_of_speed_zero_and_an_enemy_at_its_feet)
{
    me->pos = fvec3(500, 500, 530);
    // Zero, very large and negative speeds are the edge cases for a blocked monster: none may ask
    // for a jump, and the blocked mark must still be cleared.
    for(int speed : { 0, 20001, -5 })
    {
        ms().table[0].speed = (short)speed;
        fpsmonster *m = monster(0, fvec3(500, 500, 530), msinactive);
        m->pitch = 12;
        m->wasblocked = 1;
        // The decision time lies ahead, so this call does not pass through a new decision.
        m->nextdecision = cl->framemillis + 1000;
        ms().monsterthink(m, 10);
        EXPECT_EQ(m->jumprequest, 0) << speed;
        EXPECT_EQ(m->wasblocked, 0);
        // Player and monster share one point, so there is no direction to aim along and the pitch
        // keeps its value.
        EXPECT_EQ(m->pitch, 12);
    }
    defaultmonstertable(ms().table);
}

TEST_F(monstertest, the_exit_ends_the_level_and_the_cleared_rule_cannot_follow)
{
    add(21, fvec3(100, 100, 520), 0, 0, 3);
    me->pos = fvec3(900, 900, 600);
    testing::internal::CaptureStdout();
    ms().monsterclear(modesp);
    runscript("endsp");
    // The last monster dies after the exit has ended the level. The kill would otherwise meet the
    // cleared rule, so the single end message shows that the first ending wins.
    ms().monsterhurt(ms().monsters[0], 1000, me);
    frame(10);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(printed("you reached the exit!"));
    EXPECT_FALSE(printed("you have cleared the map!"));
    EXPECT_EQ(queued(msgendlevel).size(), 1u);
}
