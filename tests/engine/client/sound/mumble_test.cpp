// The Mumble link record, read back byte for byte from a shared object this test publishes.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>
#include "engine/client/mumble.h"
#include "tests/support/stubgame.h"
#include "engine/core/ident.h"
#include "engine/platform/sharedmemory.h"
#include "engine/world/bodies.h"

namespace
{

// stands in for the voice program: publishes a record of the full size it uses, filled with a pattern
struct fakevoiceprogram
{
    std::string name;
    int fd = -1;
    unsigned char *record = nullptr;
    enum
    {
        recordbytes = 10580
    }; // larger than what the game writes, as the voice program's is

    explicit fakevoiceprogram(const char *tag, size_t bytes = recordbytes) : size(bytes)
    {
        name = std::string("/qmtest.") + tag + "." + std::to_string(getpid());
        fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if(fd < 0 || ftruncate(fd, size) < 0) return;
        void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if(p == MAP_FAILED) return;
        record = (unsigned char *)p;
        memset(record, 0xAB, size);
    }
    ~fakevoiceprogram()
    {
        if(record) munmap(record, size);
        if(fd >= 0) close(fd);
        shm_unlink(name.c_str());
    }
    size_t size;
};

fvec3 pose(80, 16, 24);
float poseyaw = 0, posepitch = 0;
bool testpose(fvec3 &p, float &yaw, float &pitch)
{
    p = pose;
    yaw = poseyaw;
    pitch = posepitch;
    return true;
}

void le32(unsigned char *out, unsigned int v)
{
    for(int b = 0; b < 4; b++) out[b] = (unsigned char)(v >> (8 * b));
}
void lefloat(unsigned char *out, float f)
{
    unsigned int u;
    memcpy(&u, &f, 4);
    le32(out, u);
}

// the hooks as the program starts with them
const mumblehooks startuphooks = mumblehook;

struct mumblelink : testing::Test
{
    void SetUp() override
    {
        mumblehook.playerpose = testpose;
        mumble = 1;
        mumbletick = 0;
        pose = fvec3(80, 16, 24);
        poseyaw = posepitch = 0;
    }
    void TearDown() override
    {
        closemumble();
        mumblehook = startuphooks;
    }
};

TEST_F(mumblelink, objectnameandlayout)
{
    EXPECT_EQ(std::string(mumblelinkobjectname()), "/MumbleLink." + std::to_string(getuid()));
    EXPECT_EQ(mumblecharbytes, 4);
    EXPECT_EQ(mumblelinkbytes, 1068);
    unsigned char text[12];
    writelinktext(text, "AB", 3);
    const unsigned char expected[12] = { 'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(memcmp(text, expected, 12), 0);
}

TEST_F(mumblelink, recordreadbackbyteforbyte)
{
    fakevoiceprogram voice("link");
    ASSERT_NE(voice.record, nullptr);
    ASSERT_TRUE(openmumbleat(voice.name.c_str()));
    EXPECT_TRUE(mumbleopen());
    updatemumble();

    // everything after the name is the voice program's and stays as it was
    std::vector<unsigned char> expected(voice.size, 0xAB);
    le32(&expected[0], 1);
    le32(&expected[4], 1);
    const float values[9] = { 10, 3, -2, 0, 0, 1, 0, 1, 0 };
    for(int i = 0; i < 9; i++) lefloat(&expected[8 + 4 * i], values[i]);
    memset(&expected[44], 0, 1024);
    const char *app = "Quillmarrow";
    for(int i = 0; app[i]; i++) expected[44 + 4 * i] = (unsigned char)app[i];

    // the top vector is computed with pitch + 90 degrees and comes out within rounding of (0, 1, 0)
    float top[3];
    memcpy(top, voice.record + 32, 12);
    EXPECT_NEAR(top[0], 0, 1e-6);
    EXPECT_NEAR(top[1], 1, 1e-6);
    EXPECT_NEAR(top[2], 0, 1e-6);
    memcpy(voice.record + 32, &expected[32], 12);
    EXPECT_EQ(memcmp(voice.record, expected.data(), voice.size), 0);

    // the tick goes up by one per frame
    updatemumble();
    updatemumble();
    unsigned int tick;
    memcpy(&tick, voice.record + 4, 4);
    EXPECT_EQ(tick, 3u);
}

TEST_F(mumblelink, orientation)
{
    fakevoiceprogram voice("turn");
    ASSERT_NE(voice.record, nullptr);
    ASSERT_TRUE(openmumbleat(voice.name.c_str()));
    const struct
    {
        float yaw, pitch;
        float front[3], top[3];
    } cases[] = {
        { 0, 0, { 0, 0, 1 }, { 0, 1, 0 } },
        { 90, 0, { 1, 0, 0 }, { 0, 1, 0 } },
        { 180, 0, { 0, 0, -1 }, { 0, 1, 0 } },
        { 0, 90, { 0, 1, 0 }, { 0, 0, -1 } },
        { 0, -45, { 0, -0.70710678f, 0.70710678f }, { 0, 0.70710678f, 0.70710678f } },
    };
    for(const auto &c : cases)
    {
        poseyaw = c.yaw;
        posepitch = c.pitch;
        updatemumble();
        float v[6];
        memcpy(v, voice.record + 20, 24);
        for(int i = 0; i < 3; i++)
        {
            EXPECT_NEAR(v[i], c.front[i], 1e-5) << c.yaw << " " << c.pitch;
            EXPECT_NEAR(v[3 + i], c.top[i], 1e-5) << c.yaw << " " << c.pitch;
        }
    }
}

TEST_F(mumblelink, settingclosesandreopens)
{
    fakevoiceprogram voice("toggle");
    ASSERT_NE(voice.record, nullptr);
    ASSERT_TRUE(openmumbleat(voice.name.c_str()));
    updatemumble();
    // switching off closes the link; the record keeps what was written
    mumble = 0;
    ident *id = lookupident("mumble");
    ASSERT_NE(id, nullptr);
    id->notifychanged();
    EXPECT_FALSE(mumbleopen());
    memset(voice.record + 44, 0xAB, 8);
    updatemumble();
    unsigned int tick;
    memcpy(&tick, voice.record + 4, 4);
    EXPECT_EQ(tick, 1u);
    // while off nothing opens
    EXPECT_FALSE(openmumbleat(voice.name.c_str()));
    // on again: the name is written again and the tick continues
    mumble = 1;
    ASSERT_TRUE(openmumbleat(voice.name.c_str()));
    EXPECT_EQ(voice.record[44], 'Q');
    EXPECT_EQ(voice.record[48], 'u');
    updatemumble();
    memcpy(&tick, voice.record + 4, 4);
    EXPECT_EQ(tick, 2u);
    // an open link is not opened twice
    EXPECT_FALSE(openmumbleat(voice.name.c_str()));
    EXPECT_TRUE(mumbleopen());
}

TEST_F(mumblelink, silentwithoutthevoiceprogram)
{
    std::string absent = "/qmtest.absent." + std::to_string(getpid());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(openmumbleat(absent.c_str()));
    updatemumble();
    updatemumble();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(mumbleopen());
}

TEST_F(mumblelink, refusesarecordtoosmall)
{
    // mapping past the end of a short object would crash at the first write
    fakevoiceprogram voice("short", 100);
    ASSERT_NE(voice.record, nullptr);
    EXPECT_FALSE(openmumbleat(voice.name.c_str()));
    EXPECT_FALSE(mumbleopen());
    updatemumble();
    EXPECT_EQ(voice.record[0], 0xAB);
}

TEST_F(mumblelink, nolocalplayerwritesnothing)
{
    fakevoiceprogram voice("noplayer");
    ASSERT_NE(voice.record, nullptr);
    // by default the pose is the game client's body 0, and no game client runs here
    mumblehook = startuphooks;
    ASSERT_EQ(activegameclient, nullptr);
    ASSERT_TRUE(openmumbleat(voice.name.c_str()));
    updatemumble();
    EXPECT_EQ(voice.record[0], 0xAB);
    EXPECT_EQ(voice.record[44], 'Q');
}

// a game client that has only its local player
struct playeronlyclient : stubclient
{
    dynbody player;
    const char *gamelabel() override { return "test"; }
    bool jumpallowed() override { return false; }
    dynbody *dynentbyindex(int index) override { return index == 0 ? &player : nullptr; }
    int dynentcount() override { return 1; }
};

TEST_F(mumblelink, thegameslocalplayerbydefault)
{
    fakevoiceprogram voice("player");
    ASSERT_NE(voice.record, nullptr);
    mumblehook = startuphooks;
    playeronlyclient client;
    client.player.pos = fvec3(80, 16, 24);
    client.player.yaw = 90;
    client.player.pitch = 0;
    activegameclient = &client;
    ASSERT_TRUE(openmumbleat(voice.name.c_str()));
    updatemumble();
    activegameclient = nullptr;
    float v[9];
    memcpy(v, voice.record + 8, sizeof(v));
    const float expected[9] = { 10, 3, -2, 1, 0, 0, 0, 1, 0 };
    for(int i = 0; i < 9; i++) EXPECT_NEAR(v[i], expected[i], 1e-5) << i;
}

} // namespace
