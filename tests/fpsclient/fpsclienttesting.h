// Helpers of the fps client tests: a client made active for the engine, packets built with the shared
// codec, and console line lookups.
#pragma once
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "fps/client.h"
#include "fps/messages.h"

struct clienttest : ::testing::Test
{
    fpsclient *cl = nullptr;
    unsigned char buf[8192];

    void SetUp() override
    {
        clearconsolelines();
        cl = new fpsclient;
        activegameclient = cl;
        activeclientcom = &cl->clientcom;
        activeclientents = &cl->entities;
    }
    void TearDown() override
    {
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
        bytecursor c(bytes.data(), (int)bytes.size());
        cl->clientcom.readserverpacket(channel, c);
    }
    // some console line contains the text (colour codes kept)
    static bool printed(const char *text)
    {
        for(const consoleentry &e : consolelines) if(strstr(e.text, text)) return true;
        return false;
    }
    static int linecount() { return consolelines.length(); }
};
