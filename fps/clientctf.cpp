// The capture-the-flag modes on the client: the flags the map defines, the server's flag messages
// with their lines, sounds and effects, the grab requests of the flags the local player touches, and
// the capture-the-flag radar.
#include <cmath>
#include <cstring>
#include "engine/core/console.h"
#include "engine/model/model.h"
#include "engine/world/entities.h"
#include "engine/world/placement.h"
#include "fps/client.h"
#include "fps/clientreaders.h"
#include "fps/gamecues.h"
#include "fps/messages.h"

// Builds one list of flags from the map's entities and changes it as the server's messages arrive.
// A flag's place in that list is the number the messages use for it, so until setupmap has run
// they find no flag and do nothing. Touching a flag only queues a request; the local player
// becomes its carrier when the server's grab message is handled. The shown place follows from
// carrier first, then drop, then home, with a half-second blend after a grab or a drop. A negative
// x marks a place that does not exist, and effects, touches and radar skip it.
void ctfmodeclient::setupmap()
{
    flags.clear();
    growarray<fvec3> homes;
    growarray<worldentity *> &ents = ::entitylist();
    for(int i = 0; i < ents.length(); i++)
    {
        worldentity *e = ents[i];
        // The second attribute is the team, 1 or 2. Skipped entities take no number, so flags are
        // counted separately from entities and each flag keeps its entity index in ent.
        if(!e || e->type != entflag || (e->attrib2 != 1 && e->attrib2 != 2)) continue;
        if(flags.length() >= maxctfflags) break;
        clientctfflag &f = flags.append(clientctfflag());
        f.team = e->attrib2;
        f.homepos = f.droppos = e->position;
        f.ent = i;
        homes.append(f.homepos);
    }
    radarrange = radarrangeof(homes.items, homes.length());
    homes.release();
}

void ctfmodeclient::preloadflagmodels()
{
    acquiremodel("flags/red", -1, true);
    acquiremodel("flags/blue", -1, true);
}

// Carrier is tested before dropped because a grab leaves dropped as it was. The angle of a flag
// that is not carried comes from its map entity, or is 0 when that entity is gone or has another
// type.
void ctfmodeclient::shownposition(const clientctfflag &f, fvec3 &pos, float &angle)
{
    if(f.carrier)
    {
        pos = f.carrier->pos;
        pos.z += f.carrier->headroom + 5;
        angle = f.carrier->yaw;
    }
    else
    {
        pos = f.dropped ? f.droppos : f.homepos;
        worldentity *e = modeentity(f.ent, entflag);
        angle = e ? (float)e->attrib1 : 0;
    }
    // A zero interptime means no blend, and a missing place at either end rules one out, since
    // mixing in -1 would draw the flag across the map. At 125 ms t is 0.25, so the flag is still
    // three quarters of the way towards its old place; from 500 ms on it is at the new one.
    if(f.interptime && pos.x >= 0 && f.interppos.x >= 0)
    {
        float t = (cl.framemillis - f.interptime) / 500.0f;
        if(t > 1) t = 1;
        pos = f.interppos * (1 - t) + pos * t;
        angle += (1 - t) * (f.interpangle - angle);
    }
}

// the burst, light and streak of a flag moving between two points
static void flageffect(bool own, const fvec3 &from, const fvec3 &to)
{
    fvec3 ends[2] = { from, to };
    // The loop works on references, so the raised heights also serve the streak below. An end
    // without a place gets no burst, and the streak needs both ends.
    for(fvec3 &p : ends)
    {
        if(p.x < 0) continue;
        p.z += 8;
        gameservices().explosion(p, 30, own ? partflagblue : partflagred, -1);
        gameservices().light(p, 35, own ? fvec3(0.25f, 0.25f, 1) : fvec3(1, 0.25f, 0.25f), 900, 100, 0, 0, fvec3());
        gameservices().burst(partspark, 150, 300, p);
    }
    if(from.x >= 0 && to.x >= 0) gameservices().streak(ends[0], ends[1], 600, own ? partbeamblue : partbeamred);
}

// a flag back at its base
static void sendhome(clientctfflag &f)
{
    // The drop position is left as it is, because it is read only while dropped is set. Clearing
    // grabsent lets the local player ask for this flag again.
    f.carrier = nullptr;
    f.dropped = 0;
    f.grabsent = false;
    f.interptime = 0;
}

// a drop position from the server: raised by 4 and settled on the floor, (-1, -1, -1) without one
static bool settledrop(clientctfflag &f, const fvec3 &at)
{
    fvec3 p = at;
    p.z += 4;
    if(settletofloor(p, 4, 0))
    {
        f.droppos = p;
        return true;
    }
    // The flag stays marked as dropped but has no place, so it can't be touched and the radar
    // leaves it out. Clearing interptime cancels a blend the caller has just started.
    f.droppos = fvec3(-1, -1, -1);
    f.interptime = 0;
    return false;
}

// what the flag messages share: the local player's team, its wording and the players they name
struct flagreading
{
    fpsclient &cl;
    ctfmodeclient &ctf;
    fpsactor *me;
    int own;
    explicit flagreading(fpsclient &c) : cl(c), ctf(c.ctfmode), me(c.localactor), own(flagteamindex(me->team.text)) {}
    // the client a message names, the local player for its own number; null when unknown
    fpsactor *lookup(int cn) { return cn == me->clientnum ? me : cl.clientbynumber(cn); }
    const char *who(fpsactor *d) { return d == me ? "you" : cl.displayname(d); }
    const char *whose(const clientctfflag &f) { return f.team == own ? "your" : "the enemy"; }
    // the flag of an index, null outside the list
    clientctfflag *flag(int i) { return ctf.flags.inrange(i) ? &ctf.flags[i] : nullptr; }
    // a flag returned or reset: the effect from where it is shown to its home, and home it goes
    void sendback(clientctfflag &f)
    {
        // The shown place must be read first, since sendhome clears the carrier and the drop it is
        // worked out from.
        fvec3 shown;
        float angle;
        ctf.shownposition(f, shown, angle);
        flageffect(f.team == own, shown, f.homepos);
        sendhome(f);
    }
};

// Fields are the client and the flag. An unknown flag or player drops the message before anything
// changes.
bool onflaggrab(msgreader &r, const netmessage &m)
{
    flagreading fr(r.cl);
    clientctfflag *f = fr.flag(m.ints[1]);
    fpsactor *d = f ? fr.lookup(m.ints[0]) : nullptr;
    if(!d) return true;
    fvec3 shown;
    float angle;
    // Taken before the carrier is set, so the blend starts where the flag was last seen and not
    // above its new carrier. Locals are needed because shownposition reads the flag's old blend
    // fields while it writes its results.
    fr.ctf.shownposition(*f, shown, angle);
    f->interppos = shown;
    f->interpangle = angle;
    f->interptime = r.cl.framemillis;
    // The wording depends on dropped as it was before the grab, so a flag lying on the ground is
    // picked up and one at its base is stolen.
    consolemsg(linegameevent, "%s %s %s flag", fr.who(d), f->dropped ? "picked up" : "stole", fr.whose(*f));
    f->carrier = d;
    f->grabsent = false;
    gameservices().emitsound(soundflagtaken, nullptr);
    return true;
}

bool onflaghome(msgreader &r, const netmessage &m)
{
    flagreading fr(r.cl);
    clientctfflag *f = fr.flag(m.ints[1]);
    fpsactor *d = f ? fr.lookup(m.ints[0]) : nullptr;
    if(!d) return true;
    fr.sendback(*f);
    consolemsg(linegameevent, "%s returned %s flag", fr.who(d), fr.whose(*f));
    gameservices().emitsound(soundflagreturned, nullptr);
    return true;
}

// Unlike the other flag events this one names no player, so the flag is the first field.
bool onflagrespawn(msgreader &r, const netmessage &m)
{
    flagreading fr(r.cl);
    clientctfflag *f = fr.flag(m.ints[0]);
    if(!f) return true;
    fr.sendback(*f);
    consolemsg(linegameevent, "%s flag reset", fr.whose(*f));
    gameservices().emitsound(soundflagreset, nullptr);
    return true;
}

bool onflagonground(msgreader &r, const netmessage &m)
{
    flagreading fr(r.cl);
    clientctfflag *f = fr.flag(m.ints[1]);
    fpsactor *d = f ? fr.lookup(m.ints[0]) : nullptr;
    if(!d) return true;
    fr.ctf.shownposition(*f, f->interppos, f->interpangle);
    f->interptime = r.cl.framemillis;
    f->dropped = 1;
    f->grabsent = false;
    f->carrier = nullptr;
    // Must follow the setting of interptime, because a drop without a floor resets it to 0. The
    // coordinates arrive multiplied by 16.
    settledrop(*f, fvec3(unpackx16(m.ints[2]), unpackx16(m.ints[3]), unpackx16(m.ints[4])));
    consolemsg(linegameevent, "%s dropped %s flag", fr.who(d), fr.whose(*f));
    gameservices().emitsound(soundflagdropped, nullptr);
    return true;
}

// the carried flag goes home and the goal flag's team scores
bool onflagcapture(msgreader &r, const netmessage &m)
{
    // The second field is the carried flag and the third the goal flag. Both must exist and the
    // player must be known, or the score is not taken either.
    flagreading fr(r.cl);
    clientctfflag *c = fr.flag(m.ints[1]), *g = fr.flag(m.ints[2]);
    int score = m.ints[3];
    fpsactor *d = c && g ? fr.lookup(m.ints[0]) : nullptr;
    if(!d) return true;
    flageffect(g->team == fr.own, g->homepos, c->homepos);
    // The message carries the goal flag's new score, not an increment, so a repeated message does
    // not count twice.
    g->score = score;
    g->interptime = 0;
    sendhome(*c);
    if(d != fr.me)
    {
        fixedstring label;
        fixedformat(label, "@%d", score);
        fvec3 at = d->pos;
        at.z += d->headroom + 4;
        gameservices().spawntextlabel(at, label.text, parttextgreen, 2000);
    }
    consolemsg(linegameevent, "%s scored for %s team", fr.who(d), fr.whose(*g));
    gameservices().emitsound(soundflagscored, nullptr);
    // the sum of a hostile server's scores must not overflow
    long long total = 0;
    // A team may own several flags with a score each. With 6 on one and 4 on another the total is
    // 10, and the line is printed from there on.
    for(clientctfflag &f : fr.ctf.flags)
        if(f.team == g->team) total += f.score;
    if(total >= 10) consolemsg(linegameevent, "%s team captured %lld flags", fr.whose(*g), total);
    return true;
}

// each flag's score, carrier and drop; the count is the server's word, the entries are what came
bool onflaglayout(msgreader &r, const netmessage &m)
{
    flagreading fr(r.cl);
    // Whole entries are counted from the length received, so a cut-off last entry is ignored. The
    // loop also ends at the first index this client's map has no flag for.
    int whole = (m.ints.count - 1) / flagfieldcount;
    for(int i = 0; i < whole; i++)
    {
        clientctfflag *f = fr.flag(i);
        if(!f) break;
        const int *e = &m.ints[1 + i * flagfieldcount];
        int cn = e[flagowner];
        f->score = e[flagscore];
        // A negative owner means nobody carries the flag, and only then does the dropped field
        // count. An owner this client doesn't know leaves the flag shown at home.
        f->carrier = cn < 0 ? nullptr : fr.lookup(cn);
        f->dropped = cn < 0 ? e[flagdropped] : 0;
        // The layout is a state and not an event, so flags appear in place without a blend.
        f->interptime = 0;
        if(f->dropped) settledrop(*f, fvec3(unpackx16(e[flagx]), unpackx16(e[flagy]), unpackx16(e[flagz])));
        else f->droppos = f->homepos;
    }
    return true;
}

// Distances are measured from the feet. Carried flags are skipped, a flag at its base counts only
// if it is the other team's, and a dropped one counts for either team.
void ctfmodeclient::touchflags()
{
    fpsactor *me = cl.localactor;
    int own = flagteamindex(me->team.text);
    fvec3 feet = me->pos;
    feet.z -= me->eyelevel;
    for(int i = 0; i < flags.length(); i++)
    {
        clientctfflag &f = flags[i];
        if(!modeentity(f.ent, entflag) || (f.team != 1 && f.team != 2) || f.carrier) continue;
        fvec3 at;
        if(f.dropped)
        {
            if(f.droppos.x < 0) continue;
            at = f.droppos;
        }
        else
        {
            if(f.team == own) continue;
            at = f.homepos;
        }
        if(at.dist(feet) < 16)
        {
            // One request is sent per approach: the mark holds while the player stays within 16
            // units and is cleared on stepping out, so coming back asks again.
            if(f.grabsent) continue;
            cl.clientcom.queuegamemessage(makemsg(msgflaggrab, { i }));
            f.grabsent = true;
        }
        else f.grabsent = false;
    }
}

// Puts down whatever the player carries at once, at the player's own position, without a floor
// search, blend or message.
void ctfmodeclient::dropcarried(fpsactor *d)
{
    for(clientctfflag &f : flags)
    {
        if(f.carrier != d) continue;
        f.droppos = d->pos;
        f.dropped = 1;
        f.carrier = nullptr;
        f.grabsent = false;
        f.interptime = 0;
    }
}

void ctfmodeclient::drawctfradar(fpsactor *d, int w, int h)
{
    bool alive = d->lifestate != bodydead;
    if(alive)
        for(clientctfflag &f : flags)
            if(f.carrier == d)
            {
                gameservices().hudimage("packages/hud/items.png", 1820, 1650, 1940, 1770, 5 / 6.0f, 0, 1, 0.5f);
                break;
            }
    int x, s;
    drawmoderadarsquare(w, h, x, s);
    float r = radarscale(radarrange, cl.maxradarscale);
    int own = flagteamindex(cl.localactor->team.text);
    for(clientctfflag &f : flags)
    {
        if(f.team != 1 && f.team != 2) continue;
        bool mine = f.team == own;
        float rx, ry;
        radaroffset(d, f.homepos, r, rx, ry);
        // The blip is 0.05 of the square wide, and taking 0.05 off before halving centres it. With
        // s at 200 and no offset it runs from x + 95 to x + 105.
        float bx = x + s / 2.0f * (rx / r + 1 - 0.05f), by = 45 + s / 2.0f * (ry / r + 1 - 0.05f);
        gameservices().hudimage(mine ? "packages/hud/blip_blue.png" : "packages/hud/blip_red.png", bx, by, bx + s * 0.05f,
                                by + s * 0.05f, 0, 0, 1, 1);
        if(!modeentity(f.ent, entflag)) continue;
        fvec3 at;
        if(f.carrier)
        {
            // A carried flag blinks half a second on and half a second off; a dropped one blinks
            // faster, 150 ms each way.
            if(cl.framemillis % 1000 > 499) continue;
            at = f.carrier->pos;
        }
        else if(f.dropped)
        {
            if(f.droppos.x < 0 || cl.framemillis % 300 > 149) continue;
            at = f.droppos;
        }
        else at = f.homepos;
        radaroffset(d, at, r, rx, ry);
        // The flag image is set off so that the point lies just inside its left and bottom edges.
        // With s at 320 and no offset it spans 157 to 189 across and 131 to 163 down from the
        // square's corner, around a point at 160, 160.
        bx = x + s / 2.0f * (rx / r + 1 - 0.01875f);
        by = 45 + s / 2.0f * (ry / r + 1 - 0.18125f);
        gameservices().hudimage(mine ? "packages/hud/blip_blue_flag.png" : "packages/hud/blip_red_flag.png", bx, by,
                                bx + s * 0.1f, by + s * 0.1f, 0, 0, 1, 1);
    }
    drawradarcountdown(cl, d, 5, w, h, x, s);
}
