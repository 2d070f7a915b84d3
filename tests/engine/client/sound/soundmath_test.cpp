// The playback rules as tables: distance volume, map-sound fade, panning, lookup order, start limit.
#include <gtest/gtest.h>
#include <cmath>
#include "engine/client/soundmath.h"

namespace
{

// One row of the volume table. The camera stays at the origin, so the length of location is the
// distance being tested.
struct levelcase
{
    const char *what;
    // v is the sound's own volume and soundvol the master, where 255 is full. Unpositioned, 100 at
    // full master gives 100 * 128 / 255 = 50.2, stored as 50.
    int v, soundvol;
    // When false, a null location is passed and distance plays no part.
    bool positioned;
    fvec3 location;
    int radius, size; // radius < 0: not a map sound
    // Expected result on the mixer's scale, where 128 is the loudest.
    int volume;
};

TEST(soundlevels, volumebydistance)
{
    // Without a map shape, loudness falls by three quarters per unit of distance: at 170 it is 255
    // - 127 = 128, which scales to 64, and at 340 nothing is left. With a shape, the fade runs
    // from size to radius instead: at 60 with radius 100 and size 20 it is (60 - 20) / (100 - 20)
    // = 0.5, so 128 becomes 64.
    const levelcase cases[] = {
        { "unpositioned, full", 100, 255, false, {}, -1, 0, 50 },
        { "unpositioned, loudest entry is capped", 1000, 255, false, {}, -1, 0, 128 },
        { "unpositioned, half master", 255, 128, false, {}, -1, 0, 64 },
        { "unpositioned, master 0", 100, 0, false, {}, -1, 0, 0 },
        { "unpositioned, huge entry does not overflow", 2000000000, 255, false, {}, -1, 0, 128 },
        { "unpositioned, negative entry is silent", -50, 255, false, {}, -1, 0, 0 },
        { "at the camera", 100, 255, true, fvec3(0, 0, 0), -1, 0, 50 },
        { "at the camera, quieter master", 100, 100, true, fvec3(0, 0, 0), -1, 0, 19 },
        { "170 away: loudness 128", 255, 255, true, fvec3(170, 0, 0), -1, 0, 64 },
        { "339 away: loudness 1", 255, 255, true, fvec3(0, 339, 0), -1, 0, 0 },
        { "340 away: silent", 255, 255, true, fvec3(0, 0, 340), -1, 0, 0 },
        { "far away: silent", 255, 255, true, fvec3(1e30f, 0, 0), -1, 0, 0 },
        { "infinitely far: silent", 255, 255, true, fvec3(INFINITY, 0, 0), -1, 0, 0 },
        { "NaN position: silent", 255, 255, true, fvec3(NAN, 0, 0), -1, 0, 0 },
        // map sounds: radius 100, size 20 is full within 20 and fades to nothing at 100
        { "map: inside the size", 255, 255, true, fvec3(10, 0, 0), 100, 20, 128 },
        { "map: at the size", 255, 255, true, fvec3(20, 0, 0), 100, 20, 128 },
        { "map: halfway", 255, 255, true, fvec3(60, 0, 0), 100, 20, 64 },
        { "map: at the radius", 255, 255, true, fvec3(100, 0, 0), 100, 20, 0 },
        { "map: beyond the radius", 255, 255, true, fvec3(150, 0, 0), 100, 20, 0 },
        { "map: no size, a quarter", 255, 255, true, fvec3(0, 25, 0), 100, 0, 96 },
        // a size equal to the radius is a sharp edge, never a division by zero
        { "map: size = radius, inside", 255, 255, true, fvec3(30, 0, 0), 50, 50, 128 },
        { "map: size = radius, at it", 255, 255, true, fvec3(50, 0, 0), 50, 50, 128 },
        { "map: size = radius, beyond", 255, 255, true, fvec3(51, 0, 0), 50, 50, 0 },
        { "map: size above radius, beyond", 255, 255, true, fvec3(40, 0, 0), 20, 30, 0 },
        { "map: radius 0 at the entity", 255, 255, true, fvec3(0, 0, 0), 0, 0, 128 },
        { "map: NaN position", 255, 255, true, fvec3(NAN, 0, 0), 100, 20, 0 },
    };
    for(const levelcase &c : cases)
    {
        // Built for each row, but passed on only when radius is not negative. Radius 0 still
        // counts as a map sound.
        mapsoundshape shape = { c.radius, c.size };
        soundlevels l = computesoundlevels(c.v, c.soundvol, true, c.positioned ? &c.location : nullptr,
                                           c.radius >= 0 ? &shape : nullptr, fvec3(0, 0, 0), 0);
        EXPECT_EQ(l.volume, c.volume) << c.what;
    }
}

// The fade is 0 at full volume and 1 at silence. Distances within the size, even negative ones,
// give 0. NaN and infinity give 1, so a broken position goes silent instead of spreading NaN into
// the volume.
TEST(soundlevels, mapfadeisdefinedeverywhere)
{
    const struct
    {
        float dist;
        // Equal values leave no range to divide by, so the result jumps: with 50 and 50, distance
        // 50 gives 0 and 50.01 gives 1.
        int radius, size;
        float fade;
    } cases[] = {
        { 0, 100, 20, 0 },    { 20, 100, 20, 0 }, { 60, 100, 20, 0.5f }, { 100, 100, 20, 1 }, { 1000, 100, 20, 1 },
        { 50, 100, 0, 0.5f }, { -5, 100, 0, 0 },  { 0, 50, 50, 0 },      { 50, 50, 50, 0 },   { 50.01f, 50, 50, 1 },
        { 0, 0, 0, 0 },       { 1, 0, 0, 1 },     { 10, -10, 0, 1 },     { NAN, 100, 20, 1 }, { INFINITY, 100, 0, 1 },
    };
    for(const auto &c : cases)
    {
        float f = mapsoundfade(c.dist, { c.radius, c.size });
        EXPECT_FALSE(std::isnan(f)) << c.dist << " " << c.radius << " " << c.size;
        EXPECT_FLOAT_EQ(f, c.fade) << c.dist << " " << c.radius << " " << c.size;
    }
}

// Only the horizontal direction relative to the yaw, in degrees, decides the balance. At 45
// degrees to the right, the right side gets (1 + 0.707) / 2 = 0.854 of the total, about 218 of
// 255, and the left side the remaining 37.
TEST(soundlevels, panning)
{
    // yaw 0 looks along +y here: d = camera - sound
    const struct
    {
        const char *what;
        fvec3 location;
        float yaw;
        int stereo;
        int left, right;
    } cases[] = {
        { "straight ahead", fvec3(0, 50, 0), 0, 1, 128, 127 },
        { "straight behind", fvec3(0, -50, 0), 0, 1, 128, 127 },
        { "directly above: no horizontal direction", fvec3(0, 0, 50), 0, 1, 128, 127 },
        { "at the camera", fvec3(0, 0, 0), 0, 1, 128, 127 },
        { "to +x: right", fvec3(50, 0, 0), 0, 1, 0, 255 },
        { "to -x: left", fvec3(-50, 0, 0), 0, 1, 255, 0 },
        { "to +x, stereo off", fvec3(50, 0, 0), 0, 0, 128, 127 },
        { "to +x, camera turned 90", fvec3(50, 0, 0), 90, 1, 128, 127 },
        { "to +x, camera turned 180", fvec3(50, 0, 0), 180, 1, 255, 0 },
        { "ahead and right", fvec3(50, 50, 0), 0, 1, 37, 218 },
    };
    for(const auto &c : cases)
    {
        soundlevels l = computesoundlevels(100, 255, c.stereo != 0, &c.location, nullptr, fvec3(0, 0, 0), c.yaw);
        EXPECT_EQ(l.left, c.left) << c.what;
        EXPECT_EQ(l.right, c.right) << c.what;
        // Both sides share exactly 255. As that is odd, a centred sound is 128 and 127 rather than
        // two equal halves.
        EXPECT_EQ(l.left + l.right, 255) << c.what;
    }
    // Without a location there is no direction, so even a turned camera leaves the sound centred.
    soundlevels plain = computesoundlevels(100, 255, true, nullptr, nullptr, fvec3(0, 0, 0), 30);
    EXPECT_EQ(plain.left, 128);
    EXPECT_EQ(plain.right, 127);
}

TEST(soundlevels, mapsoundinsideitssizeiscentred)
{
    // within the size the reduced distance is not above 0, so the sound is not panned
    fvec3 at(10, 0, 0);
    // With size 20, the sound at 10 has a reduced distance of 10 - 20 = -10, while the one at 60
    // has 40 and is panned.
    mapsoundshape shape = { 100, 20 };
    soundlevels l = computesoundlevels(100, 255, true, &at, &shape, fvec3(0, 0, 0), 0);
    EXPECT_EQ(l.left, 128);
    EXPECT_EQ(l.right, 127);
    fvec3 far(60, 0, 0);
    l = computesoundlevels(100, 255, true, &far, &shape, fvec3(0, 0, 0), 0);
    // Fully right although the sound is half faded: the fade changes the volume, not the balance.
    EXPECT_EQ(l.right, 255);
}

TEST(soundlookup, candidateorder)
{
    fixedstring path;
    const char *expected[] = { "packages/sounds/quill/jump", "packages/sounds/quill/jump.wav", "packages/sounds/quill/jump.ogg" };
    // Stops the test here if the count changes, since the loop below indexes the three expected
    // paths with it.
    ASSERT_EQ(samplecandidates, 3);
    for(int i = 0; i < samplecandidates; i++)
    {
        samplecandidate(path, "quill/jump", i);
        EXPECT_STREQ(path, expected[i]);
    }
    // a long name is cut to the buffer, never overrun
    char longname[400];
    memset(longname, 'a', sizeof(longname) - 1);
    longname[sizeof(longname) - 1] = '\0';
    // The prefix takes 16 characters and the name 399, so the cut falls inside the name and the
    // .wav ending is lost as well.
    samplecandidate(path, longname, 1);
    EXPECT_EQ(path.length(), 259);
}

// One soundburst is carried through the rows, so their order matters: each result depends on what
// was admitted earlier in the same millisecond.
TEST(soundburst, limitpermillisecond)
{
    // steps: (time, limit, admitted)
    const struct
    {
        // The limit comes with each call, so it can change within a millisecond. Limit 0 admits
        // everything, but at 101 a following limit of 1 refuses, because sounds were already
        // admitted in that millisecond.
        int now, limit;
        bool admitted;
    } steps[] = {
        { 100, 5, true },  { 100, 5, true }, { 100, 5, true },  { 100, 5, true }, { 100, 5, true }, { 100, 5, false },
        { 100, 5, false }, { 101, 5, true }, // a new millisecond starts over
        { 101, 0, true },  { 101, 0, true }, { 101, 0, true },  { 101, 0, true }, { 101, 0, true }, { 101, 0, true },
        { 101, 1, false }, { 102, 1, true }, { 102, 1, false }, { 0, 1, true }, // time going back also starts over
    };
    soundburst b;
    int i = 0;
    for(const auto &s : steps) EXPECT_EQ(admitsoundburst(b, s.now, s.limit), s.admitted) << "step " << i++;
}

} // namespace
