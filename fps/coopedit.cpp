/*
 * Converts cube selections to and from the thirteen integers of an edit message, reads the
 * operation fields behind them and decides whether a received edit may be applied. Reading does no
 * checking of its own: a cell edit is first decoded by readcelledit and then has to pass
 * celleditvalid before it is replayed. The static assertions tie message numbers to editor
 * operations, which lets the check turn one into the other by subtraction.
 */
#include "fps/coopedit.h"
#include "engine/edit/editops.h"
#include "fps/combat.h"
#include "fps/protocol.h"

// The order of v is the wire format. selectionfromwire reads the same positions, so the two must
// change together, on both sides of the connection.
void selectiontowire(const cubeselection &s, int out[13])
{
    const int v[13] = { s.origin[0], s.origin[1], s.origin[2], s.size[0], s.size[1], s.size[2], s.grid,
                        s.orient,    s.cx,        s.cxs,       s.cy,      s.cys,     s.corner };
    for(int i = 0; i < 13; i++) out[i] = v[i];
}

void selectionfromwire(const int v[13], cubeselection &s)
{
    for(int k = 0; k < 3; k++)
    {
        s.origin[k] = v[k];
        s.size[k] = v[3 + k];
    }
    s.grid = v[6];
    s.orient = v[7];
    s.cx = v[8];
    s.cxs = v[9];
    s.cy = v[10];
    s.cys = v[11];
    s.corner = v[12];
}

void readwireselection(bytecursor &p, cubeselection &s)
{
    int v[13];
    for(int &f : v) f = readpackedint(p);
    selectionfromwire(v, s);
}

void readcelledit(bytecursor &p, int type, cubeselection &sel, int &a, int &b)
{
    readwireselection(p, sel);
    // The 14 are the message type and the thirteen selection integers. A message size of 16 leaves
    // 2, so both fields are read; 15 leaves 1, so b becomes 0 without touching the cursor.
    int extra = expectedmsgsize(type) - 14;
    a = extra > 0 ? readpackedint(p) : 0;
    b = extra > 1 ? readpackedint(p) : 0;
}

// The type needs no range test here because fpsenttypename makes it; a type passes when its name
// has at least one character.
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
    // Must precede the subtraction below, so that remoteeditfits only gets codes from editopface
    // to editopdelcube. The remip lies outside this range and is refused here.
    if(type < msgpushfaces || type > msgclearselection) return false;
    return remoteeditfits(sel, type - msgpushfaces, a, b, span);
}
