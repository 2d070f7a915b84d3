/*
 * Turns tick counts into the corrected clock, the wait for the frame-rate limit and the game's
 * step, and keeps frame times for the fps figures. Division remainders stay in the frameclock
 * between calls, so rounding does not build up over many frames. The settings are registered at
 * static initialisation, some with callbacks that restart the clock or undo a change.
 */
#include "engine/client/framestep.h"
#include "engine/core/wiring.h"
#include <cstdint>
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"

frameclock mainclock;
framehistory framehistory60;

static bool singleplayer(bool) { return false; }
bool (*multiplayerhook)(bool report) = singleplayer;
static int multiplayerhookwired = wirepointer("multiplayerhook", &multiplayerhook, singleplayer, wiredclient);

int readframeclock(const frameclock &c, int ticks, bool fix, int error, int previous)
{
    int64_t t = (int64_t)(unsigned)(ticks - c.clockbase);
    // The product passes the 32-bit range after about 2.1 seconds, hence 64 bits. An error of
    // 1010000 turns 1000 ms into 1010.
    if(fix) t = t * error / 1000000;
    t += c.clockoffset;
    int now = (int)t;
    return now < previous ? previous : now;
}

void restartframeclock(frameclock &c, int ticks, int now)
{
    c.clockbase = ticks;
    c.clockoffset = now;
}

int frameratewait(frameclock &c, int t, int previous, int limit)
{
    if(limit <= 0) return 0;
    // With limit 60 the quotient is 16 and the remainder 40, so punctual frames get 16, 17 and 17
    // ms: 50 ms for three.
    int wait = 1000 / limit - (t - previous);
    if(wait < 0)
    {
        // A late frame does not wait, and its carried fraction is dropped.
        c.fpsremainder = 0;
        return 0;
    }
    c.fpsremainder += 1000 % limit;
    if(c.fpsremainder >= limit)
    {
        c.fpsremainder -= limit;
        wait++;
    }
    return wait > 0 ? wait : 0;
}

int computegamestep(frameclock &c, int elapsed, bool multiplayer, int speed, bool pause)
{
    if(multiplayer) return elapsed;
    // At speed 50, two frames of 5 ms give 2 and then 3, as the remainder 50 is carried over.
    int w = elapsed * speed + c.speedremainder;
    int step = w / 100;
    c.speedremainder = w % 100;
    // Time above the cap is lost, not carried into the next step.
    if(step > 200) step = 200;
    if(pause) step = 0;
    return step;
}

void framehistory::record(int elapsed)
{
    // The lower bound of 1 keeps the divisions in fps and stats away from zero.
    times[index] = elapsed < 1 ? 1 : (elapsed > 1000 ? 1000 : elapsed);
    index = (index + 1) % 60;
}

int framehistory::fps(bool newest) const
{
    // index is the slot written next, so the newest entry lies one before it; adding 59 avoids a
    // negative remainder.
    if(newest) return 1000 / times[(index + 59) % 60];
    int sum = 0;
    for(int t : times) sum += t;
    return 60000 / sum;
}

void framehistory::stats(int &fpsout, int &best, int &worst) const
{
    int lo = times[0], hi = times[0];
    for(int t : times)
    {
        if(t < lo) lo = t;
        if(t > hi) hi = t;
    }
    fpsout = fps(false);
    // Both figures are distances from the average: a shortest frame of 4 ms with an average of 200
    // fps gives 50.
    best = 1000 / lo - fpsout;
    worst = fpsout - 1000 / hi;
}

void framestats(int &fps, int &best, int &worst) { framehistory60.stats(fps, best, worst); }

static void clockchanged() { restartframeclock(mainclock, mainclock.clockbase, realmillis); }
// the tick source is the window layer's; it installs the real restart
void (*clockrestarthook)() = clockchanged;
static int clockrestarthookwired = wirepointer("clockrestarthook", &clockrestarthook, clockchanged, wiredclient);
static void clocksettingchanged() { clockrestarthook(); }

static void gamespeedchanged()
{
    // The new value is already stored when this runs, so refusing it means writing 100 back.
    if(multiplayerhook(true)) gamespeed = 100;
}
static void pausedchanged()
{
    if(multiplayerhook(true)) paused = 0;
}

int maxfps = registerintvar("maxfps", 0, 200, 1000, &maxfps, nullptr, identpersist);
int clockerror = registerintvar("clockerror", 990000, 1000000, 1010000, &clockerror, clocksettingchanged, identpersist);
int clockfix = registerintvar("clockfix", 0, 0, 1, &clockfix, clocksettingchanged, identpersist);
int gamespeed = registerintvar("gamespeed", 10, 100, 1000, &gamespeed, gamespeedchanged, 0);
int paused = registerintvar("paused", 0, 0, 1, &paused, pausedchanged, 0);

static void getfps(int *newest) { setresultint(framehistory60.fps(*newest != 0)); }
static int getfpsreg = registercommand("getfps", getfps, "i");
