// The capture modes on the client: the bases the map defines and the server's reports of their
// owners, attackers and ammunition, the team points, the refill and heal messages, the automatic
// refill, the spawn base, repammo, and the drawing of the bases and of the capture radar.
#include <cmath>
#include <cstring>
#include "common/random.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/model/model.h"
#include "engine/world/entities.h"
#include "fps/client.h"
#include "fps/clientreaders.h"
#include "fps/gamecues.h"
#include "fps/messages.h"

// Keeps the client's list of capture bases and acts on it. setupmap builds the list from the map's
// base entities, and the handlers fill in owners, attackers and ammunition by index, so the list
// order has to match the order in the server's messages. autorefill and repammo only queue a
// request; the ammunition count itself changes in the message handlers. spawnentity reads the same
// list to choose a player start near a base of the player's team. The drawing functions read it
// too and turn it into tethers, models, labels, meters and radar blips.
static captureclient *ctx(void *p) { return (captureclient *)p; }
static void repammothunk(void *p) { ctx(p)->repammo(); }

captureclient::captureclient(fpsclient &owner) : cl(owner)
{
    // Both settings are bound to fields of this object, and the command gets this as its context,
    // which ctx casts back. The object therefore has to stay at one address for as long as the
    // console can reach them.
    registerintvar("capturetether", 0, 1, 1, &capturetether, nullptr, identpersist);
    registerintvar("autorepammo", 0, 1, 1, &autorepammo, nullptr, identpersist);
    registercontextcommand("repammo", repammothunk, "", this);
}

// Gives twice the distance from the mean of the points to the farthest one. Two bases 100 units
// apart have their mean 50 from each, so the result is 100. A single base gives 0, for which
// radarscale substitutes the maximum.
float radarrangeof(const fvec3 *points, int count)
{
    // Without points the division by count below would have no meaning.
    if(count <= 0) return 0;
    fvec3 mean;
    for(int i = 0; i < count; i++) mean += points[i];
    mean *= 1.0f / count;
    float range = 0;
    for(int i = 0; i < count; i++)
    {
        float d = 2 * points[i].dist(mean);
        if(d > range) range = d;
    }
    return range;
}

// Rebuilds the list from nothing, so owners, attackers, ammunition and team scores from an earlier
// map are gone until the server reports again. Bases are appended in entity order, and
// composeupdate sends them to the server in that same order.
void captureclient::setupmap()
{
    bases.clear();
    cl.capturescores.clear();
    growarray<fvec3> points;
    growarray<worldentity *> &ents = ::entitylist();
    for(int i = 0; i < ents.length(); i++)
    {
        worldentity *e = ents[i];
        if(!e || e->type != entbase) continue;
        if(bases.length() >= maxmodebases) break;
        clientcapturebase &b = bases.append(clientcapturebase());
        b.pos = b.beaconpos = e->position;
        // The beacon sits 3 units above the top of the neutral model. Labels, meters and tethers
        // are all placed relative to this point.
        raisetomodeltop(b.beaconpos, "base/neutral");
        b.beaconpos.z += 3;
        b.ammotype = e->attrib1;
        fixedstring alias;
        fixedformat(alias, "base_%d", e->attrib2);
        const char *name = aliasvalue(alias.text);
        // A map can name a base through an alias: attrib2 of 3 looks up base_3. Without one the
        // label takes the list length, which already includes this base, so numbering starts at 1.
        if(name && name[0]) b.label.copy(name);
        else fixedformat(b.label, "base %d", bases.length());
        // Only the index is kept, not the pointer; modeentity checks it again each time the base
        // is drawn.
        b.ent = i;
        points.append(b.pos);
    }
    radarrange = radarrangeof(points.items, points.length());
    points.release();
    // Forgets the last visited base, since its index belonged to the old list and could otherwise
    // block the first refill on this map.
    lastrefillbase = -1;
}

// Turns a stored entity index back into a pointer. An index out of range, an empty slot or an
// entity of another type gives nullptr, so callers must handle that result.
worldentity *modeentity(int index, int type)
{
    growarray<worldentity *> &ents = ::entitylist();
    if(index < 0 || index >= ents.length()) return nullptr;
    worldentity *e = ents[index];
    return e && e->type == type ? e : nullptr;
}

// Guards the lookups in pickuptable[type - 1] and in the ammo array, because the type comes from a
// map attribute or from the server.
static bool isammotype(int type) { return type >= gunshotgun && type <= gunpistol; }

// msgbaselist: each entry an ammo type, owner, enemy, conversion and ammo; entries past the map's bases
// are dropped
bool onbaselist(msgreader &r, const netmessage &m)
{
    growarray<clientcapturebase> &bases = r.cl.capture.bases;
    // The first integer is skipped and each base takes three. Seven integers give (7 - 1) / 3 = 2
    // entries, and an incomplete last entry is dropped by the division.
    int whole = (m.ints.count - 1) / 3;
    for(int i = 0; i < whole && i < bases.length(); i++)
    {
        clientcapturebase &b = bases[i];
        // Base 1 reads integers 4 to 6 and texts 2 and 3: owner first, then enemy.
        const int *f = &m.ints[1 + 3 * i];
        b.ammotype = f[0];
        b.owner.copy(m.text(2 * i));
        b.enemy.copy(m.text(2 * i + 1));
        b.converted = f[1];
        b.ammo = f[2];
    }
    return true;
}

// Applies a change to one base. Messages, sounds and the spark burst depend on comparing the
// report with the stored state, so the fields may only be overwritten after those comparisons.
bool onbasestatus(msgreader &r, const netmessage &m)
{
    captureclient &capture = r.cl.capture;
    fpsactor *me = r.cl.localactor;
    int i = m.ints[0], converted = m.ints[1], ammo = m.ints[2];
    // An index outside the list is ignored, yet the message still counts as handled.
    if(!capture.bases.inrange(i)) return true;
    clientcapturebase &b = capture.bases[i];
    fixedstring newowner(m.text(0));
    bool changed = strcmp(newowner.text, b.owner.text) != 0;
    // A base passing straight from one team to another is announced as captured only; the "lost"
    // line is for a base that ends up without an owner.
    if(!newowner.empty() && changed)
    {
        consolemsg(linegameevent, "\f2%s captured %s", newowner.text, b.label.text);
        if(!strcmp(newowner.text, me->team.text)) gameservices().emitsound(soundbasecaptured, nullptr);
    }
    else if(newowner.empty() && !b.owner.empty())
    {
        consolemsg(linegameevent, "\f2%s lost %s", b.owner.text, b.label.text);
        if(!strcmp(b.owner.text, me->team.text)) gameservices().emitsound(soundbaselost, nullptr);
    }
    if(changed) gameservices().burst(partspark, 200, 250, b.beaconpos);
    b.owner = newowner;
    b.enemy.copy(m.text(1));
    b.converted = converted;
    // Only a rise in the count plays the spawn sound, which is why b.ammo is updated afterwards.
    if(ammo > b.ammo) gameservices().emitsound(sounditemspawn, &b.pos);
    b.ammo = ammo;
    return true;
}

bool onteampoints(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    fixedstring team(m.text(0));
    int score = m.ints[0];
    teamscore *found = nullptr;
    for(teamscore &t : cl.capturescores)
        if(!strcmp(t.team.text, team.text))
        {
            found = &t;
            break;
        }
    // a server naming ever new teams cannot grow the list without bound
    if(!found && cl.capturescores.length() < maxteamscores)
    {
        found = &cl.capturescores.append(teamscore());
        found->team = team;
    }
    // When the list is full, a new team's score is not stored, but the message below can still
    // appear.
    if(found) found->score = score;
    if(score >= 10000) consolemsg(linegameevent, "team %s captured all bases", team.text);
    return true;
}

// Adds one pickup's worth of ammunition, capped at the maximum. With an amount of 10 and a maximum
// of 15, a player holding 8 ends at 15, not 18. The sound is played here and also queued as a cue
// for the server.
bool onrefillammo(msgreader &r, const netmessage &m)
{
    int ammotype = m.ints[0];
    if(!isammotype(ammotype)) return true;
    const pickupinfo &row = pickuptable[ammotype - 1];
    int &held = r.cl.localactor->ammo[ammotype];
    held = held + row.amount > row.maximum ? row.maximum : held + row.amount;
    gameservices().emitsound(row.sound, nullptr);
    r.com.queuegamemessage(makemsg(msgsoundcue, { row.sound }));
    return true;
}

// The values are absolute and replace what the player has; nothing is added up. The ammunition
// count is stored only for a valid ammo type.
bool onbaseheal(msgreader &r, const netmessage &m)
{
    fpsactor *me = r.cl.localactor;
    me->health = m.ints[0];
    me->armour = m.ints[1];
    if(isammotype(m.ints[2])) me->ammo[m.ints[2]] = m.ints[3];
    return true;
}

// These are the three models drawcapturebases chooses from, so a base changing hands finds its
// model already requested.
void captureclient::preloadbasemodels()
{
    static const char *const names[] = { "base/neutral", "base/red", "base/blue" };
    for(const char *name : names) acquiremodel(name, -1, true);
}

// the feet of a player: its position lowered by the eye height
static fvec3 feet(const fpsactor *d) { return d->pos - fvec3(0, 0, d->eyelevel); }

// Asks for ammunition once per visit to a base of the player's own team. lastrefillbase holds the
// base being visited; it goes back to -1 only when no base qualifies, which allows the next
// request.
void captureclient::autorefill()
{
    fpsactor *me = cl.localactor;
    if(modewithoutitems(cl.activemode) || !autorepammo || me->lifestate != bodyalive) return;
    for(int i = 0; i < bases.length(); i++)
    {
        clientcapturebase &b = bases[i];
        if(!isammotype(b.ammotype) || !baseradius(b.pos, me->pos) || strcmp(b.owner.text, me->team.text) ||
           b.pos.dist(feet(me)) >= 12)
            continue;
        // Still at the base handled earlier, so no second request is queued.
        if(i == lastrefillbase) return;
        if(b.ammo > 0 && me->ammo[b.ammotype] < pickuptable[b.ammotype - 1].maximum)
            cl.clientcom.queuegamemessage(makemsg(msgrefillammo));
        // Set even if nothing was requested because the base was empty or the player full. Such a
        // visit counts as handled until the player leaves or reaches another qualifying base.
        lastrefillbase = i;
        return;
    }
    lastrefillbase = -1;
}

// The manual request. Unlike autorefill it checks neither the owner nor lastrefillbase, so it can
// be repeated during one visit.
void captureclient::repammo()
{
    int m = cl.activemode;
    if((m >= 4 && m <= 11) || m == modeinstacapture || m == modecaptureregen || m == modeinstaassassin || m == modeinstactf ||
       m == modedemo)
        return;
    fpsactor *me = cl.localactor;
    for(clientcapturebase &b : bases)
    {
        if(!baseradius(b.pos, me->pos) || !isammotype(b.ammotype)) continue;
        // One base in range whose ammunition the player already holds in full is enough to cancel
        // the request.
        if(me->ammo[b.ammotype] >= pickuptable[b.ammotype - 1].maximum) return;
    }
    cl.clientcom.queuegamemessage(makemsg(msgrefillammo));
}

// Picks a base of the player's team, then a player start close to it, and returns the start's
// entity index. It returns -1 when no base qualifies. In modecaptureregen the base farthest from
// other teams' bases wins; in the other modes the nearest one does.
int captureclient::spawnentity(fpsactor *d)
{
    bool regen = cl.activemode == modecaptureregen;
    int n = bases.length();
    // a base's score: the distance to the nearest base another team holds
    growarray<float> score;
    for(int i = 0; i < n; i++)
    {
        // 1e10 stays as the score when no other team holds a base. It counts as farthest in
        // modecaptureregen and is rejected in the other modes.
        float best = 1e10f;
        for(int j = 0; j < n; j++)
        {
            if(bases[j].owner.empty() || !strcmp(bases[j].owner.text, bases[i].owner.text)) continue;
            float dist = bases[i].pos.dist(bases[j].pos);
            if(dist < best) best = dist;
        }
        score.append(best);
    }
    // The test for an empty owner keeps unowned bases from matching a player without a team.
    auto own = [&](int i) { return !strcmp(bases[i].owner.text, d->team.text) && !bases[i].owner.empty(); };
    int chosen = -1;
    for(int i = 0; i < n; i++)
    {
        if(!own(i) || !bases[i].enemy.empty()) continue;
        // With own bases 300 and 900 units from the nearest base of another team, modecaptureregen
        // takes the one at 900 and the other modes the one at 300. Bases under attack were skipped
        // above.
        if(regen ? chosen < 0 || score[i] > score[chosen] : score[i] < 1e10f && (chosen < 0 || score[i] < score[chosen]))
            chosen = i;
    }
    if(chosen < 0 && !regen)
    {
        // No quiet base qualified, so those under attack are now accepted by the same distance
        // rule.
        for(int i = 0; i < n; i++)
            if(own(i) && score[i] < 1e10f && (chosen < 0 || score[i] < score[chosen])) chosen = i;
        // Last resort for an attacked base without any rival base to measure against: the one with
        // the least conversion is chosen.
        if(chosen < 0)
            for(int i = 0; i < n; i++)
                if(own(i) && !bases[i].enemy.empty() && (chosen < 0 || bases[i].converted < bases[chosen].converted)) chosen = i;
    }
    score.release();
    if(chosen < 0) return -1;
    // the nearest and second nearest untagged player starts; a draw picks one of them
    const fvec3 &at = bases[chosen].pos;
    growarray<worldentity *> &ents = ::entitylist();
    int nearest = -1, second = -1;
    float nd = 1e16f, sd = 1e16f;
    for(int i = 0; i < ents.length(); i++)
    {
        worldentity *e = ents[i];
        if(!e || e->type != entplayerstart || e->attrib2) continue;
        float dist = e->position.dist(at);
        if(dist < nd)
        {
            // The old nearest moves down to second before it is replaced. Distances 50, 30, 40
            // leave 30 as nearest and 40 as second.
            second = nearest;
            sd = nd;
            nearest = i;
            nd = dist;
        }
        else if(dist < sd)
        {
            second = i;
            sd = dist;
        }
    }
    return nextrandom() & 1 ? nearest : second;
}

// drawing

static const char *const blipimages[3] = { "packages/hud/blip_red.png", "packages/hud/blip_grey.png",
                                           "packages/hud/blip_blue.png" };

// An empty team never counts as one's own, so unowned bases are not drawn in the friendly colour
// for a player without a team.
static bool ownteam(const fixedstring &team, const fpsactor *me) { return !team.empty() && !strcmp(team.text, me->team.text); }

// Draws the tethers first, then for each base its model, beacon, ammunition, label and meter. The
// tether part also updates capturebaseat, which remembers between calls whether a player was at a
// base.
void captureclient::drawcapturebases()
{
    fpsactor *me = cl.localactor;
    // Skipping the shadow map pass also leaves capturebaseat alone, so an arrival is not used up
    // by a pass that shows no effects.
    if(capturetether && !gameservices().inshadowmappass())
    {
        int count = cl.remoteactors.length();
        // The loop runs one step past the remote players; that last step, k == count, stands for
        // the local player.
        for(int k = 0; k <= count; k++)
        {
            fpsactor *d = k < count ? cl.remoteactors[k] : me;
            if(!d) continue;
            int was = d->capturebaseat;
            d->capturebaseat = -1;
            fvec3 tether = d->pos;
            // pos is at eye height, so this moves to the middle of the body. With eyelevel 14 and
            // headroom 1 the body spans -14 to 1, and the shift is -6.5.
            tether.z += (d->headroom - d->eyelevel) / 2;
            bool mine = !strcmp(d->team.text, me->team.text);
            auto arrival = [&]()
            {
                gameservices().explosion(tether, 4, mine ? partbeaconblue : partbeaconred, 250);
                gameservices().burst(partspark, 50, 250, tether);
            };
            if(d->lifestate == bodyalive)
                for(int i = 0; i < bases.length(); i++)
                {
                    clientcapturebase &b = bases[i];
                    if(!baseradius(b.pos, d->pos)) continue;
                    // Only a player whose team owns or is attacking the base gets a tether.
                    if(strcmp(b.owner.text, d->team.text) && strcmp(b.enemy.text, d->team.text)) continue;
                    gameservices().streak(b.beaconpos, tether, 0, mine ? partbeamblue : partbeamred);
                    if(was == -1) arrival();
                    d->capturebaseat = i;
                }
            // The same effect marks leaving: the player was at a base before this call and no base
            // claimed them now.
            if(d->capturebaseat < 0 && was >= 0) arrival();
        }
    }
    int mode = cl.activemode;
    bool noammo = mode == 4 || mode == 5 || mode == 8 || mode == 9 || mode == 13 || mode == 16 || mode == 18;
    for(clientcapturebase &b : bases)
    {
        const char *model = b.owner.empty() ? "base/neutral" : ownteam(b.owner, me) ? "base/blue" : "base/red";
        instancelight light;
        // If the entity is no longer found, the model is drawn without its light values instead of
        // being left out.
        worldentity *e = modeentity(b.ent, entbase);
        if(e)
        {
            light.colour = e->lightcolour;
            light.direction = e->lightdir;
        }
        gameservices().drawmodelinstance(e ? &light : nullptr, model, 0x117, b.pos, 0, 0, 0x15, nullptr, nullptr, 0, 0);
        gameservices().explosion(b.beaconpos, 5,
                                 b.owner.empty()        ? partbeaconneutral
                                 : ownteam(b.owner, me) ? partbeaconblue
                                                        : partbeaconred,
                                 0);
        if(!noammo && isammotype(b.ammotype))
        {
            const char *ammomodel = entitymodelfolder(firstpickuptype + b.ammotype - 1);
            if(ammomodel && mode == modecaptureregen)
            {
                fvec3 at = b.beaconpos, origin;
                raisetomodeltop(origin, ammomodel);
                // Moves the model down by half its height to centre it on the beacon, with a
                // slight bob of 0.05 units either way.
                at.z -= origin.z / 2 + sinf(cl.framemillis / 100.0f) / 20;
                gameservices().drawmodelinstance(nullptr, ammomodel, 0x117, at, cl.framemillis / 10.0f, 0, 0x15, nullptr, nullptr,
                                                 0, 0);
            }
            else if(ammomodel && mode == modecapture)
                for(int i = 0; i < b.ammo; i++)
                {
                    // One turn takes 4000 ms, and the items sit a fifth of a turn apart. At 1000
                    // ms item 0 is at a quarter turn, offset (0, 10), and item 1 at 0.45 of a
                    // turn.
                    float a = (cl.framemillis / 4000.0f + i / 5.0f) * 2 * (float)M_PI;
                    fvec3 at = b.pos + fvec3(10 * cosf(a), 10 * sinf(a), 4);
                    gameservices().drawmodelinstance(nullptr, ammomodel, 0x117, at, 0, 0, 0x15, nullptr, nullptr, 0, 0);
                }
        }
        fvec3 labelpos = b.beaconpos;
        labelpos.z += 6;
        fvec3 meterpos = b.beaconpos;
        meterpos.z += 9;
        if(b.enemy.empty())
        {
            // The text is kept in the base, not in a local, so the pointer handed over remains
            // valid after this function returns.
            b.labeltext = b.owner;
            gameservices().spawntextlabel(labelpos, b.labeltext.text,
                                          b.owner.empty()        ? partlabelgreen
                                          : ownteam(b.owner, me) ? partlabelblue
                                                                 : partlabelred,
                                          0);
        }
        else if(!b.owner.empty())
        {
            b.labeltext = b.owner;
            bool own = ownteam(b.owner, me);
            gameservices().spawntextlabel(labelpos, b.labeltext.text, own ? partlabelblue : partlabelred, 0);
            // A held base fills its meter over 200, an unowned one over 100 in the branch below. A
            // conversion of 50 shows as 0.25 here and 0.5 there.
            gameservices().meter(meterpos, b.converted / 200.0f, own ? partmetervsred : partmetervsblue, 0);
        }
        else
        {
            b.labeltext = b.enemy;
            bool own = ownteam(b.enemy, me);
            gameservices().spawntextlabel(labelpos, b.labeltext.text, own ? partlabelblue : partlabelred, 0);
            gameservices().meter(meterpos, b.converted / 100.0f, own ? partmeterblue : partmeterred, 0);
        }
    }
}

// the radar square's place on the HUD, 1800 units high
static void radarsquare(int w, int h, int &x, int &s)
{
    // For a 1600 by 1200 screen the HUD is 2400 wide, giving x = 2040 and s = 300, so the square
    // ends at 2340.
    x = (w * 1800 / h) * 34 / 40;
    s = w * 225 / h;
}

static void drawradarback(int x, int s)
{
    gameservices().hudblend(true);
    gameservices().hudimage("packages/hud/radar.png", (float)x, 45, (float)(x + s), (float)(45 + s), 0, 0, 1, 1);
}

// A range of 0, as with one base, or one above the limit falls back to the limit. This keeps the
// result usable as a divisor while the limit is positive.
float radarscale(float range, int maxradarscale) { return range > 0 && range <= maxradarscale ? range : (float)maxradarscale; }

// Turns a world position into an offset from the player, rotated by the view's yaw. Anything
// farther than 0.95 r is pulled in to that distance, so distant bases stay on the rim of the
// radar.
void radaroffset(const fpsactor *d, const fvec3 &pos, float r, float &rx, float &ry)
{
    float dx = pos.x - d->pos.x, dy = pos.y - d->pos.y;
    float len = sqrtf(dx * dx + dy * dy);
    if(len >= 0.95f * r && len > 0)
    {
        // With r = 100 and an offset of (300, 400) the length is 500 and the factor 0.19, giving
        // (57, 76), which is 95 long.
        dx *= 0.95f * r / len;
        dy *= 0.95f * r / len;
    }
    float a = -d->yaw * (float)M_PI / 180;
    rx = dx * cosf(a) - dy * sinf(a);
    ry = dy * cosf(a) + dx * sinf(a);
}

void drawradarcountdown(fpsclient &cl, fpsactor *d, int wait, int w, int h, int x, int s)
{
    if(d->lifestate != bodydead || !wait) return;
    // Whole elapsed seconds are subtracted: with a wait of 5 and 3200 ms since death, 2 is shown.
    int n = wait - (cl.framemillis - d->deathtime) / 1000;
    if(n < 0) n = 0;
    // For 100 ms after a blocked spawn attempt the number gets a colour prefix. The comparison
    // with deathtime ignores attempts from before this death.
    bool refused =
        n > 0 && d == cl.localactor && cl.spawnblockedtime >= d->deathtime && cl.framemillis - cl.spawnblockedtime < 100;
    fixedstring text;
    fixedformat(text, "%s%d", refused ? "\f3" : "", n);
    // The text is drawn in a space half as large, hence the halved coordinates below. The 1800
    // space has to be restored for whatever is drawn next.
    gameservices().hudspace(w * 900 / h, 900);
    int o = n >= 10 ? 28 : 16;
    gameservices().hudtext(text.text, (x + s / 2) / 2 - o, (s / 2 + 45) / 2 - 32);
    gameservices().hudspace(w * 1800 / h, 1800);
}

// A selection of 1 draws the local team's bases, 0 the unowned, -1 those of other teams and -2
// those another team is attacking. The team is always the local player's, while position and yaw
// come from d.
void captureclient::drawbaseblips(fpsactor *d, int x, int y, int s, int selection, bool skipattacked)
{
    const char *image = blipimages[selection < 0 ? 0 : selection > 0 ? 2 : 1];
    fpsactor *me = cl.localactor;
    float r = radarscale(radarrange, cl.maxradarscale);
    for(clientcapturebase &b : bases)
    {
        if(skipattacked && !b.enemy.empty()) continue;
        bool match = selection == 1    ? ownteam(b.owner, me)
                     : selection == 0  ? b.owner.empty()
                     : selection == -1 ? !b.owner.empty() && !ownteam(b.owner, me)
                                       : !b.enemy.empty() && !ownteam(b.enemy, me);
        if(!match) continue;
        float rx, ry;
        radaroffset(d, b.pos, r, rx, ry);
        // A blip is 0.05 s wide, and the 0.05 subtracted centres it. At the rim, rx = 0.95 r puts
        // its right edge exactly on the square's edge, which is why radaroffset limits to 0.95.
        float bx = x + s / 2.0f * (rx / r + 1 - 0.05f), by = y + s / 2.0f * (ry / r + 1 - 0.05f);
        gameservices().hudimage(image, bx, by, bx + s * 0.05f, by + s * 0.05f, 0, 0, 1, 1);
    }
}

void captureclient::drawcaptureradar(fpsactor *d, int w, int h)
{
    int x, s;
    radarsquare(w, h, x, s);
    drawradarback(x, s);
    // In the second half of each second attacked bases are left out of the owner colours, and
    // those attacked by another team are drawn red instead. The alternation makes them blink.
    bool blink = cl.framemillis % 1000 >= 500;
    drawbaseblips(d, x, 45, s, 1, blink);
    drawbaseblips(d, x, 45, s, 0, blink);
    drawbaseblips(d, x, 45, s, -1, blink);
    if(blink) drawbaseblips(d, x, 45, s, -2, false);
    int mode = cl.activemode;
    bool insta = mode == 4 || mode == 5 || mode == 8 || mode == 9 || mode == 13 || mode == 16 || mode == 18;
    // These are the seconds drawradarcountdown counts down; 0 makes it draw nothing. The insta
    // modes are the same ones in which drawcapturebases shows no ammunition.
    int wait = mode == modecaptureregen ? 0 : insta ? 5 : 10;
    drawradarcountdown(cl, d, wait, w, h, x, s);
}

// Draws the backdrop and hands back its place, so a caller can put its own blips on the same
// square drawcaptureradar uses.
void drawmoderadarsquare(int w, int h, int &x, int &s)
{
    radarsquare(w, h, x, s);
    drawradarback(x, s);
}
