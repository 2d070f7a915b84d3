// The game-module registry: selection builds both sides, sets the four pointers and offers the
// deferred command-line options; an unknown module is fatal.
#include <gtest/gtest.h>
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "tests/engine/core/console/helpers.h"
#include "tests/support/testgame.h"
#include <string>
#include <unistd.h>

namespace
{

// every test process runs with the test module selected, as the program does at start-up
struct selectionrecord
{
    // Holds copies of what the selection did, taken right after it. The tests compare against
    // these, so later changes to testgame by other tests do not matter.
    bool selected = false;
    int clientsbuilt = 0, serversbuilt = 0, prepared = 0;
    std::vector<std::string> clientswitches, serverswitches;
    std::string output;
} selection;

// Selects the module once for the whole process. gtest runs the SetUp of a registered environment
// before the first test, so tests can rely on the game pointers being set.
struct selecttestgame : ::testing::Environment
{
    void SetUp() override
    {
        // One kind of option for the client, one for the server and two that neither side takes.
        // They are heap copies because deletearrays frees them below.
        for(const char *arg : { "-Yfirst", "-Zsecond", "stray", "-Ythird", "-q" }) deferredoptions.add() = duplicatetext(arg);
        // The unknown options are reported while the module is being selected, so the capture has
        // to surround that call.
        testing::internal::CaptureStdout();
        selection.selected = selectgamemodule("testgame");
        selection.output = testing::internal::GetCapturedStdout();
        selection.clientsbuilt = testgame.clientsbuilt;
        selection.serversbuilt = testgame.serversbuilt;
        selection.prepared = testgame.prepared;
        for(char *s : testgame.clientswitches) selection.clientswitches.push_back(s);
        for(char *s : testgame.serverswitches) selection.serverswitches.push_back(s);
        deferredoptions.deletearrays();
    }
};
::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new selecttestgame);

TEST(gamemodule, selectionbuildsbothsidesandsetsthepointers)
{
    EXPECT_TRUE(selection.selected);
    EXPECT_EQ(selection.clientsbuilt, 1);
    EXPECT_EQ(selection.serversbuilt, 1);
    EXPECT_EQ(selection.prepared, 1);
    // Stops the test on null, because the lines below read through this pointer.
    ASSERT_NE(activegameclient, nullptr);
    EXPECT_NE(activegameserver, nullptr);
    // Compares addresses: the shortcut pointers must belong to the client just built, not merely
    // be set.
    EXPECT_EQ(activeclientcom, activegameclient->cominterface());
    EXPECT_EQ(activeclientents, activegameclient->entitiesinterface());
    EXPECT_STREQ(activegameclient->gamelabel(), "testgame");
}

TEST(gamemodule, deferredoptionsgotoclientthenserverelsereported)
{
    // The client gets its two options in the order given, although others stood between them.
    EXPECT_EQ(selection.clientswitches, std::vector<std::string>({ "-Yfirst", "-Ythird" }));
    EXPECT_EQ(selection.serverswitches, std::vector<std::string>({ "-Zsecond" }));
    // Each option that neither side took is reported on its own line, in the order given.
    EXPECT_EQ(selection.output, "unknown command-line option: stray\nunknown command-line option: -q\n");
}

TEST(gamemodule, baseslotsbehaveasdocumented)
{
    EXPECT_EQ(activegameclient->serverlistfilename(), nullptr);
    EXPECT_FLOAT_EQ(activegameclient->hudtopfraction(), 1.0f);
    EXPECT_TRUE(activegameclient->moveallowed(nullptr));
    EXPECT_FALSE(activegameclient->camerafree());
    EXPECT_EQ(activegameclient->crosshairpath(0), nullptr);
    float r = -1, g = -1, b = -1;
    EXPECT_EQ(activegameclient->crosshairchoice(r, g, b), 0);
    EXPECT_FALSE(activegameclient->servercolumnbegin(nullptr, 0));
    EXPECT_EQ(activeclientcom->channelcount(), 1);
    EXPECT_FALSE(activeclientents->canattachany(nullptr));
    EXPECT_FALSE(activeclientents->canattachto(nullptr, nullptr));
}

TEST(gamemodule, registeringanexistingnamereplacesitsfactory)
{
    struct other : igame
    {
        // Null is enough for both sides, since this test only looks at the registry and never
        // selects the replacement.
        igameclient *createclientside() override { return nullptr; }
        igameserver *createserverside() override { return nullptr; }
    } replacement;
    igame *old = *gamemodules().find("testgame");
    registergamemodule("testgame", &replacement);
    EXPECT_EQ(*gamemodules().find("testgame"), &replacement);
    // The replacement is a local object, so leaving it registered would keep a pointer to it after
    // the test has ended.
    registergamemodule("testgame", old);
}

TEST(gamemoduledeath, anunknownmoduleisfatal)
{
    // This style runs the test program again for the child process instead of continuing from a
    // plain fork, so the environment above selects the test module there too before "foo" is
    // tried.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // the fatal message goes to standard output; the death test reads standard error
    EXPECT_EXIT(
        {
            dup2(2, 1);
            selectgamemodule("foo");
        },
        ::testing::ExitedWithCode(1), "cannot start game module: foo");
}

TEST(gamemodule, dropreasonshavetheirtexts)
{
    // The texts are looked up by drop reason, so their order has to match the values of the
    // reasons.
    EXPECT_STREQ(dropreasontexts[dropnormal], "normal");
    EXPECT_STREQ(dropreasontexts[dropserverfull], "server FULL (maxclients)");
    EXPECT_STREQ(dropreasontexts[dropprivate], "server is in private mode");
}

} // namespace
