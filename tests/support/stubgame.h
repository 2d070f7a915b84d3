// Do-nothing game-module sides for test and bench modules: each slot the interfaces leave to the
// module does the least (empty names, no bodies, no entities, nothing sent), so a test module
// derives from these and overrides only what it records or answers differently.
#pragma once
#include "engine/core/gamemodule.h"

// Each instance has its own list, handed out by reference, so what a caller adds stays until the
// object goes. createentity gives null, so a module that has to make new entities overrides it.
struct stubentities : icliententities
{
    growarray<worldentity *> ents;
    void entitychanged(int) override {}
    const char *entitylabel(worldentity *) override { return ""; }
    const char *entitykindname(int) override { return ""; }
    // Zero extra bytes goes with the two empty functions below. A module that returns more has to
    // override both as well, or the save would leave its buffer unwritten and the load would drop
    // what it was given.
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

struct stubcom : iclientcom
{
    void ondisconnected() override {}
    void readserverpacket(int, bytecursor &) override {}
    // reliable is an output, so it is set even though nothing is composed; an override has to set
    // it on each path too. The cursor stays untouched.
    int composeupdate(bytecursor &, bool &reliable, dynbody *) override
    {
        reliable = false;
        return 0;
    }
    void onconnected(bool) override {}
    bool editswitchpermitted() override { return true; }
    void saveplayerlines(FILE *) override {}
    void sendchattext(const char *) override {}
    void requestmap(const char *) override {}
};

// no entity or message side of its own: entitiesinterface and cominterface give null
struct stubclient : igameclient
{
    const char *gamelabel() override { return ""; }
    const char *startmapname() override { return ""; }
    const char *configfilename() override { return ""; }
    const char *defaultsfilename() override { return ""; }
    const char *autoexecfilename() override { return ""; }
    // A derived client that has either side can keep it as a member and return its address, as
    // testclient does.
    icliententities *entitiesinterface() override { return nullptr; }
    iclientcom *cominterface() override { return nullptr; }
    void tickworld(const fvec3 &, int, int) override {}
    void prepareclient() override {}
    void physicsevent(physbody *, bool, int, int, int) override {}
    void editperformed(cubeselection &, int, int, int, int) override {}
    const char *currentmapname() override { return ""; }
    void clearplaystate() override {}
    void deadlycontact(physbody *) override {}
    void mapcreated(int) override {}
    void mapbegun(const char *) override {}
    void drawgamehud(int, int) override {}
    void drawviewweapon() override {}
    bool jumpallowed() override { return true; }
    void attackkey(bool) override {}
    // Agrees with the count of 0 below, so a loop over the bodies never gets here. Override the
    // two together, so that each index below the count gives a body.
    dynbody *dynentbyindex(int) override { return nullptr; }
    int dynentcount() override { return 0; }
    void drawgameobjects() override {}
    void storemapextras(growarray<unsigned char> &) override {}
    void fetchmapextras(growarray<unsigned char> &) override {}
    void showgamemenus() override {}
};

// admits everyone, reads and answers nothing; every server sorts first
struct stubserver : igameserver
{
    // The int is a placeholder that gives each client a distinct, non-null pointer. freeclientdata
    // deletes it as an int, so a server that allocates another type here has to override both:
    // deleting through the wrong type is undefined.
    void *makeclientdata() override { return new int(0); }
    void freeclientdata(void *data) override { delete(int *)data; }
    void startserverstate() override {}
    void clientleaving(int) override {}
    dropreason admitclient(int, unsigned int) override { return dropnormal; }
    void localleaving(int) override {}
    void localjoining(int) override {}
    const char *masteragentname() override { return ""; }
    void readclientpacket(int, int, bool, bytecursor &) override {}
    bool flushperiodic() override { return false; }
    int composewelcome(bytecursor &, int, _ENetPacket *) override { return 1; }
    void answerstatusquery(bytecursor &, bytecursor &) override {}
    void tickserver(int, int) override {}
    bool protocolmatches(const char *, const char *, const char *, int, const growarray<int> &, int) override { return true; }
    // One above gameport (28785 + 1), so the two can be open on one host at once.
    int statusport() override { return 28786; }
    int gameport() override { return 28785; }
    const char *fallbackmaster() override { return ""; }
    void announcetext(const char *) override {}
};
