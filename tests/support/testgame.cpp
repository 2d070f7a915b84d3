/*
 * Registers a game module during static initialisation, whose client and server note in one shared
 * record what they are asked to do. The factory makes both sides; their overrides bump counters,
 * store a state or append to lists, and calls they leave alone fall through to the stubs. Tests
 * read the record directly or through console commands, and resettestgame empties it between
 * cases.
 */
#include "tests/support/testgame.h"
#include "common/fixedstring.h"
#include "tests/support/stubgame.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/world/bodies.h"
#include <cstdio>
#include <cstring>

testgamerecord testgame;

static void keep(growarray<char *> &list, const char *text) { list.add() = duplicatetext(text); }

// The text lists own the copies made by keep, so deletearrays frees them; edits holds plain ints
// and needs only its count cleared. The two hooks and the player's body keep their values.
void resettestgame()
{
    testgame.chats.deletearrays();
    testgame.clientswitches.deletearrays();
    testgame.serverswitches.deletearrays();
    testgame.requestedmaps.deletearrays();
    testgame.clientsbuilt = testgame.serversbuilt = testgame.prepared = testgame.ticks = 0;
    testgame.attackdown = false;
    testgame.edits.setcount(0);
}

// Statics of one file are destroyed in reverse order of definition, so this one, defined after
// testgame, frees the kept strings while the lists still exist.
static struct testgamerelease
{
    ~testgamerelease() { resettestgame(); }
} releaseatexit;

struct testcom : stubcom
{
    void saveplayerlines(FILE *f) override { fputs("// test player lines\n", f); }
    void sendchattext(const char *text) override { keep(testgame.chats, text); }
    void requestmap(const char *name) override { keep(testgame.requestedmaps, name); }
};

// the local player's body, whose view mouse look turns
void (*testgamemenus)() = nullptr;
void (*testgameobjects)() = nullptr;

static dynbody testplayer;
static void printview() { consoleinfo("view yaw %.2f pitch %.2f", testplayer.yaw, testplayer.pitch); }
static int printviewreg = registercommand("testgameview", printview, "");
static void printplace() { consoleinfo("place %.2f %.2f %.2f", testplayer.pos.x, testplayer.pos.y, testplayer.pos.z); }
static int printplacereg = registercommand("testgameplace", printplace, "");
// Appends each operation at the current end of the line: for 9 and 9, "edits" (length 5) becomes
// "edits 9" (7), then "edits 9 9". snprintf is given only the room left, so a long list is cut
// short, yet the whole list is forgotten.
static void printedits()
{
    fixedstring line("edits");
    for(int op : testgame.edits)
    {
        size_t n = strlen(line.text);
        snprintf(line.text + n, sizeof(line.text) - n, " %d", op);
    }
    consoleinfo("%s", line.text);
    testgame.edits.setcount(0);
}
static int printeditsreg = registercommand("testgameedits", printedits, "");

struct testclient : stubclient
{
    stubentities ents;
    testcom com;
    dynbody *dynentbyindex(int i) override { return i == 0 ? &testplayer : nullptr; }
    int dynentcount() override { return 1; }
    const char *gamelabel() override { return "testgame"; }
    const char *startmapname() override { return "testmap"; }
    const char *configfilename() override { return "testgame_config.cfg"; }
    const char *defaultsfilename() override { return "testgame_defaults.cfg"; }
    const char *autoexecfilename() override { return "testgame_autoexec.cfg"; }
    icliententities *entitiesinterface() override { return &ents; }
    iclientcom *cominterface() override { return &com; }
    // Compares the first two characters only, case included: "-Y" and "-Yabc" are kept whole, "-y"
    // is declined.
    bool parseclientswitch(const char *arg) override
    {
        if(strncmp(arg, "-Y", 2)) return false;
        keep(testgame.clientswitches, arg);
        return true;
    }
    void tickworld(const fvec3 &, int, int) override { testgame.ticks++; }
    void prepareclient() override { testgame.prepared++; }
    const char *currentmapname() override { return "testmap"; }
    void attackkey(bool pressed) override { testgame.attackdown = pressed; }
    void editperformed(cubeselection &, int op, int, int, int) override { testgame.edits.add() = op; }
    void showgamemenus() override
    {
        if(testgamemenus) testgamemenus();
    }
    void drawgameobjects() override
    {
        if(testgameobjects) testgameobjects();
    }
};

struct testserver : stubserver
{
    bool parseserverswitch(const char *arg) override
    {
        if(strncmp(arg, "-Z", 2)) return false;
        keep(testgame.serverswitches, arg);
        return true;
    }
    const char *masteragentname() override { return "testgame"; }
    const char *fallbackmaster() override { return "localhost"; }
};

struct testgamefactory : igame
{
    igameclient *createclientside() override
    {
        testgame.clientsbuilt++;
        return new testclient;
    }
    igameserver *createserverside() override
    {
        testgame.serversbuilt++;
        return new testserver;
    }
};

static testgamefactory factory;
// The comma expression drops the call's result and yields true, so that an initialiser can run the
// registration. factory is defined first and lives until exit, so the address handed over stays
// valid.
static bool registered = (registergamemodule("testgame", &factory), true);
