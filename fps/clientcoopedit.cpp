// Cooperative editing on the fps client: the report of each local edit to the server, and the replay
// of the other editors' edits, entity changes, remips, new maps and edit-mode switches. Every replay is
// checked against this client's world first and applied as a remote edit, which is never reported again.
#include "common/random.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/edit/copypaste.h"
#include "engine/edit/editops.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/world/remip.h"
#include "fps/client.h"
#include "fps/clientreaders.h"
#include "fps/coopedit.h"
#include "fps/gamecues.h"

void fpsclient::editperformed(cubeselection &sel, int op, int arg1, int arg2, int)
{
    if(activemode != modecoopedit) return;
    if(op == editopremip)
    {
        clientcom.queuegamemessage(makemsg(msgoptimizeworld));
        return;
    }
    // the operation and message orders are held in step by the checks in fps/coopedit.cpp
    int type = msgpushfaces + op;
    if(type < msgpushfaces || type > msgclearselection) return;
    int fields[15];
    selectiontowire(sel, fields);
    int extra = expectedmsgsize(type) - 14;
    if(extra > 0) fields[13] = arg1;
    if(extra > 1) fields[14] = arg2;
    netmessage m;
    m.type = type;
    m.ints.appendrange(fields, 13 + extra);
    clientcom.queuegamemessage(m);
}

// the editor's copy buffer of a remote editor
static editclipboard *clipboardof(fpsactor *d) { return (editclipboard *)d->copybuffer; }

// msgeditortoggle: the sender enters or leaves edit mode; leaving while it died restores the death
static void editortoggle(fpsclient &cl, fpsactor *d, bool on)
{
    if(on)
    {
        d->savedstate = d->lifestate;
        d->lifestate = bodyediting;
        return;
    }
    d->lifestate = d->savedstate;
    if(d->lifestate != bodydead) return;
    d->deathtime = cl.framemillis;
    d->overkill = 0;
    int sound = sounddeath1 + (nextrandom() & 1);
    if(d == cl.localactor)
    {
        cl.scoreboardshown = true;
        assignintvar("zoom", -1, true);
        d->attacking = false;
        d->pitch = d->roll = 0;
        gameservices().emitsound(sound, nullptr);
    }
    else
    {
        d->forwardmove = d->sidemove = 0;
        d->physpos = d->pos;
        d->interpdelta = fvec3();
        gameservices().emitsound(sound, &d->pos);
    }
}

bool oneditortoggle(msgreader &r, const netmessage &m)
{
    if(r.d) editortoggle(r.cl, r.d, m.ints[0] != 0);
    return true;
}

// index, position times 16, type and four attributes
bool onentitychange(msgreader &r, const netmessage &m)
{
    const int *f = m.ints.items;
    if(!entityeditvalid(f[0], f[4]))
    {
        consolemsg(lineerrorkind, "%s sent an entity edit that does not fit the map, skipped", r.cl.displayname(r.d));
        return true;
    }
    applyentedit(f[0], fvec3(unpackx16(f[1]), unpackx16(f[2]), unpackx16(f[3])), f[4], f[5], f[6], f[7], f[8]);
    return true;
}

bool onoptimizeworld(msgreader &r, const netmessage &)
{
    consoleinfo("%s remipped", r.cl.displayname(r.d));
    remipoctants(false);
    return true;
}

bool onblankmap(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    fpsactor *d = r.d;
    int size = m.ints[0];
    // a new world comes only from a fellow editor
    if(cl.activemode != modecoopedit) return true;
    bool grown = size < 0;
    if(grown ? !growworld(true) : !freshworld(size, true, "")) return true;
    if(d && d != cl.localactor)
    {
        if(grown) consoleinfo("%s enlarged the map to size %d", cl.displayname(d), worldspanbits);
        else consoleinfo("%s started a new map of size %d", cl.displayname(d), worldspanbits);
    }
    return true;
}

// msgpushfaces .. msgclearselection: the selection, then up to two operation fields
bool oncelledit(msgreader &r, const netmessage &m)
{
    fpsclient &cl = r.cl;
    fpsactor *d = r.d;
    int type = m.type;
    cubeselection sel;
    selectionfromwire(m.ints.items, sel);
    int a = m.ints.count > 13 ? m.ints[13] : 0, b = m.ints.count > 14 ? m.ints[14] : 0;
    if(!celleditvalid(type, sel, a, b, worldspan))
    {
        consolemsg(lineerrorkind, "%s sent an edit (%s) that does not fit the map, skipped", cl.displayname(d), netmsgname(type));
        return true;
    }
    switch(type)
    {
        case msgpushfaces: editfaceop(a, b, sel, false); break;
        case msgpainttexture: edittexop(a, b, sel, false); break;
        case msgfillmaterial: editmatop(a, sel, false); break;
        case msgflipselection: flipop(sel, false); break;
        case msgcopyselection:
        case msgpasteselection:
        {
            // a copy buffer is held per editor: a peer's may not grow beyond a bound
            if(type == msgcopyselection && (long long)sel.size[0] * sel.size[1] * sel.size[2] > maxremotecopycells)
            {
                consolemsg(lineerrorkind, "%s copied more than %d cells, the copy is skipped", cl.displayname(d),
                           maxremotecopycells);
                return true;
            }
            editclipboard *clip = clipboardof(d);
            if(type == msgcopyselection) copyop(clip, sel, false);
            else pasteop(clip, sel, false);
            d->copybuffer = clip;
            break;
        }
        case msgrotateselection: rotateop(a, sel, false); break;
        case msgswaptexture: replacetexop(a, b, sel, false); break;
        case msgclearselection: delcubeop(sel, false); break;
        default: break;
    }
    return true;
}
