// The one codec of the fps protocol: every message written and read field by field from a layout per
// type and direction, shared by the server, the client and the tests.
#pragma once
#include <initializer_list>
#include "common/growarray.h"
#include "common/packet.h"
#include "fps/protocol.h"

enum msgdirection
{
    dirup = 0,
    dirdown = 1
}; // up: client to server; down: server to client
enum msgdelivery
{
    delivernone = 0,
    deliverreliable,
    deliverunreliable,
    deliverwithpacket
}; // packet: takes its packet's delivery
// who may send a message up, beyond its having an up layout
enum msgsendrule
{
    sendcoopeditonly = 1 << 0,        // a remote client sends it only in coopedit, else it is dropped
    sendspectating = 1 << 1,          // any spectator's client sends it
    sendprivilegedspectating = 1 << 2 // a spectator's client sends it when the player holds a privilege
};

// The one description of each message, from which the codec reads and writes it, the sender sends it
// and the size table is derived.
// Layout letters: i packed int, u packed uint, s packed string, S an edit selection (13 ints),
// n(...) an int count followed by that many groups, {...} groups until one starts with a negative int
// (kept as the last int), r raw bytes to the end, b uint length and that many bytes,
// M the motion message, F the server's flag layout.
struct msgformat
{
    int type;
    const char *name;
    const char *layout[2]; // by msgdirection; null when never sent that way
    signed char channel;
    signed char delivery[2];
    unsigned char sendrules = 0; // msgsendrule bits
    // the size peers list for it where the layouts do not give it; -1: derived from the layouts
    signed char listedsize = -1;
};
#include "fps/messagetable.h"

// a remote client sends the type only in coopedit
constexpr bool msgcoopeditonly(int type)
{
    return type >= 0 && type < netmsgcount && (msgformats[type].sendrules & sendcoopeditonly);
}
// the client's send queue lets a spectator send the type (privileged: the player holds master or admin)
constexpr bool spectatormaysend(int type, bool privileged)
{
    if(type < 0 || type >= netmsgcount) return false;
    int rules = msgformats[type].sendrules;
    return (rules & sendspectating) || (privileged && (rules & sendprivilegedspectating));
}

// the layout of a type in a direction, null when it is not sent that way
const char *msglayout(int type, int dir);

// motion fields in netmessage::ints order
enum
{
    motioncn = 0,
    motionx,
    motiony,
    motionz,
    motionyaw,
    motionpitch,
    motionroll,
    motionvelx,
    motionvely,
    motionvelz,
    motionflags,
    motionfallx,
    motionfally,
    motionfallz,
    motionbits,
    motionfieldcount
};
// per-flag fields of the server's flag layout after its count
enum
{
    flagscore = 0,
    flagowner,
    flagdropped,
    flagx,
    flagy,
    flagz,
    flagfieldcount
};

// maximum characters a receiver reads of one string
enum
{
    maxmsgtext = 5000
};

// one decoded message: integers, texts and raw bytes in wire order
struct netmessage
{
    int type = -1;
    growarray<int> ints;
    growarray<char> texts; // NUL-terminated texts back to back
    growarray<unsigned char> bytes;

    void clear()
    {
        type = -1;
        ints.clear();
        texts.clear();
        bytes.clear();
    }
    netmessage &i(int v)
    {
        ints.append(v);
        return *this;
    }
    netmessage &s(const char *t);
    int textcount() const;
    // text n, "" when absent
    const char *text(int n) const;
};

// a message of a type with integer fields
netmessage makemsg(int type, std::initializer_list<int> ints = {});
netmessage makemsg(int type, std::initializer_list<int> ints, std::initializer_list<const char *> texts);

// writes type and fields; false when the type has no layout that way or the record lacks fields
bool writemessage(bytecursor &c, const netmessage &m, int dir);
// reads a type and its fields; false on an unknown type, no layout that way, or a read past the end
bool readmessage(bytecursor &c, netmessage &m, int dir);
// reads the fields of a type already read; a message cut by the packet's end still fails, with every
// field it lacks zero (or an empty text) in the record, and a list keeps only its whole entries
bool readmessagebody(bytecursor &c, int type, netmessage &m, int dir);
// the fields of a msgrelaybundle after its type without copying: the sender and a view of the relayed
// messages; a length past the packet's end gives what is there, ends the packet and returns false
bool readrelaybundle(bytecursor &c, int &sender, bytecursor &inner);

// float <-> fixed-point fields
// out-of-range or NaN input (a peer's wild coordinates) saturates instead of overflowing
inline int packfixed(float f)
{
    if(!(f == f)) return 0;
    if(f >= 2147483648.0f) return 2147483647;
    if(f <= -2147483648.0f) return -2147483647 - 1;
    return (int)f;
}
inline int packx16(float f) { return packfixed(f * 16.0f); }
inline float unpackx16(int v) { return v / 16.0f; }
inline int packx100(float f) { return packfixed(f * 100.0f); }
inline float unpackx100(int v) { return v / 100.0f; }
