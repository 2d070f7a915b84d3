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

bool fpsclientcom::readcoopedit(int type, fpsactor *d, bytecursor &p)
{
    switch(type)
    {
        case msgeditortoggle:
        {
            int on = readpackedint(p);
            if(d && !p.overread()) editortoggle(cl, d, on != 0);
            return true;
        }
        case msgentitychange:
        {
            int index = readpackedint(p);
            fvec3 pos;
            for(int k = 0; k < 3; k++) pos[k] = readpackedint(p) / 16.0f;
            int kind = readpackedint(p);
            int v[4];
            for(int &a : v) a = readpackedint(p);
            if(p.overread()) return false;
            if(!entityeditvalid(index, kind))
            {
                consolemsg(lineerrorkind, "%s sent an entity edit that does not fit the map, skipped", cl.displayname(d));
                return true;
            }
            applyentedit(index, pos, kind, v[0], v[1], v[2], v[3]);
            return true;
        }
        case msgoptimizeworld:
            consoleinfo("%s remipped", cl.displayname(d));
            remipoctants(false);
            return true;
        case msgblankmap:
        {
            int size = readpackedint(p);
            if(p.overread()) return false;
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
        default: break;
    }
    // the cell edits
    cubeselection sel;
    int a, b;
    readcelledit(p, type, sel, a, b);
    if(p.overread()) return false;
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
