// Helpers of the fps client tests: a client made active for the engine, packets built with the shared
// codec, and console line lookups.
#pragma once
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "fps/client.h"
#include "fps/messages.h"
#include "tests/support/servicefake.h"

// what the client asked of the windowed layers through the client services
struct hookrecord
{
    // Keeps only whether a position was passed, not the position itself.
    struct sound
    {
        int number;
        bool positioned;
    };
    struct burst
    {
        int kind, count;
    };
    struct decal
    {
        int kind;
        float radius;
    };
    struct label
    {
        std::string text;
        int kind;
    };
    std::vector<sound> sounds;
    std::vector<burst> bursts;
    std::vector<decal> decals;
    std::vector<label> labels;
    // Both hold the damage amounts in the order they were reported.
    std::vector<int> blends, compasses;
    int explosions = 0, lights = 0;

    bool heard(int number) const
    {
        for(auto &s : sounds)
            if(s.number == number) return true;
        return false;
    }
    // Sums the particles asked for, not the calls: bursts of 10 and 5 of one kind give 15.
    int burstcount(int kind) const
    {
        int n = 0;
        for(auto &b : bursts)
            if(b.kind == kind) n += b.count;
        return n;
    }
};
// A static inside an inline function is one object for the whole program, so the hooks and every
// test file see the same record.
inline hookrecord &hooked()
{
    static hookrecord r;
    return r;
}
inline void installhookrecorder()
{
    // Emptied first, so nothing recorded by an earlier test can satisfy a check in this one.
    hooked() = hookrecord();
    usefakeservices();
    // A null position pointer marks a sound without a place in the world.
    fakeservices().on.emitsound = [](int n, const fvec3 *pos) { hooked().sounds.push_back({ n, pos != nullptr }); };
    fakeservices().on.burst = [](int kind, int count, int, const fvec3 &) { hooked().bursts.push_back({ kind, count }); };
    fakeservices().on.decal = [](int kind, const fvec3 &, const fvec3 &, float radius, const fvec3 &) {
        hooked().decals.push_back({ kind, radius });
    };
    fakeservices().on.spawntextlabel = [](const fvec3 &, const char *text, int kind, int) {
        hooked().labels.push_back({ text, kind });
    };
    fakeservices().on.blend = [](int damage) { hooked().blends.push_back(damage); };
    fakeservices().on.compass = [](int damage, const fvec3 &) { hooked().compasses.push_back(damage); };
    fakeservices().on.explosion = [](const fvec3 &, float, int, int) { hooked().explosions++; };
    fakeservices().on.light = [](const fvec3 &, float, const fvec3 &, int, int, int, float, const fvec3 &) { hooked().lights++; };
}

// Owns one client per test and makes it the engine's active one. Tests feed it server packets
// through read and look at what comes out: the send queue, the console lines and the recorded
// service calls.
struct clienttest : ::testing::Test
{
    fpsclient *cl = nullptr;
    // Scratch space that packet overwrites on each call; the vector it returns is a copy, so
    // earlier packets stay valid.
    unsigned char buf[8192];

    void SetUp() override
    {
        clearconsolelines();
        cl = new fpsclient;
        activegameclient = cl;
        activeclientcom = &cl->clientcom;
        activeclientents = &cl->entities;
        // Comes last, so the record is empty when the test body starts, whatever creating the
        // client asked for.
        installhookrecorder();
    }
    void TearDown() override
    {
        usefakeservices();
        // The three globals point at the client or into it, so they are cleared before it is
        // deleted.
        activegameclient = nullptr;
        activeclientcom = nullptr;
        activeclientents = nullptr;
        delete cl;
        clearconsolelines();
    }

    // down messages in one packet
    std::vector<unsigned char> packet(std::initializer_list<netmessage> msgs, int dir = dirdown)
    {
        bytecursor c(buf, sizeof(buf));
        for(const netmessage &m : msgs) EXPECT_TRUE(writemessage(c, m, dir)) << netmsgname(m.type);
        return std::vector<unsigned char>(buf, buf + c.position);
    }
    // a relay bundle from client cn holding the bytes, with the length field given or the real one
    static std::vector<unsigned char> bundle(int cn, const std::vector<unsigned char> &inner, int lengthfield = -1)
    {
        unsigned char head[32];
        bytecursor c(head, sizeof(head));
        writepackedint(c, msgrelaybundle);
        writepackedint(c, cn);
        // Zero counts as a given length; only a negative value selects the real size. A test can
        // thus announce more or fewer bytes than the bundle carries.
        writepackeduint(c, lengthfield >= 0 ? lengthfield : (int)inner.size());
        std::vector<unsigned char> out(head, head + c.position);
        out.insert(out.end(), inner.begin(), inner.end());
        return out;
    }
    static std::vector<unsigned char> join(std::initializer_list<std::vector<unsigned char>> parts)
    {
        std::vector<unsigned char> out;
        for(auto &p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    void read(const std::vector<unsigned char> &bytes, int channel = channelmessages)
    {
        // The cursor reads the caller's bytes in place, so they must stay alive until the call
        // returns.
        bytecursor c(bytes.data(), (int)bytes.size());
        cl->clientcom.readserverpacket(channel, c);
    }
    // the messages waiting in the send queue, decoded
    std::vector<netmessage> queuedmessages()
    {
        std::vector<netmessage> out;
        auto &q = cl->clientcom.sendqueue;
        for(int at = 0; at + 2 <= q.length();)
        {
            int length = q[at] | ((q[at + 1] & 0x7F) << 8);
            // The cursor ends with the record, so decoding cannot run on into the next one.
            bytecursor c(q.items + at + 2, length);
            netmessage m;
            // The function returns a value, which rules out the ASSERT macros. After a failed
            // decode the loop still goes on to the next record.
            EXPECT_TRUE(readmessage(c, m, dirup));
            out.push_back(m);
            at += 2 + length;
        }
        return out;
    }
    std::vector<netmessage> queued(int type)
    {
        // The queue is not emptied, so messages found by one call are found again by the next, in
        // sending order.
        std::vector<netmessage> out;
        for(netmessage &m : queuedmessages())
            if(m.type == type) out.push_back(m);
        return out;
    }
    // some console line contains the text (colour codes kept)
    static bool printed(const char *text)
    {
        for(const consoleentry &e : consolelines)
            if(strstr(e.text, text)) return true;
        return false;
    }
    static int linecount() { return consolelines.length(); }
};

// a client in a small world made here (solid below z = 512, open above), its player numbered 0,
// its entities released with the world
struct worldclienttest : clienttest
{
    fpsactor *me = nullptr;
    void SetUp() override
    {
        clienttest::SetUp();
        // A failure here ends SetUp with me still null, and the test body is then not run.
        ASSERT_TRUE(freshworld(10, true, "testworld"));
        me = cl->localactor;
        me->clientnum = 0;
        // Starts the clock well above zero, so a wait counted from a zero time stamp, such as the
        // 500 ms between teleports, is already over.
        cl->framemillis = 10000;
    }
    void TearDown() override
    {
        // Must come before the base TearDown, which clears the active entity list and deletes the
        // client that created these entities.
        releaseallentities();
        clienttest::TearDown();
    }
    // a map entity appended to the client's list
    worldentity *add(int type, const fvec3 &at, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0)
    {
        // The world teardown releases the entity, so tests must not delete it. Its index is the
        // length of the list before the call.
        worldentity *e = cl->entities.createentity();
        e->type = type;
        e->position = at;
        e->attrib1 = a1;
        e->attrib2 = a2;
        e->attrib3 = a3;
        e->attrib4 = a4;
        cl->entities.ents.append(e);
        return e;
    }
};
