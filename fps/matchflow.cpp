/*
 * Runs the match clock, the choice of the next map and the start of a match. tickserver counts the
 * minutes down, opens the intermission and, when that ends, takes the leading vote or asks the
 * clients to choose. Votes arrive through choosemap and votemap, are counted by countvotes and
 * lead to startmatchonmap, which resets the server's and the players' match state. Vote names are
 * stored in the player records and cleared by that reset, so a name has to be copied before a
 * match is started with it.
 */
#include "fps/matchflow.h"
#include <cstring>
#include "common/random.h"
#include "engine/core/console.h"
#include "engine/world/mapfile.h"
#include "fps/server.h"

void fpsserver::tickserver(int gametime, int realtime)
{
    // The clocks go through the wrap helpers, so later comparisons use differences of times rather
    // than the times themselves.
    curtime = wrapsub(gametime, lastmillis);
    gamemillis = wrapadd(gamemillis, curtime);
    lastmillis = gametime;
    totalmillis = realtime;
    if(gamemode == modedemo) playbackstep();
    else if(minutesleft > 0)
    {
        applyqueuedactions(*this);
        tickitems(*this);
        if(activeservmode) activeservmode->onframe();
    }
    expirebans();
    // Changes of the holder only set the flag; the message goes out once per tick however many
    // there were. The privilege is sent as 0 when nobody holds it.
    if(masterupdate)
    {
        playerrecord *m = record(currentmaster);
        sendmsg(-1, makemsg(msgprivilegeholder, { currentmaster, currentmaster >= 0 && m ? m->privilege : 0 }));
        masterupdate = false;
    }
    // the match clock counts whole minutes, and only in timed modes with somebody to tell
    int before = wrapsub(gamemillis, curtime);
    bool timed = gamemode > 1 || (gamemode == 0 && fpsserverlink.remoteonline());
    // True on the tick that crosses a full minute: from 59990 to 60010 the quotient goes from 0 to
    // 1. Requiring before to be positive skips the first tick of a match.
    if(timed && before > 0 && gamemillis / 60000 != before / 60000)
    {
        if(minutesleft > 0)
        {
            int left = wrapsub(gamelimit, gamemillis);
            // Rounds up, so a started minute counts as a whole one: with 539990 ms left the result
            // is 9. The sum is made in long long so that it cannot overflow.
            minutesleft = left > 0 ? (int)(((long long)left + 59999) / 60000) : 0;
            sendmsg(-1, makemsg(msgminutesleft, { minutesleft }));
            if(!minutesleft && activeservmode) activeservmode->onmatchend();
        }
        // Zero means no intermission is pending, so the end is set once, ten seconds ahead in game
        // time.
        if(!intermissionend && minutesleft <= 0) intermissionend = wrapadd(gamemillis, 10000);
    }
    if(intermissionend && wrapsub(gamemillis, intermissionend) > 0)
    {
        storerecording();
        // Cleared so that this block does not run again on the next tick while the clients are
        // still choosing.
        intermissionend = 0;
        const char *map;
        int mode, votes, voters;
        // A lone vote is not enough here; at least two must agree on the same map and mode.
        if(countvotes(*this, map, mode, votes, voters) && votes > 1)
        {
            fixedstring next(map);
            announce("vote passed by default");
            sendmsg(-1, makemsg(msgloadmap, { mode, 1 }, { next.text }));
            startmatchonmap(*this, next, mode);
        }
        else
        {
            // While this is set, votemap carries out the next named map at once instead of
            // counting votes; startmatchonmap clears it.
            mapreload = true;
            if(!clients.empty()) sendmsg(-1, makemsg(msgchoosenextmap));
        }
    }
}

void fpsserver::choosemap(playerrecord *ci, const char *map, int mode)
{
    if(ci->state == statespectator && !ci->privilege) return;
    // only safe file names reach announcements, votes and map loading
    if(map[0] && !safemapname(map))
    {
        consoleinfo("fps server: client %d named an unsafe map name, ignored", ci->cn);
        sendtext(ci->cn, "invalid map name");
        return;
    }
    votemap(*this, ci, map, mode);
}

static bool eligiblevoter(playerrecord *ci) { return ci->state != statespectator || ci->privilege; }

// Votes count together only when both map and mode match. voters includes eligible clients who
// have not voted, so a majority is measured against them too. On success map points into a
// player's record and is valid only until that vote changes; on false map and mode are left unset.
bool countvotes(fpsserver &s, const char *&map, int &mode, int &votes, int &voters)
{
    struct tally
    {
        const char *map;
        int mode, count;
    };
    growarray<tally> entries;
    voters = 0;
    for(playerrecord *ci : s.clients)
    {
        if(!eligiblevoter(ci)) continue;
        voters++;
        if(ci->mapvote.empty()) continue;
        tally *t = nullptr;
        for(tally &e : entries)
            if(e.mode == ci->modevote && !strcmp(e.map, ci->mapvote))
            {
                t = &e;
                break;
            }
        if(!t)
        {
            t = &entries.add();
            t->map = ci->mapvote;
            t->mode = ci->modevote;
            t->count = 0;
        }
        t->count++;
    }
    // Equal counts are settled by a random bit, so two calls on the same tied votes may name
    // different winners.
    const tally *best = nullptr;
    for(const tally &e : entries)
        if(!best || e.count > best->count || (e.count == best->count && (nextrandom() & 1))) best = &e;
    if(!best)
    {
        votes = 0;
        return false;
    }
    map = best->map;
    mode = best->mode;
    votes = best->count;
    return true;
}

// the change of map a vote or a privileged client decided
static void changemap(fpsserver &s, const char *map, int mode)
{
    fixedstring next(map); // the name may live in a vote that the match start clears
    // Sent before the match starts, so clients hear of the new map ahead of the team and clock
    // messages that startmatchonmap sends.
    s.sendmsg(-1, makemsg(msgloadmap, { mode, 1 }, { next.text }));
    startmatchonmap(s, next, mode);
}

void votemap(fpsserver &s, playerrecord *ci, const char *map, int mode)
{
    if(!ci || (ci->state == statespectator && !ci->privilege)) return;
    // Recorded before the empty test below, which is how an empty name erases an earlier vote.
    ci->mapvote.copy(map);
    // A remote client's vote for a mode that is not multiplayer is stored as mode 0; a local
    // client keeps its choice.
    ci->modevote = ci->local || modeismultiplayer(mode) ? mode : 0;
    if(!map[0]) return;
    // Three ways around the vote: a local client, a server waiting for a map after the
    // intermission, or a privileged client while the master mode is at least mmveto.
    if(ci->local || s.mapreload || (ci->privilege && s.servermastermode >= mmveto))
    {
        s.storerecording();
        if(!ci->local && !s.mapreload)
            s.announce("%s forced %s on map %s",
                       ci->privilege == privadmin    ? "admin"
                       : ci->privilege == privmaster ? "master"
                                                     : "unknown",
                       modetitle(ci->modevote), map);
        changemap(s, ci->mapvote, ci->modevote);
        return;
    }
    s.announce("%s suggests %s on map %s (select map to vote)", s.decoratedname(ci), modetitle(ci->modevote), map);
    const char *winner;
    int winmode, votes, voters;
    // Needs more than half of the eligible clients: 3 of 4, 3 of 5, or 1 of 1.
    if(countvotes(s, winner, winmode, votes, voters) && votes > voters / 2)
    {
        fixedstring next(winner);
        s.storerecording();
        s.announce("vote passed by majority");
        changemap(s, next, winmode);
    }
}

// Teams take turns picking the best unplaced player until their sum passes the other's. Ratings 5,
// 3, 2 and 1 give good the 5, then evil the 3, 2 and 1, since 3 and 5 are not above 5 but 6 is.
void balanceteams(fpsserver &s)
{
    int n = s.clients.count;
    growarray<float> rating;
    growarray<int> team;     // -1 not placed yet, else 0 good, 1 evil
    growarray<int> order[2]; // placement order per team
    for(playerrecord *ci : s.clients)
    {
        // Effectiveness per time played, with the divisor held at 1 or more. The -1 sorts
        // spectators behind players whose rating is not negative.
        rating.append(ci->state == statespectator ? -1.0f : ci->effectiveness / (float)(ci->timeplayed > 1 ? ci->timeplayed : 1));
        team.append(-1);
    }
    // In base and flag modes a player weighs 1 whatever the rating, so the sums compare head
    // counts.
    bool countsone = modehasbases(s.gamemode) || modehasflags(s.gamemode);
    float sum[2] = { 0, 0 };
    for(int turn = 0;; turn++)
    {
        int t = turn & 1, placed = 0;
        for(int pick = 0;; pick++)
        {
            if(sum[t] > sum[1 - t]) break;
            int best = -1;
            for(int i = 0; i < n; i++)
                if(team[i] < 0 && (best < 0 || rating[i] > rating[best])) best = i;
            if(best < 0) break;
            float r = countsone ? 1.0f : rating[best];
            // A player without a positive weight is taken only as the first pick of a turn and
            // then ends it. When all ratings are 0 the teams therefore take one player each in
            // turn.
            if(r <= 0 && pick > 0) break;
            team[best] = t;
            order[t].append(best);
            placed++;
            if(r > 0) sum[t] += r;
            else break;
        }
        // A turn that places nobody ends the dealing.
        if(!placed) break;
    }
    for(int t = 0; t < 2; t++)
        for(int i : order[t])
        {
            playerrecord *ci = s.clients[i];
            // Players already on the right team cause no message.
            if(!strcmp(ci->team, defaultteams[t])) continue;
            ci->team.copy(defaultteams[t]);
            s.sendmsg(-1, makemsg(msgteamassign, { ci->cn }, { ci->team.text }));
        }
}

void startmatchonmap(fpsserver &s, const char *map, int mode)
{
    // Copied first because map may point into a player's vote or the server's own name, and both
    // are overwritten below.
    fixedstring name(map);
    // Closes the old match while gamemode still names its mode; after the assignment below the
    // wrong branch could be taken.
    if(s.gamemode == modedemo && s.playbackstream) s.finishdemoreplay();
    else s.storerecording();
    s.gamemillis = 0;
    s.gamemode = mode;
    s.mapreload = false;
    bool long15 = mode == 3 || mode == 5 || mode == 7 || mode == 9 || mode == 11 || mode == 12 || mode == 13 || mode == 14;
    // The limit and minutesleft describe the same span, 900000 ms being 15 minutes; tickserver
    // recomputes the minutes from the limit, so the two must agree.
    s.gamelimit = long15 ? 900000 : 600000;
    s.minutesleft = long15 ? 15 : 10;
    s.intermissionend = 0;
    s.mapname.copy(name);
    s.serveritems.clear();
    s.itemlistpending = true;
    // a coopedit map changes under the players: only a map as its file has it is a measure
    s.checkitemspots = mode != modecoopedit && readmapentityfile(name.text, "fps", s.itemspots);
    s.reconnectscores.clear();
    // Brings the played time up to date for balanceteams, which divides by it. The loop further
    // down zeroes these figures, so it has to come after both.
    for(playerrecord *ci : s.clients) ci->countplaytime(s.lastmillis);
    if(modehasteams(mode)) balanceteams(s);
    // May be null for a mode without rules of its own, hence the tests before its use.
    s.activeservmode = s.rulesformode(mode);
    if(s.activeservmode) s.activeservmode->restartmode(false);
    if(mode > 1 || (mode == 0 && fpsserverlink.remoteonline())) s.sendmsg(-1, makemsg(msgminutesleft, { s.minutesleft }));
    for(playerrecord *ci : s.clients)
    {
        ci->mapvote.copy("");
        // Spectators stay spectators; the others start dead and are brought back by the spawn at
        // the end of the loop.
        if(ci->state != statespectator) ci->state = ci->editstate = statedead;
        ci->frags = ci->deaths = ci->teamkills = ci->shotdamage = ci->damagedealt = ci->timeplayed = 0;
        ci->effectiveness = 0;
        ci->lifesequence = 0;
        ci->combat.maxhealth = 100;
        ci->combat.resetcombat();
        ci->position = fvec3(-1e10f, -1e10f, -1e10f);
        ci->lastdeath = 0;
        ci->lastspawn = -1;
        ci->lastshot = 0;
        // Actions queued in the old match must not be applied in the new one.
        dropqueuedactions(ci);
        ci->clocksynced = false;
        ci->lastappliedmillis = 0;
        ci->lasttimeupdate = s.lastmillis;
        // Last in the loop, so that the resets above do not wipe what the spawn sets up.
        if(modeismultiplayer(mode) && ci->state != statespectator) s.spawnclient(ci);
    }
    // Playback or recording starts once the player records have been reset; a demo being played is
    // not itself recorded.
    if(mode == modedemo) s.startplayback(name);
    else if(s.recordnext) s.startrecording();
}
