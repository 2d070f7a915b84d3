// Frame clock arithmetic: the corrected real clock, the frame-rate wait, the game step and the
// frame-time history. Plain arithmetic over explicit state, so the main loop and tests share it.
#pragma once

// settings: frame-rate limit (0 none), clock correction in millionths and its switch,
// game speed in percent and pause (both refused in multiplayer)
extern int maxfps, clockerror, clockfix, gamespeed, paused;

struct frameclock
{
    int clockbase = 0;      // tick count at the last restart of the corrected clock
    int clockoffset = 0;    // realmillis at that restart
    int fpsremainder = 0;   // carried remainder of 1000 / maxfps
    int speedremainder = 0; // carried remainder of elapsed * gamespeed / 100
};
extern frameclock mainclock;

// the real clock for a tick count: corrected when clockfix is set, never below previous
int readframeclock(const frameclock &c, int ticks, bool fix, int error, int previous);
// restarts the corrected clock so that it continues from now
void restartframeclock(frameclock &c, int ticks, int now);
// ms to wait this frame for the limit (0 none); t is the clock read, previous the last realmillis
int frameratewait(frameclock &c, int t, int previous, int limit);
// the game step for elapsed real ms: the elapsed time itself in multiplayer, else scaled by speed
// with the remainder carried, at most 200 ms, and 0 while paused
int computegamestep(frameclock &c, int elapsed, bool multiplayer, int speed, bool pause);

// the last 60 frame times in ms, each within 1..1000
struct framehistory
{
    int times[60];
    int index = 0;
    framehistory() { reset(); }
    void reset()
    {
        for(int &t : times) t = 1;
        index = 0;
    }
    void record(int elapsed);
    // 1000 / newest entry with a non-zero flag, else 60000 / sum of all
    int fps(bool newest) const;
    // fps, best and worst as the statistics line shows them
    void stats(int &fps, int &best, int &worst) const;
};
extern framehistory framehistory60;
// the statistics line's figures from framehistory60
void framestats(int &fps, int &best, int &worst);

// whether the game is played against a remote server; installed by the network client
extern bool (*multiplayerhook)(bool report);

// restarts the corrected clock when clockerror or clockfix change; the window layer installs it
extern void (*clockrestarthook)();
