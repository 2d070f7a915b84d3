// The model names the fps and rpg modules ask for: the game's own preload list in every mode and for
// every player-model row, the "/red" view weapons, the monsters' held weapons and the rpg's and the
// maps' models.
#pragma once
#include <algorithm>
#include <string>
#include <vector>
#include "fps/client.h"
#include "fps/combat.h"

// every model the game names, each once, in the order they are first asked for
inline std::vector<std::string> gamemodelnames()
{
    std::vector<std::string> names;
    auto add = [](const char *name, void *data)
    {
        auto &list = *(std::vector<std::string> *)data;
        if(std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    };
    monsterdef table[monsterkinds];
    defaultmonstertable(table);
    for(int row = 0; row < 3; row++)
        for(int mode : { (int)modeffa, (int)modecapture, (int)modectf, (int)modesp })
            listgamemodels(mode, row, table, add, &names);
    for(int w = 0; w < weaponcount; w++)
        if(const char *folder = weapontable[w].modelfolder) add((std::string("hudguns/") + folder + "/red").c_str(), &names);
    for(const char *n : weaponattachmodels) add(n, &names);
    for(int k = 0; k < monsterkinds; k++)
        if(table[k].weaponmodel.text[0]) add(table[k].weaponmodel.text, &names);
    add("pallow/moneybag", &names);
    // our own map models
    for(const char *n :
        { "crate", "mapmodels/box", "mapmodels/barrel", "mapmodels/platform", "mapmodels/elevator", "mapmodels/exit" })
        add(n, &names);
    return names;
}
