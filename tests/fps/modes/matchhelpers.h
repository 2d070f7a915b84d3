// A small match on the stand-in transport: clients joined, named, spawned and alive, with shot,
// blast and grab messages built as a client writes them.
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "fakenet.h"
#include "fps/matchflow.h"

struct hitspec
{
    int target, lifesequence, amount;
    int dx = 100, dy = 0, dz = 0;
};

inline playerrecord *rec(fakenet &net, int cn) { return (playerrecord *)net.records[cn].data; }

inline netmessage shotmsg(int time, int gun, std::vector<hitspec> hits)
{
    netmessage m = makemsg(msgfireshot, { time, gun, 0, 0, 0, 160, 0, 0, (int)hits.size() });
    for(const hitspec &h : hits) m.i(h.target).i(h.lifesequence).i(h.amount).i(h.dx).i(h.dy).i(h.dz);
    return m;
}

// distance given in world units, sent x16
inline netmessage blastmsg(int time, int gun, int id, std::vector<hitspec> hits)
{
    netmessage m = makemsg(msgdetonation, { time, gun, id, (int)hits.size() });
    for(const hitspec &h : hits) m.i(h.target).i(h.lifesequence).i(h.amount * 16).i(h.dx).i(h.dy).i(h.dz);
    return m;
}

// a motion message putting a client's eye at a position
inline netmessage motionmsg(int cn, float x, float y, float z)
{
    return makemsg(msgplayermotion, { cn, packx16(x), packx16(y), packx16(z), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
}

// a counted list message whose count runs far past its packet
inline std::vector<unsigned char> overlongcount(int type)
{
    unsigned char buf[64];
    bytecursor c(buf, sizeof(buf));
    for(int v : { type, 0x7fffffff, 1, 16, 16, 16 }) writepackedint(c, v);
    return std::vector<unsigned char>(buf, buf + c.position);
}

struct smallmatch
{
    fakenet net;
    std::vector<int> cn;

    // players joined from their own addresses and a match started on "arena"
    explicit smallmatch(int mode = 0, int players = 2)
    {
        for(int i = 0; i < players; i++)
        {
            cn.push_back(net.connect(0x0100007f + (i << 24)));
            char name[16];
            snprintf(name, sizeof(name), "p%d", i);
            net.packet(cn.back(), upmsgs({ makemsg(msgclienthello, {}, { name, "" }) }));
        }
        startmatchonmap(net.server, "arena", mode);
        for(int c : cn) confirm(c);
        net.clearinboxes();
    }
    playerrecord *operator[](int i) { return rec(net, cn[i]); }
    // the spawn the server granted becomes a live player
    void confirm(int c)
    {
        playerrecord *p = rec(net, c);
        net.packet(c, upmsgs({ makemsg(msgspawnconfirm, { p->lifesequence, p->combat.selectedweapon }) }));
    }
    void send(int i, std::initializer_list<netmessage> msgs) { net.packet(cn[i], upmsgs(msgs)); }
    // a player's feet at a position (the eye 14 above)
    void moveto(int i, float x, float y, float z)
    {
        net.packet(cn[i], upmsgs({ motionmsg(cn[i], x, y, z + 14) }), channelmotion, false);
    }
    std::vector<netmessage> got(int i, int type) { return net.received(cn[i], type); }
};
