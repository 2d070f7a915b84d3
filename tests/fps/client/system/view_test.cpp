// What a player sees in a match, in the real program: a dedicated server, the real client in a window
// and a protocol test client that stands in its view on metl4, shoots it and is shot. The shots show the
// first-person weapon in the lower right (and none with hudgun 0), the health number and icon at their
// HUD places, an orange crosshair at health 30 and the hit crosshair after a hit; being hit flashes the
// screen and turns the damage compass toward the shooter. The tracers leaving the weapon are shot in a local
// game, which can be slowed. One start per drawing path and test.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include "fps/combat.h"
#include "realgame.h"
#include "tests/support/windowdriver.h"

namespace
{
const std::string source = QM_SOURCE_DIR;

// the text of the HUD numbers and the white crosshairs
bool white(const rgb &c) { return c.r > 200 && c.g > 200 && c.b > 200; }
// the health icon's cross
bool red(const rgb &c) { return c.r > 150 && c.g < 90 && c.b < 90; }
// the chaingun's tracer, light yellow
bool tracer(const rgb &c) { return c.r > 200 && c.g > 200 && c.b < 200; }
// the crosshair tinted for health 26..50
bool orange(const rgb &c) { return c.r > 200 && c.g > 90 && c.g < 170 && c.b < 70; }

// the share of pixels of a region that differ by more than 40 in some channel between two shots
float changed(const screenshot &a, const screenshot &b, int x0, int y0, int x1, int y1)
{
    int n = 0, diff = 0;
    for(int y = y0; y < y1; y++)
        for(int x = x0; x < x1; x++, n++)
        {
            rgb p = a.at(x, y), q = b.at(x, y);
            if(abs(p.r - q.r) > 40 || abs(p.g - q.g) > 40 || abs(p.b - q.b) > 40) diff++;
        }
    return n ? float(diff) / n : 0;
}

struct viewwindow : ::testing::TestWithParam<int>, windowdriver
{
    dedicatedserver server;
    protoclient proto;
    int realcn = -1, reallife = 0, protolife = 0;
    float eye[3] = { 0, 0, 0 }, yaw = 0; // the real player's last reported eye and heading
    bool standing = false;               // the test client holds its place in view
    float place[3] = { 0, 0, 0 }, facing = 0;

    // services the test client's connection for ms milliseconds; once it stands in view it tells its place
    // every 100 ms (a player silent for a second is shown as lagged and cannot be hit)
    void idle(int ms)
    {
        for(int waited = 0; waited < ms; waited += 50)
        {
            if(standing && waited % 100 == 0)
            {
                netmessage motion = makemsg(msgplayermotion);
                for(int k = 0; k < motionfieldcount; k++) motion.i(0);
                motion.ints[motioncn] = proto.clientnum;
                for(int k = 0; k < 3; k++) motion.ints[motionx + k] = (int)(place[k] * 16);
                motion.ints[motionyaw] = (int)facing;
                motion.ints[motionflags] = protolife & 1 ? 0x40 : 0;
                proto.send({ motion }, channelmotion, false);
            }
            // (without a connection, in a local game, the time passes all the same)
            if(proto.host) proto.service(50);
            else usleep(50000);
        }
    }
    // a key pressed on the real client (its binding runs as the press is handled)
    void press(const char *name)
    {
        EXPECT_EQ(xdotool({ "keydown", name }), 0);
        EXPECT_EQ(xdotool({ "keyup", name }), 0);
    }
    // a key whose binding echoes line: pressed, then the test client's connection is serviced until the real
    // client has printed the line (a loaded machine can take its time over the key)
    bool pressfor(const char *name, const char *line, int timeoutms = 30000)
    {
        int before = countlines(run.output(), line);
        press(name);
        for(int waited = 0; waited < timeoutms; waited += 100)
        {
            if(countlines(run.output(), line) > before) return true;
            idle(100);
        }
        ADD_FAILURE() << "no \"" << line << "\" after " << name << "\n" << run.output();
        return false;
    }
    // how far the real player can see along its heading inside metl4's hall or upper room (their boxes as
    // the map's generator carves them); 0 outside both
    float openview() const
    {
        const float rooms[2][4] = { { 256, 256, 512, 512 }, { 576, 256, 768, 512 } };
        float y = yaw * 3.14159265f / 180, f[2] = { sinf(y), -cosf(y) };
        for(const auto &b : rooms)
        {
            if(eye[0] < b[0] || eye[0] > b[2] || eye[1] < b[1] || eye[1] > b[3]) continue;
            float d = 1e9f;
            for(int k = 0; k < 2; k++)
            {
                if(f[k] > 1e-4f) d = std::min(d, (b[k + 2] - eye[k]) / f[k]);
                else if(f[k] < -1e-4f) d = std::min(d, (b[k] - eye[k]) / f[k]);
            }
            return d;
        }
        return 0;
    }
    // whether the test client, 40 units ahead of the real player's eye at its height, stands on the hall's
    // floor rather than over its pool, where it would sink below the line of the shots
    bool aheadonfloor() const
    {
        float spot[3];
        ahead(spot);
        return !overhallpool(spot[0], spot[1]);
    }
    // the spot 40 units ahead of the real player's eye along its heading, at the eye's height
    void ahead(float spot[3]) const
    {
        float y = yaw * 3.14159265f / 180;
        spot[0] = eye[0] + 40 * sinf(y);
        spot[1] = eye[1] - 40 * cosf(y);
        spot[2] = eye[2];
    }
    // the real player's motion once the body has come to rest (a new life drops onto the floor): its first
    // three reports at one place after the first seen ones; false when it did not within the time-out
    bool restingmotion(size_t seen, int timeoutms = 20000)
    {
        for(int waited = 0; waited < timeoutms; waited += 50)
        {
            const netmessage *last[3];
            int n = 0;
            for(size_t i = proto.received.size(); i > seen && n < 3; i--)
            {
                const protomessage &m = proto.received[i - 1];
                if(m.msg.type == msgplayermotion && m.channel == channelmotion && m.msg.ints[motioncn] == realcn)
                    last[n++] = &m.msg;
            }
            bool still = n == 3;
            for(int i = 1; i < n && still; i++)
                for(int c : { motionx, motiony, motionz, motionyaw }) still = still && last[i]->ints[c] == last[0]->ints[c];
            if(still) return realmotion();
            idle(50);
        }
        return false;
    }
    // the latest motion of the real player
    bool realmotion()
    {
        const protomessage *last = nullptr;
        for(const protomessage &m : proto.received)
            if(m.msg.type == msgplayermotion && m.channel == channelmotion && m.msg.ints[motioncn] == realcn) last = &m;
        if(!last) return false;
        for(int k = 0; k < 3; k++) eye[k] = last->msg.ints[motionx + k] / 16.0f;
        yaw = (float)last->msg.ints[motionyaw];
        return true;
    }
    // the first message of a type after the first seen ones that passes the test, waiting up to the timeout
    template <class F> const protomessage *next(int type, size_t seen, int timeoutms, F test)
    {
        for(int waited = 0; waited < timeoutms; waited += 50)
        {
            for(size_t i = seen; i < proto.received.size(); i++)
                if(proto.received[i].msg.type == type && test(proto.received[i])) return &proto.received[i];
            idle(50);
        }
        return nullptr;
    }
    // the next damage report naming a target and an attacker
    const protomessage *damagereport(int target, int actor, size_t seen)
    {
        return next(msgdamagereport, seen, 15000,
                    [&](const protomessage &m) { return m.msg.ints[0] == target && m.msg.ints[1] == actor; });
    }
    // a shot through the real client's screenshot key, kept beside as <name>.png for looking at; or through
    // a key whose binding also takes one, held down until the shot is written
    screenshot take(const char *name, const char *heldkey = nullptr)
    {
        int before = countlines(run.output(), "screenshot written");
        EXPECT_EQ(xdotool({ heldkey ? "keydown" : "key", heldkey ? heldkey : shotkey }), 0);
        screenshot s = written(before, name);
        if(heldkey) { EXPECT_EQ(xdotool({ "keyup", heldkey }), 0); }
        return s;
    }
    // the shot after the before'th, once the program has written it
    screenshot written(int before, const char *name)
    {
        screenshot s;
        // the file of an earlier shot is there all along: only the program's line says this one is written
        for(int i = 0; i < 300 && countlines(run.output(), "screenshot written") == before; i++) idle(100);
        EXPECT_GT(countlines(run.output(), "screenshot written"), before) << "no shot " << name << "\n" << run.output();
        EXPECT_TRUE(s.load(home + "/shot.bmp")) << run.output();
        s.savepng(home + "/" + name + ".png");
        return s;
    }
    // a shot in the very frame of the real client that reads what the server tells it of the test client's
    // doing: the real client is stopped while act does it (and waits for the server's answer to the test
    // client), and the shot key is sent before it goes on. Its next frame handles the key and reads the
    // server's messages before it draws, whatever the frame rate; an effect that fades within a second of
    // real time would be gone after a few frames of a loaded machine, before a key sent after it arrived
    template <class F> screenshot takeasitarrives(const char *name, F act)
    {
        int before = countlines(run.output(), "screenshot written"), status = 0;
        EXPECT_EQ(kill(run.pid, SIGSTOP), 0);
        EXPECT_EQ(waitpid(run.pid, &status, WUNTRACED), run.pid);
        EXPECT_TRUE(WIFSTOPPED(status)) << run.output();
        act();
        EXPECT_EQ(xdotool({ "key", shotkey }), 0);
        EXPECT_EQ(kill(run.pid, SIGCONT), 0);
        return written(before, name);
    }
    // the real client joins the test client in efficiency on metl4 with the settings given; once both have
    // spawned the test client stands 40 units ahead of the real player's eye, facing it (spot holds its place)
    void joinandstand(const std::string &settings, float spot[3])
    {
        int port = server.startonfreeport("viewserver");
        ASSERT_GT(port, 0);
        ASSERT_TRUE(proto.connect("127.0.0.1", port, 5000)) << server.output();
        ASSERT_NE(proto.waitfor(msgserverhello), nullptr);
        proto.hello("proto", "good");

        home = makescratchfolder("fpsview");
        ASSERT_TRUE(display.start());
        std::vector<std::string> args = { "-w640", "-h480", "-t0", "-q" + home };
        if(GetParam()) args.push_back("-f1");
        args.push_back("-xstartmenu 0; bind F5 [screenshot shot.bmp]; bind F6 [hudgun 0; echo gun hidden]; bind F7 [hudgun 1; "
                       "echo gun shown]; bind F8 [attack]; " +
                       settings + "; bind F4 [mode 6; connect 127.0.0.1]");
        ASSERT_TRUE(start(gameprogram(), args, source));
        ASSERT_TRUE(afterlocalstart(*this, &proto)) << run.output();

        const protomessage *hello = nullptr;
        for(int waited = 0; waited < 60000 && !hello; waited += 50) hello = waitfrom(proto, msgclienthello, -1, 50);
        ASSERT_NE(hello, nullptr) << run.output() << "\n--- server:\n" << server.output();
        realcn = hello->sender;
        proto.hello("proto", "good");

        // the test client seconds the real one's vote for metl4 in efficiency; both spawn
        size_t seen = proto.received.size();
        proto.send({ makemsg(msgmapsuggest, { modeefficiency }, { "metl4" }) });
        const protomessage *load = next(msgloadmap, seen, 20000, [](const protomessage &) { return true; });
        ASSERT_NE(load, nullptr) << run.output() << "\n--- server:\n" << server.output();
        const protomessage *loadout =
            next(msgspawnloadout, (size_t)(load - &proto.received[0]), 10000, [](const protomessage &) { return true; });
        ASSERT_NE(loadout, nullptr) << run.output() << "\n--- server:\n" << server.output();
        protolife = loadout->msg.ints[0];
        proto.send({ makemsg(msgspawnconfirm, { protolife, gunchaingun }) });
        const protomessage *spawned = waitfrom(proto, msgspawnconfirm, realcn, 20000);
        ASSERT_NE(spawned, nullptr) << run.output();
        reallife = spawned->msg.ints[0];
        ASSERT_TRUE(waitline(run, proto, "game mode is efficiency", 10000)) << run.output();
        // once the real player stands on the floor, the test client stands 40 units ahead of its eye, facing it;
        // a start that looks at a near wall or whose spot ahead lies over the pool is left with kill and a new
        // life (the spawns step through the starts at random)
        focus();
        ASSERT_TRUE(restingmotion(proto.received.size())) << run.output();
        for(int tries = 0; tries < 10 && (openview() < 55 || !aheadonfloor()); tries++)
        {
            size_t before = proto.received.size();
            // attack brings a new life once the real client has its player dead
            int deaths = countlines(run.output(), "you suicided!");
            press("k");
            for(int waited = 0; waited < 10000 && countlines(run.output(), "you suicided!") <= deaths; waited += 50) idle(50);
            ASSERT_GT(countlines(run.output(), "you suicided!"), deaths) << run.output();
            press("F8");
            const protomessage *again =
                next(msgspawnconfirm, before, 10000, [&](const protomessage &m) { return m.sender == realcn; });
            ASSERT_NE(again, nullptr) << run.output();
            reallife = again->msg.ints[0];
            ASSERT_TRUE(restingmotion((size_t)(again - &proto.received[0]))) << run.output();
        }
        ASSERT_GE(openview(), 55) << "a start with room ahead";
        ASSERT_TRUE(aheadonfloor()) << "a start whose spot ahead is on the floor";
        ahead(spot);
        memcpy(place, spot, sizeof(place));
        facing = yaw + 180;
        standing = true;
        idle(1000);
        // a frame of the real client after the test client's place has reached it
        ASSERT_TRUE(pressfor(synckey, synclinetext));
    }
};

TEST_P(viewwindow, weapon_hud_numbers_and_crosshairs)
{
    // efficiency: both start with armour and weapons; no red flash or compass over the shots, the hit
    // crosshair long enough to be shot after the server's report, and the crosshair large enough to be
    // told apart by its pixels
    float ahead[3];
    joinandstand("damageblend 0; damagecompass 0; hitcrosshair 1000; crosshairsize 30", ahead);
    if(HasFatalFailure()) return;
    size_t seen;

    // full health: the chaingun in the lower right, gone with hudgun 0
    screenshot inview = take("inview");
    ASSERT_EQ(inview.width, 640) << run.output();
    ASSERT_TRUE(pressfor("F6", "gun hidden"));
    screenshot nogun = take("nogun");
    ASSERT_TRUE(pressfor("F7", "gun shown"));
    EXPECT_GT(changed(inview, nogun, 400, 280, 640, 430), 0.1f) << home;
    EXPECT_LT(changed(inview, nogun, 0, 150, 240, 250), 0.01f) << "the walls stay as they were";
    // the health number at (90, 822) of the 900-high space, its icon at x 20..140, y 1650..1770 of the 1800 one
    EXPECT_GT(inview.share(46, 436, 100, 470, white), 0.03f) << home;
    EXPECT_GT(inview.share(6, 440, 37, 472, red), 0.1f) << home;
    // the crosshair in white
    EXPECT_GT(inview.share(310, 230, 330, 250, white), 0.03f) << home;
    EXPECT_EQ(inview.share(310, 230, 330, 250, orange), 0) << home;

    // the test client's shotgun: 14 pellets of 10, half taken by the green armour, leave health 30
    seen = proto.received.size();
    proto.send({ makemsg(msgfireshot,
                         { 1000, gunshotgun, (int)(ahead[0] * 16), (int)(ahead[1] * 16), (int)(ahead[2] * 16), (int)(eye[0] * 16),
                           (int)(eye[1] * 16), (int)(eye[2] * 16), 1, realcn, reallife, 14, 0, 0, 0 }) });
    const protomessage *hurt = damagereport(realcn, proto.clientnum, seen);
    ASSERT_NE(hurt, nullptr) << server.output();
    EXPECT_EQ(hurt->msg.ints[4], 30);
    // the real client reads its own damage a little after the test client hears of it: shot until the hurt
    // crosshair shows, once the test client's own shot has faded from the view
    idle(500);
    screenshot health30 = take("health30");
    for(int tries = 0; tries < 50 && health30.share(310, 230, 330, 250, orange) <= 0.03f; tries++)
    {
        idle(200);
        health30 = take("health30");
    }
    EXPECT_GT(health30.share(310, 230, 330, 250, orange), 0.03f) << home;
    EXPECT_GT(health30.share(46, 436, 100, 470, white), 0.03f) << home;
    EXPECT_GT(changed(inview, health30, 46, 436, 120, 470), 0.05f) << "100 became 30";
    EXPECT_GT(health30.share(6, 440, 37, 472, red), 0.1f) << home;

    // the real player shoots the test client in front of it, the attack held until the server reports a hit:
    // the hit crosshair, white whatever the health, once the chaingun is ready again. It shows for a second
    // after the hit; a loaded machine may take longer to answer the shot key, so the hit is made again until
    // a shot catches the crosshair
    screenshot hitshot;
    for(int tries = 0; tries < 3; tries++)
    {
        seen = proto.received.size();
        EXPECT_EQ(xdotool({ "keydown", "F8" }), 0);
        const protomessage *hit = damagereport(proto.clientnum, realcn, seen);
        EXPECT_EQ(xdotool({ "keyup", "F8" }), 0);
        int shots = 0;
        for(size_t i = seen; i < proto.received.size(); i++)
            if(proto.received[i].msg.type == msgshotvisual) shots++;
        ASSERT_NE(hit, nullptr) << shots << " shots\n" << run.output() << "\n--- server:\n" << server.output();
        idle(300);
        hitshot = take("hit");
        if(hitshot.share(310, 230, 330, 250, orange) == 0) break;
    }
    EXPECT_EQ(hitshot.share(310, 230, 330, 250, orange), 0) << home;
    EXPECT_GT(hitshot.share(310, 230, 330, 250, white), 0.03f) << home;
    EXPECT_GT(changed(health30, hitshot, 310, 230, 330, 250), 0.1f) << "another crosshair";
}

// the tracers leave the first-person weapon below and right of the eye (along the camera's axes) and cross
// the view between it and the crosshair. A tracer fades within 600 ms of game time from the frame that fires
// it, and in a match the game clock follows the wall clock: at a few frames a second (a loaded machine) the
// frame that draws it would already show it faded. So this runs in a local game slowed ten times, where the
// tracer lives through ten times as many frames
TEST_P(viewwindow, tracers_leave_the_weapon_towards_the_crosshair)
{
    home = makescratchfolder("fpstracer");
    ASSERT_TRUE(display.start());
    std::vector<std::string> args = { "-w640", "-h480", "-t0", "-q" + home };
    if(GetParam()) args.push_back("-f1");
    // F3 fires and shoots that very frame (held, so that the frame sees the attack); F6 slows the game of the
    // map once it has begun (a map's start sets the speed back) and takes the chaingun
    args.push_back("-xstartmenu 0; bind F5 [screenshot shot.bmp]; bind F3 [attack; screenshot shot.bmp]; "
                   "bind F6 [gamespeed 10; setweapon 2; echo (concat slowed to $gamespeed)]; bind F4 [mode 6; map metl4]");
    ASSERT_TRUE(start(gameprogram(), args, source));
    ASSERT_TRUE(afterlocalstart(*this)) << run.output();
    ASSERT_TRUE(run.waitforline("game mode is efficiency", 60000)) << run.output();
    focus();
    ASSERT_TRUE(pressfor("F6", "slowed to 10")) << "a local game can be slowed";
    screenshot before = take("beforefiring");
    // it fires only when the chaingun is ready again, so a few presses may be needed
    float tracers = 0;
    for(int tries = 0; tries < 10 && tracers <= 0.02f; tries++) tracers = take("firing", "F3").share(352, 262, 398, 318, tracer);
    EXPECT_GT(tracers, 0.02f) << home;
    EXPECT_EQ(before.share(352, 262, 398, 318, tracer), 0) << home;
}

// a hit from the test client standing ahead: the screen flashes red and the compass's forward quadrant
// (above the crosshair) shows where the shot came from; the other three stay empty
TEST_P(viewwindow, a_hit_flashes_the_screen_and_the_compass_points_to_the_shooter)
{
    // a slow fade keeps flash and compass up until the shot is taken; an opaque compass is told from the
    // red tint by its pure red. Both come on (F9) only once the player stands: a start left with kill must
    // not leave its own flash over the shots
    float ahead[3];
    joinandstand("hudgun 0; crosshairsize 0; damageblend 0; damagecompass 0; damageblendfactor 1000; damagecompassfade 10000; "
                 "damagecompassalpha 100; bind F9 [damageblend 1; damagecompass 1; echo hit view on]",
                 ahead);
    if(HasFatalFailure()) return;
    ASSERT_TRUE(pressfor("F9", "hit view on"));
    screenshot before = take("beforehit");
    // the flash lasts ten milliseconds a point of damage at damageblendfactor 1000, 1.4 s of the real
    // client's clock, which in a match runs with the wall clock: the shot is taken in the frame that reads
    // the hit
    const protomessage *hurt = nullptr;
    screenshot hit =
        takeasitarrives("hitflash",
                        [&]
                        {
                            size_t seen = proto.received.size();
                            proto.send({ makemsg(msgfireshot, { 1000, gunshotgun, (int)(ahead[0] * 16), (int)(ahead[1] * 16),
                                                                (int)(ahead[2] * 16), (int)(eye[0] * 16), (int)(eye[1] * 16),
                                                                (int)(eye[2] * 16), 1, realcn, reallife, 14, 0, 0, 0 }) });
                            hurt = damagereport(realcn, proto.clientnum, seen);
                        });
    ASSERT_NE(hurt, nullptr) << server.output();
    // the flash multiplies the view by (1, 0.1, 0.1): below the compass no pixel keeps more green or blue
    // than a tenth of full, whatever the view shows; the lit walls and floor of the view before keep more
    // nearly everywhere (shadows and the test client's dark parts aside)
    auto tinted = [](const rgb &c) { return c.g <= 26 && c.b <= 26; };
    EXPECT_LT(before.share(0, 300, 640, 400, tinted), 0.2f) << home;
    EXPECT_GT(hit.share(0, 300, 640, 400, tinted), 0.95f) << home;
    // the compass: triangles with their tips 156 pixels from the centre of the 640 by 480 view, widening
    // outwards; the forward one above the centre is the strongest (a loaded machine may have shown the test
    // client somewhere else for a moment, lighting another one a little)
    auto compass = [](const rgb &c) { return c.r > 240 && c.g < 16 && c.b < 16; };
    float forward = hit.share(300, 84, 340, 110, compass);
    EXPECT_GT(forward, 0.3f) << home;
    EXPECT_LT(hit.share(300, 396, 340, 422, compass), forward / 2) << "behind " << home;
    EXPECT_LT(hit.share(476, 220, 502, 260, compass), forward / 2) << "right " << home;
    EXPECT_LT(hit.share(138, 220, 164, 260, compass), forward / 2) << "left " << home;
}

INSTANTIATE_TEST_SUITE_P(paths, viewwindow, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &p)
                         { return p.param ? std::string("glsl") : std::string("fixedfunction"); });
} // namespace
