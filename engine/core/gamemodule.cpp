/*
 * Keeps the table of game modules and turns one chosen name into the active client and server
 * objects. A module must be registered before selectgamemodule runs, since the name is looked up
 * once. Command-line options left over from start-up are then offered to the new objects.
 */
#include "engine/core/gamemodule.h"
#include "engine/core/console.h"
#include "engine/core/fatal.h"

// Indexed by dropreason, so the texts must stay in the enum's order: dropserverfull is 7 and picks
// "server FULL (maxclients)".
const char *const dropreasontexts[dropreasoncount] = { "normal",
                                                       "end of packet",
                                                       "client num",
                                                       "kicked/banned",
                                                       "tag type",
                                                       "ip is banned",
                                                       "server is in private mode",
                                                       "server FULL (maxclients)",
                                                       "server shutting down" };

igameclient *activegameclient = nullptr;
igameserver *activegameserver = nullptr;
iclientcom *activeclientcom = nullptr;
icliententities *activeclientents = nullptr;
growarray<char *> deferredoptions;

keyedtable<igame *> &gamemodules()
{
    // made on first use: modules register from static initialisers in any order
    static keyedtable<igame *> *table = new keyedtable<igame *>(1024);
    return *table;
}

void registergamemodule(const char *name, igame *game) { gamemodules().store(name, game); }

bool selectgamemodule(const char *name)
{
    igame **found = gamemodules().find(name);
    if(!found || !*found)
    {
        fatalerror("cannot start game module: %s", name);
        return false;
    }
    igame *game = *found;
    activegameserver = game->createserverside();
    activegameclient = game->createclientside();
    if(activegameclient)
    {
        // Both interfaces are set before prepareclient, so code it runs can already use them.
        // Without a client side they stay null.
        activeclientcom = activegameclient->cominterface();
        activeclientents = activegameclient->entitiesinterface();
        activegameclient->prepareclient();
    }
    for(char *arg : deferredoptions)
    {
        // The client is asked first; an option it takes is not offered to the server side.
        if(activegameclient && activegameclient->parseclientswitch(arg)) continue;
        if(activegameserver && activegameserver->parseserverswitch(arg)) continue;
        consolemsg(linekinderror, "unknown command-line option: %s", arg);
    }
    return true;
}
