// Sound playback through SDL_mixer on the dummy audio driver: registration, channel limits,
// volumes, map sounds, sample lookup, music, resets and the absence of any audio device.
#include "soundtesting.h"
#include "engine/core/lifecycle.h"
#include <cstring>
#include "engine/core/ident.h"
#include "engine/world/entities.h"
#include "engine/world/maphooks.h"
#include "engine/render/restartnotice.h"

namespace
{

TEST_F(mixertest, registration)
{
    // The number returned is the index into gamesounds, and a volume of 0 is stored as 100.
    // Repeating a name adds an entry but shares the sample, so entries 0 and 2 point to the same
    // samplefile.
    EXPECT_EQ(addgamesound("quill/jump", 0), 0);
    EXPECT_EQ(addgamesound("quill/land", 60), 1);
    EXPECT_EQ(addgamesound("quill/jump", 0), 2); // every registration is a new number
    EXPECT_EQ(gamesounds[0].volume, 100);
    EXPECT_EQ(gamesounds[1].volume, 60);
    EXPECT_EQ(gamesounds[0].sample, gamesounds[2].sample); // one sample per name
    // maximum uses: below 0 unlimited, 0 one at a time, others as given
    const struct
    {
        int given, kept;
    } uses[] = { { -1, 0 }, { -100, 0 }, { 0, 1 }, { 1, 1 }, { 3, 3 } };
    for(const auto &u : uses)
    {
        // The stored maxuses turns the meaning of 0 around: a given 0 becomes 1, while a stored 0
        // means no limit. Code that reads mapsounds must use the stored meaning.
        int n = addmapsound("test/long", 0, u.given);
        EXPECT_EQ(mapsounds[n].maxuses, u.kept) << u.given;
        EXPECT_EQ(mapsounds[n].sample, findsample("test/long"));
    }
    // game and map sounds share samples; nothing is loaded before the first play
    EXPECT_EQ(findsample("quill/jump")->chunk, nullptr);
    EXPECT_EQ(findsample("nothing"), nullptr);
}

TEST_F(mixertest, maxsoundsatonce)
{
    ASSERT_TRUE(initsound());
    int n = addgamesound("test/long", 0);
    int played = 0;
    for(int i = 0; i < 6; i++)
        if(emitsound(n) >= 0) played++;
    // The limit counts starts that share one realmillis value. With the limit at 5, the sixth
    // start in the same millisecond is refused.
    EXPECT_EQ(played, 5);
    EXPECT_EQ(playingchannels(), 5);
    realmillis++;
    EXPECT_GE(emitsound(n), 0); // the next millisecond may start more
    realmillis++;
    maxsoundsatonce = 0; // no limit
    played = 0;
    for(int i = 0; i < 10; i++)
        if(emitsound(n) >= 0) played++;
    EXPECT_EQ(played, 10);
    // 5 + 1 + 10 starts are all still sounding. The steps below add one game sound and two map
    // sounds, so this test needs at least 19 channels and a sample that outlasts it.
    EXPECT_EQ(playingchannels(), 16);
    // map sounds do not count against the limit
    maxsoundsatonce = 1;
    realmillis++;
    EXPECT_GE(emitsound(n), 0);
    EXPECT_LT(emitsound(n), 0);
    int m = addmapsound("test/long", 0, -1);
    fakeentity a;
    a.fields.type = 6;
    EXPECT_GE(emitsound(m, nullptr, asentity(&a)), 0);
    EXPECT_GE(emitsound(m, nullptr, asentity(&a)), 0);
    // The one entity was started twice and holds two uses. Forgetting it must give both back, or
    // the count would stay at 1.
    forgetsoundentity(asentity(&a));
    EXPECT_FALSE(a.playing);
    EXPECT_EQ(mapsounds[m].uses, 0);
}

TEST_F(mixertest, allchannelsbusy)
{
    // Set before initsound(), which allocates the channels from it.
    soundchans = 2;
    // With the limit per millisecond off, the -1 below can come only from the lack of a free
    // channel.
    maxsoundsatonce = 0;
    ASSERT_TRUE(initsound());
    int n = addgamesound("test/long", 0);
    EXPECT_EQ(emitsound(n), 0);
    EXPECT_EQ(emitsound(n), 1);
    EXPECT_EQ(emitsound(n), -1);
}

TEST_F(mixertest, volumes)
{
    ASSERT_TRUE(initsound());
    maxsoundsatonce = 0;
    int n = addgamesound("test/long", 0);
    int loud = addgamesound("test/long", 255);
    int chan = emitsound(n);
    ASSERT_GE(chan, 0);
    EXPECT_EQ(Mix_Volume(chan, -1), 50); // 100 * 128 * 255 / (255 * 255)
    chan = emitsound(loud);
    EXPECT_EQ(Mix_Volume(chan, -1), 128);
    // positioned at distance 0, then 170 away (loudness 128)
    fvec3 here(0, 0, 0), away(170, 0, 0), far(400, 0, 0);
    chan = emitsound(n, &here);
    EXPECT_EQ(Mix_Volume(chan, -1), 50);
    int awaychan = emitsound(loud, &away);
    EXPECT_EQ(Mix_Volume(awaychan, -1), 64);
    // A sound too far away to be heard still starts and takes a channel, at volume 0, since the
    // camera may come closer while it plays.
    chan = emitsound(loud, &far);
    ASSERT_GE(chan, 0);
    EXPECT_EQ(Mix_Volume(chan, -1), 0);
    // the camera walks to the sound: the next frame hears it at full volume
    fakecamera() = fvec3(170, 0, 0);
    // updatesounds() works out the volume of positioned channels again from the current camera and
    // soundvol; moving the camera alone changes nothing in the mixer.
    updatesounds();
    EXPECT_EQ(Mix_Volume(awaychan, -1), 128);
    // the master volume scales everything
    soundvol = 128;
    updatesounds();
    EXPECT_EQ(Mix_Volume(awaychan, -1), 64);
    // master volume 0 plays nothing
    soundvol = 0;
    EXPECT_EQ(emitsound(n), -1);
}

TEST_F(mixertest, unregisteredsound)
{
    ASSERT_TRUE(initsound());
    testing::internal::CaptureStdout();
    EXPECT_EQ(emitsound(7), -1);
    EXPECT_EQ(emitsound(-1), -1);
    fakeentity a;
    // Passing an entity makes the number an index into mapsounds instead of gamesounds. That list
    // is empty here, so 0 is unregistered too.
    EXPECT_EQ(emitsound(0, nullptr, asentity(&a)), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("unregistered sound: 7"), std::string::npos) << out;
    EXPECT_NE(out.find("unregistered sound: -1"), std::string::npos) << out;
    EXPECT_NE(out.find("unregistered sound: 0"), std::string::npos) << out;
    EXPECT_FALSE(a.playing);
}

TEST_F(mixertest, namedsounds)
{
    ASSERT_TRUE(initsound());
    maxsoundsatonce = 0;
    addgamesound("quill/jump", 0);
    EXPECT_GE(emitnamedsound("quill/jump", nullptr, 0), 0); // reuses sound 0 (volume 100)
    EXPECT_EQ(gamesounds.length(), 1);
    // An entry is reused when both name and volume match, with 0 standing for the default 100. So
    // 80 adds an entry, while the later request for 100 finds the one that was registered with 0.
    EXPECT_GE(emitnamedsound("quill/jump", nullptr, 80), 0); // another volume: a new entry
    EXPECT_EQ(gamesounds.length(), 2);
    EXPECT_GE(emitnamedsound("quill/land", nullptr, 0), 0);
    EXPECT_EQ(gamesounds.length(), 3);
    EXPECT_GE(emitnamedsound("quill/land", nullptr, 100), 0);
    EXPECT_EQ(gamesounds.length(), 3);
}

// An entity as the map sound code reads it: attrib1 is the index into mapsounds, attrib2 the
// radius beyond which nothing is heard, and attrib3 the distance up to which the sound has full
// volume.
struct fakesoundentity : fakeentity
{
    fakesoundentity(int sound, fvec3 at, int radius, int size = 0)
    {
        fields.type = 6;
        fields.position = at;
        fields.attrib1 = sound;
        fields.attrib2 = radius;
        fields.attrib3 = size;
    }
};

TEST_F(mixertest, mapsounduses)
{
    ASSERT_TRUE(initsound());
    int once = addmapsound("test/long", 0, 0);
    int many = addmapsound("test/long", 0, -1);
    fakesoundentity a(once, fvec3(10, 0, 0), 100), b(once, fvec3(20, 0, 0), 100);
    int chan = emitsound(once, nullptr, asentity(&a));
    ASSERT_GE(chan, 0);
    EXPECT_TRUE(a.playing);
    EXPECT_EQ(mapsounds[once].uses, 1);
    // once was registered with 0 uses, which is kept as 1, and a already holds that use. The
    // refusal must leave b unmarked, because a marked entity counts as playing and is not started
    // again.
    EXPECT_EQ(emitsound(once, nullptr, asentity(&b)), -1); // one at a time
    EXPECT_FALSE(b.playing);
    // the channel took the entity's position
    ASSERT_LT(chan, mixerchannels.length());
    EXPECT_TRUE(mixerchannels[chan].inuse);
    EXPECT_EQ(mixerchannels[chan].location, fvec3(10, 0, 0));
    // once it stops, the next frame frees the use
    Mix_HaltChannel(chan);
    updatesounds();
    EXPECT_FALSE(a.playing);
    EXPECT_EQ(mapsounds[once].uses, 0);
    EXPECT_FALSE(mixerchannels[chan].inuse);
    EXPECT_GE(emitsound(once, nullptr, asentity(&b)), 0);
    // unlimited
    std::vector<fakesoundentity> crowd(6, fakesoundentity(many, fvec3(), 100));
    // Six starts in one millisecond exceed the limit of 5, which does not apply to map sounds.
    // Uses are counted even without a maximum.
    for(fakesoundentity &e : crowd) EXPECT_GE(emitsound(many, nullptr, asentity(&e)), 0);
    EXPECT_EQ(mapsounds[many].uses, 6);
}

TEST_F(mixertest, mapsoundsstartwithinradiusandfollow)
{
    ASSERT_TRUE(initsound());
    int hum = addmapsound("test/long", 0, -1);
    // The camera is at the origin, so near is 60 away with a radius of 100 and full volume up to
    // 20, far is out of reach, and edge lies exactly on its radius.
    fakesoundentity near(hum, fvec3(60, 0, 0), 100, 20), far(hum, fvec3(500, 0, 0), 100), edge(hum, fvec3(0, 100, 0), 100);
    fakeentity other; // not a sound entity
    other.fields.type = 3;
    other.fields.attrib2 = 1000;
    fakeentities() = { &near, &far, &edge, &other };
    updatemapsounds();
    EXPECT_TRUE(near.playing);
    EXPECT_FALSE(far.playing);
    EXPECT_FALSE(edge.playing); // at the radius is not within it
    EXPECT_FALSE(other.playing);
    EXPECT_EQ(playingchannels(), 1);
    int chan = -1;
    // updatemapsounds() does not report the channel it took, so it is found by its record. The
    // check above for one playing channel makes the match unique.
    for(int i = 0; i < mixerchannels.length(); i++)
        if(mixerchannels[i].inuse) chan = i;
    ASSERT_GE(chan, 0);
    // The fade runs from 20 to 100, so a distance of 60 is its middle. Loudness 128 gives 100 *
    // 128 * 128 / (255 * 255) = 25.
    EXPECT_EQ(Mix_Volume(chan, -1), 25); // halfway through the fade: loudness 128
    // a playing entity is not started again
    updatemapsounds();
    EXPECT_EQ(playingchannels(), 1);
    // the entity moves into reach of full volume
    near.fields.position = fvec3(15, 0, 0);
    updatesounds();
    EXPECT_EQ(Mix_Volume(chan, -1), 50);
    // the camera walks up to the far one
    fakecamera() = fvec3(450, 0, 0);
    updatemapsounds();
    EXPECT_TRUE(far.playing);
    // near is now 435 from the camera, well past its radius, and still holds its channel: leaving
    // the radius does not stop a sound that has started.
    EXPECT_EQ(playingchannels(), 2);
}

TEST_F(mixertest, dropmapsounds)
{
    ASSERT_TRUE(initsound());
    // Two uses, so that a and b can share the sound.
    int hum = addmapsound("test/long", 0, 2);
    int game = addgamesound("test/long", 0);
    fakesoundentity a(hum, fvec3(), 100), b(hum, fvec3(), 100);
    fvec3 at(5, 0, 0);
    ASSERT_GE(emitsound(hum, nullptr, asentity(&a)), 0);
    ASSERT_GE(emitsound(hum, nullptr, asentity(&b)), 0);
    // Played at a position, so that this game sound has a channel record as well.
    int gamechan = emitsound(game, &at);
    ASSERT_GE(gamechan, 0);
    EXPECT_EQ(playingchannels(), 3);
    dropmapsounds();
    EXPECT_FALSE(a.playing);
    EXPECT_FALSE(b.playing);
    EXPECT_EQ(mapsounds.length(), 0);
    EXPECT_EQ(playingchannels(), 1); // game sounds play on
    // The positioned game sound loses its record too, although its channel is still sounding.
    for(const mixerchannel &c : mixerchannels) EXPECT_FALSE(c.inuse);
    EXPECT_EQ(gamesounds.length(), 1);
    // the old map's sound number is gone
    testing::internal::CaptureStdout();
    EXPECT_EQ(emitsound(hum, nullptr, asentity(&a)), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("unregistered sound: 0"), std::string::npos);
}

TEST_F(mixertest, stalechannelrecordisreleased)
{
    ASSERT_TRUE(initsound());
    soundchans = 1;
    // The mixer is already open, so its channel count has to be lowered by hand along with
    // soundchans. With a single channel the second sound is forced onto the first one's.
    Mix_AllocateChannels(1);
    int hum = addmapsound("test/long", 0, 1);
    int game = addgamesound("quill/click", 0);
    fakesoundentity a(hum, fvec3(), 100);
    ASSERT_EQ(emitsound(hum, nullptr, asentity(&a)), 0);
    // the map sound ends and an unpositioned sound takes its channel before the next frame
    Mix_HaltChannel(0);
    // emitsound() has to release the old record itself before it reuses the channel, as
    // updatesounds() has not run since the halt. Otherwise a would stay marked as playing and its
    // single use would remain taken.
    ASSERT_EQ(emitsound(game), 0);
    EXPECT_FALSE(a.playing);
    EXPECT_EQ(mapsounds[hum].uses, 0);
    EXPECT_FALSE(mixerchannels[0].inuse);
    updatesounds();
    EXPECT_EQ(Mix_Volume(0, -1), 50);
}

TEST_F(mixertest, samplelookuporder)
{
    // plain name before ".wav" before ".ogg"; a file that does not load is passed over
    ASSERT_TRUE(home.write("packages/sounds/order/both", wavbytes(100)));
    ASSERT_TRUE(home.write("packages/sounds/order/both.wav", wavbytes(300)));
    ASSERT_TRUE(home.write("packages/sounds/order/broken", "RIFF, but not really a sound"));
    ASSERT_TRUE(home.write("packages/sounds/order/broken.wav", wavbytes(200)));
    ASSERT_TRUE(home.write("packages/sounds/order/exact.wav", wavbytes(50)));
    ASSERT_TRUE(home.write("packages/sounds/order/exact.wav.wav", wavbytes(70)));
    ASSERT_TRUE(initsound());
    maxsoundsatonce = 0;
    const struct
    {
        const char *name;
        unsigned int bytes;
    } cases[] = {
        { "order/both", 100 * 4 }, // the mixer holds 16-bit stereo: 4 bytes a frame
        { "order/broken", 200 * 4 },    { "order/exact.wav", 50 * 4 },
        { "order/exact", 50 * 4 },      { "quill/hum", 22050 * 4 }, // only hum.ogg exists
        { "quill/hum.ogg", 22050 * 4 },
    };
    for(const auto &c : cases)
    {
        int n = addgamesound(c.name, 0);
        EXPECT_GE(emitsound(n), 0) << c.name;
        samplefile *s = findsample(c.name);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->chunk, nullptr) << c.name;
        // The tolerance of 64 bytes is 16 frames. The closest lengths, 50 and 70 frames, are 80
        // bytes apart, so a wrong file still fails.
        EXPECT_NEAR(s->chunk->alen, c.bytes, 64) << c.name;
    }
}

TEST_F(mixertest, missingsample)
{
    ASSERT_TRUE(initsound());
    // Registration succeeds without a file, because loading waits for the first play.
    int n = addgamesound("order/nothing", 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(emitsound(n), -1);
    realmillis++;
    EXPECT_EQ(emitsound(n), -1);
    std::string out = testing::internal::GetCapturedStdout();
    // reported with the last path tried, once per attempt
    const char *line = "failed to load sample: packages/sounds/order/nothing.ogg";
    size_t first = out.find(line);
    ASSERT_NE(first, std::string::npos) << out;
    // A failed load leaves the chunk null and is not remembered as final, so the second play
    // searches again and reports again.
    EXPECT_NE(out.find(line, first + 1), std::string::npos) << out;
    EXPECT_EQ(findsample("order/nothing")->chunk, nullptr);
}

TEST_F(mixertest, musicloopsuntilreplaced)
{
    ASSERT_TRUE(initsound());
    // The name is given relative to the packages folder, which playmusic() puts in front of it.
    playmusic("sounds/quill/tune.ogg", nullptr);
    ASSERT_TRUE(musicloaded());
    EXPECT_NE(strstr(musicpath(), "packages/sounds/quill/tune.ogg"), nullptr) << musicpath();
    EXPECT_EQ(Mix_VolumeMusic(-1), 64); // 128 * 128 / 255
    SDL_Delay(800);                     // longer than the tune: it loops
    updatesounds();
    EXPECT_TRUE(Mix_PlayingMusic());
    // an empty name stops it
    playmusic("", nullptr);
    EXPECT_FALSE(musicloaded());
    EXPECT_STREQ(musicpath(), "");
    EXPECT_FALSE(Mix_PlayingMusic());
}

TEST_F(mixertest, musicrefusedwhensilent)
{
    ASSERT_TRUE(initsound());
    // Either volume at 0 is enough to refuse the music, so nothing is loaded. musicvol goes back
    // to 128 below so that the second case depends on soundvol alone.
    musicvol = 0;
    playmusic("sounds/quill/tune.ogg", nullptr);
    EXPECT_FALSE(musicloaded());
    musicvol = 128;
    soundvol = 0;
    playmusic("sounds/quill/tune.ogg", nullptr);
    EXPECT_FALSE(musicloaded());
}

TEST_F(mixertest, missingmusic)
{
    ASSERT_TRUE(initsound());
    testing::internal::CaptureStdout();
    playmusic("music/nothing.ogg", "echo done");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("could not play music: packages/music/nothing.ogg"), std::string::npos) << out;
    EXPECT_FALSE(musicloaded());
    updatesounds(); // no end command runs for music that never played
}

TEST_F(mixertest, musicvolumechangeapplies)
{
    ASSERT_TRUE(initsound());
    playmusic("sounds/quill/tune.ogg", nullptr);
    ASSERT_TRUE(musicloaded());
    // The change must reach music that is already playing: a musicvol of 255 gives 255 * 128 / 255
    // = 128 without starting the tune again.
    assignintvar("musicvol", 255, true);
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
}

TEST_F(mixertest, configurationchangesoffereset)
{
    assignintvar("soundchans", 16, true);
    assignintvar("soundfreq", 44100, true);
    assignintvar("soundbufferlen", 2048, true);
    ASSERT_EQ(restartnotices().size(), 3u);
    // The three device settings share one description and the change mask 2. That is the mask
    // resetsound() clears, so a single reset settles all of them.
    for(const std::string &n : restartnotices()) EXPECT_EQ(n, "sound configuration/2/2");
}

TEST_F(mixertest, resetkeepsregistrationsandmusic)
{
    ASSERT_TRUE(initsound());
    int n = addgamesound("quill/click", 0);
    int m = addmapsound("test/long", 0, 1);
    fakesoundentity a(m, fvec3(), 100);
    ASSERT_GE(emitsound(n), 0);
    ASSERT_GE(emitsound(m, nullptr, asentity(&a)), 0);
    playmusic("sounds/quill/tune.ogg", nullptr);
    // Copied, because the music is loaded again during the reset and the path is compared
    // afterwards.
    std::string path = musicpath();
    soundchans = 4;
    resetsound();
    EXPECT_TRUE(soundavailable);
    // The reset carries out the pending sound changes, so it withdraws their notice by mask.
    EXPECT_EQ(droppedchanges(), std::vector<int>{ 2 });
    // The reset stops every channel, so a's flag and its use have to be given back, while the
    // registrations stay and the sound numbers n and m remain valid.
    EXPECT_FALSE(a.playing);
    EXPECT_EQ(mapsounds[m].uses, 0);
    EXPECT_EQ(findsample("quill/click")->chunk, nullptr); // reloaded when next played
    EXPECT_EQ(gamesounds.length(), 1);
    EXPECT_EQ(mapsounds.length(), 1);
    // An argument of -1 changes nothing and returns the current number of channels, here the
    // soundchans value set before the reset.
    EXPECT_EQ(Mix_AllocateChannels(-1), 4);
    EXPECT_TRUE(musicloaded());
    EXPECT_EQ(musicpath(), path);
    EXPECT_TRUE(Mix_PlayingMusic());
    realmillis++;
    EXPECT_GE(emitsound(n), 0);
    EXPECT_NE(findsample("quill/click")->chunk, nullptr);
}

// SDL's audio does not come back in a process after a failed open, so these run in a child process
TEST_F(mixertest, failedresetmarkssoundunavailable)
{
    // The child's exit code names the check that failed, from 10 to 15, and 0 means all passed.
    // The driver is changed after a working start, so that only the reopening inside resetsound()
    // fails.
    EXPECT_EXIT(
        {
            if(!initsound()) finishchild(10);
            int n = addgamesound("quill/click", 0);
            playmusic("sounds/quill/tune.ogg", nullptr);
            setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
            testing::internal::CaptureStdout();
            resetsound();
            std::string out = testing::internal::GetCapturedStdout();
            if(soundavailable) finishchild(11);
            if(out.find("sound init failed (SDL_mixer): ") == std::string::npos) finishchild(12);
            // the registrations stay for a later reset; nothing plays meanwhile
            if(gamesounds.length() != 1) finishchild(13);
            if(emitsound(n) != -1) finishchild(14);
            if(musicloaded()) finishchild(15);
            updatesounds();
            finishchild(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(mixertest, noaudiodevice)
{
    // The driver name is wrong from the start, so initsound() itself fails. Registering, playing
    // and dropping sounds must still work as calls, without marking a as playing.
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
            testing::internal::CaptureStdout();
            if(initsound()) finishchild(10);
            int n = addgamesound("quill/click", 0);
            fakesoundentity a(addmapsound("test/long", 0, 0), fvec3(), 100);
            fakeentities() = { &a };
            emitsound(n);
            emitnamedsound("quill/jump", nullptr, 0);
            playmusic("sounds/quill/tune.ogg", "echo done");
            for(int i = 0; i < 3; i++)
            {
                // Three rounds of the calls made per frame, to show that a missing device is not
                // reported again. The check below wants the first newline to be the last character
                // of the output, which allows one line in total.
                updatemapsounds();
                updatesounds();
            }
            dropmapsounds();
            std::string out = testing::internal::GetCapturedStdout();
            // said once, then silent
            size_t at = out.find("sound init failed (SDL_mixer): ");
            if(at == std::string::npos) finishchild(11);
            if(out.find("sound init failed", at + 1) != std::string::npos) finishchild(12);
            if(out.find('\n') != out.size() - 1) finishchild(13);
            if(a.playing) finishchild(14);
            // a reset that fails again when sound never worked forgets the registrations
            testing::internal::CaptureStdout();
            resetsound();
            testing::internal::GetCapturedStdout();
            if(soundavailable || gamesounds.length() || findsample("quill/click")) finishchild(15);
            finishchild(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

namespace
{

// the hooks as the program starts with them: the world's entity list and the map unit's camera
const soundhooks startuphooks = soundhook;

TEST_F(mixertest, worldentitiesbydefault)
{
    ASSERT_TRUE(initsound());
    // Puts back the hooks saved at start-up, so that sounds come from entitylist() and maphook
    // rather than from fakeentities() and fakecamera().
    soundhook = startuphooks;
    // Static, because the lambda below captures nothing and can name a local variable only if it
    // has static storage.
    static fvec3 camera;
    maphook.cameraposition = []() { return camera; };
    maphook.camerayaw = []() { return 0.0f; };
    int n = addmapsound("test/long", 0, 0);
    worldentity *e = new worldentity;
    e->type = entsound;
    e->position = fvec3(50, 0, 0);
    // The sound number must fit a short, as attrib1 is one.
    e->attrib1 = (short)n;
    e->attrib2 = 100;
    worldentity *other = new worldentity;
    other->type = entlight;
    other->attrib2 = 1000;
    entitylist().append(e);
    entitylist().append(other);
    updatemapsounds();
    // On a world entity the flag for a playing sound is spawned. The light has a radius of 1000
    // but is passed over because of its type.
    EXPECT_TRUE(e->spawned);
    EXPECT_FALSE(other->spawned);
    int chan = -1;
    for(int i = 0; i < mixerchannels.length(); i++)
        if(mixerchannels[i].inuse) chan = i;
    ASSERT_GE(chan, 0);
    EXPECT_EQ(mixerchannels[chan].entity, e);
    // The camera is 50 away and the radius is 100, so the sound is halfway through its fade, at 25
    // instead of 50.
    EXPECT_EQ(Mix_Volume(chan, -1), 25);
    camera = fvec3(50, 0, 0);
    updatesounds();
    EXPECT_EQ(Mix_Volume(chan, -1), 50);
    // Comes before releaseallentities(), so that no channel record still points to e when the
    // entities go.
    dropmapsounds();
    EXPECT_FALSE(e->spawned);
    releaseallentities();
    // Replaces the lambda above, so that later calls see a camera at the origin instead of this
    // test's last position.
    maphook.cameraposition = []() { return fvec3(); };
    maphook.camerayaw = []() { return 0.0f; };
}

TEST_F(mixertest, mapresetdropsmapsounds)
{
    ASSERT_TRUE(initsound());
    int n = addmapsound("test/long", 0, 0);
    fakesoundentity a(n, fvec3(), 100);
    ASSERT_GE(emitsound(n, nullptr, asentity(&a)), 0);
    // dropmapsounds() is not called here: the sound code has to react to the map reset step
    // itself.
    runlifecycle(lifemapreset);
    EXPECT_FALSE(a.playing);
    EXPECT_EQ(mapsounds.length(), 0);
    // With -1, Mix_Playing() returns the number of channels that are playing.
    EXPECT_EQ(Mix_Playing(-1), 0);
}

// At namespace scope, because the hook lambdas capture nothing and need somewhere to record their
// calls.
std::vector<std::string> dialogchanges;
std::vector<int> dialogclears;

TEST_F(mixertest, restartnoticesreachtheapplydialog)
{
    // With the start-up hooks the notices travel on through restartnoticehook, where the two
    // lambdas below record them.
    soundhook = startuphooks;
    restartnoticehook.addpendingchange = [](const char *d, int mask)
    { dialogchanges.push_back(std::string(d) + "/" + std::to_string(mask)); };
    restartnoticehook.clearpendingchanges = [](int mask) { dialogclears.push_back(mask); };
    // while start-up reads its settings nothing is offered
    loadstage = 2;
    // loadstage is not 0 here, so the new frequency is taken over without a notice. Once it is 0
    // again, each changed device setting adds one.
    assignintvar("soundfreq", 44100, true);
    EXPECT_TRUE(dialogchanges.empty());
    loadstage = 0;
    assignintvar("soundfreq", 22050, true);
    assignintvar("soundbufferlen", 512, true);
    EXPECT_EQ(dialogchanges, (std::vector<std::string>{ "sound configuration/2", "sound configuration/2" }));
    // other sound settings take effect at once
    assignintvar("soundvol", 100, true);
    assignintvar("stereo", 0, true);
    // Still the two entries from before: soundvol and stereo need no reset and must not offer one.
    EXPECT_EQ(dialogchanges.size(), 2u);
    ASSERT_TRUE(initsound());
    resetsound();
    // Two changes were offered, but the one reset clears them with a single call for mask 2.
    EXPECT_EQ(dialogclears, std::vector<int>{ 2 });
}

} // namespace
