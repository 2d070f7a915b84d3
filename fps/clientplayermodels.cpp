// The three player-model rows: model folders, team skins, attachments and the scoreboard's icons.
#include "fps/client.h"

const playermodeldef playermodeltable[3] =
{
    {"mrfixit", "mrfixit/blue", "mrfixit/red", nullptr, "mrfixit/horns",
     {"mrfixit/armor/blue", "mrfixit/armor/green", "mrfixit/armor/yellow"}, {"mrfixit", "mrfixit_blue", "mrfixit_red"}},
    {"ironsnout", "ironsnout/blue", "ironsnout/red", nullptr, "quadspheres",
     {"shield/blue", "shield/green", "shield/yellow"}, {"ironsnout", "ironsnout_blue", "ironsnout_red"}},
    {"monster/ogro", "monster/ogro/blue", "monster/ogro/red", "monster/ogro/vwep", nullptr,
     {nullptr, nullptr, nullptr}, {"ogro", "ogro", "ogro"}},
};

const playermodeldef &fpsclient::currentplayermodel() const
{
    return playermodeltable[playermodel >= 0 && playermodel < 3 ? playermodel : 0];
}
