// The fps module's game client: the local and remote players, the map being played, the per-frame
// update and spawning, the engine's game events, the message queue and packet composition, the
// reader of the server's messages and the smoothing of remote motion. The windowed layers (sound,
// particles, GUI, HUD, models) are reached only through the engine's client services (gameservices()).
#pragma once
#include <cstdio>
#include "common/fixedstring.h"
#include "common/growarray.h"
#include "common/packet.h"
#include "engine/core/clientservices.h"
#include "engine/core/gamemodule.h"
#include "engine/model/drawflags.h"
#include "engine/model/model.h"
#include "engine/ui/gui.h"
#include "engine/world/bodies.h"
#include "fps/combat.h"
#include "fps/messages.h"
#include "fps/protocol.h"

// client numbers a server can hand out: up to 256 remote records (-c) plus the in-process client's
enum
{
    clientnumlimit = 257
};
// bodystate the fps client gives a client whose spawn was announced, until its first motion
const bodystate bodyspawning = (bodystate)2;
// console line kinds of game messages
enum
{
    linechat = 0x100,
    lineteamchat = 0x200,
    linegameevent = 0x400,
    lineownfrag = 0x800,
    lineotherfrag = 0x1000,
    lineerrorkind = 4
};
// limits of received names
enum
{
    maxplayername = 15,
    maxteamname = 4
};

// the fps client's player: a moving body with its fighting state and network fields
struct fpsactor : dynbody, combatstate
{
    int weight = 100;
    int clientnum = -1;
    int privilege = privnone;
    int lastupdate = 0; // game time of the last network position (remote actors)
    int packetlag = 0, ping = 0;
    int lifesequence = 0;
    int deathtime = 0; // last pain; while dead the time of death
    int lastaction = 0;
    int lastattackweapon = gunpistol;
    bool attacking = false;
    int lasttaunt = 0;
    int lasttouchkind = -1, lasttouchtime = 0;
    int capturebaseat = -1;
    int overkill = 0;
    int frags = 0, deaths = 0;
    int damagedealt = 0, damagefired = 0;
    void *copybuffer = nullptr; // a remote editor's copied cells, owned by the editor layer
    float smoothyawdelta = 0, smoothpitchdelta = 0, smoothyaw = 0, smoothpitch = 0;
    int smoothstart = -1; // -1: no smoothing for the first motion
    fixedstring name, team, infolabel;

    // the body's and per-life fields for a new life (position, angles and bodystate stay)
    void spawnreset();
    // a new life: the spawn reset, a fresh combat state and the per-life fields, without a loadout
    void newlife();
};
// the spawn reset of an actor, then the mode's loadout
void applyspawnloadout(fpsactor &d, int mode);

// an editor's clipboard (a copybuffer) goes; the pointer becomes null
void releaseeditclipboard(void *&buffer);

struct fpsclient;

// the client's network side: send queue, packet composition and the reader of received packets
struct fpsclientcom : iclientcom
{
    fpsclient &cl;
    bool hellosent = false, senditems = false;
    int lastechotime = 0;
    bool connected = false, remote = false, demoplayback = false, spectating = false;
    bool mappending = false, demopending = false; // a getmap or getdemo waits for its file
    growarray<unsigned char> sendqueue;           // records: length low byte, reliable bit | length bits 8-14, bytes

    // registers the multiplayer commands
    explicit fpsclientcom(fpsclient &owner);

    // queues one message; false when refused (spectator filter, or too large for any packet)
    bool queuegamemessage(const netmessage &m);
    // the queue's record for bytes already built; false (with a console error) when it could never be sent
    bool queuerecord(const unsigned char *bytes, int length, bool reliable);

    void ondisconnected() override;
    void readserverpacket(int channel, bytecursor &p) override;
    int composeupdate(bytecursor &p, bool &reliable, dynbody *body) override;
    void onconnected(bool remote) override;
    bool editswitchpermitted() override;
    void editmodeswitched() override;
    void saveplayerlines(FILE *f) override;
    void sendchattext(const char *text) override;
    void requestmap(const char *name) override;
    int channelcount() override { return netchannelcount; }

    // channel 1: the dispatch loop (sender -1 and no actor for a whole packet; a relay bundle's sender)
    void readgamemessages(int sender, fpsactor *senderactor, bytecursor &p);
    // one player's network state from a decoded record: a spawn's 12 fields, and with resume the state,
    // frags and quad time before them; null changes nothing
    void readactorstate(fpsactor *d, const int *fields, bool resume);
    // channel 2: a file the server sends (msgmapdata, msgdemofile, then the file's bytes)
    void readfilepacket(bytecursor &p);
    void receivemap(bytecursor &p);
    void receivedemo(bytecursor &p);
    // channel 0: motion of the other players
    void readpositions(bytecursor &p);
    // the motion packet composeupdate sends on channel 0 (also used by tests)
    static int writemotion(bytecursor &p, fpsactor &d);

    // multiplayer commands
    // the client number a command argument names (a number in use or below the list's end, or a
    // player's name, exact before letter case ignored); -1 when none
    int parseplayerarg(const char *arg);
    void nameplayer(const char *arg);
    void teamplayer(const char *arg);
    void gotoplayer(const char *arg);
    void claimmaster(const char *arg);
    void sendmap();
    // sends the file on channel 2 when it holds 1 to 1048576 bytes; false (with an error) otherwise
    bool sendmapfile(const char *path);
    void stopdemo();
    // the first remote player the line from the local player to the aim point crosses; -1 none
    int clientfocus();
    void listclients(int withself);
};

// the map's entities as the fps client holds them (the world reaches them through entitylist)
struct fpsclientents : icliententities
{
    fpsclient &cl;
    growarray<worldentity *> ents;

    explicit fpsclientents(fpsclient &owner) : cl(owner) {}
    ~fpsclientents() { ents.release(); }

    void entitychanged(int index) override;
    const char *entitylabel(worldentity *) override { return ""; }
    const char *entitykindname(int type) override { return fpsenttypename(type); }
    int entityextrasize() override { return 0; }
    void saveentityextra(worldentity *, unsigned char *) override {}
    void loadentityextra(worldentity *e, const unsigned char *) override;
    float dropclearance(worldentity *e) override;
    void entitynoise(worldentity *e) override;
    void entitytriggered(worldentity *e) override;
    void normaliseentity(worldentity *e) override;
    void entityextent(worldentity *e, float &radius, float &unused, fvec3 &direction) override;
    worldentity *createentity() override;
    growarray<worldentity *> &entitylist() override { return ents; }

    // the local player's touches of pick-ups, teleporters, jump pads and respawn points this frame
    void touchentities();
};
// the model folder of an entity type, null when it has none
const char *entitymodelfolder(int type);

// one hit of a shot or an explosion, sent as six integers
struct hitreport
{
    int target, lifesequence, info;
    int dir[3];
};

// the light a drawn projectile or piece of debris carries
using carriedlight = instancelight;

// one flying rocket or monster projectile
struct missile
{
    fvec3 dir, pos, dest, offset;
    float speed = 0;
    fpsactor *owner = nullptr;
    int weapon = 0;
    bool local = false;
    int offsettime = 500;
    int shotid = 0;
    carriedlight light;
};

enum
{
    bouncegrenade = 0,
    bouncegib,
    bouncedebris,
    bouncebarreldebris
};

// a grenade, gib or piece of debris
struct bouncebody : dynbody
{
    int lifetime = 0;
    float spin = 0;
    bool local = false;
    fpsactor *owner = nullptr;
    int kind = bouncegrenade;
    fvec3 offset;
    int offsettime = 500;
    int launchtime = 0;
    carriedlight light;
};

// everything a weapon puts into the world: the shot being resolved, missiles, bouncing bodies and hits
struct fpsweapons
{
    fpsclient &cl;
    fvec3 shotgunrays[20];
    int maxdebris = 25, maxbarreldebris = 10, blood = 1;
    growarray<bouncebody *> bouncers;
    growarray<missile> missiles;
    growarray<hitreport> hits;

    explicit fpsweapons(fpsclient &owner);
    ~fpsweapons();

    void fireweapon(fpsactor *d, const fvec3 &target);
    void dealhit(int damage, dynbody *target, fpsactor *actor, const fvec3 &dir, int weapon, int info);
    // what a player's hurt shows and plays, the one sequence of every hit however it was learned: when it
    // is the viewed player, the damage flash and the compass toward from at felt damage and the view roll;
    // then the blood and, when number is set, the floating number; the pain sound while the target lives
    // on, or always for a hit this client reports (whose health only the server's answer changes)
    void hitfeedback(fpsactor *target, const fvec3 &from, int damage, int felt, bool viewed, bool number, bool reported);
    // a hit's blood burst (bounded however large the damage) and, when asked, its floating number
    void damageeffect(fpsactor *target, int damage, bool text);
    // the view roll of a hurt player, away from its current side
    void rollview(fpsactor *d, int damage);
    // the pain sound of a hurt player that lives on
    void painsound(fpsactor *target);
    void senddetonation(int weapon, int shotid);
    // the hit list of a shot or a detonation: its count, then six fields a hit
    void appendhits(netmessage &m) const;
    void startshotvisuals(int weapon, const fvec3 &from, const fvec3 &to, fpsactor *d, bool local);
    fvec3 shotorigin(fpsactor *d, const fvec3 &target);
    void advancemissiles(int elapsed);
    void detonateshot(bool local, fpsactor *owner, const fvec3 &v, physbody *excluded, int damage, int weapon);
    void tossbouncebody(const fvec3 &origin, fpsactor *owner, int kind, const carriedlight *light);
    void updatebouncers(int elapsed);
    void contributelights();
    void followparticle(physbody *owner, fvec3 &from, fvec3 &to);
    // the 20 shotgun ray ends around a point (also for another client's reported shot)
    void spreadshotgun(const fvec3 &from, const fvec3 &to);
    // drops every missile and bouncing body, or only those of one owner
    void clear(fpsactor *owner = nullptr);

    // weapon selection
    void selectweapon(int gun);
    // the first of the fallback order that is not selected and has ammunition, else the fist
    int fallbackweapon();
    void weaponcmd(const char *a, const char *b, const char *c);
    void setweaponcmd(int gun, int force);
    void nextweaponcmd(int dir, int force);
    void cycleweaponcmd(const char *args[5]);
};

// what a monster does now
enum monsteraistate
{
    msinactive = 0,
    mswander,
    mshunt,
    msrecover,
    mshurt,
    msasleep,
    msaim,
    mshold
};
enum
{
    monsterkinds = 9
};

// one row of the monster type table; the texts are edited at run time, so each row keeps its own copy
struct monsterdef
{
    short weapon, speed, health, frequency, lag, rate, pain, loyalty, bodyscale, weight, painsound, diesound;
    fixedstring name, model, weaponmodel;
};
// the built-in rows
void defaultmonstertable(monsterdef table[monsterkinds]);

struct fpsmonsterset;

// a computer-driven actor of the single-player modes; its forwardmove is its move flag
struct fpsmonster : fpsactor
{
    fpsmonsterset *set = nullptr;
    int aistate = msinactive;
    int kind = 0;
    fpsactor *enemy = nullptr; // not owned
    float targetyaw = 0;
    int nextdecision = 0;
    fvec3 attacktarget;
    int anger = 0;
    int tag = 0; // the map's script tag; 0 for invasion monsters
    int pendingstate = 0, pendingmove = 0;
};

// the single-player monsters: the type table, the live monsters, the invasion and the level's end
struct fpsmonsterset
{
    fpsclient &cl;
    growarray<int> teleporters; // entity indices
    int killsendsp = 1, msstate = 0;
    monsterdef table[monsterkinds];
    growarray<fpsmonster *> monsters;
    int nextspawn = 0, tospawn = 0, killed = 0, total = 0, remaining = 0;
    bool noise = false;
    fvec3 noisepos;
    int skill = 3;
    fpsmonster *bound = nullptr; // the monster ai_get_state and ai_set_state act on
    int generation = 0;          // counts clears: a script that clears the monsters stops the step

    explicit fpsmonsterset(fpsclient &owner);
    ~fpsmonsterset();

    // a new monster of a kind (an unknown kind becomes 0), placed unless asleep, not yet listed
    fpsmonster *makemonster(int kind, int yaw, int state, int delay, int move);
    // deletes the monsters and, in the monster modes, creates the map's or starts the invasion
    void monsterclear(int mode);
    // the kind the invasion spawns next, drawn by the rows' frequencies
    int invasionkind();
    void updatemonsters(int elapsed);
    void monsterthink(fpsmonster *m, int elapsed);
    void monsterhurt(fpsmonster *m, int damage, fpsactor *actor);
    // the player reached the level's exit
    void endsp();
    // sets state and move flag and the next decision time: m - skill * (m / 16) + 0..r, m = n * 1.3
    void transition(fpsmonster *m, int state, int move, int n, int r);
    // the teleporter in the way of a moving monster sends it to its destination
    void teleportmonster(fpsmonster *m);
};

// fps entity types past the engine's own
enum
{
    entteleport = 19,
    entteledest = 20,
    entmonster = 21,
    entcarrot = 22,
    entjumppad = 23,
    entbase = 24,
    entrespawnpoint = 25,
    entbox = 26,
    entbarrel = 27,
    entplatform = 28,
    entelevator = 29,
    entflag = 30
};

// a box, barrel, platform or elevator of the single-player modes; an actor so that a barrel can own
// its explosion
struct movableprop : fpsactor
{
    int entkind = entbox;
    int mapmodel = 0;
    int health = 0;             // barrels only
    int explodetime = 0;        // game clock of a chained barrel's explosion, 0 none
    int tag = 0, direction = 0; // platforms and elevators
};

// the movable objects: made from the map in the monster modes, advanced every frame
struct fpsmovableset
{
    fpsclient &cl;
    growarray<movableprop *> movables;

    explicit fpsmovableset(fpsclient &owner);
    ~fpsmovableset();

    void resetmovables(int mode);
    void updatemovables(int elapsed);
    // a hit on a movable: boxes and barrels are pushed, barrels lose health and explode
    void hitmovable(movableprop *p, int damage, fpsactor *actor, const fvec3 &dir, int weapon);
    // a barrel's blast (owner the barrel or the one who set it off)
    void explodebarrel(movableprop *p, fpsactor *owner);
    void platformcmd(int tag, int direction);
};

// one row of the player models: folder, blue and red team models, the weapon attachment (null: per
// weapon), the quad model, the armour models of armourkind 0..2 and the scoreboard icons (none, blue, red)
struct playermodeldef
{
    const char *folder, *bluemodel, *redmodel, *weaponmodel, *quadmodel;
    const char *armourmodels[3];
    const char *icons[3];
};
extern const playermodeldef playermodeltable[3];
// the models held at "tag_weapon" for the player weapons 0..6 (the others have none)
extern const char *const weaponattachmodels[7];

// the models the game preloads, in order, for a mode and a player-model row: the weapons' view and
// held models, gibs, projectiles and debris, the row's first eight models, the item models and the
// mode's own (bases, flags, or the monster table's nine models)
void listgamemodels(int mode, int playermodel, const monsterdef *monsters, void (*visit)(const char *name, void *data),
                    void *data);

// the game objects of the 3D view: players with their attachments and name labels, monsters,
// movables, items, bouncing bodies, rockets and flags, all inside one model batch
struct fpsrender
{
    fpsclient &cl;
    growarray<fpsactor *> bestplayers; // tied for the most frags at intermission
    growarray<const char *> bestteams; // tied for the best team score at intermission
    int playermodel = 0, testquad = 0, testarmour = 0, teamskins = 0;

    explicit fpsrender(fpsclient &owner);
    ~fpsrender();
    // one frame's game objects in a mode
    void drawactorsandshots(int mode);
    // a player's animation, attachments and team model (0 the row's folder, 1 blue, 2 red), drawn
    void buildattachments(fpsactor *d, const playermodeldef &row, int teamcolour);
    // the winners of the intermission: the best teams in team modes, else the best players
    void findwinners(int mode);
    // the team colour of a remote player in a mode
    int teamcolour(fpsactor *d, int mode);
    // the remote player's name label into its infolabel
    void buildlabel(fpsactor *d);
};

// a team's points in the capture modes, kept by the capture client
struct teamscore
{
    fixedstring team;
    int score = 0;
};

// at most this many capture bases, flags and team score records are kept from a map or a server
enum
{
    maxmodebases = 100,
    maxctfflags = 100,
    maxteamscores = 100
};

// twice the largest distance of the points from their mean (0 without points)
float radarrangeof(const fvec3 *points, int count);
// the mode radars: the range shown (the map's when it is positive and within the limit), a position's
// offset from the viewed player cut to the rim and turned by its yaw, the radar square drawn on the
// HUD, and the respawn countdown in its middle while the player is dead (wait in seconds, 0 none)
float radarscale(float range, int maxradarscale);
void radaroffset(const fpsactor *d, const fvec3 &pos, float r, float &rx, float &ry);
void drawmoderadarsquare(int w, int h, int &x, int &s);
void drawradarcountdown(fpsclient &cl, fpsactor *d, int wait, int w, int h, int x, int s);

// a capture base as the client knows it; the server decides its owner, attacker and ammunition
// The map entity a mode's base or flag was made from. Bases and flags keep the entity's place in the
// list, not a pointer: a map reset frees the entities, and a mode's records outlive it until the next
// map start sets them up again. Null when the list holds no entity of that kind there any more.
worldentity *modeentity(int index, int type);

struct clientcapturebase
{
    fvec3 pos;
    fixedstring owner, enemy; // empty: neutral, or nobody converting
    fvec3 beaconpos;          // above the base model's top
    fixedstring label;        // the base's name in console lines
    fixedstring labeltext;    // scratch text of the label particle
    int ent = -1;             // the map's base entity, by its place in the entity list (modeentity)
    int ammogroup = 0, ammotype = 0, ammo = 0, owners = 0, enemies = 0, converted = 0, capturetime = -1;
};

// the capture modes' bases and their drawing, the automatic refill and repammo
struct captureclient
{
    fpsclient &cl;
    growarray<clientcapturebase> bases;
    float radarrange = 0;
    int lastrefillbase = -1;
    int capturetether = 1, autorepammo = 1;

    explicit captureclient(fpsclient &owner);
    ~captureclient() { bases.release(); }
    // the map's bases (entities of type 24), the score list emptied, the radar range
    void setupmap();
    void preloadbasemodels();
    // the bases, their beacons, labels and meters, and the tethers of players standing in them
    void drawcapturebases();
    void drawcaptureradar(fpsactor *d, int w, int h);
    void drawbaseblips(fpsactor *d, int x, int y, int s, int selection, bool skipattacked);
    void repammo();
    // the tick's refill request at an own base
    void autorefill();
    // the playerstart a spawn is forced to near the best base, -1 none
    int spawnentity(fpsactor *d);
};

// a flag of the capture-the-flag modes as the client knows it
struct clientctfflag
{
    fvec3 droppos, homepos; // droppos (-1, -1, -1): its floor could not be found
    int team = 0;           // 1 "good", 2 "evil"
    int score = 0;
    int dropped = 0;
    bool grabsent = false;
    fpsactor *carrier = nullptr;
    int ent = -1;    // the map's flag entity by its place in the list (modeentity; its attrib1 is the angle at home)
    fvec3 interppos; // the shown position glides from here over 500 ms
    float interpangle = 0;
    int interptime = 0; // 0: no glide
};

// the capture-the-flag modes' flags, in the order of the map's flag entities
struct ctfmodeclient
{
    fpsclient &cl;
    growarray<clientctfflag> flags;
    float radarrange = 0;
    explicit ctfmodeclient(fpsclient &owner) : cl(owner) {}
    ~ctfmodeclient() { flags.release(); }
    // the map's flags (entities of type 30 of team 1 or 2) and the radar range
    void setupmap();
    void preloadflagmodels();
    void drawctfradar(fpsactor *d, int w, int h);
    // where a flag is shown now and its angle, with the glide after a move
    void shownposition(const clientctfflag &f, fvec3 &pos, float &angle);
    // the tick's grab requests of flags the local player touches
    void touchflags();
    // a leaving client drops what it carries where it stood
    void dropcarried(fpsactor *d);
};

// whom the local player hunts and who hunts it in the assassin modes
struct assassinmodeclient
{
    fpsclient &cl;
    growarray<fpsactor *> targets, hunters;
    float radarrange = 0;
    explicit assassinmodeclient(fpsclient &owner) : cl(owner) {}
    ~assassinmodeclient()
    {
        targets.release();
        hunters.release();
    }
    bool istarget(const fpsactor *d) const { return targets.find(const_cast<fpsactor *>(d)) >= 0; }
    bool ishunter(const fpsactor *d) const { return hunters.find(const_cast<fpsactor *>(d)) >= 0; }
    // both lists emptied, the radar range over the player starts and items
    void setupmap();
    // removes every occurrence of a player from both lists
    void forget(fpsactor *d);
    // the kill line of a kill between players of different teams that the local player took part in
    void reportkill(fpsactor *victim, fpsactor *killer, int kind);
    // the HUD's radar of the local player's hunters and targets, with the respawn countdown while it is dead
    void drawradar(int w, int h);
};

// one group of the score table: a team (null: the players of a mode without teams) and its players
struct scoregroup
{
    const char *team = nullptr;
    int score = 0;
    growarray<fpsactor *> players;
};

// the score table window: players grouped by team with frags, packet jump, ping, name and number
struct fpsscoreboard : g3d_callback
{
    fpsclient &cl;
    fvec3 origin;
    int starttime = 0;
    int scoreboard2d = 1, showclientnum = 0, showpj = 1, showping = 1, showspectators = 1, highlightscore = 1, showconnecting = 0;
    growarray<scoregroup *> scoregroups;
    growarray<fpsactor *> scorespectators;

    explicit fpsscoreboard(fpsclient &owner);
    ~fpsscoreboard();
    // the showscores command: shown while its key is held
    void showscores(bool down);
    // queues the window while it is shown
    void queuewindow();
    // rebuilds and sorts the groups and the spectators; the number of groups
    int scoregroupplayers();
    void fillwindow(g3d_gui &g, bool layout) override;
};
// player order: spectators last, by name; the others by frags, highest first, then by name
bool scoreorderbefore(const fpsactor *a, const fpsactor *b);

struct fpsclient : igameclient
{
    int pendingmode = 0, activemode = 0;
    bool inintermission = false;
    int framemillis = 0;
    fixedstring currentmap;
    int mapstarttime = 0, minutesleft = 0;
    int checkpointent = -1;
    int swaytime = 0;
    fvec3 swayvector;
    int respawnrequestlife = -1, suiciderequestlife = -1;
    int regentime = 0, mapstartreal = 0;
    int lasthit = 0, spawnblockedtime = 0;
    int followcn = -1, followstep = 0;
    bool firstmapmenu = true;
    bool scoreboardshown = false; // the scoreboard's showing flag (its window is drawn elsewhere)
    fpsactor *localactor;
    growarray<fpsactor *> remoteactors;
    fvec3 aimpoint; // the world point under the crosshair the last frame gave
    fpsactor deathcopy;
    fpsclientents entities;
    fpsclientcom clientcom;
    fpsweapons weapons;
    fpsmonsterset monsters;
    fpsmovableset movables;
    fpsscoreboard scoreboard;
    fpsrender render;
    growarray<teamscore> capturescores; // the capture modes' team points
    captureclient capture;
    ctfmodeclient ctfmode;
    assassinmodeclient assassinmode;
    int maxradarscale = 1024;
    int smoothmove = 75, smoothdist = 32, startmenu = 1, hudgun = 1, hudgunsway = 1, teamhudguns = 1, teamcrosshair = 1,
        hitcrosshair = 425;

    fpsclient();
    ~fpsclient();

    // remote actor of a client number, made on first use; null (and a network error) outside the limit
    fpsactor *clientbynumber(int cn);
    // known actor: the own number gives the local player; null when absent; nothing is made
    fpsactor *knownclient(int cn);
    // removes a client that left
    void forgetclient(int cn, bool announce);
    void forgetallclients(bool announce);
    // how messages name a player (shared buffer, valid until the next call)
    const char *displayname(fpsactor *d, const char *name = nullptr, const char *prefix = "");
    bool isspectator(fpsactor *d) const { return d && d->lifestate == bodyspectator; }
    // the local player, or while spectating the followed player when there is one
    fpsactor *viewedplayer();
    // the followed player when it is a valid non-spectator, else null
    fpsactor *followedplayer();
    // whose numbers the HUD shows: null for a spectator following nobody
    fpsactor *hudactor();
    // the playermodeltable row of the playermodel setting
    const playermodeldef &currentplayermodel() const;
    void stopfollowing();

    void putatspawnpoint(fpsactor *d);
    // the team tag of spawn points: the local player's flag team in the capture-the-flag modes, else 0
    int spawnteamtag();
    void tryrespawn();
    void reportkill(fpsactor *victim, fpsactor *killer);
    // the gibs of a body killed with overkill, tossed from above its head
    void tossgibs(fpsactor *d);
    // the per-frame motion step of one remote player
    void moveremoteplayer(fpsactor *d);

    // commands
    void modecmd(int mode);
    void tauntcmd();
    void followcmd(const char *arg);
    void nextfollowcmd(int dir);

    // igameclient
    const char *gamelabel() override { return "fps"; }
    const char *startmapname() override { return "metl4"; }
    const char *configfilename() override { return "config.cfg"; }
    const char *defaultsfilename() override { return "data/defaults.cfg"; }
    const char *autoexecfilename() override { return "autoexec.cfg"; }
    const char *serverlistfilename() override { return "servers.cfg"; }
    icliententities *entitiesinterface() override { return &entities; }
    iclientcom *cominterface() override { return &clientcom; }
    void tickworld(const fvec3 &worldpos, int gamestep, int gametime) override;
    void prepareclient() override { currentmap.copy(""); }
    void physicsevent(physbody *body, bool local, int floorlevel, int waterlevel, int material) override;
    void editperformed(cubeselection &sel, int op, int arg1, int arg2, int arg3) override;
    const char *currentmapname() override { return currentmap.text; }
    void clearplaystate() override;
    void deadlycontact(physbody *body) override;
    void mapcreated(int size) override;
    void mapbegun(const char *name) override;
    float hudtopfraction() override { return 0.9166667f; }
    void drawgamehud(int w, int h) override;
    // the radar of a capture or capture-the-flag mode for the viewed actor, in the HUD's 1800 space
    void drawmoderadar(fpsactor *d, int w, int h);
    int crosshairchoice(float &r, float &g, float &b) override;
    const char *crosshairpath(int n) override;
    void drawviewweapon() override;
    bool jumpallowed() override;
    bool moveallowed(physbody *body) override;
    void attackkey(bool down) override;
    dynbody *dynentbyindex(int index) override;
    int dynentcount() override { return remoteactors.length() + 1 + monsters.monsters.length() + movables.movables.length(); }
    void drawgameobjects() override { render.drawactorsandshots(activemode); }
    void loadgamemodels() override;
    void storemapextras(growarray<unsigned char> &) override {}
    void fetchmapextras(growarray<unsigned char> &) override {}
    void showgamemenus() override { scoreboard.queuewindow(); }
    void contributelights() override { weapons.contributelights(); }
    void followparticle(physbody *owner, fvec3 &from, fvec3 &to) override { weapons.followparticle(owner, from, to); }
    void placecamera() override;
    bool camerafree() override;
    bool servercolumnbegin(g3d_gui *gui, int column) override;
    void servercolumnfinish(g3d_gui *gui, int column) override;
    bool servercolumncell(g3d_gui *gui, int column, const char *name, const char *description, const char *map, int ping,
                          const growarray<int> &attributes, int players) override;
};
// the browser's seven column titles, each ending in a blank
extern const char *const servercolumntitles[7];

// the one game client the module builds (null until then)
extern fpsclient *activefpsclient;
