// The fps module's client side until the game client exists: the module's names and files, and
// slots that do nothing, so that a dedicated server (which builds a client side too) can select "fps".
#pragma once
#include "engine/core/gamemodule.h"
#include "fps/protocol.h"

// Fills three client interfaces with one object: entitiesinterface and cominterface return this,
// so calls through either reach the same instance. Event calls are ignored and queries give
// neutral answers such as null, zero or an empty string, while the module's label, start map and
// file names are real values. Answers that belong together must keep agreeing when one is changed.
struct fpsbaseclient : igameclient, icliententities, iclientcom
{
    // Handed out by reference through entitylist, so whoever asks shares this one list and may
    // change it; createentity adds nothing to it.
    growarray<worldentity *> ents;

    // igameclient
    const char *gamelabel() override { return "fps"; }
    const char *startmapname() override { return "metl4"; }
    const char *configfilename() override { return "config.cfg"; }
    const char *defaultsfilename() override { return "data/defaults.cfg"; }
    const char *autoexecfilename() override { return "autoexec.cfg"; }
    const char *serverlistfilename() override { return "servers.cfg"; }
    icliententities *entitiesinterface() override { return this; }
    iclientcom *cominterface() override { return this; }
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
    // Null for every index, which agrees with the dynentcount of 0.
    dynbody *dynentbyindex(int) override { return nullptr; }
    int dynentcount() override { return 0; }
    void drawgameobjects() override {}
    void storemapextras(growarray<unsigned char> &) override {}
    void fetchmapextras(growarray<unsigned char> &) override {}
    void showgamemenus() override {}

    // icliententities
    void entitychanged(int) override {}
    const char *entitylabel(worldentity *) override { return ""; }
    const char *entitykindname(int type) override;
    // Zero extra bytes per entity, matching the save and load slots below, which leave their
    // buffers untouched.
    int entityextrasize() override { return 0; }
    void saveentityextra(worldentity *, unsigned char *) override {}
    void loadentityextra(worldentity *, const unsigned char *) override {}
    float dropclearance(worldentity *) override { return 0; }
    void entitynoise(worldentity *) override {}
    void entitytriggered(worldentity *) override {}
    void normaliseentity(worldentity *) override {}
    // Makes nothing and returns null, so a caller cannot count on getting an entity.
    worldentity *createentity() override { return nullptr; }
    growarray<worldentity *> &entitylist() override { return ents; }

    // iclientcom
    void ondisconnected() override {}
    void readserverpacket(int, bytecursor &) override {}
    // Leaves the packet cursor and the reliable flag as they came and just returns the message
    // channel.
    int composeupdate(bytecursor &, bool &, dynbody *) override { return channelmessages; }
    void onconnected(bool) override {}
    bool editswitchpermitted() override { return true; }
    void saveplayerlines(FILE *) override {}
    void sendchattext(const char *) override {}
    void requestmap(const char *) override {}
    int channelcount() override { return netchannelcount; }
};
