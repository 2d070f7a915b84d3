// Sound effects and music on SDL_mixer: registered game and map sounds, positioned channels whose
// volume and panning follow the view camera, map sound entities, one music file at a time.
// While no mixer is open every playing operation does nothing; registration still works.
#pragma once
#include "common/geom.h"
#include "common/growarray.h"
#include "engine/client/soundmath.h"

struct worldentity; // a map entity; the sound unit reaches its fields only through soundhooks
struct Mix_Chunk;

// the map-entity fields map sounds read
struct soundentityfields
{
    fvec3 position;
    int type = 0;    // 6 is a sound entity
    int attrib1 = 0; // map sound number
    int attrib2 = 0; // radius
    int attrib3 = 0; // size: full volume within it
};

// what sound reads of the rest of the program; every slot is always callable
struct soundhooks
{
    // position and yaw (degrees) of the view camera; default: the camera the map unit is given (maphook)
    void (*viewcamera)(fvec3 &position, float &yaw);
    // the map entities: their number and entity i (null past the end); default: the world's entitylist
    int (*entitycount)();
    worldentity *(*entityat)(int index);
    // copies the fields of an entity that entityat gave
    void (*entityfields)(const worldentity *e, soundentityfields &out);
    // the entity's playing flag (default: its spawned byte), set while its map sound plays
    bool *(*playingflag)(worldentity *e);
    // offers a sound reset for a changed setting; default: queuerestartnotice
    bool (*restartnotice)(const char *description, int level, int changekind);
    // forgets pending changes of these kinds; default: the apply dialog's clearpendingchanges
    void (*droppendingchanges)(int changekind);
};
// not in the wiring check (engine/core/wiring.h): its defaults are the engine's own answers, which tests replace
extern soundhooks soundhook;

// a sample: its registered name (owned copy) and the mixer chunk once loaded
struct samplefile
{
    char *name;
    Mix_Chunk *chunk;
};
// one registered sound
struct soundentry
{
    samplefile *sample;
    int volume;  // 0 at registration becomes 100
    int maxuses; // map sounds: how many may play at once, 0 = unlimited
    int uses;
};
// one mixer channel that plays a positioned sound
struct mixerchannel
{
    fvec3 location;
    bool inuse = false;
    bool mapsound = false; // entry is an index into mapsounds, else into gamesounds
    int entry = -1;
    worldentity *entity = nullptr;
};

extern growarray<soundentry> gamesounds, mapsounds;
extern growarray<mixerchannel> mixerchannels;
extern bool soundavailable; // a mixer is open
extern soundburst gamesoundburst;

// settings
extern int soundvol, musicvol, soundchans, soundfreq, soundbufferlen, stereo, maxsoundsatonce;

// opens the mixer; false (and a console error) when it cannot be opened
bool initsound();
// per frame: the Mumble update, then channel volumes and freed channels, then the music end
void updatesounds();
// per frame: starts the sound of every silent sound entity the camera is within the radius of
void updatemapsounds();
// map reset: halts map-sound channels and forgets the map sounds; installed into maphook.resetmapstate
void dropmapsounds();
// halts and forgets the map sound of an entity that is about to be freed
void forgetsoundentity(worldentity *e);
// quit: closes the Mumble link, music, lists, samples and the mixer
void shutdownsound();
// closes and reopens the mixer with the current settings (the resetsound command)
void resetsound();

// registers a game sound (registersound) or a map sound (mapsound); the result is its number
int addgamesound(const char *name, int volume);
int addmapsound(const char *name, int volume, int maxuses);
// plays sound n of the game list, or of the map list when entity is given; location null: unpositioned;
// the mixer channel used, or -1
int emitsound(int n, const fvec3 *location = nullptr, worldentity *entity = nullptr);
// plays the game sound with this sample name and volume (0 means 100), registering it when none matches
int emitnamedsound(const char *name, const fvec3 *location, int volume);
// the music command: plays "packages/" + file, looping, or once followed by the script command
void playmusic(const char *file, const char *endcommand);
// whether music is loaded, and the path it was loaded from (empty when none)
bool musicloaded();
const char *musicpath();
// the registered sample of that name, or null
samplefile *findsample(const char *name);
