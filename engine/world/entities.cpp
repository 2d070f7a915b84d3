/*
 * Keeps the world's entities and the links that tell octree cells which of them they hold. The
 * list belongs to the active game module, or to this code when there is none, and cells and
 * selection refer to entities by index into it. An edit goes through applyentedit, which checks
 * the input, unlinks the entity, changes it and links it again; setentinoctree derives a box and a
 * leaf size, and linkentincells walks the octree with them. Unlinking finds the cells by the same
 * calculation, so an entity's position, type and attributes must not change while it is linked.
 */
#include "engine/world/entities.h"
#include "engine/core/wiring.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

int octaentsize = registerintvar("octaentsize", 0, 128, 1024, &octaentsize, nullptr, 0);
int entselradius = registerintvar("entselradius", 0, 2, 10, &entselradius, nullptr, 0);
int entediting = registerintvar("entediting", 0, 0, 1, &entediting, nullptr, 0);
int attachradius = registerintvar("attachradius", 1, 100, 1000, &attachradius, nullptr, 0);
bool ineditmode = false;
// Null until a higher layer installs it, so entmovingchanged tests it on each call.
void (*entmovinghook)() = nullptr;
static int entmovinghookwired = wirepointer("entmovinghook", &entmovinghook, decltype(entmovinghook)(nullptr), wiredeverywhere);

namespace
{
void entmovingchanged()
{
    if(entmovinghook) entmovinghook();
}
} // namespace

// settings the map editor reads; registered with the world so that they exist on every build
int entselsnap = registerintvar("entselsnap", 0, 0, 1, &entselsnap, nullptr, 0);
int entmovingshadow = registerintvar("entmovingshadow", 0, 1, 1, &entmovingshadow, nullptr, 0);
int showentradius = registerintvar("showentradius", 0, 1, 1, &showentradius, nullptr, 0);
int entitysurf = registerintvar("entitysurf", 0, 0, 1, &entitysurf, nullptr, 0);
int entmoving = registerintvar("entmoving", 0, 0, 2, &entmoving, entmovingchanged, 0);
int entautoviewdist = registerintvar("entautoviewdist", 0, 25, 100, &entautoviewdist, nullptr, 0);
int entdrop = registerintvar("entdrop", 0, 2, 3, &entdrop, nullptr, 0);

growarray<int> entselection;
bool entundonext = true;

worldentity::worldentity()
{
    position = fvec3();
    attrib1 = attrib2 = attrib3 = attrib4 = attrib5 = 0;
    type = entnone;
    reserved = 0;
    lightcolour = fvec3(1, 1, 1);
    lightdir = fvec3(0, 0, 1);
}

namespace
{
// without a game module (dedicated server, tools) the engine keeps the list itself
growarray<worldentity *> ownentities;

// turns a box (centre offset, half-extents, x and y) by a yaw rounded to 15 degrees
void turnbox(fvec3 &centre, fvec3 &radius, int yaw)
{
    // Rounds to a multiple of 15 degrees and adds a half turn: 187 is 180 plus the 7 that the
    // remainder term takes off. Yaw 0 gives 0 - 7 + 187 = 180, and yaws 83 to 97 give 270. An
    // unturned model therefore takes the 180 case, which negates its centre offset in x and y.
    int r = yaw - ((yaw + 7) % 15) + 187;
    if(r < 0) r = (r % 360) + 360;
    else if(r > 359) r = r % 360;
    switch(r)
    {
        case 0: break;
        case 90:
        {
            float t = radius.x;
            radius.x = radius.y;
            radius.y = t;
            float cx = centre.x;
            centre.x = -centre.y;
            centre.y = cx;
            break;
        }
        case 180:
            centre.x = -centre.x;
            centre.y = -centre.y;
            break;
        case 270:
        {
            float t = radius.x;
            radius.x = radius.y;
            radius.y = t;
            float cx = centre.x;
            centre.x = centre.y;
            centre.y = -cx;
            break;
        }
        default:
        {
            // Other angles get a square on the entity's own axis: half-extents 10 and 4 with
            // offsets 3 and 1 give 10 + 3 = 13 both ways.
            float h = fmaxf(radius.x, radius.y) + fmaxf(fabsf(centre.x), fabsf(centre.y));
            radius.x = radius.y = h;
            centre.x = centre.y = 0;
            break;
        }
    }
}

// whole units of a coordinate; positions from map files may be anything, so far values are held
// well inside int range and NaN counts as 0
int wholeunits(float v)
{
    // NaN is the one value unequal to itself. It would pass both range tests and reach the cast,
    // which is undefined for it. The limit of 2^29 lets entitybounds add position, centre and
    // radius without overflowing int.
    if(!(v == v)) return 0;
    if(v > (float)(1 << 29)) return 1 << 29;
    if(v < -(float)(1 << 29)) return -(1 << 29);
    return (int)v;
}

// a map model whose model can be found: its box through the models layer
bool modelbox(const worldentity &e, fvec3 &centre, fvec3 &radius)
{
    if(e.type != entmapmodel) return false;
    return maphook.mapmodelbounds(e.attrib2, centre, radius);
}

void removeall(growarray<int> &list, int index)
{
    for(int i = 0; i < list.count;)
        if(list[i] == index) list.remove(i);
        else i++;
}

void growbox(cubeentlinks &l, const worldentity &e)
{
    // The entity's box is cut to the cell before it widens the bounds, so a model that spans
    // several cells adds to each just the part inside.
    int o[3], s[3];
    if(!entitybounds(e, o, s)) return;
    for(int k = 0; k < 3; k++)
    {
        int lo = o[k] < l.origin[k] ? l.origin[k] : o[k];
        int hi = o[k] + s[k] > l.origin[k] + l.size ? l.origin[k] + l.size : o[k] + s[k];
        if(lo < l.bbmin[k]) l.bbmin[k] = lo;
        if(hi > l.bbmax[k]) l.bbmax[k] = hi;
    }
}

void invertbox(cubeentlinks &l)
{
    // An inside-out box, minimum at the far corner and maximum at the near one, stands for empty:
    // the first growbox replaces both ends.
    for(int k = 0; k < 3; k++)
    {
        l.bbmin[k] = l.origin[k] + l.size;
        l.bbmax[k] = l.origin[k];
    }
}

void freelinkrecord(octcube &cell)
{
    if(!cell.ext || !cell.ext->entitylinks) return;
    delete cell.ext->entitylinks;
    cell.ext->entitylinks = nullptr;
}

} // namespace

growarray<worldentity *> &entitylist() { return activeclientents ? activeclientents->entitylist() : ownentities; }

worldentity *createworldentity()
{
    // Entities are freed with plain delete, so a module's createentity must return objects made
    // with new; null falls back to a plain worldentity.
    worldentity *e = activeclientents ? activeclientents->createentity() : nullptr;
    return e ? e : new worldentity;
}

const char *entitykindname(int type)
{
    const char *name = activeclientents ? activeclientents->entitykindname(type) : nullptr;
    if(name) return name;
    static const char *const names[] = {
        "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight"
    };
    return type >= 0 && type < 8 ? names[type] : "";
}

worldentity *newentity(bool local, const fvec3 &position, int type, int v1, int v2, int v3, int v4)
{
    worldentity *e = createworldentity();
    e->position = position;
    e->attrib1 = v1;
    e->attrib2 = v2;
    e->attrib3 = v3;
    e->attrib4 = v4;
    e->attrib5 = 0;
    e->type = type;
    e->reserved = 0;
    e->spawned = false;
    e->inoctree = false;
    e->lightcolour = fvec3(1, 1, 1);
    e->lightdir = fvec3(0, 0, 1);
    if(local)
    {
        if(type == entmapmodel || type == entplayerstart)
        {
            // A locally placed map model or player start takes its yaw from the camera, so the
            // given values move up one place and v4 is dropped. With v1 = 5 a map model gets
            // attrib2 = 5, the model that modelbox looks up.
            e->attrib4 = v3;
            e->attrib3 = v2;
            e->attrib2 = v1;
            e->attrib1 = (int)maphook.camerayaw();
        }
        if(activeclientents) activeclientents->normaliseentity(e);
    }
    return e;
}

bool applyentedit(int index, const fvec3 &position, int type, int v1, int v2, int v3, int v4, bool local)
{
    if(index < 0 || index > maxeditentityindex)
    {
        consolemsg(linekinderror, "entity edit refused: index %d lies outside 0..%d", index, maxeditentityindex);
        return false;
    }
    if(type < 0 || !entitykindname(type)[0])
    {
        consolemsg(linekinderror, "entity edit refused: no entity type %d", type);
        return false;
    }
    growarray<worldentity *> &ents = entitylist();
    if(index < ents.count && ents[index])
    {
        worldentity &e = *ents[index];
        // Unlink first, while the old values still lead to the cells that hold the index.
        setentinoctree(2, index);
        bool sametype = e.type == type;
        // The partner was chosen for the old type, so a new type drops it and searches again
        // below. An edit that keeps the type keeps the partner, however far the entity moves.
        if(!sametype) detachentity(e);
        e.type = type;
        e.position = position;
        e.attrib1 = v1;
        e.attrib2 = v2;
        e.attrib3 = v3;
        e.attrib4 = v4;
        setentinoctree(3, index);
        if(!sametype) linknearestent(e);
        return true;
    }
    while(ents.count < index) ents.append(newentity(false, fvec3(), entnone, 0, 0, 0, 0));
    worldentity *e = newentity(local, position, type, v1, v2, v3, v4);
    if(index < ents.count)
    {
        delete ents[index];
        ents[index] = e;
    }
    else ents.append(e);
    setentinoctree(3, index);
    linknearestent(*e);
    return true;
}

bool entitymodelbox(const worldentity &e, fvec3 &centre, fvec3 &radius)
{
    if(!modelbox(e, centre, radius)) return false;
    turnbox(centre, radius, e.attrib1);
    return true;
}

int findenttype(const char *name)
{
    for(int i = 0;; i++)
    {
        const char *kind = entitykindname(i);
        if(!kind || !kind[0]) break;
        if(!strcmp(kind, name)) return i;
    }
    consolemsg(linekinderror, "unknown entity type \"%s\"", name);
    return 0;
}

int seekentity(int type, int start, int a1, int a2)
{
    growarray<worldentity *> &ents = entitylist();
    // Passing the last hit plus one steps through the matches. With 5 entities, start 3 visits 3,
    // 4, 0, 1, 2, and start 5 wraps to 0. A negative a1 or a2 matches anything. An empty list
    // skips the loop and with it a modulo by zero.
    if(start < 0 || start > ents.count) start = 0;
    for(int n = 0; n < ents.count; n++)
    {
        int i = (start + n) % ents.count;
        worldentity &e = *ents[i];
        if(e.type != type) continue;
        if(a1 >= 0 && e.attrib1 != a1) continue;
        if(a2 >= 0 && e.attrib2 != a2) continue;
        return i;
    }
    return -1;
}

bool entitybounds(const worldentity &e, int origin[3], int size[3])
{
    if(e.type == entnone) return false;
    fvec3 centre, radius;
    if(modelbox(e, centre, radius))
    {
        turnbox(centre, radius, e.attrib1);
        for(int k = 0; k < 3; k++)
        {
            // The extra unit keeps the box from being flat: a radius of 3.5 becomes 4 and gives a
            // side of 8, a radius of 0 a side of 2.
            int r = wholeunits(radius[k]);
            r = r < (1 << 28) ? r + 1 : (1 << 28);
            origin[k] = wholeunits(e.position[k]) + wholeunits(centre[k]) - r;
            size[k] = 2 * r;
        }
        return true;
    }
    for(int k = 0; k < 3; k++)
    {
        origin[k] = wholeunits(e.position[k]) - entselradius;
        size[k] = 2 * entselradius;
    }
    return true;
}

fixedstring entitylabeltext(worldentity &e)
{
    fixedstring s;
    const char *label = activeclientents ? activeclientents->entitylabel(&e) : nullptr;
    if(label && label[0]) fixedformat(s, "@%s: %s", entitykindname(e.type), label);
    else fixedformat(s, "@%s", entitykindname(e.type));
    return s;
}

void detachentity(worldentity &e)
{
    if(e.attached) e.attached->attached = nullptr;
    e.attached = nullptr;
}

// In flags, 1 links and its absence unlinks; 2 does the work even when inoctree already matches,
// and has linkentincells refresh chunk bounds.
void setentinoctree(int flags, int index)
{
    growarray<worldentity *> &ents = entitylist();
    if(!ents.inrange(index)) return;
    worldentity &e = *ents[index];
    if(e.inoctree == ((flags & 1) != 0) && !(flags & 2)) return;
    int o[3], s[3];
    if(!entitybounds(e, o, s)) return;
    int m = s[0] > s[1] ? s[0] : s[1];
    if(s[2] > m) m = s[2];
    int leaf = octaentsize;
    if(leaf <= 0) leaf = 1;
    // a leaf as large as the world links into the root cells; larger ones change nothing
    while(leaf < m && leaf < worldspan) leaf *= 2;
    int crossing = 0;
    // Collects the coordinate bits, from leaf size up, in which the box's two ends differ. Take a
    // box of 4 units and leaf 128. From 126 to 130 crossing is 128, below 256, so the leaf doubles
    // and one cell of 256 can hold the box. From 254 to 258 it is 384: doubling would not help,
    // and the box stays in two small cells. The unsigned compare makes a crossing of zero, which
    // sets the sign bit, count as large.
    for(int k = 0; k < 3; k++) crossing |= (o[k] ^ (o[k] + s[k])) & ~(leaf - 1);
    if(crossing && (m > octaentsize / 2 || (unsigned)crossing < 2u * leaf) && leaf < worldspan) leaf *= 2;
    e.inoctree = (flags & 1) != 0;
    const int zero[3] = { 0, 0, 0 };
    linkentincells(flags, index, octroot, zero, worldspan / 2, o, s, leaf, nullptr);
    if(e.type == entlight) maphook.invalidatelightcache(index);
    else if(flags & 1) maphook.shadeentity(&e, 8);
}

void linkentincells(int flags, int index, octcube *cells, const int ao[3], int cs, const int bo[3], const int bs[3], int leafsize,
                    geomchunk *inherited)
{
    if(!cells) return;
    int mask = 0xFF;
    // Child i lies in the upper half of axis k when bit k of i is set. On x the lower half is mask
    // 0x55 and the upper 0xAA; a box that ends at or before mid keeps the first, one that starts
    // at or after it the second.
    for(int k = 0; k < 3; k++)
    {
        int mid = ao[k] + cs;
        int bit = 1 << k;
        int lowhalf = 0, highhalf = 0;
        for(int i = 0; i < 8; i++)
            if(i & bit) highhalf |= 1 << i;
            else lowhalf |= 1 << i;
        if(bo[k] + bs[k] <= mid) mask &= lowhalf;
        if(bo[k] >= mid) mask &= highhalf;
    }
    growarray<worldentity *> &ents = entitylist();
    worldentity &e = *ents[index];
    fvec3 centre, radius;
    bool ismodel = modelbox(e, centre, radius);
    for(int i = 0; i < 8; i++)
    {
        if(!(mask & (1 << i))) continue;
        octcube &c = cells[i];
        int co[3] = { ao[0] + (i & 1) * cs, ao[1] + ((i >> 1) & 1) * cs, ao[2] + ((i >> 2) & 1) * cs };
        geomchunk *chunk = c.ext && c.ext->geometry ? c.ext->geometry : inherited;
        // Goes down until cells are no larger than leafsize; a childless cell above that size
        // takes the link itself.
        if(c.children && leafsize < cs) { linkentincells(flags, index, c.children, co, cs / 2, bo, bs, leafsize, chunk); }
        else if(flags & 1)
        {
            cubeextra *x = ensurecubeextra(c);
            if(!x->entitylinks)
            {
                x->entitylinks = new cubeentlinks;
                for(int k = 0; k < 3; k++) x->entitylinks->origin[k] = co[k];
                x->entitylinks->size = cs;
                invertbox(*x->entitylinks);
            }
            cubeentlinks &l = *x->entitylinks;
            if(ismodel)
            {
                if(chunk)
                {
                    maphook.chunkboundsstale(chunk);
                    // Tested before the append, as an empty list marks a record not yet handed to
                    // the chunk.
                    if(l.mapmodels.empty()) maphook.chunkaddmodels(chunk, &l);
                }
                l.mapmodels.append(index);
                growbox(l, e);
            }
            else l.others.append(index);
            l.query = nullptr;
        }
        else if(c.ext && c.ext->entitylinks)
        {
            cubeentlinks &l = *c.ext->entitylinks;
            if(ismodel)
            {
                removeall(l.mapmodels, index);
                if(chunk)
                {
                    maphook.chunkboundsstale(chunk);
                    // The chunk was given the record's address, so it has to drop it before
                    // freelinkrecord can delete the record below.
                    if(l.mapmodels.empty()) maphook.chunkremovemodels(chunk, &l);
                }
                // Taking one model out cannot shrink the box, so it is emptied and grown again
                // from those left.
                invertbox(l);
                for(int j = 0; j < l.mapmodels.count; j++)
                    if(ents.inrange(l.mapmodels[j])) growbox(l, *ents[l.mapmodels[j]]);
            }
            else removeall(l.others, index);
            l.query = nullptr;
            if(l.mapmodels.empty() && l.others.empty()) freelinkrecord(c);
        }
        // Here the cell has a chunk of its own and its subtree is done. A stale chunk makes the
        // enclosing one stale too; the outermost is refreshed at once when flags has 2, which a
        // bulk link with 1 alone skips.
        if(chunk != inherited)
        {
            if(inherited)
            {
                if(maphook.chunkboundsarestale(chunk)) maphook.chunkboundsstale(inherited);
            }
            else if(flags & 2) maphook.refreshchunkbounds(chunk);
        }
    }
}

void linkallentities()
{
    growarray<worldentity *> &ents = entitylist();
    for(int i = 0; i < ents.count; i++) setentinoctree(1, i);
}

void freecubeentlinks(octcube &cell)
{
    if(!cell.ext || !cell.ext->entitylinks) return;
    // unlinking may free this very record; work on copies of the lists
    growarray<int> indices = cell.ext->entitylinks->mapmodels;
    growarray<int> others = cell.ext->entitylinks->others;
    for(int i = 0; i < others.count; i++) indices.append(others[i]);
    growarray<worldentity *> &ents = entitylist();
    for(int i = 0; i < indices.count; i++)
    {
        if(!ents.inrange(indices[i])) continue;
        setentinoctree(2, indices[i]);
        // the entity is unlinked entirely, whatever the flag said before
        ents[indices[i]]->inoctree = false;
    }
    // Unlinking the last entry may have freed the record already; it remains when it lists an
    // index out of range or an entity without a box.
    freelinkrecord(cell);
}

void linknearestent(worldentity &e)
{
    bool spot = e.type == entspotlight;
    if(!spot && !(e.type >= entgamefirst && activeclientents && activeclientents->canattachany(&e))) return;
    // Comes before the search, which passes over attached entities, so that the present partner
    // can be picked again.
    detachentity(e);
    growarray<worldentity *> &ents = entitylist();
    worldentity *best = nullptr;
    float bestdist = 1e16f;
    for(int i = 0; i < ents.count; i++)
    {
        worldentity *c = ents[i];
        if(c == &e || c->attached) continue;
        if(spot ? c->type != entlight : !activeclientents->canattachto(&e, c)) continue;
        float d = e.position.dist(c->position);
        if(d < bestdist)
        {
            bestdist = d;
            best = c;
        }
    }
    if(!best || bestdist > attachradius) return;
    e.attached = best;
    best->attached = &e;
}

void attachallentities()
{
    growarray<worldentity *> &ents = entitylist();
    // List order decides: an earlier spotlight takes its nearest light, a later one the nearest
    // still free.
    for(int i = 0; i < ents.count; i++) linknearestent(*ents[i]);
}

void releaseallentities()
{
    // Touches neither the cell links nor the selection, which hold indices into this list.
    growarray<worldentity *> &ents = entitylist();
    while(ents.count) delete ents.pop();
}

bool anyentselected() { return !entselection.empty(); }

void entcancel() { entselection.clear(); }

void addentselection(int index)
{
    entselection.append(index);
    entundonext = true;
}

bool toggleentselection(int index)
{
    entundonext = true;
    int at = entselection.find(index);
    if(at >= 0)
    {
        entselection.remove(at);
        return false;
    }
    entselection.append(index);
    return true;
}

bool selectioncontains(const int origin[3], const int size[3], int grid, const fvec3 &p)
{
    // The size counts grid steps and both faces belong to the box: origin 64, size 2 and grid 16
    // accept 64 to 96.
    for(int k = 0; k < 3; k++)
        if(p[k] < origin[k] || p[k] > origin[k] + size[k] * grid) return false;
    return true;
}

// True means refused. The message appears only outside edit mode; with entediting at 0 the refusal
// is silent.
bool noentedit()
{
    if(!ineditmode)
    {
        consolemsg(linekinderror, "operation only allowed in edit mode");
        return true;
    }
    return !entediting;
}

// True says that something was selected, even if no index was in range and out stays empty.
bool snapshotentundo(growarray<entundorecord> &out)
{
    out.clear();
    if(entselection.empty()) return false;
    growarray<worldentity *> &ents = entitylist();
    for(int i = 0; i < entselection.count; i++)
    {
        int index = entselection[i];
        if(!ents.inrange(index)) continue;
        entundorecord &r = out.add();
        r.index = index;
        // The cast copies just the mapentity part, so what worldentity adds to it is not recorded.
        r.ent = *static_cast<mapentity *>(ents[index]);
    }
    return true;
}
