/*
 * Checks the per-frame arithmetic of the client: the wait that holds a frame rate, the game step
 * at a given speed, the corrected clock and the frame time history. A frameclock carries
 * remainders from one call to the next, so the order of calls on one clock matters, and each test
 * or table row starts with its own.
 */
#include <gtest/gtest.h>
#include "engine/client/framestep.h"

TEST(frameclock, rate_limit_spreads_the_remainder_so_sixty_frames_take_a_second)
{
    frameclock c;
    int now = 0, total = 0;
    for(int frame = 0; frame < 60; frame++)
    {
        // 1000 / 60 is 16 with 40 left over. Carrying the 40 gives waits of 16, 17 and 17, so
        // three frames take exactly 50 ms and sixty take 1000.
        int wait = frameratewait(c, now, now, 60); // frames that take no time
        EXPECT_TRUE(wait == 16 || wait == 17) << "frame " << frame << " waited " << wait;
        now += wait;
        total += wait;
    }
    EXPECT_EQ(total, 1000);
}

TEST(frameclock, rate_limit_resets_the_remainder_after_a_slow_frame)
{
    frameclock c;
    frameratewait(c, 0, 0, 60);
    EXPECT_EQ(c.fpsremainder, 40);
    EXPECT_EQ(frameratewait(c, 100, 0, 60), 0);
    EXPECT_EQ(c.fpsremainder, 0);
    EXPECT_EQ(frameratewait(c, 5, 0, 0), 0) << "no limit";
}

TEST(frameclock, game_speed_carries_its_remainder)
{
    frameclock c;
    int steps[6];
    // 15 ms at half speed is 7.5 ms: the first call gives 7 and keeps the half, the second gives 8
    // and uses it up.
    for(int &s : steps) s = computegamestep(c, 15, false, 50, false);
    for(int i = 0; i < 6; i++) EXPECT_EQ(steps[i], i % 2 ? 8 : 7) << "frame " << i;
}

TEST(frameclock, game_step_caps_at_200_outside_multiplayer_and_stops_while_paused)
{
    struct
    {
        int elapsed;
        bool multiplayer;
        int speed;
        bool paused;
        int step;
    } cases[] = {
        { 5000, false, 100, false, 200 }, { 5000, true, 100, false, 5000 }, { 30, false, 100, true, 0 },
        { 30, true, 100, true, 30 },      { 10, false, 1000, false, 100 },
    };
    for(auto &t : cases)
    {
        frameclock c;
        EXPECT_EQ(computegamestep(c, t.elapsed, t.multiplayer, t.speed, t.paused), t.step)
            << t.elapsed << " ms, multiplayer " << t.multiplayer << ", speed " << t.speed << ", paused " << t.paused;
    }
}

TEST(frameclock, corrected_clock_scales_and_never_goes_back)
{
    frameclock c;
    restartframeclock(c, 1000, 500);
    EXPECT_EQ(readframeclock(c, 3000, false, 1000000, 0), 2500);
    EXPECT_EQ(readframeclock(c, 3000, true, 990000, 0), 500 + 1980);
    EXPECT_EQ(readframeclock(c, 3000, true, 990000, 2600), 2600) << "never below the previous value";
    // a long session does not overflow the correction
    EXPECT_EQ(readframeclock(c, 1000 + 2000000000, true, 1010000, 0), 500 + 2020000000);
}

TEST(framehistory, fps_figures)
{
    framehistory h;
    EXPECT_EQ(h.fps(false), 1000) << "60 entries of 1 right after start-up";
    h.record(5000);
    EXPECT_EQ(h.times[0], 1000) << "kept within 1..1000";
    EXPECT_EQ(h.fps(true), 1);
    h.record(0);
    EXPECT_EQ(h.times[1], 1);
    h.reset();
    for(int i = 0; i < 60; i++) h.record(i < 30 ? 10 : 20);
    EXPECT_EQ(h.fps(false), 66);
    int fps, best, worst;
    h.stats(fps, best, worst);
    EXPECT_EQ(fps, 66);
    // The shortest frame, 10 ms, is 100 fps and the longest, 20 ms, is 50. The average of 15 ms
    // gives 66, and best and worst are distances from it.
    EXPECT_EQ(best, 100 - 66);
    EXPECT_EQ(worst, 66 - 50);
    EXPECT_EQ(h.fps(true), 50);
    h.record(10);
    EXPECT_EQ(h.index, 1) << "the index wraps after 59";
}
