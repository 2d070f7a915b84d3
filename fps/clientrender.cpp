// The fps game's objects in the 3D view: the players with their team models, animations, held
// weapons, power-ups, armour and name labels, then monsters, movables, items, bouncing bodies,
// rockets and flags, all between one opening and one flush of the model batch. The model layer is
// reached through the engine's client services, so the choices are tested without a window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/core/ident.h"
#include "engine/model/mapmodels.h"
#include "engine/world/entities.h"
#include "fps/client.h"
#include "fps/gamecues.h"

// animcode numbers of the game's animations and the loop bit
enum
{
    animpunch = 7,
    animshoot = 8,
    animtaunt = 15,
    animwin = 16,
    animlose = 17,
    animvwep = 20,
    animshield = 21,
    animpowerup = 22,
    animmapmodel = 23,
    // This bit lies above the animation numbers, so it can be or-ed into one of them: animwin |
    // animloop is 0x110.
    animloop = 0x100
};

fpsrender::fpsrender(fpsclient &owner) : cl(owner)
{
    // The two test switches are registered without identpersist, unlike the two look settings.
    registerintvar("playermodel", 0, 0, 2, &playermodel, nullptr, identpersist);
    registerintvar("testquad", 0, 0, 1, &testquad, nullptr, 0);
    registerintvar("testarmour", 0, 0, 1, &testarmour, nullptr, 0);
    registerintvar("teamskins", 0, 0, 1, &teamskins, nullptr, identpersist);
}

// Both lists only borrow: bestplayers holds actors and bestteams points at name texts, so just the
// arrays' own storage is released.
fpsrender::~fpsrender()
{
    bestplayers.release();
    bestteams.release();
}

namespace
{
// One team's running total. The name is a borrowed pointer into a score row, a default team name
// or a player's own team text, so a pair must not outlive those.
struct teampoints
{
    const char *team;
    int score;
};
// adds points to a team's pair, appending the team when it is new
void addteampoints(growarray<teampoints> &pairs, const char *team, int points)
{
    // Names are compared by text because the same team can arrive through different buffers, for
    // instance from defaultteams and from a player.
    for(teampoints &p : pairs)
        if(!strcmp(p.team, team))
        {
            p.score += points;
            return;
        }
    pairs.append({ team, points });
}
} // namespace

// Refreshes one of the two winner lists: bestteams in a team mode, bestplayers otherwise. More
// than one entry means a tie for first place. buildattachments reads the lists to choose between
// the win and lose poses, so this has to run before the players are drawn in an intermission.
void fpsrender::findwinners(int mode)
{
    if(modehasteams(mode))
    {
        bestteams.clear();
        growarray<teampoints> pairs;
        if(modehasbases(mode))
            for(teamscore &t : cl.capturescores) pairs.append({ t.team.text, t.score });
        else if(modehasflags(mode))
            for(clientctfflag &f : cl.ctfmode.flags)
            {
                // The team number indexes defaultteams after subtracting one, so values other than
                // 1 and 2 have to be dropped first.
                if(!f.score || (f.team != 1 && f.team != 2)) continue;
                addteampoints(pairs, defaultteams[f.team - 1], f.score);
            }
        // In the capture and flag modes the players add 0 points. They still enter their team, so
        // a side that has scored nothing is listed and can share first place at 0.
        bool countfrags = !modehasbases(mode) && !modehasflags(mode);
        for(int i = 0; i < cl.dynentcount(); i++)
        {
            dynbody *b = cl.dynentbyindex(i);
            if(!b || b->bodyrole != bodyplayer) continue;
            fpsactor *d = (fpsactor *)b;
            addteampoints(pairs, d->team.text, countfrags ? d->frags : 0);
        }
        // Highest score first; the name decides between equal scores, which keeps the order
        // independent of the order of the players.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const teampoints &a, const teampoints &b)
                         {
                             if(a.score != b.score) return a.score > b.score;
                             return strcmp(a.team, b.team) < 0;
                         });
        // Scores of 5, 5 and 3 leave two winning teams. With no pairs the loop body does not run,
        // so pairs[0] is not read.
        for(teampoints &p : pairs)
            if(p.score == pairs[0].score) bestteams.append(p.team);
        pairs.release();
    }
    else
    {
        bestplayers.clear();
        for(int i = 0; i < cl.dynentcount(); i++)
        {
            dynbody *b = cl.dynentbyindex(i);
            if(b && b->bodyrole == bodyplayer && b->lifestate != bodyspectator) bestplayers.append((fpsactor *)b);
        }
        // scoreorderbefore puts the most frags first, so the winners form a prefix of the list.
        // Frags of 12, 12 and 9 give a keep of 2, and an empty list gives 0.
        std::stable_sort(bestplayers.begin(), bestplayers.end(), scoreorderbefore);
        int keep = 0;
        while(keep < bestplayers.length() && bestplayers[keep]->frags == bestplayers[0]->frags) keep++;
        bestplayers.setcount(keep);
    }
}

// Returns 0 for no team colour, 1 for blue and 2 for red. The number picks both the model in
// buildattachments and the label colour in drawactorsandshots. Target modes are tested first, so
// there the colour tells targets and hunters apart whatever the team names are. In team modes it
// is relative to the local player: the own team is blue.
int fpsrender::teamcolour(fpsactor *d, int mode)
{
    if(modehastargets(mode)) return cl.assassinmode.istarget(d) ? 2 : cl.assassinmode.ishunter(d) ? 0 : 1;
    if(modehasteams(mode)) return !strcmp(d->team.text, cl.localactor->team.text) ? 1 : 2;
    return teamskins ? 2 : 0;
}

void fpsrender::buildlabel(fpsactor *d)
{
    // a shared or empty name is told apart by the client number; "@" has the particle keep its own copy
    fixedstring label;
    label.copy(cl.displayname(d, nullptr, "@"));
    // Only health above the usual 100 is shown: a maximum of 150 appends " +50".
    if(d->maxhealth > 100)
    {
        fixedstring extra;
        fixedformat(extra, " +%d", d->maxhealth - 100);
        label.append(extra);
    }
    d->infolabel.copy(label);
}

// Chooses one animation and up to three attached models, then draws the player. The intermission
// pose goes before a taunt, and a taunt before the weapon's own animation, which is the starting
// value.
void fpsrender::buildattachments(fpsactor *d, const playermodeldef &row, int colour)
{
    int weapon = d->selectedweapon;
    int anim = weapon != gunfist ? animshoot : animpunch;
    // The weapon table is read only for a number within its range and a row without a weapon model
    // of its own; the other cases use 300. An attackdelay of 500 would give 550.
    int delay = row.weaponmodel || weapon < 0 || weapon >= weaponcount ? 300 : weapontable[weapon].attackdelay + 50;
    int basetime = d->lastaction;
    int now = cl.framemillis;
    // Living players strike a looping pose timed from the current frame. A dead body is left out
    // and keeps the values chosen above.
    if(cl.inintermission && d->lifestate != bodydead)
    {
        basetime = now;
        delay = 1000;
        bool won = false;
        if(modehasteams(cl.activemode))
        {
            for(const char *t : bestteams)
                if(!strcmp(t, d->team.text)) won = true;
        }
        else won = bestplayers.find(d) >= 0;
        anim = (won ? animwin : animlose) | animloop;
    }
    else if(d->lifestate == bodyalive && d->lasttaunt && now - d->lasttaunt < 1000 && now - d->lastaction > delay)
    {
        anim = animtaunt;
        basetime = d->lasttaunt;
        delay = 1000;
    }
    // At most three of the four entries are filled: weapon, power-up and shield. The array is
    // handed on without a count.
    tagattachment a[4];
    int n = 0;
    // The bounds guard the index into weaponattachmodels. A row with its own weapon model uses it
    // for each of these weapons except the fist, which then shows nothing in the hand.
    if(weapon >= 0 && weapon < 7 && (!row.weaponmodel || weapon != gunfist))
    {
        a[n].name = row.weaponmodel ? row.weaponmodel : weaponattachmodels[weapon];
        a[n].tag = "tag_weapon";
        a[n++].animcode = animvwep | animloop;
    }
    if(d->lifestate == bodyalive)
    {
        if((testquad || d->quadleft) && row.quadmodel)
        {
            a[n].name = row.quadmodel;
            a[n].tag = "tag_powerup";
            a[n++].animcode = animpowerup | animloop;
        }
        if(testarmour || d->armour)
        {
            // the kind comes from the network: only the three rows pick a model
            const char *armour = row.armourmodels[std::clamp(d->armourkind, 0, 2)];
            if(armour)
            {
                a[n].name = armour;
                a[n].tag = "tag_shield";
                a[n++].animcode = animshield | animloop;
            }
        }
    }
    const char *name = colour == 1 ? row.bluemodel : colour == 2 ? row.redmodel : row.folder;
    gameservices().drawactormodel(d, name, n ? a : nullptr, anim, delay, basetime, cl.inintermission ? 0 : d->deathtime, 0);
}

// Runs once per frame for the whole scene. Everything drawn here belongs between openmodelbatch
// and flushmodelbatches, so leave no early return between them; the loops skip single objects with
// continue instead.
void fpsrender::drawactorsandshots(int mode)
{
    if(cl.inintermission) findwinners(mode);
    gameservices().openmodelbatch();
    const playermodeldef &row = cl.currentplayermodel();
    fpsactor *self = cl.localactor;
    bool outside = gameservices().viewoutsideplayer();
    // a spectator looking out of the followed player does not draw it
    fpsactor *hidden = nullptr;
    if(cl.isspectator(self) && cl.remoteactors.inrange(cl.followcn) && !outside) hidden = cl.remoteactors[cl.followcn];
    for(fpsactor *d : cl.remoteactors)
    {
        // The array is indexed by client number, so it can have null slots.
        if(!d || d == hidden || d->lifestate == bodyspectator || d->lifestate == bodyspawning) continue;
        int colour = teamcolour(d, mode);
        // A dead body with an overkill of 50 or more is no longer drawn as a player; the monsters
        // below follow the same limit.
        if(d->lifestate != bodydead || d->overkill < 50) buildattachments(d, row, colour);
        buildlabel(d);
        if(d->lifestate != bodydead)
        {
            static const int labelkinds[3] = { partlabelgreen, partlabelblue, partlabelred };
            gameservices().spawntextlabel(d->pos + fvec3(0, 0, d->headroom + 4), d->infolabel.text, labelkinds[colour], 1);
        }
    }
    // The own body is drawn only when the camera is outside it, and not while spectating a
    // followed player. Colour 1 matches teamcolour, where the own side is blue.
    if(outside && !(cl.isspectator(self) && cl.followedplayer()))
        buildattachments(self, row, modehasteams(mode) || modehastargets(mode) || teamskins ? 1 : 0);

    for(fpsmonster *m : cl.monsters.monsters)
    {
        if(m->lifestate == bodydead && m->overkill >= 50) continue;
        // A kind outside the table falls back to row 0 rather than reading past its end.
        const monsterdef &def = cl.monsters.table[m->kind >= 0 && m->kind < monsterkinds ? m->kind : 0];
        tagattachment a[2];
        a[0].name = def.weaponmodel.text;
        a[0].tag = "tag_weapon";
        a[0].animcode = animvwep | animloop;
        gameservices().drawactormodel(m, def.model.text, def.weaponmodel.text[0] ? a : nullptr,
                                      m->aistate == msrecover ? -animshoot : 0, 300, m->lastaction, m->deathtime, 0);
    }

    for(movableprop *p : cl.movables.movables)
    {
        if(p->lifestate != bodyalive) continue;
        mapmodelentry *mm = mapmodelat(p->mapmodel);
        if(!mm || !mm->name[0]) continue;
        // The position is at eye height, so the eye level is taken off to stand the model on its
        // base.
        gameservices().drawmodelinstance(nullptr, mm->name, animmapmodel | animloop, p->pos - fvec3(0, 0, p->eyelevel), p->yaw, 0,
                                         0x57, p, nullptr, 0, 0);
    }

    int now = cl.framemillis;
    for(worldentity *e : cl.entities.ents)
    {
        if(!e) continue;
        const char *name = nullptr;
        // The yaw is the clock divided by this: 10 turns a model by 100 a second, and 1 turns it
        // ten times as fast.
        float divisor = 10;
        if(e->type == entcarrot || e->type == entrespawnpoint)
        {
            name = entitymodelfolder(e->type);
            if(e->attrib2) divisor = 1;
        }
        else if(e->type == entteleport)
        {
            // For a teleport, a negative attrib2 hides the model, a positive one is a map model
            // number and 0 means the standard model.
            if(e->attrib2 < 0) continue;
            if(e->attrib2 > 0)
            {
                mapmodelentry *mm = mapmodelat(e->attrib2);
                name = mm && mm->name[0] ? mm->name : nullptr;
            }
            else name = entitymodelfolder(e->type);
        }
        else if(e->type >= firstpickuptype && e->type <= lastpickuptype)
        {
            if(!e->spawned) continue;
            name = entitymodelfolder(e->type);
        }
        if(!name) continue;
        fvec3 p = e->position;
        // Makes the item bob between 0.95 and 1.05 above its place. Adding the position to the
        // phase keeps neighbours from moving in step.
        p.z += 1 + sinf(now / 100.0f + e->position.x + e->position.y) / 20;
        instancelight light;
        light.colour = e->lightcolour;
        light.direction = e->lightdir;
        gameservices().drawmodelinstance(&light, name, animmapmodel | animloop, p, now / divisor, 0, 0x17, nullptr, nullptr, 0,
                                         0);
    }

    for(bouncebody *b : cl.weapons.bouncers)
    {
        // The drawn place is shifted by an offset that shrinks with offsettime: all of it at 500,
        // half at 250, none at 0. The rockets below use the same blend.
        fvec3 p = b->pos + b->offset * (b->offsettime / 500.0f);
        fvec3 v = b->velocity + b->fallvelocity;
        // A slow body keeps its last yaw, so it does not swing about as its direction becomes
        // meaningless near rest.
        if(v.magnitude() > 25)
        {
            float yaw, pitch;
            anglesfromdir(v, yaw, pitch);
            b->yaw = yaw + 90;
        }
        // the body's animation number stays the same all its life
        unsigned variant = b->animid >> 8;
        const char *name = "projectiles/grenade";
        int flags = 0x65;
        // Declared outside the branch because name may point into it until the draw call.
        fixedstring debris;
        if(b->kind == bouncegib)
        {
            name = variant & 0x40 ? "gibh" : "gibc";
            flags = 0x67;
        }
        else if(b->kind == bouncedebris || b->kind == bouncebarreldebris)
        {
            // Bits 6 and 7 of the variant give 1 to 4: a variant of 0x80 makes "debris/debris03".
            fixedformat(debris, b->kind == bouncedebris ? "debris/debris0%d" : "barreldebris/debris0%d",
                        1 + ((variant >> 6) & 3));
            name = debris.text;
            flags = 0x07;
        }
        gameservices().drawmodelinstance(&b->light, name, animmapmodel | animloop, p, b->yaw, -b->spin, flags, nullptr, nullptr,
                                         0, 0);
    }

    for(missile &m : cl.weapons.missiles)
    {
        if(m.weapon != gunrocket) continue;
        fvec3 p = m.pos + m.offset * (m.offsettime / 500.0f);
        // At the destination the direction would have no length and could not be normalized.
        if(p == m.dest) continue;
        fvec3 v = m.dest - p;
        v.normalize();
        float yaw, pitch;
        anglesfromdir(v, yaw, pitch);
        gameservices().drawmodelinstance(&m.light, "projectiles/rocket", animmapmodel | animloop, p + v * 3, yaw + 90, pitch,
                                         0x45, nullptr, nullptr, 0, 0);
    }

    if(modehasbases(mode)) cl.capture.drawcapturebases();
    else if(modehasflags(mode))
    {
        int ownteam = flagteamindex(self->team.text);
        for(clientctfflag &f : cl.ctfmode.flags)
        {
            worldentity *e = modeentity(f.ent, entflag);
            // A flag on the ground with a negative x has no place to be shown; a carried flag is
            // not held back by this.
            if(!e || (!f.carrier && f.dropped && f.droppos.x < 0)) continue;
            fvec3 p;
            float angle;
            cl.ctfmode.shownposition(f, p, angle);
            instancelight light;
            light.colour = e->lightcolour;
            light.direction = e->lightdir;
            bool home = !f.carrier && !f.dropped;
            // Only a flag at home uses the light stored with its entity, since that light belongs
            // to that spot.
            gameservices().drawmodelinstance(home ? &light : nullptr, f.team == ownteam ? "flags/blue" : "flags/red",
                                             animmapmodel | animloop, p, angle, 0, home ? 0x25 : 0x65, nullptr, nullptr, 0, 0);
        }
    }
    gameservices().flushmodelbatches();
}

void fpsclient::loadgamemodels()
{
    // The list depends on the mode, the chosen player model and the monster table, so these must
    // be set before the call.
    listgamemodels(
        activemode, render.playermodel, monsters.table, [](const char *name, void *) { acquiremodel(name, -1, true); }, nullptr);
}
