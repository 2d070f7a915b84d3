// Game-module interfaces and registry: the engine reaches a game only through these classes.
// Each module registers an igame factory under its name during static initialisation; start-up
// selects one by name, builds its client and server sides and keeps the four active pointers for
// the rest of the process. Slots are listed in their fixed order; a slot with a body is the base
// behaviour a module inherits, "= 0" marks what every module must provide.
#pragma once
#include <cstdio>
#include "common/geom.h"
#include "common/growarray.h"
#include "common/keyedtable.h"

struct physbody;
struct dynbody;
struct worldentity;
struct cubeselection;
struct bytecursor;
struct g3d_gui;
struct _ENetPacket;

// why a connection is refused or dropped; shared by the server and the client. A server that stops
// tells its clients so: a client that knows no code above 7 shows it as "normal".
enum dropreason
{
    dropnormal = 0,
    dropendofpacket = 1,
    dropclientnum = 2,
    dropkicked = 3,
    droptagtype = 4,
    dropipbanned = 5,
    dropprivate = 6,
    dropserverfull = 7,
    dropshutdown = 8,
    dropreasoncount = 9
};
extern const char *const dropreasontexts[dropreasoncount];

struct icliententities;
struct iclientcom;

struct igameclient
{
    virtual ~igameclient() {}
    virtual const char *gamelabel() = 0;                         // names "data/game_<label>.cfg"; the game id in map files
    virtual const char *startmapname() = 0;                      // map requested at start-up without -l
    virtual const char *configfilename() = 0;                    // saved configuration, run at start-up and written at quit
    virtual const char *defaultsfilename() = 0;                  // run when the saved configuration is missing
    virtual const char *autoexecfilename() = 0;                  // run after the configuration
    virtual const char *serverlistfilename() { return nullptr; } // remembered servers; null: none read or written
    virtual icliententities *entitiesinterface() = 0;            // becomes activeclientents
    virtual iclientcom *cominterface() = 0;                      // becomes activeclientcom
    virtual bool parseclientswitch(const char *arg)
    {
        (void)arg;
        return false;
    }                                                                              // a deferred command-line argument
    virtual void tickworld(const fvec3 &worldpos, int gamestep, int gametime) = 0; // each frame while gametime is not 0
    virtual void prepareclient() = 0;                                              // once, right after selection
    virtual void physicsevent(physbody *body, bool local, int floorlevel, int waterlevel,
                              int material) = 0;                                              // jump, landing, liquid change
    virtual void editperformed(cubeselection &sel, int op, int arg1, int arg2, int arg3) = 0; // a local edit to send
    virtual const char *currentmapname() = 0;                                                 // the map being played
    virtual void clearplaystate() = 0;                                                        // edit mode toggled
    virtual void deadlycontact(physbody *body) = 0;      // deadly material touched or the world left
    virtual void mapcreated(int size) = 0;               // an empty map was made or the world enlarged
    virtual void mapbegun(const char *name) = 0;         // a map was loaded or created
    virtual void loadgamemodels() {}                     // after a map and its map models loaded
    virtual float hudtopfraction() { return 1.0f; }      // screen fraction above the game HUD for console text
    virtual void drawgamehud(int width, int height) = 0; // the 2D HUD pass
    virtual void drawviewweapon() = 0;                   // the first-person weapon pass
    virtual bool jumpallowed() = 0;                      // the jump command
    virtual bool moveallowed(physbody *body)
    {
        (void)body;
        return true;
    }                                                                  // before a body moves or is animated
    virtual void attackkey(bool pressed) = 0;                          // the attack command
    virtual dynbody *dynentbyindex(int index) = 0;                     // 0 is the local player; null ends the walk
    virtual int dynentcount() = 0;                                     // bodies for that walk
    virtual void drawgameobjects() = 0;                                // game objects in the 3D scene
    virtual void storemapextras(growarray<unsigned char> &extras) = 0; // game data appended to a map file
    virtual void fetchmapextras(growarray<unsigned char> &extras) = 0; // game data read back from a map file
    virtual void showgamemenus() = 0;                                  // the game's 3D menus of this frame
    virtual bool closegamewindows() { return false; } // Escape: closes the game's open windows; false when none was open
    virtual const char *crosshairpath(int index)
    {
        (void)index;
        return nullptr;
    } // null: "data/crosshair.png"
    virtual int crosshairchoice(float &red, float &green, float &blue)
    {
        (void)red;
        (void)green;
        (void)blue;
        return 0;
    } // negative: none
    virtual void adjustmodellight(dynbody *body, fvec3 &colour, fvec3 &direction)
    {
        (void)body;
        (void)colour;
        (void)direction;
    }
    virtual void placecamera() {}               // before the camera is computed
    virtual bool camerafree() { return false; } // camera detached this frame
    virtual void contributelights() {}          // the game's dynamic lights of this frame
    virtual void followparticle(physbody *owner, fvec3 &origin, fvec3 &direction)
    {
        (void)owner;
        (void)origin;
        (void)direction;
    }
    virtual bool servercolumnbegin(g3d_gui *gui, int column)
    {
        (void)gui;
        (void)column;
        return false;
    } // false ends the columns
    virtual void servercolumnfinish(g3d_gui *gui, int column)
    {
        (void)gui;
        (void)column;
    }
    virtual bool servercolumncell(g3d_gui *gui, int column, const char *name, const char *description, const char *map, int ping,
                                  const growarray<int> &attributes, int players)
    {
        (void)gui;
        (void)column;
        (void)name;
        (void)description;
        (void)map;
        (void)ping;
        (void)attributes;
        (void)players;
        return false;
    }
};

struct igameserver
{
    virtual ~igameserver() {}
    virtual bool parseserverswitch(const char *arg)
    {
        (void)arg;
        return false;
    }                                                                     // a deferred argument the client refused
    virtual void *makeclientdata() = 0;                                   // the game's record for a new or reused connection
    virtual void freeclientdata(void *data) = 0;                          // that record when the connection is freed
    virtual void startserverstate() = 0;                                  // once at server start-up
    virtual void clientleaving(int clientnum) = 0;                        // a remote client disconnects, is dropped or refused
    virtual dropreason admitclient(int clientnum, unsigned int ipv4) = 0; // dropnormal admits the client
    virtual void localleaving(int clientnum) = 0;                         // the in-process client leaves
    virtual void localjoining(int clientnum) = 0;                         // the in-process client joins
    virtual const char *masteragentname() = 0;                            // Referer and User-Agent of master requests
    virtual void captureoutgoing(int channel, const unsigned char *data, int length)
    {
        (void)channel;
        (void)data;
        (void)length;
    } // every packet sent to all
    virtual void readclientpacket(int sender, int channel, bool reliable,
                                  bytecursor &p) = 0; // marks the read overrun on bad data
    virtual bool flushperiodic() = 0;                 // end of a dedicated frame; true flushes the host
    virtual int composewelcome(bytecursor &p, int clientnum, _ENetPacket *packet) = 0; // returns the channel
    virtual void answerstatusquery(bytecursor &request, bytecursor &reply) = 0;        // sends the reply itself
    virtual void tickserver(int gametime, int realtime) = 0;                           // every server frame
    virtual bool protocolmatches(const char *name, const char *description, const char *map, int ping,
                                 const growarray<int> &attributes, int players) = 0; // true sorts the server first
    virtual int statusport() = 0;                                                    // status socket and queries
    virtual int gameport() = 0;                                                      // server host and connections
    virtual const char *fallbackmaster() = 0;                                        // master location when -m gives none
    virtual void announcetext(const char *text) = 0;                                 // a drop message, to all clients
};

struct iclientcom
{
    virtual ~iclientcom() {}
    virtual void ondisconnected() = 0;                                           // the server connection ended
    virtual void readserverpacket(int channel, bytecursor &p) = 0;               // one packet from the server
    virtual int composeupdate(bytecursor &p, bool &reliable, dynbody *body) = 0; // periodic packet; no bytes, nothing sent
    virtual void onconnected(bool remote) = 0;       // a connection exists (false: the in-process server)
    virtual bool editswitchpermitted() = 0;          // before edit mode is switched
    virtual void editmodeswitched() {}               // after the switch
    virtual void saveplayerlines(FILE *f) = 0;       // player settings in the saved configuration
    virtual void sendchattext(const char *text) = 0; // console input that is not a command
    virtual void requestmap(const char *name) = 0;   // the start-up map request
    virtual int channelcount() { return 1; }         // channels a connection opens
};

struct icliententities
{
    virtual ~icliententities() {}
    virtual void entitychanged(int index) = 0;
    virtual const char *entitylabel(worldentity *e) = 0;
    virtual const char *entitykindname(int type) = 0; // "" when out of range
    virtual int entityextrasize() = 0;                // game bytes per entity in map files
    virtual void saveentityextra(worldentity *e, unsigned char *buffer) = 0;
    virtual void loadentityextra(worldentity *e, const unsigned char *buffer) = 0;
    virtual float dropclearance(worldentity *e) = 0; // height above the floor when dropped
    virtual void entitynoise(worldentity *e) = 0;
    virtual void entitytriggered(worldentity *e) = 0;
    virtual void normaliseentity(worldentity *e) = 0;
    virtual void entityextent(worldentity *e, float &size1, float &size2, fvec3 &direction) // game types (8 and up) only
    {
        (void)e;
        (void)size1;
        (void)size2;
        (void)direction;
    }
    virtual bool canattachany(worldentity *e)
    {
        (void)e;
        return false;
    }
    virtual bool canattachto(worldentity *e, worldentity *other)
    {
        (void)e;
        (void)other;
        return false;
    }
    virtual worldentity *createentity() = 0;            // a new entity with defaults
    virtual growarray<worldentity *> &entitylist() = 0; // every entity, walked everywhere
};

struct igame
{
    virtual ~igame() {}
    virtual igameclient *createclientside() = 0; // may be null
    virtual igameserver *createserverside() = 0;
};

// name -> factory, made on the first registration; names are not copied
keyedtable<igame *> &gamemodules();
// adds or replaces a module; called during static initialisation only
void registergamemodule(const char *name, igame *game);
// builds the named module's sides and sets the active pointers, then offers the deferred command-line
// options to it; an unknown name is fatal ("cannot start game module: %s"); false when fatalerror returned
bool selectgamemodule(const char *name);

// the selected module's sides; set once, never changed or freed
extern igameclient *activegameclient;
extern igameserver *activegameserver;
extern iclientcom *activeclientcom;
extern icliententities *activeclientents;

// command-line arguments nobody else took, in order (owned texts), offered to the module at selection
extern growarray<char *> deferredoptions;
