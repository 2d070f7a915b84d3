// Shared set-up of the mixer tests: SDL's dummy audio driver, a scratch home folder for crafted
// samples, the committed packages reachable as a package folder, and fake map entities.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "SDL.h"
#include "SDL_mixer.h"
#include "common/files.h"
#include "engine/client/sound.h"
#include "engine/core/clocks.h"
#include "tests/support/scratchfolder.h"

// a map entity as the tests keep it; the sound unit sees it only through the hooks below
struct fakeentity
{
    soundentityfields fields;
    bool playing = false;
};

inline std::vector<fakeentity *> &fakeentities()
{
    static std::vector<fakeentity *> list;
    return list;
}
inline fvec3 &fakecamera()
{
    static fvec3 pos;
    return pos;
}
inline float &fakecamerayaw()
{
    static float yaw = 0;
    return yaw;
}
inline std::vector<std::string> &restartnotices()
{
    static std::vector<std::string> list;
    return list;
}
inline std::vector<int> &droppedchanges()
{
    static std::vector<int> list;
    return list;
}

inline worldentity *asentity(fakeentity *e) { return reinterpret_cast<worldentity *>(e); }
inline fakeentity *asfake(const worldentity *e) { return reinterpret_cast<fakeentity *>(const_cast<worldentity *>(e)); }

inline void installfakehooks()
{
    soundhook.viewcamera = [](fvec3 &p, float &yaw)
    {
        p = fakecamera();
        yaw = fakecamerayaw();
    };
    soundhook.entitycount = []() { return (int)fakeentities().size(); };
    soundhook.entityat = [](int i) { return i >= 0 && i < (int)fakeentities().size() ? asentity(fakeentities()[i]) : nullptr; };
    soundhook.entityfields = [](const worldentity *e, soundentityfields &out) { out = asfake(e)->fields; };
    soundhook.playingflag = [](worldentity *e) { return &asfake(e)->playing; };
    soundhook.restartnotice = [](const char *d, int level, int kind)
    {
        restartnotices().push_back(std::string(d) + "/" + std::to_string(level) + "/" + std::to_string(kind));
        return true;
    };
    soundhook.droppendingchanges = [](int kind) { droppedchanges().push_back(kind); };
}

// a mono 16-bit WAV file of the given number of frames at 22050 Hz
inline std::string wavbytes(int frames)
{
    std::string out;
    auto u32 = [&](unsigned int v)
    {
        for(int b = 0; b < 4; b++) out += (char)(v >> (8 * b));
    };
    auto u16 = [&](unsigned int v)
    {
        for(int b = 0; b < 2; b++) out += (char)(v >> (8 * b));
    };
    out += "RIFF";
    u32(36 + frames * 2);
    out += "WAVE";
    out += "fmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    out += "data";
    u32(frames * 2);
    for(int i = 0; i < frames; i++) u16((i * 977) & 0x3fff);
    return out;
}

struct mixertest : testing::Test
{
    scratchfolder home;

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_FALSE(home.path.empty());
        ASSERT_TRUE(usehomefolder(home.path.c_str()));
        ASSERT_TRUE(addsearchfolder(QM_SOURCE_DIR));
        makefolders("packages/sounds/order");
        makefolders("packages/music");
        // long enough to be still playing whenever a test looks, however slow the machine
        makefolders("packages/sounds/test");
        ASSERT_TRUE(home.write("packages/sounds/test/long.wav", wavbytes(22050 * 10)));
        installfakehooks();
        fakeentities().clear();
        fakecamera() = fvec3();
        fakecamerayaw() = 0;
        restartnotices().clear();
        droppedchanges().clear();
        soundvol = 255;
        musicvol = 128;
        soundchans = 32;
        soundfreq = 22050;
        soundbufferlen = 1024;
        stereo = 1;
        maxsoundsatonce = 5;
        realmillis = 1000;
        gamesoundburst = soundburst();
    }
    void TearDown() override
    {
        shutdownsound();
        SDL_Quit();
        usehomefolder("");
        clearsearchfolders();
    }
    void makefolders(const std::string &rest)
    {
        std::string p = home.path;
        size_t at = 0;
        while(at != std::string::npos)
        {
            at = rest.find('/', at + 1);
            mkdir((p + "/" + rest.substr(0, at)).c_str(), 0700);
        }
    }
    // ends a child process of a death test with code, releasing what the fixture holds
    static void finishchild(int code)
    {
        shutdownsound();
        SDL_Quit();
        usehomefolder("");
        clearsearchfolders();
        exit(code);
    }
    // number of mixer channels playing
    static int playingchannels() { return Mix_Playing(-1); }
};
