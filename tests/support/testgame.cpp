#include "tests/support/testgame.h"
#include "common/fixedstring.h"
#include "engine/core/gamemodule.h"
#include <cstring>

testgamerecord testgame;

static void keep(growarray<char *> &list, const char *text) { list.add() = duplicatetext(text); }

void resettestgame()
{
    testgame.chats.deletearrays();
    testgame.clientswitches.deletearrays();
    testgame.serverswitches.deletearrays();
    testgame.requestedmaps.deletearrays();
    testgame.clientsbuilt = testgame.serversbuilt = testgame.prepared = testgame.ticks = 0;
    testgame.attackdown = false;
}

static struct testgamerelease { ~testgamerelease() { resettestgame(); } } releaseatexit;

struct testentities : icliententities
{
    growarray<worldentity *> ents;
    void entitychanged(int) override {}
    const char *entitylabel(worldentity *) override { return ""; }
    const char *entitykindname(int) override { return ""; }
    int entityextrasize() override { return 0; }
    void saveentityextra(worldentity *, unsigned char *) override {}
    void loadentityextra(worldentity *, const unsigned char *) override {}
    float dropclearance(worldentity *) override { return 4.0f; }
    void entitynoise(worldentity *) override {}
    void entitytriggered(worldentity *) override {}
    void normaliseentity(worldentity *) override {}
    worldentity *createentity() override { return nullptr; }
    growarray<worldentity *> &entitylist() override { return ents; }
};

struct testcom : iclientcom
{
    void ondisconnected() override {}
    void readserverpacket(int, bytecursor &) override {}
    int composeupdate(bytecursor &, bool &reliable, dynbody *) override { reliable = false; return 0; }
    void onconnected(bool) override {}
    bool editswitchpermitted() override { return true; }
    void saveplayerlines(FILE *f) override { fputs("// test player lines\n", f); }
    void sendchattext(const char *text) override { keep(testgame.chats, text); }
    void requestmap(const char *name) override { keep(testgame.requestedmaps, name); }
};

struct testclient : igameclient
{
    testentities ents;
    testcom com;
    const char *gamelabel() override { return "testgame"; }
    const char *startmapname() override { return "testmap"; }
    const char *configfilename() override { return "testgame_config.cfg"; }
    const char *defaultsfilename() override { return "testgame_defaults.cfg"; }
    const char *autoexecfilename() override { return "testgame_autoexec.cfg"; }
    icliententities *entitiesinterface() override { return &ents; }
    iclientcom *cominterface() override { return &com; }
    bool parseclientswitch(const char *arg) override
    {
        if(strncmp(arg, "-Y", 2)) return false;
        keep(testgame.clientswitches, arg);
        return true;
    }
    void tickworld(const fvec3 &, int, int) override { testgame.ticks++; }
    void prepareclient() override { testgame.prepared++; }
    void physicsevent(physbody *, bool, int, int, int) override {}
    void editperformed(cubeselection &, int, int, int, int) override {}
    const char *currentmapname() override { return "testmap"; }
    void clearplaystate() override {}
    void deadlycontact(physbody *) override {}
    void mapcreated(int) override {}
    void mapbegun(const char *) override {}
    void drawgamehud(int, int) override {}
    void drawviewweapon() override {}
    bool jumpallowed() override { return true; }
    void attackkey(bool pressed) override { testgame.attackdown = pressed; }
    dynbody *dynentbyindex(int) override { return nullptr; }
    int dynentcount() override { return 0; }
    void drawgameobjects() override {}
    void storemapextras(growarray<unsigned char> &) override {}
    void fetchmapextras(growarray<unsigned char> &) override {}
    void showgamemenus() override {}
};

struct testserver : igameserver
{
    bool parseserverswitch(const char *arg) override
    {
        if(strncmp(arg, "-Z", 2)) return false;
        keep(testgame.serverswitches, arg);
        return true;
    }
    void *makeclientdata() override { return new int(0); }
    void freeclientdata(void *data) override { delete (int *)data; }
    void startserverstate() override {}
    void clientleaving(int) override {}
    dropreason admitclient(int, unsigned int) override { return dropnormal; }
    void localleaving(int) override {}
    void localjoining(int) override {}
    const char *masteragentname() override { return "testgame"; }
    void readclientpacket(int, int, bool, bytecursor &) override {}
    bool flushperiodic() override { return false; }
    int composewelcome(bytecursor &, int, _ENetPacket *) override { return 1; }
    void answerstatusquery(bytecursor &, bytecursor &) override {}
    void tickserver(int, int) override {}
    bool protocolmatches(const char *, const char *, const char *, int, const growarray<int> &, int) override { return true; }
    int statusport() override { return 28786; }
    int gameport() override { return 28785; }
    const char *fallbackmaster() override { return "localhost"; }
    void announcetext(const char *) override {}
};

struct testgamefactory : igame
{
    igameclient *createclientside() override { testgame.clientsbuilt++; return new testclient; }
    igameserver *createserverside() override { testgame.serversbuilt++; return new testserver; }
};

static testgamefactory factory;
static bool registered = (registergamemodule("testgame", &factory), true);
