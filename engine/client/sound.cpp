// Sound effects and music on SDL_mixer.
#include "engine/client/sound.h"
#include "engine/core/lifecycle.h"
#include "SDL_mixer.h"
#include "common/files.h"
#include "common/fixedstring.h"
#include "common/keyedtable.h"
#include "engine/client/mumble.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/render/restartnotice.h"
#include "engine/world/entities.h"
#include "engine/world/maphooks.h"

// the defaults reach the world directly: its entity list and the camera the map unit is given
static void worldcamera(fvec3 &position, float &yaw)
{
    position = maphook.cameraposition();
    yaw = maphook.camerayaw();
}
static int worldentitycount() { return entitylist().length(); }
static worldentity *worldentityat(int index)
{
    growarray<worldentity *> &ents = entitylist();
    return ents.inrange(index) ? ents[index] : nullptr;
}
static void worldentityfields(const worldentity *e, soundentityfields &out)
{
    out.position = e->position;
    out.type = e->type;
    out.attrib1 = e->attrib1;
    out.attrib2 = e->attrib2;
    out.attrib3 = e->attrib3;
}
// The entity's spawned flag doubles as its "sound is playing" mark: emitsound sets it,
// releasechannel clears it, and updatemapsounds skips an entity while it is set.
static bool *worldplayingflag(worldentity *e) { return &e->spawned; }
static void clearsoundchanges(int changekind) { restartnoticehook.clearpendingchanges(changekind); }

soundhooks soundhook = { worldcamera,      worldentitycount,   worldentityat,    worldentityfields,
                         worldplayingflag, queuerestartnotice, clearsoundchanges };

// a map reset drops the map sounds
static bool mapresetinstalled = addlistener(lifemapreset, "sounds", dropmapsounds);

enum
{
    soundchangekind = changesound
}; // the pending-change kind of a sound reset

// A new channel count, frequency or buffer length is not applied here: the change is only queued,
// and openmixer reads the values the next time the mixer is opened.
static void soundconfigchanged() { soundhook.restartnotice("sound configuration", 2, soundchangekind); }
static void musicvolchanged();

int soundvol = registerintvar("soundvol", 0, 255, 255, &soundvol, nullptr, identpersist);
int musicvol = registerintvar("musicvol", 0, 128, 255, &musicvol, musicvolchanged, identpersist);
int soundchans = registerintvar("soundchans", 0, 32, 128, &soundchans, soundconfigchanged, 0);
int soundfreq = registerintvar("soundfreq", 0, 22050, 44100, &soundfreq, soundconfigchanged, 0);
int soundbufferlen = registerintvar("soundbufferlen", 128, 1024, 4096, &soundbufferlen, soundconfigchanged, 0);
// Needs no reset notice, because setchannellevels reads it each time it computes a channel's
// levels.
int stereo = registerintvar("stereo", 0, 1, 1, &stereo, nullptr, 0);
int maxsoundsatonce = registerintvar("maxsoundsatonce", 0, 5, 100, &maxsoundsatonce, nullptr, identpersist);

bool soundavailable = false;
soundburst gamesoundburst;
// Channel records refer to these entries by index, not by pointer, so a list may grow while its
// sounds play.
growarray<soundentry> gamesounds, mapsounds;
// Indexed by SDL_mixer's channel number. Only sounds with a position get a record in use; the
// others play without one.
growarray<mixerchannel> mixerchannels;

// samples by name; the table's nodes never move, so entries keep pointers to them
static keyedtable<samplefile> samples(1024);

static Mix_Music *music = nullptr;
static char *musicfile = nullptr; // the located path music was loaded from
static char *musicendcmd = nullptr;

// Scales 0..255 to the mixer's 0..128: the default 128 gives 128 * 128 / 255 = 64.
static int musicmixervolume() { return musicvol * MIX_MAX_VOLUME / 255; }
static void musicvolchanged()
{
    if(soundavailable && music) Mix_VolumeMusic(musicmixervolume());
}

static bool openmixer()
{
    if(Mix_OpenAudio(soundfreq, AUDIO_S16LSB, 2, soundbufferlen) < 0)
    {
        consolemsg(linekinderror, "sound init failed (SDL_mixer): %s", Mix_GetError());
        return false;
    }
    Mix_AllocateChannels(soundchans);
    return true;
}

bool initsound()
{
    if(soundavailable) return true;
    soundavailable = openmixer();
    return soundavailable;
}

// ---- samples and registration

samplefile *findsample(const char *name) { return samples.find(name); }

// Entries with the same name share one record, and so one loaded chunk. The duplicated name is
// also the table's key, so it has to live as long as the record does.
static samplefile *addsample(const char *name)
{
    samplefile *s = samples.find(name);
    if(s) return s;
    samplefile fresh;
    fresh.name = duplicatetext(name);
    fresh.chunk = nullptr;
    return samples.store(fresh.name, fresh);
}

static int addsoundentry(growarray<soundentry> &list, const char *name, int volume, int maxuses)
{
    soundentry &e = list.add();
    e.sample = addsample(name);
    // A volume of 0 means "not given" and becomes 100, so an entry cannot be registered as silent.
    e.volume = volume ? volume : 100;
    e.maxuses = maxuses;
    e.uses = 0;
    return list.length() - 1;
}

int addgamesound(const char *name, int volume) { return addsoundentry(gamesounds, name, volume, 0); }

int addmapsound(const char *name, int volume, int maxuses)
{
    // For entries a maxuses of 0 means no limit, while callers ask for that with a negative
    // number. An argument of 0 becomes 1, -1 becomes 0, and 3 stays 3.
    return addsoundentry(mapsounds, name, volume, maxuses < 0 ? 0 : maxuses == 0 ? 1 : maxuses);
}

// Frees only the audio data. The records stay, and a null chunk makes emitsound load the file
// again at the next play.
static void freesamples()
{
    samples.walk(
        [](const char *, samplefile &s)
        {
            if(s.chunk) Mix_FreeChunk(s.chunk);
            s.chunk = nullptr;
        });
}

// Sound entries point into this table, so gamesounds and mapsounds have to be emptied along with
// it; both callers release them first.
static void clearsamples()
{
    freesamples();
    samples.walk(
        [](const char *, samplefile &s)
        {
            delete[] s.name;
            s.name = nullptr;
        });
    samples.clear();
}

// tries the plain name, then ".wav", then ".ogg"
static bool loadsample(samplefile &s)
{
    fixedstring path;
    const char *located = "";
    for(int i = 0; i < samplecandidates; i++)
    {
        samplecandidate(path, s.name, i);
        located = locatefile(cleanpath(path), "rb");
        s.chunk = Mix_LoadWAV(located);
        // A failure is not remembered: the chunk stays null, so each later attempt to play the
        // sound searches the files again and repeats the message, which names the last candidate
        // tried.
        if(s.chunk) return true;
    }
    consolemsg(linekinderror, "failed to load sample: %s", located);
    return false;
}

// ---- channels

static soundentry *channelentry(const mixerchannel &c)
{
    growarray<soundentry> &list = c.mapsound ? mapsounds : gamesounds;
    // Null once the list has been released or is shorter than the index; updatechannels then drops
    // the record.
    return list.inrange(c.entry) ? &list[c.entry] : nullptr;
}

static mixerchannel *findchannel(int chan) { return chan >= 0 && chan < mixerchannels.length() ? &mixerchannels[chan] : nullptr; }

// frees a channel record; a map sound's entity stops counting as playing
static void releasechannel(mixerchannel &c)
{
    if(!c.inuse) return;
    if(c.entity)
    {
        bool *playing = soundhook.playingflag(c.entity);
        if(playing) *playing = false;
        soundentry *e = channelentry(c);
        // Only map sounds are counted in uses, which is why this sits inside the entity branch.
        // The test keeps the count from falling below zero.
        if(e && e->uses > 0) e->uses--;
    }
    c = mixerchannel();
}

// Fills the gap with unused records: with 3 records, channel 5 adds numbers 3, 4 and 5. Growing
// may move the array, so references taken earlier must not be used after this call.
static mixerchannel &channelrecord(int chan)
{
    while(mixerchannels.length() <= chan) mixerchannels.add() = mixerchannel();
    return mixerchannels[chan];
}

static void setchannellevels(int chan, int volume, const fvec3 *location, worldentity *entity)
{
    fvec3 campos;
    float camyaw;
    soundhook.viewcamera(campos, camyaw);
    mapsoundshape shape = { 0, 0 };
    if(entity)
    {
        soundentityfields f;
        soundhook.entityfields(entity, f);
        // For a map sound attrib2 is the radius and attrib3 the size. A sound without an entity
        // passes no shape at all.
        shape.radius = f.attrib2;
        shape.size = f.attrib3;
    }
    soundlevels l = computesoundlevels(volume, soundvol, stereo != 0, location, entity ? &shape : nullptr, campos, camyaw);
    Mix_Volume(chan, l.volume);
    Mix_SetPanning(chan, l.left, l.right);
}

// drops the records of map-sound channels after halting them
static void haltmapchannels()
{
    for(int i = 0; i < mixerchannels.length(); i++)
    {
        mixerchannel &c = mixerchannels[i];
        // Positioned game sounds have a record but no entity, so they are left playing.
        if(c.inuse && c.entity)
        {
            Mix_HaltChannel(i);
            releasechannel(c);
        }
    }
}

// Forgets the records without touching the mixer: a channel not halted beforehand plays on at its
// last levels.
static void freeallchannels()
{
    for(mixerchannel &c : mixerchannels) releasechannel(c);
}

// Starts a sound and returns its mixer channel, or -1 when nothing was started. An entity makes n
// an index into mapsounds and replaces the location by the entity's position; otherwise n is an
// index into gamesounds. The burst limit applies to game sounds, the maxuses limit to map sounds.
int emitsound(int n, const fvec3 *location, worldentity *entity)
{
    if(!soundavailable || !soundvol) return -1;
    growarray<soundentry> &list = entity ? mapsounds : gamesounds;
    if(!entity && !admitsoundburst(gamesoundburst, realmillis, maxsoundsatonce)) return -1;
    if(!list.inrange(n))
    {
        consolemsg(linekindwarning, "unregistered sound: %d", n);
        return -1;
    }
    soundentry &e = list[n];
    // With maxuses 2 a third start is refused until releasechannel has given one use back.
    if(entity && e.maxuses && e.uses >= e.maxuses) return -1;
    if(!e.sample->chunk && !loadsample(*e.sample)) return -1;
    // Channel -1 lets the mixer pick a free one, and 0 means no repeats. The call fails when no
    // channel is free.
    int chan = Mix_PlayChannel(-1, e.sample->chunk, 0);
    if(chan < 0) return -1;
    // the record may still describe a sound that ended on this channel since the last frame
    if(mixerchannel *old = findchannel(chan)) releasechannel(*old);
    // Declared outside the block below because location points at it until the levels are set.
    fvec3 entitypos;
    if(entity)
    {
        bool *playing = soundhook.playingflag(entity);
        // Set after the old record was released: that record may belong to this same entity, and
        // releasing it later would clear the flag and take back the use just counted.
        if(playing) *playing = true;
        e.uses++;
        soundentityfields f;
        soundhook.entityfields(entity, f);
        entitypos = f.position;
        location = &entitypos;
    }
    // A sound without a position gets no record, so its levels are set once below and later
    // changes of camera or soundvol do not reach it.
    if(location)
    {
        mixerchannel &c = channelrecord(chan);
        c.location = *location;
        c.inuse = true;
        c.mapsound = entity != nullptr;
        c.entry = n;
        c.entity = entity;
    }
    setchannellevels(chan, e.volume, location, entity);
    return chan;
}

int emitnamedsound(const char *name, const fvec3 *location, int volume)
{
    // Has to match the substitution in addsoundentry: entries store 100 for 0, so a search for 0
    // would find nothing and register a new entry at every call.
    if(!volume) volume = 100;
    int n = -1;
    for(int i = 0; i < gamesounds.length(); i++)
        if(!strcmp(gamesounds[i].sample->name, name) && gamesounds[i].volume == volume)
        {
            n = i;
            break;
        }
    // The same name at another volume counts as a different sound and gets its own entry, sharing
    // the sample.
    if(n < 0) n = addgamesound(name, volume);
    return emitsound(n, location);
}

static void updatechannels()
{
    for(int i = 0; i < mixerchannels.length(); i++)
    {
        mixerchannel &c = mixerchannels[i];
        if(!c.inuse) continue;
        soundentry *e = channelentry(c);
        // Also true when the entry's list has been released, since there is then no volume to
        // compute levels from.
        if(!e || !Mix_Playing(i))
        {
            releasechannel(c);
            continue;
        }
        // a map sound follows its entity, which the editor may have moved
        if(c.entity)
        {
            soundentityfields f;
            soundhook.entityfields(c.entity, f);
            c.location = f.position;
        }
        // Recomputed every frame, so that positioned sounds follow the camera and changes of
        // soundvol.
        setchannellevels(i, e->volume, &c.location, c.entity);
    }
}

void updatemapsounds()
{
    if(!soundavailable || !soundvol) return;
    fvec3 campos;
    float camyaw;
    soundhook.viewcamera(campos, camyaw);
    int count = soundhook.entitycount();
    for(int i = 0; i < count; i++)
    {
        worldentity *ent = soundhook.entityat(i);
        if(!ent) continue;
        soundentityfields f;
        soundhook.entityfields(ent, f);
        if(f.type != 6) continue;
        bool *playing = soundhook.playingflag(ent);
        // Without this test an entity in range would start another copy every frame. Once its
        // channel is released the flag is clear and the sound starts again, so it repeats while
        // the camera stays near.
        if(!playing || *playing) continue;
        // attrib1 is the index into mapsounds and attrib2 the radius: with 100, a camera 99 units
        // away starts the sound and one at exactly 100 does not. A start that fails leaves the
        // flag clear and is tried again next frame.
        if(campos.dist(f.position) < f.attrib2) emitsound(f.attrib1, nullptr, ent);
    }
}

void dropmapsounds()
{
    if(soundavailable) haltmapchannels();
    freeallchannels();
    // Released last, because releasing a channel looks up its entry here to give back the use.
    mapsounds.release();
}

// ---- music

static void freemusic()
{
    // Leaves the path and the end command alone, so that resetsound can start the same music
    // again.
    if(music)
    {
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        music = nullptr;
    }
}

static void forgetmusic()
{
    freemusic();
    delete[] musicfile;
    musicfile = nullptr;
    delete[] musicendcmd;
    musicendcmd = nullptr;
}

// loads the located path and starts it: looping without an end command, once with one
static bool startmusic(const char *located)
{
    music = Mix_LoadMUS(located);
    if(!music) return false;
    // musicendcmd has to be set before this call, since it decides between one play (1) and
    // endless looping (-1).
    Mix_PlayMusic(music, musicendcmd ? 1 : -1);
    Mix_VolumeMusic(musicmixervolume());
    return true;
}

void playmusic(const char *file, const char *endcommand)
{
    if(!soundavailable) return;
    // Comes before the checks on the new file, so an empty name or a zero volume stops the current
    // music. With sound off the request is dropped and not kept for later.
    forgetmusic();
    if(!soundvol || !musicvol || !file || !file[0]) return;
    if(endcommand && endcommand[0]) musicendcmd = duplicatetext(endcommand);
    fixedstring path;
    fixedformat(path, "packages/%s", file);
    const char *located = locatefile(cleanpath(path), "rb");
    if(startmusic(located)) musicfile = duplicatetext(located);
    else consolemsg(linekinderror, "could not play music: %s", located);
}

bool musicloaded() { return music != nullptr; }
const char *musicpath() { return musicfile ? musicfile : ""; }

static void checkmusicend()
{
    // Music without an end command loops and needs no attention here.
    if(!music || Mix_PlayingMusic() || !musicendcmd) return;
    freemusic();
    delete[] musicfile;
    musicfile = nullptr;
    // the command may start new music with a new end command
    char *cmd = musicendcmd;
    // Cleared before the command runs: a playmusic inside it calls forgetmusic, which would
    // otherwise delete the very text being executed.
    musicendcmd = nullptr;
    runscript(cmd);
    delete[] cmd;
}

// ---- frame, reset, shutdown

void updatesounds()
{
    // Before the test for sound, so that the Mumble link is updated even when no audio device is
    // open.
    updatemumble();
    if(!soundavailable) return;
    updatechannels();
    checkmusicend();
}

void resetsound()
{
    const SDL_version *v = Mix_Linked_Version();
    // Packs the version into one number: 1.2.8 gives 1000 + 200 + 8 = 1208 and is refused, 1.2.12
    // gives 1212 and passes.
    if(v->major * 1000 + v->minor * 100 + v->patch <= 1208)
    {
        consolemsg(linekinderror,
                   "Sound reset not available in-game due to SDL_mixer-1.2.8 bug. Please restart for changes to take effect.");
        return;
    }
    soundhook.droppendingchanges(soundchangekind);
    bool wasavailable = soundavailable;
    if(soundavailable)
    {
        haltmapchannels();
        freeallchannels();
        // SDL_mixer converts samples to the open device's format as it loads them, so they are
        // freed here and loaded again under the new settings. Chunks and music go before the mixer
        // is closed.
        freesamples();
        freemusic();
        Mix_CloseAudio();
    }
    // a mixer that does not reopen leaves sound off; the registrations stay for a later reset
    soundavailable = openmixer();
    if(!soundavailable)
    {
        // Only a reset that fails when sound was already off discards the registrations and the
        // music.
        if(!wasavailable)
        {
            forgetmusic();
            gamesounds.release();
            mapsounds.release();
            clearsamples();
        }
        return;
    }
    // Starts from the beginning of the file, with the end command that was kept.
    if(musicfile && !startmusic(musicfile)) consolemsg(linekinderror, "could not play music: %s", musicfile);
}

// To be called while the entity still exists: releasechannel writes its playing flag, and a record
// left behind would have updatechannels read the entity in the next frame.
void forgetsoundentity(worldentity *e)
{
    for(int i = 0; i < mixerchannels.length(); i++)
    {
        mixerchannel &c = mixerchannels[i];
        if(!c.inuse || c.entity != e) continue;
        if(soundavailable) Mix_HaltChannel(i);
        releasechannel(c);
    }
}

void shutdownsound()
{
    closemumble();
    // the entities may be gone already at quit: the channel records are dropped without touching them
    mixerchannels.release();
    forgetmusic();
    gamesounds.release();
    mapsounds.release();
    // Follows the release of both entry lists, which point at these samples, and precedes closing
    // the mixer.
    clearsamples();
    if(soundavailable) Mix_CloseAudio();
    soundavailable = false;
}

// ---- script commands

static void cmd_registersound(const char *name, int *volume) { setresultint(addgamesound(name, *volume)); }
// The script receives the new entry's index, the number a map entity carries in attrib1.
static void cmd_mapsound(const char *name, int *volume, int *maxuses) { setresultint(addmapsound(name, *volume, *maxuses)); }
static void cmd_sound(int *n) { emitsound(*n); }
static void cmd_music(const char *file, const char *endcommand) { playmusic(file, endcommand); }
static void cmd_resetsound() { resetsound(); }

// The comma operator runs every registration while statics are initialised; the final 0 is only
// the variable's value.
static int soundcommands = (registercommand("registersound", cmd_registersound, "si"),
                            registercommand("mapsound", cmd_mapsound, "sii"), registercommand("sound", cmd_sound, "i"),
                            registercommand("music", cmd_music, "ss"), registercommand("resetsound", cmd_resetsound, ""), 0);
