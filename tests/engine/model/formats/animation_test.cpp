// Part animation: name patterns, the animation commands, frame selection and blend slots.
#include "tests/engine/model/formats/modeltesting.h"
#include "engine/model/md2.h"
#include "engine/model/animation.h"
#include "engine/core/clocks.h"
#include "engine/core/script.h"

namespace
{
struct animation : modeltest
{
    animmodel::part *p = nullptr;
    partpose pose[2];

    void SetUp() override
    {
        modeltest::SetUp();
        gametime = 1000;
        static int serial = 0;
        std::string name = "anim" + std::to_string(serial++);
        writefile(name, "tris.md2", boxmd2(200));
        model *m = acquiremodel(name.c_str());
        ASSERT_NE(m, nullptr);
        p = ((animmodel *)m)->parts[0];
    }
    void TearDown() override
    {
        gametime = 0;
        modeltest::TearDown();
    }
    void range(int number, int first, int count, float speed = 10, int priority = 0)
    {
        animvariant v;
        v.firstframe = first;
        v.framecount = count;
        v.speed = speed;
        v.priority = priority;
        p->addanimvariant(0, number, v);
    }
    // poses the part and returns frame 1
    int frame(int animcode, int basetime = gametime, dynbody *d = nullptr, float speed = 0)
    {
        EXPECT_TRUE(computepartposes(p, animcode, speed, basetime, d, pose));
        if(d) d->lastdrawn = gametime;
        return pose[0].frame1;
    }
};
} // namespace

TEST(animpatterns, alternativesandstars)
{
    struct
    {
        const char *label, *pattern;
        bool match;
    } cases[] = {
        { "gun shoot", "gun *", true }, { "gun idle", "gun *", true }, { "idle", "gun *", false },
        { "idle", "dead|idle", true },  { "dead", "dead|idle", true }, { "dying", "dead|idle", false },
        { "idle", "*", true },          { "gun shoot", "*", false },   { "idle", "idl", false },
        { "idle", "idle ", false },
    };
    for(auto &c : cases) EXPECT_EQ(matchanimpattern(c.label, c.pattern), c.match) << c.label << " / " << c.pattern;
    growarray<int> numbers;
    findanimnumbers("gun *|dead", numbers);
    ASSERT_EQ(numbers.count, 3);
    EXPECT_EQ(numbers[0], 0);
    EXPECT_EQ(numbers[1], 18);
    EXPECT_EQ(numbers[2], 19);
}

TEST_F(animation, holdsreversesandclamps)
{
    range(2, 20, 10);
    EXPECT_EQ(frame(2 | animholdlast), 29);
    EXPECT_EQ(pose[0].frame2, 29);
    range(3, 0, 10);
    // 3.5 frame times into a reversed, non-looping 0..9
    EXPECT_EQ(frame(3 | animreverse, gametime - 350), 6);
    EXPECT_EQ(pose[0].frame2, 5);
    EXPECT_FLOAT_EQ(pose[0].t, 0.5f);
    // a start in the future counts as no time gone
    EXPECT_EQ(frame(3, gametime + 500), 0);
    EXPECT_FLOAT_EQ(pose[0].t, 0);
    // looping wraps, a plain range stops on its last frame
    EXPECT_EQ(frame(3 | animloop, gametime - 1250), 2);
    EXPECT_EQ(frame(3, gametime - 5000), 9);
    // all frames of the group
    EXPECT_EQ(frame(animallframes | animloop, gametime - 100 * 205), 5);
}

TEST_F(animation, unknownnumbersfallback)
{
    range(2, 20, 10);
    // numbers past the table and a second animation of 255 have no variant
    EXPECT_EQ(frame(30), 0);
    EXPECT_EQ(pose[0].animcode & 0xFF, 30);
    EXPECT_EQ(frame(2 | (255 << animsecondshift)), 20);
    // a second animation of higher priority wins, a tie keeps the primary
    range(8, 100, 5, 10, 1);
    range(9, 150, 5, 10, 0);
    EXPECT_EQ(frame(2 | (8 << animsecondshift)), 100);
    EXPECT_EQ(frame(2 | (9 << animsecondshift)), 20);
    EXPECT_EQ(frame(5 | (9 << animsecondshift)), 150);
}

TEST_F(animation, runtimingwithoutabody)
{
    range(3, 0, 10, 0);
    // forward without a body or without a top speed: 100 ms a frame
    EXPECT_EQ(frame(3, gametime - 250), 2);
    dynbody still;
    still.topspeed = 0;
    EXPECT_EQ(frame(3, gametime - 250, &still), 2);
    dynbody runner;
    runner.topspeed = 110; // 50 ms a frame
    EXPECT_EQ(frame(3, gametime - 250, &runner), 5);
}

TEST_F(animation, bodiesseedtheirownvariants)
{
    range(2, 10, 1);
    range(2, 50, 1);
    dynbody a, b;
    int fa = frame(2, 0, &a), fb = frame(2, 0, &b);
    EXPECT_NE(fa, fb);
    gametime += 500;
    EXPECT_EQ(frame(2, 0, &a), fa);
    EXPECT_EQ(frame(2, 0, &b), fb);
}

TEST_F(animation, quickchangesfadefromtheolderanimation)
{
    for(int n = 2; n <= 7; n++) range(n, n * 10, 5);
    animationinterpolationtime = 150;
    dynbody d;
    frame(2, 0, &d);
    animblendslot &slot = d.animblend[0];
    EXPECT_EQ(slot.current.firstframe, 20);
    EXPECT_EQ(slot.previous.firstframe, 20);
    EXPECT_EQ(pose[0].weight, 1);
    struct
    {
        int after, anim, previous;
    } steps[] = {
        { 10, 3, 20 },                               // first change: fades from what was shown
        { 50, 4, 20 },                               // within half the fade: still from the older one
        { 50, 5, 20 }, { 50, 6, 20 }, { 80, 7, 60 }, // more than 75 ms after the last switch
    };
    for(auto &s : steps)
    {
        gametime += s.after;
        frame(s.anim, 0, &d);
        EXPECT_EQ(slot.current.firstframe, s.anim * 10);
        EXPECT_EQ(slot.previous.firstframe, s.previous) << "animation " << s.anim;
        EXPECT_EQ(slot.switchtime, gametime);
    }
    gametime += 75;
    frame(7, 0, &d);
    EXPECT_FLOAT_EQ(pose[0].weight, 0.5f);
    EXPECT_EQ(pose[0].prevframe1, 64); // the previous range ran to its end
    // a body not drawn for longer than the fade starts again without one
    gametime += 1000;
    frame(2, 0, &d);
    EXPECT_EQ(slot.previous.firstframe, 20);
    EXPECT_EQ(pose[0].weight, 1);
}

TEST_F(animation, commandsreportbadranges)
{
    runscript("md2anim idle 0 10");
    EXPECT_TRUE(printed("not loading an md2"));
    animmodel *m = p->owner;
    animmodel *saved = loadingmd2;
    loadingmd2 = m;
    runscript("md2anim gun* 0 10");
    EXPECT_TRUE(printed("could not find animation gun*"));
    runscript("md2anim idle 195 10");
    EXPECT_TRUE(printed("invalid frame 195, range 10 in model"));
    runscript("md2anim idle 2147483647 2");
    EXPECT_TRUE(printed("invalid frame 2147483647, range 2"));
    runscript("md2anim \"gun *\" 4 3 5 2");
    loadingmd2 = saved;
    ASSERT_NE(p->anims[0], nullptr);
    EXPECT_EQ(p->anims[0][2].count, 0);
    ASSERT_EQ(p->anims[0][18].count, 1);
    EXPECT_EQ(p->anims[0][19][0].firstframe, 4);
    EXPECT_EQ(p->anims[0][19][0].priority, 2);
    runscript("md5anim idle idle.md5anim");
    EXPECT_TRUE(printed("not loading an md5"));
}
