// The fps client's handlers of the server's channel-1 messages, one per message type, and what each is
// given. The dispatch loop (fps/clientmessages.cpp) finds a handler through its one table and decodes
// the message with the shared codec first, so that no handler reads the packet itself or checks its
// bounds: a type without a handler ends the packet with a network error; a message cut by the packet's
// end ends it, after its handler ran with zero fields (a list with its whole entries) unless the
// message changes the world or a mode's state; a handler that speaks for a sender is not run without one.
#pragma once
#include "fps/messages.h"

struct fpsactor;
struct fpsclient;
struct fpsclientcom;

// one packet (or relay bundle) being read
struct msgreader
{
    fpsclientcom &com;
    fpsclient &cl;
    bytecursor &p;
    int sender;              // the relaying client's number inside a relay bundle, -1 for the server's own
    fpsactor *d;             // that client's player, null when there is none
    bool mapchanged = false; // a map change came earlier in this packet
};

// false ends the packet
typedef bool (*msghandler)(msgreader &r, const netmessage &m);

// the capture modes (fps/clientcapture.cpp)
bool onbaselist(msgreader &r, const netmessage &m);
bool onbasestatus(msgreader &r, const netmessage &m);
bool onteampoints(msgreader &r, const netmessage &m);
bool onrefillammo(msgreader &r, const netmessage &m);
bool onbaseheal(msgreader &r, const netmessage &m);
// the assassin modes (fps/clientassassin.cpp); gained and lost serve the target and the hunter lists
bool ontargetsreset(msgreader &r, const netmessage &m);
bool onhuntersreset(msgreader &r, const netmessage &m);
bool onhuntedgained(msgreader &r, const netmessage &m);
bool onhuntedlost(msgreader &r, const netmessage &m);
// capture the flag (fps/clientctf.cpp)
bool onflaggrab(msgreader &r, const netmessage &m);
bool onflaghome(msgreader &r, const netmessage &m);
bool onflagrespawn(msgreader &r, const netmessage &m);
bool onflagonground(msgreader &r, const netmessage &m);
bool onflagcapture(msgreader &r, const netmessage &m);
bool onflaglayout(msgreader &r, const netmessage &m);
// cooperative editing (fps/clientcoopedit.cpp); the cell edits msgpushfaces .. msgclearselection share one
bool oneditortoggle(msgreader &r, const netmessage &m);
bool onentitychange(msgreader &r, const netmessage &m);
bool oncelledit(msgreader &r, const netmessage &m);
bool onoptimizeworld(msgreader &r, const netmessage &m);
bool onblankmap(msgreader &r, const netmessage &m);
