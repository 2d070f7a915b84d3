// The model names the fps and rpg modules ask for, in the order the game's preload asks for them:
// the weapons' view and held models, gibs, projectiles and debris, the player-model table's rows,
// the item models, the mode preloads (capture bases, flags, monsters) and the rpg's models.
#pragma once
#include <string>
#include <vector>
#include "fps/client.h"
#include "fps/combat.h"

// the three rows of the player-model table: folder, blue, red, weapon model, quad model, armour 0-2
// (empty: none)
inline const std::vector<std::vector<std::string>> &playermodelrows()
{
    static const std::vector<std::vector<std::string>> rows =
    {
        {"mrfixit", "mrfixit/blue", "mrfixit/red", "", "mrfixit/horns", "mrfixit/armor/blue", "mrfixit/armor/green", "mrfixit/armor/yellow"},
        {"ironsnout", "ironsnout/blue", "ironsnout/red", "", "quadspheres", "shield/blue", "shield/green", "shield/yellow"},
        {"monster/ogro", "monster/ogro/blue", "monster/ogro/red", "monster/ogro/vwep", "", "", "", ""},
    };
    return rows;
}
// the models drawn at "tag_weapon" for the player weapons 0-6
inline std::vector<std::string> weaponattachmodels()
{
    return {"vwep/fist", "vwep/shotg", "vwep/chaing", "vwep/rocket", "vwep/rifle", "vwep/gl", "vwep/pistol"};
}

// every model the game names
inline std::vector<std::string> gamemodelnames()
{
    std::vector<std::string> names;
    for(int w = 0; w < weaponcount; w++)
    {
        const char *folder = weapontable[w].modelfolder;
        if(!folder) continue;
        for(const char *suffix : {"", "/blue", "/red"}) names.push_back(std::string("hudguns/") + folder + suffix);
        names.push_back(std::string("vwep/") + folder);
    }
    for(const char *n : {"gibc", "gibh", "projectiles/grenade", "projectiles/rocket"}) names.push_back(n);
    for(const char *kind : {"debris", "barreldebris"})
        for(int i = 1; i <= 4; i++) names.push_back(std::string(kind) + "/debris0" + std::to_string(i));
    for(const std::vector<std::string> &row : playermodelrows())
        for(const std::string &n : row) if(!n.empty()) names.push_back(n);
    for(int type = 0; type <= 30; type++) if(const char *m = entitymodelfolder(type)) names.push_back(m);
    for(const char *n : {"base/neutral", "base/red", "base/blue", "flags/red", "flags/blue"}) names.push_back(n);
    monsterdef table[monsterkinds];
    defaultmonstertable(table);
    for(int k = 0; k < monsterkinds; k++)
    {
        names.push_back(table[k].model.text);
        if(table[k].weaponmodel.text[0]) names.push_back(table[k].weaponmodel.text);
    }
    names.push_back("pallow/moneybag");
    // our own map models
    for(const char *n : {"crate", "mapmodels/box", "mapmodels/barrel", "mapmodels/platform", "mapmodels/elevator", "mapmodels/exit"})
        names.push_back(n);
    return names;
}
