/*
 * Keeps the server's list of map items and decides who gets them. A client's report fills the list
 * once per request; after that, grabs from the action queue are checked for state, need and reach
 * before the item is handed out. A taken item gets a countdown, which tickitems runs down until
 * the item is present again. A grab refused only for distance is remembered and tried once more
 * through retrywaitinggrab.
 */
#include "fps/serveritems.h"
#include <climits>
#include "common/random.h"
#include "engine/core/console.h"
#include "fps/server.h"

static bool ispickup(int type) { return type >= firstpickuptype && type <= lastpickuptype; }
// Call only after ispickup has accepted the type; other types would index outside the table.
static const pickupinfo &pickuprow(int type) { return pickuptable[type - firstpickuptype]; }

int itemrespawndelay(fpsserver &s, int type)
{
    // The largest int is nearly 25 days in milliseconds, so taken items in these modes practically
    // stay gone.
    if(s.gamemode == modesp || s.gamemode == modeslowmosp) return INT_MAX;
    int players = 0;
    for(playerrecord *o : s.clients)
        if(o->state != statespectator) players++;
    // Fewer players mean longer waits: with three non-spectators f is 3, and types 8 to 13 return
    // after 12000 ms.
    int f = players <= 2 ? 4 : players <= 4 ? 3 : 2;
    if(type >= 8 && type <= 13) return f * 4000;
    switch(type)
    {
        case 14: return f * 5000;
        case 15:
        // A random delay from 40 to 79 seconds in whole seconds.
        case 18: return 40000 + 1000 * (int)((nextrandom() & 0xFFFFFF) % 40);
        case 16:
        case 17: return 20000;
    }
    return 0;
}

void acceptmapitems(fpsserver &s, playerrecord *ci, const netmessage &m)
{
    if((ci->state == statespectator && !ci->privilege) || !s.itemlistpending) return;
    bool refused = false;
    growarray<int> reported;
    for(int k = 0; k + 1 < m.ints.count; k += 2)
    {
        int index = m.ints[k], type = m.ints[k + 1];
        // A negative index ends the list; the pairs before it still count.
        if(index < 0) break;
        // only pick-ups, and no index that would make the list grow without bound
        if(index >= maxserveritems || !ispickup(type))
        {
            refused = true;
            continue;
        }
        // Fills any gap up to the reported index with entries that are neither present nor
        // counting down.
        while(s.serveritems.count < index + 1)
        {
            serveritem &e = s.serveritems.add();
            e.type = type;
            e.countdown = 0;
            e.present = false;
        }
        serveritem &e = s.serveritems[index];
        reported.append(index);
        // These two types start on their countdown instead of lying ready from the start.
        if(s.gamemode >= 0 && (type == 15 || type == 18)) e.countdown = itemrespawndelay(s, type);
        else e.present = true;
        // a map that differs from the server's copy: its places say nothing about this one
        if(!s.itemspots.inrange(index) || s.itemspots[index].type != type) s.checkitemspots = false;
    }
    // and one that lacks an item of the copy (the capture modes list no ammunition)
    for(int i = 0; s.checkitemspots && i < s.itemspots.count; i++)
    {
        int type = s.itemspots[i].type;
        if(!ispickup(type) || (s.gamemode == modecapture && type < 14)) continue;
        bool listed = false;
        for(int r : reported) listed = listed || r == i;
        if(!listed) s.checkitemspots = false;
    }
    if(refused) consoleinfo("fps server: client %d reported items outside the pick-up types or indices, skipped", ci->cn);
    s.itemlistpending = false;
}

bool canpickup(const combatstate &cs, int type)
{
    if(!ispickup(type)) return false;
    const pickupinfo &row = pickuprow(type);
    switch(type)
    {
        case 14: return cs.health < cs.maxhealth;
        case 15: return cs.maxhealth < row.maximum;
        case 16:
            // Yellow armour of 100 or more refuses this type. Anything else goes on to the next
            // test, where row is still the one for the type asked about.
            if(cs.armourkind == armouryellow && cs.armour > 99) return false; // fall through
        case 17: return cs.armourkind == armourblue || cs.armour < row.maximum;
        case 18: return cs.quadleft < row.maximum;
        default: return cs.ammo[row.info] < row.maximum;
    }
}

static int capped(int value, int amount, int maximum)
{
    // Added in 64 bits so that a large value cannot overflow before the limit applies. 90 plus 25
    // with a maximum of 100 gives 100.
    long long v = (long long)value + amount;
    return v > maximum ? maximum : (int)v;
}

void takepickup(combatstate &cs, int type)
{
    if(!ispickup(type)) return;
    const pickupinfo &row = pickuprow(type);
    switch(type)
    {
        case 14: cs.health = capped(cs.health, row.amount, cs.maxhealth); break;
        case 15:
            // The maximum is raised first, because the health gain below is capped by the new
            // value.
            cs.maxhealth = capped(cs.maxhealth, row.amount, row.maximum);
            cs.health = capped(cs.health, row.amount, cs.maxhealth);
            break;
        case 16:
        case 17:
            cs.armour = capped(cs.armour, row.amount, row.maximum);
            cs.armourkind = row.info;
            break;
        case 18: cs.quadleft = capped(cs.quadleft, row.amount, row.maximum); break;
        default: cs.ammo[row.info] = capped(cs.ammo[row.info], row.amount, row.maximum); break;
    }
}

static void grabitem(fpsserver &s, playerrecord *ci, int item, bool maywait)
{
    if(s.gamemode >= 0 && !mayact(s, ci)) return;
    if(s.minutesleft <= 0 || !s.serveritems.inrange(item) || !s.serveritems[item].present) return;
    serveritem &e = s.serveritems[item];
    if(!ci->local && !canpickup(ci->combat, e.type)) return;
    // Distance counts only while the client's report agrees with the server's own copy of the map.
    if(!ci->local && s.checkitemspots && s.itemspots.inrange(item) &&
       ci->position.dist(s.itemspots[item].position) > itemgrabreach)
    {
        if(maywait) ci->waitinggrab = item;
        return;
    }
    // Marked as taken straight away, so a second grab of the item finds it gone.
    e.present = false;
    e.countdown = itemrespawndelay(s, e.type);
    s.sendmsg(-1, makemsg(msgitemtaken, { item, ci->cn }));
    takepickup(ci->combat, e.type);
}

void applygrab(fpsserver &s, playerrecord *ci, int item) { grabitem(s, ci, item, true); }

void retrywaitinggrab(fpsserver &s, playerrecord *ci)
{
    int item = ci->waitinggrab;
    if(item < 0) return;
    // Cleared before the retry, which passes false for maywait: a grab that is still out of reach
    // is not remembered again.
    ci->waitinggrab = -1;
    grabitem(s, ci, item, false);
}

void tickitems(fpsserver &s)
{
    if(s.curtime <= 0) return;
    for(int i = 0; i < s.serveritems.count; i++)
    {
        serveritem &e = s.serveritems[i];
        // Zero means no countdown is running, whether the item is present or not.
        if(!e.countdown) continue;
        int before = e.countdown;
        e.countdown = before > s.curtime ? before - s.curtime : 0;
        if(e.countdown <= 0)
        {
            e.countdown = 0;
            e.present = true;
            s.sendmsg(-1, makemsg(msgitemappears, { i }));
        }
        else if(e.countdown <= 10000 && before > 10000 && (e.type == 15 || e.type == 18))
            s.sendmsg(-1, makemsg(msgpowerupwarning, { e.type }));
    }
}
