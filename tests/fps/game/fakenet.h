// A stand-in for the engine's server host: connection records, inboxes per client and drops,
// so the fps server's rules run without sockets.
#pragma once
#include <string>
#include <vector>
#include "fps/server.h"

struct fakepacket
{
    int channel;
    bool reliable;
    std::vector<unsigned char> bytes;
};

struct fakeclient
{
    bool used = false, local = false;
    unsigned int ip = 0;
    void *data = nullptr;
    std::vector<fakepacket> inbox;
    int dropreason = -1;
};

struct fakenet
{
    fpsserver server;
    std::vector<fakeclient> records;
    int now = 0;

    fakenet();
    ~fakenet();
    // a remote client connecting from ip; returns its number, or -1 when admission refused it
    int connect(unsigned int ip, int *reason = nullptr);
    int connectlocal();
    // one packet from a client, dropping it as the engine does when it read past the end
    void packet(int cn, const std::vector<unsigned char> &bytes, int channel = channelmessages, bool reliable = true);
    // messages of one kind that reached a client, decoded
    std::vector<netmessage> received(int cn, int type);
    std::vector<std::string> texts(int cn); // msgservertext lines to a client
    bool connected(int cn) const { return cn >= 0 && cn < (int)records.size() && records[cn].used; }
    void tick(int ms);
    void clearinboxes();
    void drop(int cn, int reason);
};

// a packet of up messages
std::vector<unsigned char> upmsgs(std::initializer_list<netmessage> msgs);
