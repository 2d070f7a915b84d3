// A headless fps protocol client for system tests: an ENet connection with three channels to a real
// server on loopback, sending and decoding messages with the shared codec.
#pragma once
#include <string>
#include <vector>
#include <enet/enet.h>
#include "fps/messages.h"

struct protomessage
{
    netmessage msg;
    int channel = 1;
    int sender = -1; // the relaying client for messages that came inside a msgrelaybundle, else -1
};

struct protoclient
{
    ENetHost *host = nullptr;
    ENetPeer *peer = nullptr;
    bool connected = false, disconnected = false;
    bool wasconnected = false;                     // the server accepted the connection at some point
    int disconnectreason = -1;                     // the reason value of a disconnect the server sent
    int clientnum = -1;                            // from msgserverhello
    std::vector<protomessage> received;            // every message in arrival order
    std::vector<std::vector<unsigned char>> files; // channel-2 packets
    int bad = 0;                                   // packets that did not decode

    // a client bound to a local address of its own ("127.0.0.2"), so the server sees a different address
    explicit protoclient(const char *bindaddress = nullptr);
    ~protoclient();

    // connects to host:port and waits for the connection (or its refusal after acceptance); false on
    // failure or timeout
    bool connect(const char *address, int port, int timeoutms = 3000);
    void disconnect();
    // services the connection for up to ms milliseconds
    void service(int ms);
    // waits until a message of the type arrives (from anyone, or a relaying sender when given); null on timeout
    const protomessage *waitfor(int type, int timeoutms = 3000, int sender = -2);
    // waits until the server disconnects us; false on timeout
    bool waitdisconnect(int timeoutms = 3000);
    // the first server text equal to text, waiting up to the timeout
    bool waittext(const char *text, int timeoutms = 3000);
    int count(int type, int sender = -2) const;

    // sends messages in one packet (up layouts)
    void send(std::initializer_list<netmessage> msgs, int channel = 1, bool reliable = true);
    // sends raw bytes in one packet
    void sendraw(const std::vector<unsigned char> &bytes, int channel = 1, bool reliable = true);
    // the client hello with a name and a team
    void hello(const char *name, const char *team = "");
    void clearreceived() { received.clear(); }

private:
    void decode(int channel, const unsigned char *data, int length);
};
