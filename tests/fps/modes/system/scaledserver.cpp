// The dedicated fps server for the match system tests: the engine's server code and the fps module on
// a port of the test's choosing (-P<port>), with the match clock running -S<factor> times faster than
// real time, so a ten-minute match fits in seconds. Only the game clock is scaled; the network and
// the relay rhythm keep real time.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>
#include "common/fixedstring.h"
#include "engine/core/gamemodule.h"
#include "engine/net/serverhost.h"
#include "fps/server.h"

namespace
{
// The program wraps the real game server in a forwarding object and runs the engine's server loop
// until a signal asks it to stop. Calls pass through to the wrapped server unchanged, except that
// the game time of each tick is multiplied on the way. main reads the options first, lets
// initserver set up the game server, and only then puts the wrapper in its place, so the frames
// that follow all go through it.
struct scaledgame : igameserver
{
    igameserver *inner;
    int factor;
    scaledgame(igameserver *g, int f) : inner(g), factor(f) {}

    bool parseserverswitch(const char *arg) override { return inner->parseserverswitch(arg); }
    void *makeclientdata() override { return inner->makeclientdata(); }
    void freeclientdata(void *data) override { inner->freeclientdata(data); }
    void startserverstate() override { inner->startserverstate(); }
    void clientleaving(int cn) override { inner->clientleaving(cn); }
    dropreason admitclient(int cn, unsigned int ip) override { return inner->admitclient(cn, ip); }
    void localleaving(int cn) override { inner->localleaving(cn); }
    void localjoining(int cn) override { inner->localjoining(cn); }
    const char *masteragentname() override { return inner->masteragentname(); }
    void captureoutgoing(int channel, const unsigned char *data, int length) override
    {
        inner->captureoutgoing(channel, data, length);
    }
    void readclientpacket(int sender, int channel, bool reliable, bytecursor &p) override
    {
        inner->readclientpacket(sender, channel, reliable, p);
    }
    bool flushperiodic() override { return inner->flushperiodic(); }
    int composewelcome(bytecursor &p, int cn, _ENetPacket *packet) override { return inner->composewelcome(p, cn, packet); }
    void answerstatusquery(bytecursor &request, bytecursor &reply) override { inner->answerstatusquery(request, reply); }
    // At factor 50, a game time of 12000 arrives as 600000, while realtime passes through
    // untouched.
    void tickserver(int gametime, int realtime) override { inner->tickserver(gametime * factor, realtime); }
    bool protocolmatches(const char *name, const char *description, const char *map, int ping, const growarray<int> &attributes,
                         int players) override
    {
        return inner->protocolmatches(name, description, map, ping, attributes, players);
    }
    int statusport() override { return inner->statusport(); }
    int gameport() override { return inner->gameport(); }
    const char *fallbackmaster() override { return inner->fallbackmaster(); }
    void announcetext(const char *text) override { inner->announcetext(text); }
};

// The signal handler does nothing but set this flag, and the main loop looks at it between frames.
volatile sig_atomic_t stopping = 0;
void onsignal(int) { stopping = 1; }
} // namespace

int main(int argc, char **argv)
{
    // Output sent to a file would otherwise be held back in blocks; line buffering lets the test
    // see each line in the log as it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int factor = 1;
    for(int i = 1; i < argc; i++)
    {
        if(!strcmp(argv[i], "-d")) continue;
        if(!strncmp(argv[i], "-P", 2))
        {
            fpsgameport = atoi(argv[i] + 2);
            continue;
        }
        if(!strncmp(argv[i], "-S", 2))
        {
            // Zero, a negative number or text that is no number falls back to 1, which is real
            // time.
            factor = atoi(argv[i] + 2) > 0 ? atoi(argv[i] + 2) : 1;
            continue;
        }
        // An option that parseserveroption doesn't take is copied and kept in deferredoptions.
        if(!parseserveroption(argv[i])) deferredoptions.add() = duplicatetext(argv[i]);
    }
    if(enet_initialize() < 0)
    {
        puts("could not initialise enet");
        return 1;
    }
    initserver(true);
    if(!activegameserver)
    {
        puts("no game server");
        return 1;
    }
    // This has to follow initserver and the null check, since the wrapper forwards every call to
    // the server it is given.
    activegameserver = new scaledgame(activegameserver, factor);
    signal(SIGINT, onsignal);
    signal(SIGTERM, onsignal);
    while(!stopping) serverframe(5);
    // Leaving through main lets the exit handlers run, which a default SIGTERM would skip.
    puts("server stopped");
    return 0;
}
