// The sound commands as scripts use them, and the game's own data/sounds.cfg.
#include "soundtesting.h"
#include <cstring>
#include "engine/core/ident.h"
#include "engine/core/script.h"

namespace
{

// Plays each registered sound once, so that a missing or unreadable sample file shows up as a
// failed play or a null chunk. The samples are then compared by pointer, pair by pair, to find
// events that share one.
TEST_F(mixertest, soundsconfigregistersloadablesounds)
{
    ASSERT_TRUE(initsound());
    ASSERT_TRUE(runscriptfile("data/sounds.cfg"));
    // the game refers to its sounds by number, 0 to 65
    ASSERT_EQ(gamesounds.length(), 66);
    for(int i = 0; i < gamesounds.length(); i++)
    {
        // A new millisecond for each sound. The fixture allows five at once, so with a standing
        // clock the sixth would be refused.
        realmillis++;
        EXPECT_GE(emitsound(i), 0) << "sound " << i << " " << gamesounds[i].sample->name;
        EXPECT_NE(gamesounds[i].sample->chunk, nullptr) << "sound " << i;
        EXPECT_EQ(gamesounds[i].volume, 100);
        // Channel -1 means all of them. Without this, 66 sounds would compete for the fixture's 32
        // channels.
        Mix_HaltChannel(-1);
    }
    // every numbered event has a sample of its own, even the five pain rows and the two death rows
    for(int i = 0; i < gamesounds.length(); i++)
        for(int j = i + 1; j < gamesounds.length(); j++)
            EXPECT_NE(gamesounds[i].sample, gamesounds[j].sample)
                << "sounds " << i << " and " << j << " share " << gamesounds[i].sample->name;
    // the rpg module plays its samples by name
    for(const char *name : { "free/splash1", "free/splash2", "free/rumble", "morv/jump", "morv/land" })
    {
        realmillis += 1000;
        EXPECT_GE(emitnamedsound(name, nullptr, 0), 0) << name;
        ASSERT_NE(findsample(name), nullptr) << name;
        EXPECT_NE(findsample(name)->chunk, nullptr) << name;
        Mix_HaltChannel(-1);
    }
}

// Each registering command returns the index of its new entry, and the two lists count separately
// from 0. Registering test/long again adds another entry, so one sample can have several use
// limits.
TEST_F(mixertest, registrationcommands)
{
    ASSERT_TRUE(initsound());
    EXPECT_EQ(runscript("registersound quill/jump 0"), 0);
    EXPECT_EQ(runscript("registersound test/long 70"), 1);
    EXPECT_EQ(gamesounds[1].volume, 70);
    EXPECT_EQ(runscript("mapsound test/long 0 -1"), 0);
    EXPECT_EQ(runscript("mapsound test/long 0 0"), 1);
    EXPECT_EQ(runscript("mapsound test/long 0 4"), 2);
    // The last argument is not stored as given: -1 becomes 0, 0 becomes 1, and 4 stays 4.
    EXPECT_EQ(mapsounds[0].maxuses, 0);
    EXPECT_EQ(mapsounds[1].maxuses, 1);
    EXPECT_EQ(mapsounds[2].maxuses, 4);
    runscript("sound 1");
    // test/long lasts ten seconds, so it is still playing here. The count of one also shows that
    // registering played nothing.
    EXPECT_EQ(Mix_Playing(-1), 1);
    testing::internal::CaptureStdout();
    // Only indexes 0 and 1 are registered, so 9 must be reported rather than played.
    runscript("sound 9");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("unregistered sound: 9"), std::string::npos);
}

TEST_F(mixertest, settingranges)
{
    const struct
    {
        const char *name;
        int lo, def, hi;
    } vars[] = {
        { "soundvol", 0, 255, 255 },           { "musicvol", 0, 128, 255 },
        { "soundchans", 0, 32, 128 },          { "soundfreq", 0, 22050, 44100 },
        { "soundbufferlen", 128, 1024, 4096 }, { "stereo", 0, 1, 1 },
        { "maxsoundsatonce", 0, 5, 100 },      { "mumble", 0, 1, 1 },
    };
    for(const auto &v : vars)
    {
        ident *id = lookupident(v.name);
        ASSERT_NE(id, nullptr) << v.name;
        EXPECT_EQ(id->kind, identintvar) << v.name;
        EXPECT_EQ(intvarlower(v.name), v.lo) << v.name;
        EXPECT_EQ(intvarupper(v.name), v.hi) << v.name;
        // Compares the current value. The fixture's SetUp assigns these same numbers, except for
        // mumble, so change both places together.
        EXPECT_EQ(id->content.intvalue, v.def) << v.name;
    }
    const char *persistent[] = { "soundvol", "musicvol", "maxsoundsatonce", "mumble" };
    for(const char *name : persistent) EXPECT_TRUE(lookupident(name)->flags & identpersist) << name;
    const char *transient[] = { "soundchans", "soundfreq", "soundbufferlen", "stereo" };
    for(const char *name : transient) EXPECT_FALSE(lookupident(name)->flags & identpersist) << name;
    // The -1 stands in for an unknown name, so a missing command fails the comparison instead of
    // dereferencing null.
    for(const char *cmd : { "registersound", "mapsound", "sound", "music", "resetsound" })
        EXPECT_EQ(lookupident(cmd) ? lookupident(cmd)->kind : -1, identcommand) << cmd;
}

TEST_F(mixertest, musicendcommand)
{
    ASSERT_TRUE(initsound());
    runscript("music sounds/quill/tune.ogg [musicdone = 1; music sounds/quill/tune.ogg]");
    ASSERT_TRUE(musicloaded());
    // Real time is measured here, as the fixture's realmillis stands still. After five seconds the
    // loop gives up, so a tune that never ends fails the test rather than hanging it.
    int start = SDL_GetTicks();
    while(strcmp(aliasvalue("musicdone"), "1") && (int)SDL_GetTicks() - start < 5000)
    {
        SDL_Delay(20);
        // Takes the place of the game's frame loop, from which the end command runs.
        updatesounds();
    }
    EXPECT_STREQ(aliasvalue("musicdone"), "1");
    // the command started the tune again, looping this time
    EXPECT_TRUE(musicloaded());
    EXPECT_TRUE(Mix_PlayingMusic());
    // Gives the tune time to run out. It has no end command now, so it must still be playing
    // afterwards.
    SDL_Delay(700);
    updatesounds();
    EXPECT_TRUE(Mix_PlayingMusic());
}

} // namespace
