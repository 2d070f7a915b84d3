// Assassin on the server: every player hunts targets drawn at random; a kill of a target scores,
// any other kill costs a frag and turns the victim on its killer.
#include "common/random.h"
#include "fps/server.h"

// removes every occurrence; true when there was one
static bool removetarget(playerrecord *hunter, playerrecord *target)
{
    bool found = false;
    for(int i = hunter->targetlist.count - 1; i >= 0; i--)
        if(hunter->targetlist[i] == target)
        {
            hunter->targetlist.remove(i);
            found = true;
        }
    return found;
}

void forgethunts(fpsserver &s, playerrecord *ci)
{
    for(playerrecord *o : s.clients) removetarget(o, ci);
    ci->targetlist.clear();
}

void assassinservmode::gathereligible()
{
    eligibleplayers.clear();
    for(playerrecord *o : server->clients)
        if(o->state == statealive || o->state == statedead) eligibleplayers.append(o);
}

playerrecord *assassinservmode::drawtarget(playerrecord *avoid, playerrecord *avoidtoo)
{
    // drawn among the allowed players themselves, so the draw always ends
    growarray<playerrecord *> allowed;
    for(playerrecord *o : eligibleplayers)
        if(o != avoid && o != avoidtoo) allowed.append(o);
    if(allowed.empty()) return nullptr;
    return allowed[(int)((nextrandom() & 0xFFFFFF) % (unsigned)allowed.count)];
}

void assassinservmode::assigntarget(playerrecord *hunter, playerrecord *target)
{
    hunter->targetlist.append(target);
    server->sendmsg(hunter->cn, makemsg(msgtargetgained, { target->cn }));
    server->sendmsg(target->cn, makemsg(msghuntergained, { hunter->cn }));
}

void assassinservmode::filltargets()
{
    gathereligible();
    if(eligibleplayers.count < 2) return;
    for(int i = 0; i < eligibleplayers.count; i++)
    {
        playerrecord *p = eligibleplayers[i];
        if(!p->targetlist.empty()) continue;
        if(playerrecord *t = drawtarget(p)) assigntarget(p, t);
    }
}

void assassinservmode::onjoinplay(playerrecord *ci)
{
    (void)ci;
    filltargets();
}
void assassinservmode::onplayerspawn(playerrecord *ci)
{
    (void)ci;
    filltargets();
}

int assassinservmode::killscore(playerrecord *victim, playerrecord *actor)
{
    if(victim == actor || !victim || !actor) return -1;
    if(actor->targetlist.find(victim) >= 0) return 1;
    if(victim->targetlist.find(actor) >= 0) return 0;
    return -1;
}

void assassinservmode::onplayerdeath(playerrecord *victim, playerrecord *actor)
{
    if(!actor || actor == victim) return;
    if(removetarget(actor, victim))
    {
        if(!actor->targetlist.empty()) return;
        gathereligible();
        if(eligibleplayers.count < 2) return;
        playerrecord *t = drawtarget(actor, eligibleplayers.count == 2 ? nullptr : victim);
        if(t) assigntarget(actor, t);
    }
    else if(victim->targetlist.find(actor) < 0) assigntarget(victim, actor);
}

void assassinservmode::onleaveplay(playerrecord *ci, bool disconnecting)
{
    for(playerrecord *t : ci->targetlist) server->sendmsg(t->cn, makemsg(msghunterlost, { ci->cn }));
    ci->targetlist.clear();
    gathereligible();
    int at = eligibleplayers.find(ci);
    if(at >= 0) eligibleplayers.remove(at);
    // every client's list, whatever its state: none may keep a client that leaves
    for(playerrecord *p : server->clients)
    {
        if(p == ci || !removetarget(p, ci)) continue;
        server->sendmsg(p->cn, makemsg(msgtargetlost, { ci->cn }));
        if(p->targetlist.empty() && eligibleplayers.count > 1 && eligibleplayers.find(p) >= 0)
            if(playerrecord *t = drawtarget(p)) assigntarget(p, t);
    }
    if(!disconnecting)
    {
        server->sendmsg(ci->cn, makemsg(msgtargetsreset));
        server->sendmsg(ci->cn, makemsg(msghuntersreset));
    }
}

void assassinservmode::restartmode(bool emptymap)
{
    (void)emptymap;
    // the clients forget their hunts at the map start: so does the server
    for(playerrecord *o : server->clients) o->targetlist.clear();
}
