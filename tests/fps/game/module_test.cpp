// The "fps" module is registered by name and its factory builds both sides.
#include <gtest/gtest.h>
#include "engine/core/gamemodule.h"
#include "fps/server.h"

// Looks the module up by name, has its factory build a server and a client, and checks some values
// through their interfaces; the ASSERT checks end the test before a null pointer can be used.
TEST(fpsmodule, registeredwithfactory)
{
    igame **game = gamemodules().find("fps");
    ASSERT_NE(game, nullptr);
    ASSERT_NE(*game, nullptr);
    igameserver *server = (*game)->createserverside();
    fpsserver *fps = dynamic_cast<fpsserver *>(server);
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(fps->gameport(), defaultgameport);
    EXPECT_STREQ(fps->masteragentname(), "quillmarrowserver");
    igameclient *client = (*game)->createclientside();
    ASSERT_NE(client, nullptr);
    EXPECT_STREQ(client->gamelabel(), "fps");
    EXPECT_STREQ(client->configfilename(), "config.cfg");
    EXPECT_EQ(client->cominterface()->channelcount(), 3);
    EXPECT_STREQ(client->entitiesinterface()->entitykindname(3), "playerstart");
    // 40 names no entity kind, and the answer is an empty string, not null.
    EXPECT_STREQ(client->entitiesinterface()->entitykindname(40), "");
    delete client;
    delete server;
}
