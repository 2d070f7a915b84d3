// The assassin modes on the client: whom the local player hunts and who hunts it, kept from the
// server's target and hunter messages, the relation its kill lines name, and the radar showing them.
#include "engine/core/console.h"
#include "engine/world/entities.h"
#include "fps/client.h"
#include "fps/clientreaders.h"
#include "fps/messages.h"

void assassinmodeclient::setupmap()
{
    targets.clear();
    hunters.clear();
    growarray<fvec3> points;
    for(worldentity *e : ::entitylist())
        if(e && (e->type == entplayerstart || e->type >= firstpickuptype)) points.append(e->position);
    radarrange = radarrangeof(points.items, points.length());
    points.release();
}

// every occurrence out, the order of the rest kept
static void removeall(growarray<fpsactor *> &list, fpsactor *d)
{
    int kept = 0;
    for(int i = 0; i < list.length(); i++)
        if(list[i] != d) list[kept++] = list[i];
    list.setcount(kept);
}

void assassinmodeclient::forget(fpsactor *d)
{
    removeall(targets, d);
    removeall(hunters, d);
}

bool ontargetsreset(msgreader &r, const netmessage &)
{
    r.cl.assassinmode.targets.clear();
    return true;
}

bool onhuntersreset(msgreader &r, const netmessage &)
{
    r.cl.assassinmode.hunters.clear();
    return true;
}

// msgtargetgained, msghuntergained: a player joins the list once
bool onhuntedgained(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    int cn = m.ints[0];
    fpsactor *d = cn == cl.localactor->clientnum ? cl.localactor : cl.clientbynumber(cn);
    growarray<fpsactor *> &list = m.type == msgtargetgained ? cl.assassinmode.targets : cl.assassinmode.hunters;
    if(d && list.find(d) < 0) list.append(d);
    return true;
}

// msgtargetlost, msghunterlost
bool onhuntedlost(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    int cn = m.ints[0];
    if(!cl.remoteactors.inrange(cn) || !cl.remoteactors[cn]) return true;
    removeall(m.type == msgtargetlost ? cl.assassinmode.targets : cl.assassinmode.hunters, cl.remoteactors[cn]);
    return true;
}

void assassinmodeclient::reportkill(fpsactor *victim, fpsactor *killer, int kind)
{
    fpsactor *me = cl.localactor;
    if(victim == me)
    {
        bool hunter = ishunter(killer);
        const char *relation = hunter ? "assassin" : istarget(killer) ? "target" : "friend";
        consolemsg(kind, "\f2you got fragged by %s (%s)", cl.displayname(killer), relation);
        // its hunt succeeded: the server gives it a new target
        if(hunter) removeall(hunters, killer);
    }
    else if(killer == me)
    {
        bool target = istarget(victim);
        const char *relation = target ? "target +1" : ishunter(victim) ? "assassin +0" : "friend -1";
        consolemsg(kind, "\f2you fragged %s (%s)", cl.displayname(victim), relation);
        if(target) removeall(targets, victim);
    }
    else
    {
        fixedstring name;
        name.copy(cl.displayname(killer));
        consolemsg(kind, "\f2%s fragged %s", name.text, cl.displayname(victim));
    }
}

// blips of one list: each player's offset cut to the radar's range r (radaroffset cuts at 95% of the
// range it is given) and turned by the local player's yaw, inside 95% of the square
static void drawblips(const growarray<fpsactor *> &list, const char *image, fpsactor *me, float r, int x, int s)
{
    for(fpsactor *d : list)
    {
        float rx, ry;
        radaroffset(me, d->pos, r / 0.95f, rx, ry);
        float bx = x + (rx / r + 1) * s * 0.5f * 0.95f, by = 45 + (ry / r + 1) * s * 0.5f * 0.95f;
        gameservices().hudimage(image, bx, by, bx + s * 0.05f, by + s * 0.05f, 0, 0, 1, 1);
    }
}

void assassinmodeclient::drawradar(int w, int h)
{
    fpsactor *me = cl.localactor;
    int x, s;
    drawmoderadarsquare(w, h, x, s);
    float r = radarscale(radarrange, cl.maxradarscale);
    drawblips(hunters, "packages/hud/blip_grey.png", me, r, x, s);
    drawblips(targets, "packages/hud/blip_red.png", me, r, x, s);
    drawradarcountdown(cl, me, 10, w, h, x, s);
}
