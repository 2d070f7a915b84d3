// What the real client draws of a game: on a dedicated server a protocol test client stands in front
// of the real player on "metl4", and its model appears where its body projects onto the screen, on
// the fixed-function and the shader path; on the single-player map the monsters of the hall stand
// where the map puts them.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include <unistd.h>
#include "engine/world/bodies.h"
#include "fps/combat.h"
#include "realgame.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string source = QM_SOURCE_DIR;
// the real client's window
const int shotwidth = 800, shotheight = 600;

// a test client in the game: spawned, then standing where it is told
struct standingplayer
{
    protoclient proto;
    int lifesequence = 0;
    // answers the server's spawn so the others see it alive
    bool spawn(int timeoutms)
    {
        const protomessage *loadout = proto.waitfor(msgspawnloadout, timeoutms);
        if(!loadout) return false;
        lifesequence = loadout->msg.ints[0];
        proto.send({ makemsg(msgspawnconfirm, { lifesequence, gunpistol }) });
        return true;
    }
    // stands at an eye position facing yaw for ms, its motion sent every 30 ms like a client's
    void standat(const fvec3 &eye, float yaw, int ms)
    {
        netmessage motion = makemsg(msgplayermotion);
        for(int k = 0; k < motionfieldcount; k++) motion.i(0);
        motion.ints[motioncn] = proto.clientnum;
        motion.ints[motionx] = (int)(eye.x * 16);
        motion.ints[motiony] = (int)(eye.y * 16);
        motion.ints[motionz] = (int)(eye.z * 16);
        motion.ints[motionyaw] = (int)yaw;
        motion.ints[motionflags] = contactfloor | (lifesequence & 1 ? 0x40 : 0); // the life's parity, as clients send it
        for(int waited = 0; waited < ms; waited += 30)
        {
            proto.send({ motion }, channelmotion, false);
            proto.service(30);
        }
    }
};

// the latest motion of a client that has kept still over the last two messages
bool settledmotion(protoclient &c, int cn, fvec3 &eye, float &yaw, float &pitch, int timeoutms)
{
    fvec3 last(-1, -1, -1);
    for(int waited = 0; waited < timeoutms; waited += 200)
    {
        c.clearreceived();
        c.service(200);
        const protomessage *latest = nullptr;
        for(const protomessage &m : c.received)
            if(m.msg.type == msgplayermotion && m.msg.ints[motioncn] == cn) latest = &m;
        if(!latest) continue;
        fvec3 p(latest->msg.ints[motionx] / 16.0f, latest->msg.ints[motiony] / 16.0f, latest->msg.ints[motionz] / 16.0f);
        yaw = (float)latest->msg.ints[motionyaw];
        pitch = (float)latest->msg.ints[motionpitch];
        if(p == last)
        {
            eye = p;
            return true;
        }
        last = p;
    }
    return false;
}

// the screen rectangle of a body's box (eye at eye, radius r, from the eye eyelevel down and headroom
// up) seen by a camera at camera facing yaw with pitch 0 and horizontal field fovx
void projectbox(const fvec3 &camera, float yaw, float fovx, const fvec3 &eye, float r, float below, float above, int &x0, int &y0,
                int &x1, int &y1)
{
    float y = yaw * 3.14159265f / 180;
    fvec3 forward(sinf(y), -cosf(y), 0), right(cosf(y), sinf(y), 0);
    float tx = tanf(fovx / 2 * 3.14159265f / 180), ty = tx * shotheight / shotwidth;
    float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
    for(int c = 0; c < 8; c++)
    {
        fvec3 p = eye + fvec3(c & 1 ? r : -r, c & 2 ? r : -r, c & 4 ? above : -below) - camera;
        float depth = p.dot(forward);
        float sx = shotwidth / 2.0f * (1 + p.dot(right) / depth / tx);
        float sy = shotheight / 2.0f * (1 - p.z / depth / ty);
        minx = std::min(minx, sx);
        maxx = std::max(maxx, sx);
        miny = std::min(miny, sy);
        maxy = std::max(maxy, sy);
    }
    x0 = std::max(0, (int)minx);
    y0 = std::max(0, (int)miny);
    x1 = std::min(shotwidth, (int)ceilf(maxx));
    y1 = std::min(shotheight, (int)ceilf(maxy));
}

// pixels that differ between two shots by more than a little in some channel
bool changed(const screenshot &a, const screenshot &b, int x, int y)
{
    rgb p = a.at(x, y), q = b.at(x, y);
    return abs(p.r - q.r) > 24 || abs(p.g - q.g) > 24 || abs(p.b - q.b) > 24;
}
// the pixels of a shot that move by themselves (liquids' waves, spinning items): those that differ
// at all between two shots of the same view taken apart, and their neighbours
std::vector<bool> movingpixels(const screenshot &a, const screenshot &b)
{
    const int reach = 4;
    std::vector<bool> moving(a.width * a.height, false);
    for(int y = 0; y < a.height; y++)
        for(int x = 0; x < a.width; x++)
        {
            rgb p = a.at(x, y), q = b.at(x, y);
            if(abs(p.r - q.r) <= 6 && abs(p.g - q.g) <= 6 && abs(p.b - q.b) <= 6) continue;
            for(int v = std::max(0, y - reach); v < std::min(a.height, y + reach + 1); v++)
                for(int u = std::max(0, x - reach); u < std::min(a.width, x + reach + 1); u++) moving[v * a.width + u] = true;
        }
    return moving;
}
// the changed pixels of a region, those that move by themselves left out
int changedin(const screenshot &a, const screenshot &b, const std::vector<bool> &moving, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for(int y = std::max(0, y0); y < std::min(a.height, y1); y++)
        for(int x = std::max(0, x0); x < std::min(a.width, x1); x++)
            if(!moving[y * a.width + x] && changed(a, b, x, y)) n++;
    return n;
}
int changedin(const screenshot &a, const screenshot &b, int x0, int y0, int x1, int y1)
{
    return changedin(a, b, std::vector<bool>(a.width * a.height, false), x0, y0, x1, y1);
}
} // namespace

class gameview : public ::testing::TestWithParam<int>
{
};

TEST_P(gameview, another_player_is_drawn_inside_its_projected_box)
{
    dedicatedserver server;
    int port = server.startonfreeport("viewserver");
    ASSERT_GT(port, 0);
    standingplayer other;
    ASSERT_TRUE(other.proto.connect("127.0.0.1", port, 5000)) << server.output();
    ASSERT_NE(other.proto.waitfor(msgserverhello), nullptr);
    other.proto.hello("proto", "good");

    virtualdisplay display;
    ASSERT_TRUE(display.start());
    std::string home = makescratchfolder("viewclient");
    runningprogram real;
    std::string path = "-f" + std::to_string(GetParam());
    // no console lines on screen: they scroll and fade between the shots, which counts as change
    ASSERT_TRUE(real.start(display, gameprogram(),
                           { "-w800", "-h600", "-t0", path, "-q" + home,
                             "-xstartmenu 0; consize 0; bind F5 [screenshot away.bmp]; bind F6 [screenshot near.bmp]; bind F7 "
                             "[quit]; bind F8 [screenshot still.bmp]; bind F9 [kill]; bind F10 [attack]; connect 127.0.0.1" +
                                 testframelimit() },
                           source));
    const protomessage *hello = nullptr;
    for(int waited = 0; waited < 60000 && !hello; waited += 50) hello = waitfrom(other.proto, msgclienthello, -1, 50);
    ASSERT_NE(hello, nullptr) << real.output() << "\n--- server:\n" << server.output();
    int realcn = hello->sender;
    other.proto.hello("proto", "good");
    ASSERT_TRUE(waitline(real, other.proto, "connected: proto", 10000)) << real.output();

    other.proto.send({ makemsg(msgmapsuggest, { 0 }, { "metl4" }) });
    ASSERT_TRUE(other.spawn(10000)) << server.output();
    fvec3 eye;
    float yaw = 0, pitch = 0;
    ASSERT_TRUE(settledmotion(other.proto, realcn, eye, yaw, pitch, 15000)) << real.output();
    auto press = [&](const char *key)
    {
        ASSERT_EQ(runondisplay(display,
                               { "xdotool", "search", "--sync", "--name", "quillmarrow engine", "windowfocus", "--sync", "%1" }),
                  0);
        ASSERT_EQ(runondisplay(display, { "xdotool", "key", key }), 0);
    };
    // the other player will stand 24 units in front of the camera: a start whose spot there lies over the
    // hall's pool is left with kill and a new life (the spawns step through the starts at random)
    auto forwardof = [](float yaw) { return fvec3(sinf(yaw * 3.14159265f / 180), -cosf(yaw * 3.14159265f / 180), 0); };
    auto overpool = [&]() { return overhallpool(eye.x + forwardof(yaw).x * 24, eye.y + forwardof(yaw).y * 24); };
    for(int tries = 0; tries < 10 && overpool(); tries++)
    {
        int deaths = countlines(real.output(), "you suicided!");
        press("F9");
        for(int waited = 0; waited < 10000 && countlines(real.output(), "you suicided!") <= deaths; waited += 50)
            other.proto.service(50);
        ASSERT_GT(countlines(real.output(), "you suicided!"), deaths) << real.output();
        // attack brings the new life once the game allows it: pressed until the real client confirms a spawn
        other.proto.clearreceived();
        const protomessage *again = nullptr;
        for(int waited = 0; waited < 20000 && !again; waited += 500)
        {
            press("F10");
            again = waitfrom(other.proto, msgspawnconfirm, realcn, 500);
        }
        ASSERT_NE(again, nullptr) << real.output();
        ASSERT_TRUE(settledmotion(other.proto, realcn, eye, yaw, pitch, 15000)) << real.output();
    }
    ASSERT_FALSE(overpool()) << "a start with floor ahead";
    ASSERT_EQ(pitch, 0);

    // first the other player stands behind the camera, then 24 units in front of it, facing it
    fvec3 forward = forwardof(yaw);
    auto shoot = [&](const char *key, const char *name, screenshot &shot)
    {
        int before = countlines(real.output(), "screenshot written: " + home + "/" + name + ".bmp");
        ASSERT_EQ(runondisplay(display,
                               { "xdotool", "search", "--sync", "--name", "quillmarrow engine", "windowfocus", "--sync", "%1" }),
                  0);
        ASSERT_EQ(runondisplay(display, { "xdotool", "key", key }), 0);
        // the file of an earlier shot of that name is there all along: only the program's line says this one is written
        for(int waited = 0;
            waited < 30000 && countlines(real.output(), "screenshot written: " + home + "/" + name + ".bmp") <= before;
            waited += 50)
            other.proto.service(50);
        ASSERT_GT(countlines(real.output(), "screenshot written: " + home + "/" + name + ".bmp"), before) << real.output();
        ASSERT_TRUE(shot.load(home + "/" + name + ".bmp")) << real.output();
        shot.savepng(home + "/" + name + ".png");
    };
    // the view without the other player twice, to tell what moves by itself (a start may face the pool)
    screenshot away, still, near;
    other.standat(eye - forward * 60, yaw, 1500);
    shoot("F5", "away", away);
    other.standat(eye - forward * 60, yaw, 1500);
    shoot("F8", "still", still);
    ASSERT_EQ(away.width, shotwidth);
    ASSERT_EQ(still.width, shotwidth);
    std::vector<bool> moving = movingpixels(away, still);

    // the box of the body and the label above it; the model fills a good part of the body's box and
    // hardly anything changes around it. The shot is taken again until the client has drawn the
    // player in its new place (a loaded machine may take a while)
    fvec3 at = eye + forward * 24;
    int x0, y0, x1, y1;
    projectbox(eye, yaw, 100, at, 4.1f, 14, 1, x0, y0, x1, y1);
    int area = (x1 - x0) * (y1 - y0);
    ASSERT_GT(area, 0);
    int inside = 0;
    for(int tries = 0; tries < 10 && inside <= area / 5; tries++)
    {
        other.standat(at, yaw + 180, tries ? 500 : 1500);
        shoot("F6", "near", near);
        ASSERT_EQ(near.width, shotwidth);
        inside = changedin(away, near, moving, x0, y0, x1, y1);
    }
    EXPECT_GT(inside, area / 5) << "box " << x0 << "," << y0 << " to " << x1 << "," << y1 << " in " << home;
    // the model may reach a little beyond its body's box, with its label above it and its shadow
    // beside it; nearly all that changed around the player lies there
    int mx = (x1 - x0) / 2, my = (y1 - y0) / 2;
    int around = changedin(away, near, moving, x0 - 3 * mx, y0 - 2 * my, x1 + 3 * mx, y1 + my);
    int window = changedin(away, near, moving, x0 - 6 * mx, y0 - 3 * my, x1 + 6 * mx, y1 + 2 * my);
    EXPECT_GT(around, window * 9 / 10) << "changes beside the player in " << home;

    ASSERT_EQ(runondisplay(display, { "xdotool", "key", "F7" }), 0);
    EXPECT_EQ(real.wait(20000), 0) << real.output();
}

INSTANTIATE_TEST_SUITE_P(paths, gameview, ::testing::Values(0, 1));

namespace
{
// a box standing on a floor: centre x, y, the floor's height, half width and height
struct standingbox
{
    float x, y, floor, radius, height;
};

// the single-player map "outpost": the eye points of its player starts (all facing +x) and the
// monsters of its hall (kinds 0, 2, 7 and 5, held where the map puts them)
const fvec3 outpoststarts[] = { fvec3(160, 224, 270), fvec3(200, 180, 270), fvec3(160, 272, 270), fvec3(200, 224, 270),
                                fvec3(200, 272, 270), fvec3(240, 180, 270), fvec3(240, 224, 270), fvec3(240, 272, 270) };
std::vector<standingbox> outpostmonsters()
{
    // radius 4.1 and height 15 scaled by the kind's body scale (10, 14, 10 and 15 tenths)
    return {
        { 450, 220, 256, 4.1f, 15 }, { 560, 300, 256, 5.74f, 21 }, { 520, 420, 256, 4.1f, 15 }, { 600, 200, 256, 6.15f, 22.5f }
    };
}

struct screenrect
{
    int x0, y0, x1, y1;
};
screenrect onscreen(const fvec3 &camera, const standingbox &b, float margin)
{
    screenrect r;
    float eye = b.floor + b.height;
    projectbox(camera, 90, 100, fvec3(b.x, b.y, eye), b.radius * margin, b.height * margin, (margin - 1) * b.height, r.x0, r.y0,
               r.x1, r.y1);
    return r;
}
// the share of changed pixels inside a box's screen rectangle; 0 when it is off screen
float changedshare(const screenshot &a, const screenshot &b, const screenrect &r)
{
    int area = (r.x1 - r.x0) * (r.y1 - r.y0);
    return area > 0 ? float(changedin(a, b, r.x0, r.y0, r.x1, r.y1)) / area : 0;
}
} // namespace

class singleplayerview : public ::testing::TestWithParam<int>
{
};

TEST_P(singleplayerview, monsters_are_drawn_where_the_map_puts_them)
{
    windowdriver window;
    virtualdisplay &display = window.display;
    ASSERT_TRUE(display.start());
    std::string home = makescratchfolder("spview");
    runningprogram &real = window.run;
    // the map's monsters hold still (their script hook keeps them in the hold state) and clearing the
    // map does not end the level; keys take the shots and kill the monsters
    std::string script = "startmenu 0; killsendsp 0; alias hallheld 0; ";
    // a monster's hook holds every monster of its tag (ai_set_state would hold only the monster made last,
    // one of the exit room's, and the hall's would wake and walk towards the player, the further the more
    // game time a loaded machine lets pass before the shot). A held monster's hook leaves its state alone,
    // so that the kill key's state is not overwritten; the first hall monster found held says the hall
    // is held: each was held as it first thought
    for(int tag = 1; tag <= 3; tag++)
        script += "alias monster_ai_" + std::to_string(tag) + " [if (= $msstate 7) [" +
                  (tag == 1 ? "if (= $hallheld 0) [alias hallheld 1; echo the hall is held]" : "") + "] [setstate " +
                  std::to_string(tag) + " 7 0]]; ";
    script += "bind F5 [screenshot monsters.bmp]; bind F6 [setstate 1 10 0; setstate 2 10 0; setstate 3 10 0]; "
              "bind F7 [screenshot gone.bmp]; bind F10 [quit]; bind F4 [mode -2; map outpost]";
    ASSERT_TRUE(window.start(gameprogram(),
                             { "-w800", "-h600", "-t0", "-f" + std::to_string(GetParam()), "-q" + home, "-x" + script }, source));
    ASSERT_TRUE(afterlocalstart(window)) << real.output();
    ASSERT_TRUE(real.waitforline("game mode is SP", 60000)) << real.output();
    auto key = [&](const char *k)
    {
        ASSERT_EQ(runondisplay(display,
                               { "xdotool", "search", "--sync", "--name", "quillmarrow engine", "windowfocus", "--sync", "%1" }),
                  0);
        ASSERT_EQ(runondisplay(display, { "xdotool", "key", k }), 0);
    };
    auto shoot = [&](const char *k, const std::string &name, screenshot &shot)
    {
        std::string line = "screenshot written: " + home + "/" + name + ".bmp";
        int before = countlines(real.output(), line);
        key(k);
        for(int waited = 0; waited < 10000 && countlines(real.output(), line) <= before; waited += 50) usleep(50000);
        // the file of an earlier shot of that name is there all along: only the program's line says this one is written
        ASSERT_GT(countlines(real.output(), line), before) << real.output();
        ASSERT_TRUE(shot.load(home + "/" + name + ".bmp")) << real.output();
        shot.savepng(home + "/" + name + ".png");
    };
    // a monster's box from some start counts as seen when this share of it changed between the shots
    const float seenshare = 0.1f;
    // the hall once its monsters are gone has settled when in three shots in a row no monster's box,
    // from any start, changed as much as a monster seen: the gibs are gone. Less than that moves
    // by itself (the lift and the platform beyond the hall show through some of the boxes)
    const int startcount = int(sizeof(outpoststarts) / sizeof(outpoststarts[0]));
    auto settle = [&](const char *k, const std::string &name, screenshot &shot)
    {
        screenshot previous;
        shoot(k, name, previous);
        int calm = 0;
        for(int tries = 0; calm < 2 && tries < 100 && !HasFatalFailure(); tries++)
        {
            shoot(k, name, shot);
            bool same = shot.width == shotwidth;
            for(int s = 0; s < startcount && same; s++)
                for(const standingbox &b : outpostmonsters())
                    if(changedshare(previous, shot, onscreen(outpoststarts[s], b, 1.3f)) > seenshare) same = false;
            calm = same ? calm + 1 : 0;
            previous = shot;
        }
        ASSERT_EQ(calm, 2) << "the view does not settle in " << home;
    };
    screenshot monsters, gone;
    // (the hold prints the start of a line of its own)
    for(int waited = 0; waited < 30000 && !countlines(real.output(), "the hall is held"); waited += 50) usleep(50000);
    ASSERT_GT(countlines(real.output(), "the hall is held"), 0) << real.output();
    shoot("F5", "monsters", monsters);
    ASSERT_FALSE(HasFatalFailure());
    key("F6");
    // the monsters are blown to pieces; their gibs fly for up to two seconds
    ASSERT_TRUE(real.waitforline(" Killing  0 ", 10000)) << real.output();
    settle("F7", "gone", gone);
    ASSERT_FALSE(HasFatalFailure());

    // the start the player stands at is the one whose monster boxes, all of them, hold the changes:
    // the nearest monster alone fits the starts in line behind it nearly as well
    int start = -1;
    float fit = 0;
    for(int s = 0; s < startcount; s++)
    {
        float share = 0;
        for(const standingbox &b : outpostmonsters()) share += changedshare(monsters, gone, onscreen(outpoststarts[s], b, 1.0f));
        if(share > fit)
        {
            fit = share;
            start = s;
        }
    }
    ASSERT_GE(start, 0) << "no monster seen in " << home;
    float best = changedshare(monsters, gone, onscreen(outpoststarts[start], outpostmonsters()[0], 1.3f));
    // the nearest monster fills a good part of its box, and each monster of the hall in view left
    // its own body's box (their blood stays on the floor below them). From the starts in line behind
    // the nearest monster the one at 600,200 stands behind it, so three of the four are seen
    EXPECT_GT(best, 0.15f) << home;
    int seen = 0;
    for(const standingbox &b : outpostmonsters())
        if(changedshare(monsters, gone, onscreen(outpoststarts[start], b, 1.0f)) > seenshare) seen++;
    EXPECT_GE(seen, 3) << home;

    key("F10");
    EXPECT_EQ(real.wait(20000), 0) << real.output();
}

INSTANTIATE_TEST_SUITE_P(paths, singleplayerview, ::testing::Values(0, 1));
