// The three player-model rows (model folders, team skins, attachments and the scoreboard's icons), the
// held weapons' models and the list of every model the game preloads.
#include <initializer_list>
#include "fps/client.h"

// Holds the model paths of the three player models and hands the names of the models a game needs
// to a callback. A player model number outside the table falls back to the first row, both in
// currentplayermodel and in listgamemodels. A null path means that the row has no such model, and
// it is skipped when the names are listed.
const playermodeldef playermodeltable[3] = {
    { "mrfixit",
      "mrfixit/blue",
      "mrfixit/red",
      nullptr,
      "mrfixit/horns",
      { "mrfixit/armor/blue", "mrfixit/armor/green", "mrfixit/armor/yellow" },
      { "mrfixit", "mrfixit_blue", "mrfixit_red" } },
    { "ironsnout",
      "ironsnout/blue",
      "ironsnout/red",
      nullptr,
      "quadspheres",
      { "shield/blue", "shield/green", "shield/yellow" },
      { "ironsnout", "ironsnout_blue", "ironsnout_red" } },
    { "monster/ogro",
      "monster/ogro/blue",
      "monster/ogro/red",
      "monster/ogro/vwep",
      nullptr,
      { nullptr, nullptr, nullptr },
      { "ogro", "ogro", "ogro" } },
};

const playermodeldef &fpsclient::currentplayermodel() const
{
    return playermodeltable[render.playermodel >= 0 && render.playermodel < 3 ? render.playermodel : 0];
}

const char *const weaponattachmodels[7] = { "vwep/fist",  "vwep/shotg", "vwep/chaing", "vwep/rocket",
                                            "vwep/rifle", "vwep/gl",    "vwep/pistol" };

// Calls visit once per name, passing data through untouched. Names can repeat: player model 2 in a
// monster mode gives "monster/ogro" twice with the default table, so visit must cope with that.
// The monsters table is read only in monster modes.
void listgamemodels(int mode, int playermodel, const monsterdef *monsters, void (*visit)(const char *name, void *data),
                    void *data)
{
    // One buffer serves all the weapon names and is overwritten by the next, so visit must use or
    // copy the text before it returns.
    fixedstring name;
    for(int w = 0; w < weaponcount; w++)
    {
        const char *folder = weapontable[w].modelfolder;
        // A weapon without a model folder adds no names.
        if(!folder) continue;
        fixedformat(name, "hudguns/%s", folder);
        visit(name, data);
        fixedformat(name, "hudguns/%s/blue", folder);
        visit(name, data);
        fixedformat(name, "vwep/%s", folder);
        visit(name, data);
    }
    static const char *const shots[] = { "gibc",
                                         "gibh",
                                         "projectiles/grenade",
                                         "projectiles/rocket",
                                         "debris/debris01",
                                         "debris/debris02",
                                         "debris/debris03",
                                         "debris/debris04",
                                         "barreldebris/debris01",
                                         "barreldebris/debris02",
                                         "barreldebris/debris03",
                                         "barreldebris/debris04" };
    for(const char *n : shots) visit(n, data);
    const playermodeldef &row = playermodeltable[playermodel >= 0 && playermodel < 3 ? playermodel : 0];
    const char *const rowmodels[8] = { row.folder,    row.bluemodel,       row.redmodel,        row.weaponmodel,
                                       row.quadmodel, row.armourmodels[0], row.armourmodels[1], row.armourmodels[2] };
    // Rows have gaps: the ogro has no quad or armour models.
    for(const char *n : rowmodels)
        if(n) visit(n, data);
    for(int type = 0; type <= 30; type++)
        if(const char *n = entitymodelfolder(type)) visit(n, data);
    // Only the first matching mode adds its models. For monsters the names come from the table
    // passed in, so script edits count, and all the kinds are listed whether or not the map uses
    // them.
    if(modehasbases(mode))
        for(const char *n : { "base/neutral", "base/red", "base/blue" }) visit(n, data);
    else if(modehasflags(mode))
        for(const char *n : { "flags/red", "flags/blue" }) visit(n, data);
    else if(modehasmonsters(mode))
        for(int k = 0; k < monsterkinds; k++) visit(monsters[k].model.text, data);
}
