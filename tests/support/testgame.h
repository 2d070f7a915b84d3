// A small game module for test binaries, registered as "testgame": every slot does the least and
// records what the engine asked of it, so tests (and the real program started with -g testgame)
// can run the engine without a real game. Linking qmtestgame into an executable registers it.
#pragma once
#include "common/growarray.h"

struct testgamerecord
{
    int clientsbuilt = 0, serversbuilt = 0, prepared = 0; // factory and prepareclient calls
    growarray<char *> chats;                              // texts given to sendchattext
    growarray<char *> clientswitches, serverswitches;     // arguments each side took
    growarray<char *> requestedmaps;                      // requestmap names
    int ticks = 0;                                        // tickworld calls
    bool attackdown = false;                              // the last attackkey state
    growarray<int> edits;                                 // the operations editperformed reported
};
extern testgamerecord testgame;

// the game's windows of each frame (showgamemenus); the GUI test window installs one
extern void (*testgamemenus)();
// the game objects of each 3D pass (drawgameobjects, the shadow-map pass included)
extern void (*testgameobjects)();

// forgets what was recorded
void resettestgame();
// the client's body 0 is a plain dynbody; the command testgameview prints its yaw and pitch
// ("view yaw %.2f pitch %.2f"); testgameedits prints the reported edit operations ("edits 9 9") and
// forgets them
// the client takes arguments beginning with "-Y", the server those beginning with "-Z"
// configuration names: "testgame_config.cfg", "testgame_defaults.cfg", "testgame_autoexec.cfg";
// saveplayerlines writes the line "// test player lines"
