// The rpg module's client: the whole single-player role-playing game. rpgclient is the engine's
// igameclient while "rpg" runs (and the g3d_callback of the player window); it owns the map entity
// side (rpgentities: "spawn" points with the names of the objects they create), a network side that
// carries nothing (rpgdummycom; the server side is rpgdummyserver), the scripted object world
// (rpgobjset, objects.h) and the player's body. Its frame moves the player, the objects and the
// player's projectile, regenerates the player and brings him back home after he fell.
//
// The client is headless: particles, sounds and the GUI's window queue are reached through the engine's
// client services (gameservices()), which the program provides.
#pragma once
#include <cstdio>
#include "common/geom.h"
#include "common/growarray.h"
#include "engine/core/gamemodule.h"
#include "engine/ui/gui.h"
#include "engine/world/entities.h"
#include "rpg/objects.h"

// the rpg module's entity type beside the engine's eight: where a named object is created at map start
enum
{
    entspawn = 8
};
// bytes of object name stored after each entity record in the module's map files
enum
{
    entnamesize = 64
};

// a map entity of the rpg module: the engine's record and the name of the object to spawn
struct rpgmapent : worldentity
{
    // the map file's bytes as they were read (kept whole for saving); the name ends at the first
    // NUL within the first 63 bytes, since a map is outside input
    char entname[entnamesize] = {};
};
// the entity's object name: the entname bytes up to the first NUL, at most 63 characters
void entityobjectname(const rpgmapent &e, char out[entnamesize]);

struct rpgclient;

// the client's network side: there is never anything to send or read
struct rpgdummycom : iclientcom
{
    void ondisconnected() override {}
    void readserverpacket(int, bytecursor &) override {}
    int composeupdate(bytecursor &, bool &, dynbody *) override { return -1; }
    void onconnected(bool) override {}
    bool editswitchpermitted() override { return true; }
    void saveplayerlines(FILE *) override {}
    void sendchattext(const char *) override {}
    // loads the map at once (readmapfile reports its own failure; the current map then stays)
    void requestmap(const char *name) override;
};

// the in-process server of the rpg module: fixed answers, no game traffic
struct rpgdummyserver : igameserver
{
    void *makeclientdata() override { return nullptr; }
    void freeclientdata(void *) override {}
    void startserverstate() override {}
    void clientleaving(int) override {}
    dropreason admitclient(int, unsigned int) override { return dropnormal; }
    void localleaving(int) override {}
    void localjoining(int) override {}
    const char *masteragentname() override { return "foo"; }
    void readclientpacket(int, int, bool, bytecursor &) override {}
    bool flushperiodic() override { return false; }
    int composewelcome(bytecursor &, int, _ENetPacket *) override { return -1; }
    void answerstatusquery(bytecursor &, bytecursor &) override {}
    void tickserver(int, int) override {}
    bool protocolmatches(const char *, const char *, const char *, int, const growarray<int> &, int) override { return false; }
    int statusport() override { return 0; }
    int gameport() override { return 0; }
    const char *fallbackmaster() override { return "localhost"; }
    void announcetext(const char *) override {}
};

// the module's map entities
struct rpgentities : icliententities
{
    rpgclient &cl;
    growarray<worldentity *> ents;   // every entity is an rpgmapent; the map state owns them
    rpgmapent *lastedited = nullptr; // set by normaliseentity, cleared at every map start

    // registers spawnname
    explicit rpgentities(rpgclient &owner);
    // releases the list's storage, not the entities; spawnname then does nothing
    ~rpgentities();

    void entitychanged(int) override {}
    const char *entitylabel(worldentity *e) override;
    const char *entitykindname(int type) override;
    int entityextrasize() override { return entnamesize; }
    void saveentityextra(worldentity *e, unsigned char *buffer) override;
    void loadentityextra(worldentity *e, const unsigned char *buffer) override;
    float dropclearance(worldentity *e) override { return e && e->type == entmapmodel ? 0 : 4; }
    void entitynoise(worldentity *e) override;
    void entitytriggered(worldentity *) override {}
    void normaliseentity(worldentity *e) override;
    worldentity *createentity() override;
    growarray<worldentity *> &entitylist() override { return ents; }

    // names the last edited entity and spawns its object (nothing without one)
    void spawnname(const char *name);
    // creates the entity's object: its spawn script shapes it, then whatever is current on the stack
    // gets a body at the entity and is placed in the world
    void spawnatentity(rpgmapent *e);
};

struct rpgclient : igameclient, g3d_callback, rpgclientseam
{
    rpgentities entities;
    rpgdummycom com;
    rpgbody body; // the player's body; its owner is always the current player object
    rpgobjset objects;
    int startstamp = 0; // 0 after a map start; the first frame afterwards sets it
    char mapname[260] = "";
    // the player window
    int playerwindowopened = 0; // realmillis at opening, 0 closed
    int playerwindowtab = 1, playerwindowpage = 0;
    int hudheight = 0; // the screen height the HUD frame was last drawn for
    fvec3 playerwindowpos;

    // configfile: the module's configuration, run before the object world makes its first player object
    explicit rpgclient(const char *configfile = nullptr);
    ~rpgclient();
    rpgclient(const rpgclient &) = delete;
    rpgclient &operator=(const rpgclient &) = delete;

    rpgobj *playerobj() const { return objects.playerobj; }
    // loads a map (the map command and requestmap); false when it could not be read
    bool loadmap(const char *name);
    // brings the fallen player back home with 10 hp
    void respawnplayer();
    // the player window: 0 or the open page closes it, another page opens it or switches to it
    void showplayergui(int page);

    // igameclient
    const char *gamelabel() override { return "rpg"; }
    const char *startmapname() override { return "rpg_01"; }
    const char *configfilename() override { return "rpg_config.cfg"; }
    const char *defaultsfilename() override { return "data/defaults.cfg"; }
    const char *autoexecfilename() override { return "rpg_autoexec.cfg"; }
    icliententities *entitiesinterface() override { return &entities; }
    iclientcom *cominterface() override { return &com; }
    void tickworld(const fvec3 &worldpos, int gamestep, int gametime) override;
    void prepareclient() override {}
    void physicsevent(physbody *body, bool local, int floorlevel, int waterlevel, int material) override;
    void editperformed(cubeselection &, int, int, int, int) override {}
    const char *currentmapname() override { return mapname; }
    void clearplaystate() override {}
    void deadlycontact(physbody *) override {}
    void mapcreated(int) override {}
    void mapbegun(const char *name) override;
    void drawgamehud(int width, int height) override;
    // the screen above the HUD frame, for the console's text and the frame rate: above the frame as
    // last drawn, the whole screen before the first
    float hudtopfraction() override;
    void drawviewweapon() override;
    bool jumpallowed() override { return true; }
    void attackkey(bool pressed) override { body.attacking = pressed; }
    dynbody *dynentbyindex(int index) override;
    int dynentcount() override { return objects.worldobjs.length() + 1; }
    void drawgameobjects() override;
    void storemapextras(growarray<unsigned char> &) override {}
    void fetchmapextras(growarray<unsigned char> &) override {}
    void showgamemenus() override;
    // the player window first; without it every open object window, each kept closed until the
    // player has walked away from its object
    bool closegamewindows() override;

    // g3d_callback: the player window's pages
    void fillwindow(g3d_gui &g, bool layout) override;

private:
    // the seam record with its player body, before the object world is built on it
    rpgclientseam &seamwithbody();
};

// the one rpg client the module builds (null until then)
extern rpgclient *activerpgclient;
