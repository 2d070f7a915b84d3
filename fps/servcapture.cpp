// Capture on the server: the bases the first client reports, who stands in them, conversion and
// holding scores once per second of game time, base ammunition and regeneration, domination.
#include <cstring>
#include "common/random.h"
#include "fps/server.h"

// Tracks for each base an owner team, one converting enemy team and how many of each stand inside.
// The counts change by differences: moves, spawns, deaths, team switches and departures all reach
// updatebaseoccupants as a step from one position to another, with faraway as the point outside
// every base. onframe turns the counts into conversion, points and stock. restartmode empties the
// state and raises baselistpending, and occupants are counted only after acceptbases has stored a
// list and lowered it.
static const fvec3 faraway(-1e10f, -1e10f, -1e10f);

void captureservmode::writebaselist(netmessage &m)
{
    m = makemsg(msgbaselist, { bases.count });
    for(const capturebase &b : bases) m.i(b.ammotype).s(b.owner).s(b.enemy).i(b.converted).i(b.ammo);
}

void captureservmode::acceptbases(playerrecord *ci, const netmessage &m)
{
    (void)ci;
    if(!baselistpending) return;
    int n = reportedplaces(m);
    bases.clear();
    for(int k = 0; k < n; k++)
    {
        // The first integer is the count, then come four per base, so base 2 starts at index 9.
        const int *f = &m.ints[1 + 4 * k];
        capturebase &b = bases.add();
        b.position = fvec3(unpackx16(f[1]), unpackx16(f[2]), unpackx16(f[3]));
        int a = f[0];
        b.ammogroup = a < 0 ? a : 0;
        // Types 1 to 6 are kept and anything else draws from 1 to 5. A negative value also names a
        // group: with -2 the draw stands only for the first base of group -2, and later ones copy
        // it.
        b.ammotype = a >= 1 && a <= 6 ? a : 1 + (int)((nextrandom() & 0xFFFFFF) % 5);
        // every base of a group serves the first one's ammunition
        if(b.ammogroup)
            for(int j = 0; j < bases.count - 1; j++)
                if(bases[j].ammogroup == b.ammogroup)
                {
                    b.ammotype = bases[j].ammotype;
                    break;
                }
    }
    // Must be lowered before the loop below, because onjoinplay ignores players while the list is
    // pending. That loop counts the players who were already alive when the bases arrived.
    baselistpending = false;
    netmessage list;
    writebaselist(list);
    server->sendmsg(-1, list);
    for(playerrecord *o : server->clients)
        if(o->state == statealive) onjoinplay(o);
}

teamscore &captureservmode::findscore(const char *team)
{
    for(teamscore &t : scores)
        if(!strcmp(t.team, team)) return t;
    teamscore &t = scores.add();
    t.team.copy(team);
    return t;
}

void captureservmode::addpoints(const char *team, int points)
{
    teamscore &t = findscore(team);
    t.score += points;
    // Sends the new total, not the points gained.
    server->sendmsg(-1, makemsg(msgteampoints, { t.score }, { t.team.text }));
}

void captureservmode::sendbasestatus(int i)
{
    const capturebase &b = bases[i];
    netmessage m = makemsg(msgbasestatus, { i });
    // Stock can outlast a lost owner in b.ammo, so it is reported as 0 until a team owns the base
    // again.
    m.s(b.owner).s(b.enemy).i(b.enemy.empty() ? 0 : b.converted).i(b.owner.empty() ? 0 : b.ammo);
    server->sendmsg(-1, m);
}

// Applies one player's step to the occupant counts of every base. Only one enemy team is counted
// at a time; players of a third team are passed over while that enemy is present. A player without
// a team counts nowhere.
void captureservmode::updatebaseoccupants(const char *team, const fvec3 &from, const fvec3 &to)
{
    if(!team[0]) return;
    for(int i = 0; i < bases.count; i++)
    {
        capturebase &b = bases[i];
        bool wasin = baseradius(b.position, from), isin = baseradius(b.position, to);
        if(!wasin && !isin) continue;
        bool owners = !strcmp(b.owner, team);
        if(isin && !wasin)
        {
            if(owners) b.owners++;
            else if(!b.enemies)
            {
                // A team that comes back before its progress has drained carries on from it; a
                // different team starts from 0.
                if(strcmp(b.enemy, team))
                {
                    b.converted = 0;
                    b.enemy.copy(team);
                }
                b.enemies = 1;
                sendbasestatus(i);
            }
            else if(!strcmp(b.enemy, team)) b.enemies++;
        }
        else if(wasin && !isin)
        {
            if(owners) b.owners--;
            else if(!strcmp(b.enemy, team) && --b.enemies <= 0)
            {
                // The enemy's name and progress stay, so that onframe can drain them gradually.
                b.enemies = 0;
                sendbasestatus(i);
            }
        }
        else if(!b.enemies && !owners)
        {
            // the enemy was forgotten while this team still stands here: it converts again
            for(playerrecord *o : server->clients)
            {
                // Recounts the whole team instead of adding one, since teammates who entered while
                // another enemy was counted were never included.
                if(o->state != statealive || strcmp(o->team, team) || !baseradius(b.position, o->position)) continue;
                if(!b.enemies && strcmp(b.enemy, team))
                {
                    b.enemy.copy(team);
                    b.converted = 0;
                }
                b.enemies++;
            }
            sendbasestatus(i);
        }
    }
}

void captureservmode::onplayermove(playerrecord *ci, const fvec3 &oldpos, const fvec3 &newpos)
{
    if(!baselistpending) updatebaseoccupants(ci->team, oldpos, newpos);
}

void captureservmode::onjoinplay(playerrecord *ci)
{
    if(!baselistpending && ci->state == statealive) updatebaseoccupants(ci->team, faraway, ci->position);
}

void captureservmode::onleaveplay(playerrecord *ci, bool disconnecting)
{
    (void)disconnecting;
    if(!baselistpending && ci->state == statealive) updatebaseoccupants(ci->team, ci->position, faraway);
}

void captureservmode::onplayerspawn(playerrecord *ci)
{
    if(!baselistpending) updatebaseoccupants(ci->team, faraway, ci->position);
}

void captureservmode::onplayerdeath(playerrecord *victim, playerrecord *actor)
{
    (void)actor;
    if(!baselistpending) updatebaseoccupants(victim->team, victim->position, faraway);
}

void captureservmode::onteamswitch(playerrecord *ci, const char *oldteam, const char *newteam)
{
    if(baselistpending) return;
    // Leaving comes first: if the player was the only converter, the old team's count drops to 0
    // and the new team can take the enemy place. In the other order the new team would be passed
    // over.
    updatebaseoccupants(oldteam, ci->position, faraway);
    updatebaseoccupants(newteam, faraway, ci->position);
}

void captureservmode::writewelcomestate(playerrecord *ci, bytecursor &p, bool connecting)
{
    (void)ci;
    if(connecting)
        for(const teamscore &t : scores) writemessage(p, makemsg(msgteampoints, { t.score }, { t.team.text }), dirdown);
    // While the list is pending, bases is empty and this sends a count of 0.
    netmessage list;
    writebaselist(list);
    writemessage(p, list, dirdown);
}

// the players of the owner team standing in a "regen capture" base win back health, armour and
// the base's ammunition for t seconds
static void regenerate(fpsserver &s, const capturebase &b, int t)
{
    for(playerrecord *o : s.clients)
    {
        if(o->state != statealive || strcmp(o->team, b.owner) || !baseradius(b.position, o->position)) continue;
        combatstate &cs = o->combat;
        bool changed = false;
        if(cs.health < cs.maxhealth)
        {
            cs.health = cs.health + 10 * t < cs.maxhealth ? cs.health + 10 * t : cs.maxhealth;
            changed = true;
        }
        int armourmax = pickuptable[16 - firstpickuptype].maximum;
        if(cs.armour < armourmax)
        {
            cs.armour = cs.armour + 10 * t < armourmax ? cs.armour + 10 * t : armourmax;
            changed = true;
        }
        int gun = b.ammotype;
        if(gun >= gunshotgun && gun <= gunpistol)
        {
            const pickupinfo &p = pickuptable[gun - gunshotgun];
            if(cs.ammo[gun] < p.maximum)
            {
                // A fifth of a pickup's amount per second, rounded down: an amount of 10 gives 2
                // for one second.
                int more = p.amount * 20 * t / 100;
                cs.ammo[gun] = cs.ammo[gun] + more < p.maximum ? cs.ammo[gun] + more : p.maximum;
                changed = true;
            }
        }
        if(changed)
            s.sendmsg(o->cn,
                      makemsg(msgbaseheal, { cs.health, cs.armour, gun, gun >= 1 && gun <= gunpistol ? cs.ammo[gun] : 0 }));
    }
}

void captureservmode::onframe()
{
    fpsserver &s = *server;
    if(!bases.empty())
    {
        // Domination is tested on every frame, ahead of the one-second gate below. An unowned
        // first base rules it out, so bases that all lack an owner do not count as held by one
        // team.
        bool same = !bases[0].owner.empty();
        for(const capturebase &b : bases)
            if(strcmp(b.owner, bases[0].owner)) same = false;
        if(same)
        {
            teamscore &t = findscore(bases[0].owner);
            t.score = dominationscore;
            s.sendmsg(-1, makemsg(msgteampoints, { t.score }, { t.team.text }));
            s.endmatch();
        }
    }
    // Counts the whole-second marks crossed since the last frame: at 5020 with a frame of 40 it is
    // 5 - 4 = 1, at 5500 it is 0. A long frame can yield several seconds, so everything below
    // scales by t.
    int t = s.gamemillis / 1000 - wrapsub(s.gamemillis, s.curtime) / 1000;
    if(t <= 0) return;
    int rate = s.gamemode == modeinstacapture ? 30 : 15;
    for(int i = 0; i < bases.count; i++)
    {
        capturebase &b = bases[i];
        if(!b.enemy.empty())
        {
            // With owners and enemies both inside, progress stands still.
            if(!b.owners || !b.enemies)
            {
                // Each enemy adds the rate, while without enemies progress drains even in an empty
                // base, faster with owners present. At rate 15, two enemies give +30 a second, and
                // one owner alone gives -30.
                int change = rate * t * (b.enemies ? b.enemies : -(b.owners + 1));
                b.converted += change;
                if(change < 0 && b.converted <= 0)
                {
                    b.enemy.copy("");
                    b.enemies = 0;
                    b.converted = 0;
                }
                else if(change > 0 && !b.owner.empty() && b.converted >= 200)
                {
                    // Taking an owned base has two stages: 200 removes the owner, then the same
                    // enemy, still set, needs another 100 from zero to own it.
                    b.owner.copy("");
                    b.converted = 0;
                }
                else if(change > 0 && b.owner.empty() && b.converted >= 100)
                {
                    // The order matters: the enemy's name and count are copied to the owner's side
                    // before they are cleared.
                    b.owner.copy(b.enemy);
                    b.enemy.copy("");
                    b.converted = 0;
                    b.ammo = 0;
                    b.capturetime = 0;
                    b.owners = b.enemies;
                    b.enemies = 0;
                    addpoints(b.owner, 1);
                }
            }
            sendbasestatus(i);
        }
        else if(!b.owner.empty())
        {
            int before = b.capturetime;
            b.capturetime += t;
            // One point for each ten-second mark passed, so going from 9 to 11 seconds held scores
            // 1 even when the step skips the mark itself.
            if(b.capturetime / 10 != before / 10) addpoints(b.owner, b.capturetime / 10 - before / 10);
            if(s.gamemode == modecapture)
            {
                // One unit of stock per fifteen-second mark, up to basestockmax.
                int stocked = b.capturetime / 15 - before / 15;
                if(stocked && b.ammo < basestockmax)
                {
                    b.ammo = b.ammo + stocked < basestockmax ? b.ammo + stocked : basestockmax;
                    sendbasestatus(i);
                }
            }
            else if(s.gamemode == modecaptureregen) regenerate(s, b, t);
        }
    }
}

// Serves a player's request from the first base in list order that stands around them, belongs to
// their team and has stock for a gun they can still fill. One request takes one unit from one
// base; where nothing fits, nothing is sent.
void captureservmode::refillammo(playerrecord *ci)
{
    if(ci->state == statespectator || server->activeservmode != this || baselistpending) return;
    if(server->gamemode != modecapture || ci->state != statealive || ci->team.empty()) return;
    combatstate &cs = ci->combat;
    for(int i = 0; i < bases.count; i++)
    {
        capturebase &b = bases[i];
        int gun = b.ammotype;
        if(gun < gunshotgun || gun > gunpistol || !baseradius(b.position, ci->position) || strcmp(b.owner, ci->team)) continue;
        const pickupinfo &p = pickuptable[gun - gunshotgun];
        // Moves on instead of returning, since another base in reach may serve a different gun.
        if(cs.ammo[gun] >= p.maximum || b.ammo <= 0) continue;
        // Taken off before the status goes out, so that clients see the reduced stock.
        b.ammo--;
        sendbasestatus(i);
        server->sendmsg(ci->cn, makemsg(msgrefillammo, { gun }));
        cs.ammo[gun] = cs.ammo[gun] + p.amount < p.maximum ? cs.ammo[gun] + p.amount : p.maximum;
        return;
    }
}

void captureservmode::restartmode(bool emptymap)
{
    bases.clear();
    scores.clear();
    // An empty map waits for no list, so the handlers run at once over zero bases.
    baselistpending = !emptymap;
}
