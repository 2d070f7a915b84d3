#include "fps/coopedit.h"
#include "engine/edit/editops.h"
#include "fps/combat.h"
#include "fps/protocol.h"

void selectiontowire(const cubeselection &s, int out[13])
{
    const int v[13] = { s.origin[0], s.origin[1], s.origin[2], s.size[0], s.size[1], s.size[2], s.grid,
                        s.orient,    s.cx,        s.cxs,       s.cy,      s.cys,     s.corner };
    for(int i = 0; i < 13; i++) out[i] = v[i];
}

void readwireselection(bytecursor &p, cubeselection &s)
{
    for(int &v : s.origin) v = readpackedint(p);
    for(int &v : s.size) v = readpackedint(p);
    s.grid = readpackedint(p);
    s.orient = readpackedint(p);
    s.cx = readpackedint(p);
    s.cxs = readpackedint(p);
    s.cy = readpackedint(p);
    s.cys = readpackedint(p);
    s.corner = readpackedint(p);
}

void readcelledit(bytecursor &p, int type, cubeselection &sel, int &a, int &b)
{
    readwireselection(p, sel);
    int extra = expectedmsgsize(type) - 14;
    a = extra > 0 ? readpackedint(p) : 0;
    b = extra > 1 ? readpackedint(p) : 0;
}

bool entityeditvalid(int index, int type) { return index >= 0 && index < maxeditentities && fpsenttypename(type)[0]; }

// a cell edit travels as msgpushfaces + its editop code (and is replayed as type - msgpushfaces), so the
// editor's operation order and the protocol's message order must not drift apart
static_assert(msgpushfaces + editopface == msgpushfaces, "editopface travels as msgpushfaces");
static_assert(msgpushfaces + editoptex == msgpainttexture, "editoptex travels as msgpainttexture");
static_assert(msgpushfaces + editopmat == msgfillmaterial, "editopmat travels as msgfillmaterial");
static_assert(msgpushfaces + editopflip == msgflipselection, "editopflip travels as msgflipselection");
static_assert(msgpushfaces + editopcopy == msgcopyselection, "editopcopy travels as msgcopyselection");
static_assert(msgpushfaces + editoppaste == msgpasteselection, "editoppaste travels as msgpasteselection");
static_assert(msgpushfaces + editoprotate == msgrotateselection, "editoprotate travels as msgrotateselection");
static_assert(msgpushfaces + editopreplace == msgswaptexture, "editopreplace travels as msgswaptexture");
static_assert(msgpushfaces + editopdelcube == msgclearselection, "editopdelcube travels as msgclearselection");
// the remip is its own message without a selection, the one operation after the cell edits
static_assert(editopremip == editopdelcube + 1 && editopcount == editopremip + 1, "a new editop needs its message");

bool celleditvalid(int type, const cubeselection &sel, int a, int b, int span)
{
    if(type < msgpushfaces || type > msgclearselection) return false;
    return remoteeditfits(sel, type - msgpushfaces, a, b, span);
}
