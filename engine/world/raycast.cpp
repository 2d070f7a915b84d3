// The octree ray walkers and the ray tests against single bodies.
#include "engine/world/raycast.h"
#include "engine/world/bodies.h"
#include "engine/world/bih.h"
#include "engine/world/collision.h"
#include "engine/world/octree.h"
#include "engine/world/clipplanes.h"
#include "engine/world/entities.h"
#include "engine/world/triggers.h"
#include <cmath>
#include <algorithm>

// Written when a cast meets a cell or a clip shape after crossing a face. A ray that stops in its
// starting cell can leave it unchanged, so a caller that needs a defined value sets it first, as
// floordistance does.
fvec3 rayhitnormal;
float rayhitentdist = 1e16f;
// Casts write this on an entity hit and do not reset it on a miss, so it can still name the entity
// of an earlier ray. editorraypick resets it before casting.
int rayhitentity = -1;
int rayhitorient = 0;

namespace
{
// a ray clipped by a cell's clip shape: entry distance and normal
bool rayclipshape(const clipplaneset &p, const fvec3 &v, const fvec3 &dir, float &t, fvec3 &normal)
{
    // The ray is inside the shape between nearv and farv. Planes and then box faces narrow that
    // interval, and it is a miss once the two cross. Points inside a plane give n * p + n[3] <= 0,
    // so den < 0 means entering. For the plane x <= 8 (n = (1,0,0), n[3] = -8) and a ray from x =
    // 10 going -x, den is -1, num is 2 and the entry is at 2.
    float nearv = -1e16f, farv = 1e16f;
    int nearplane = -1, entryaxis = -1;
    for(int i = 0; i < p.planecount; i++)
    {
        const float *n = p.planes[i];
        float den = n[0] * dir.x + n[1] * dir.y + n[2] * dir.z;
        float num = n[0] * v.x + n[1] * v.y + n[2] * v.z + n[3];
        if(den < 0)
        {
            float f = -num / den;
            if(f > nearv)
            {
                if(f > farv) return false;
                nearv = f;
                nearplane = i;
            }
        }
        else if(den > 0)
        {
            float f = -num / den;
            if(f < farv)
            {
                if(f < nearv) return false;
                farv = f;
            }
        }
        else if(num > 0) return false;
    }
    for(int a = 0; a < 3; a++)
    {
        float m = p.centre[a], r = p.halfextent[a];
        if(dir[a] != 0)
        {
            float entry = ((dir[a] > 0 ? m - r : m + r) - v[a]) / dir[a];
            if(entry > nearv)
            {
                if(entry > farv) return false;
                nearv = entry;
                entryaxis = a;
            }
            // The far face lies the box's full width after the near one: with centre 4, half
            // extent 4, start -2 and direction +1, entry is 2 and exit 2 + 8 = 10.
            float exit = entry + 2 * r / fabsf(dir[a]);
            if(exit < farv)
            {
                if(exit < nearv) return false;
                farv = exit;
            }
        }
        else if(v[a] < m - r || v[a] > m + r) return false;
    }
    // The whole shape lies behind the start.
    if(farv < 0) return false;
    // Goes slightly past the surface, and a start inside the shape gives 0 rather than a negative
    // distance.
    t = std::max(nearv + 0.1f, 0.0f);
    // entryaxis is set only when a box face is entered later than every plane, so it takes
    // precedence over nearplane.
    if(entryaxis >= 0)
    {
        normal = fvec3();
        normal[entryaxis] = dir[entryaxis] > 0 ? -1.0f : 1.0f;
    }
    else if(nearplane >= 0) normal = fvec3(p.planes[nearplane][0], p.planes[nearplane][1], p.planes[nearplane][2]);
    return true;
}

bool listhas(const growarray<int> *list, int idx)
{
    if(!list) return false;
    for(int i = 0; i < list->count; i++)
        if(list->items[i] == idx) return true;
    return false;
}

bool modelcounts(const worldentity &e, bool everyone)
{
    if(e.attrib3 == 0 || everyone) return true;
    // Entities with a nonzero attrib3 count only while neither open nor gone, and only if their
    // flags mark them solid. The & 15 keeps the table index within 0 to 15.
    return e.trigstate != trigopen && e.trigstate != triggone && (triggerflags[e.attrib3 & 15] & trigsolid);
}

struct raywalk
{
    // v is the current position and dist the distance from origin to it; every step must advance
    // both, as hits inside a cell are measured from v and then added to dist.
    fvec3 origin, dir, v;
    float inv[3];
    // dent is the nearest entity distance and also a state: 1e16 means entities are tested but
    // none is hit yet, 1e14 means they are not tested at all.
    float dist = 0, dent;
    int mode;
    const worldentity *ignore;
    entityboxfn entitybox = nullptr; // the editor's pick box; null: the box the entity is linked by
    // The lists tested last, so that an entity linked into neighbouring cells is not tested again
    // in the next one.
    cubeentlinks *lastlinks = nullptr;
    // levels[k] is the block of eight cells of edge 1 << k on the current path, which lets the
    // walk resume from an ancestor instead of the root.
    octcube *levels[32];

    raywalk(const fvec3 &origin, const fvec3 &dir, int mode, const worldentity *ignore)
        : origin(origin), dir(dir), dent((mode & raytestents) ? 1e16f : 1e14f), mode(mode), ignore(ignore)
    {
    }

    // moves just past the nearest face through which the ray leaves the cell of edge csize at
    // (ox, oy, oz); the axis of that face
    int leavecell(int ox, int oy, int oz, int csize)
    {
        int o[3] = { ox, oy, oz };
        float best = 1e30f;
        int axis = 0;
        for(int k = 0; k < 3; k++)
        {
            // Distance to the face on the side the ray heads for; the smallest of the three is
            // where it leaves. In a cell from 0 to 8 with v.x = 3 and direction +x this is 5, and
            // the extra 0.1 below puts v.x at 8.1.
            float b = ((inv[k] > 0 ? o[k] + csize : o[k]) - v[k]) * inv[k];
            if(b < best)
            {
                best = b;
                axis = k;
            }
        }
        best += 0.1f;
        v += dir * best;
        dist += best;
        // a ray that starts on the face it leaves by with a tiny component on that axis (a yaw of
        // 270 gives y -1e-8) would stay in the cell after rounding: put it just past the face
        if(inv[axis] < 0 && v[axis] >= o[axis]) v[axis] = o[axis] - 0.001f;
        else if(inv[axis] > 0 && v[axis] < o[axis] + csize) v[axis] = o[axis] + csize;
        return axis;
    }

    // entry into the world; false on a miss
    bool enter()
    {
        // A zero component gets a huge inverse in place of a division by zero.
        for(int k = 0; k < 3; k++) inv[k] = dir[k] != 0 ? 1 / dir[k] : 1e16f;
        bool inside = true;
        for(int k = 0; k < 3; k++)
            if(!(origin[k] >= 0 && origin[k] < worldspan)) inside = false;
        v = origin;
        dist = 0;
        if(inside) return true;
        float entry = 0, exit = 1e16f;
        for(int k = 0; k < 3; k++)
        {
            bool outside = !(origin[k] >= 0 && origin[k] < worldspan);
            if(dir[k] == 0)
            {
                // parallel to this axis' faces: outside on it never enters
                if(outside) return false;
                continue;
            }
            if(outside)
            {
                // Distance to the world face on the ray's side; a negative one lies behind the
                // start. The latest such entry over the axes counts, plus 0.1 to land inside: from
                // x = -10 going +x, entry is 10.1 and v.x is 0.1.
                float t = ((inv[k] > 0 ? 0 : worldspan) - origin[k]) * inv[k];
                if(t < 0) return false;
                entry = std::max(entry, t + 0.1f);
            }
            exit = std::min(exit, inv[k] * ((inv[k] > 0 ? worldspan : 0) - origin[k]));
        }
        if(entry > exit) return false;
        v = origin + dir * entry;
        dist = entry;
        // The entry point must lie inside on all the axes, since the walk turns it into cell
        // coordinates.
        for(int k = 0; k < 3; k++)
            if(!(v[k] >= 0 && v[k] < worldspan)) return false;
        return true;
    }
};
} // namespace

// NaN or infinite coordinates have no valid conversion to the int cell coordinates used by the
// walkers, so such rays are refused before the walk.
static bool finiteray(const fvec3 &o, const fvec3 &d)
{
    for(int k = 0; k < 3; k++)
        if(!std::isfinite(o[k]) || !std::isfinite(d[k])) return false;
    return true;
}

// shared by both walkers: tests the entities of one cell; true when the walk must end (result in out)
static bool castentities(raywalk &w, octcube &c, bool shadow, float &out)
{
    // Once an entity is hit, dent falls below 1e15 and the cells after it are no longer searched
    // for entities.
    if(!c.ext || !c.ext->entitylinks || w.dent <= 1e15f) return false;
    cubeentlinks *links = c.ext->entitylinks;
    growarray<worldentity *> &ents = entitylist();
    const cubeentlinks *last = w.lastlinks;
    // The same lists as last time mean that everything in them has already been tested.
    if(links == last)
    {
        if(!shadow) w.dent = 1e16f;
        return false;
    }
    bool models = shadow ? (w.mode & raytestents) != 0 : raymodehas(w.mode, raytestents | raymodeltrees);
    if(models && links->mapmodels.count)
    {
        w.dent = 1e16f;
        for(int i = 0; i < links->mapmodels.count; i++)
        {
            int idx = links->mapmodels.items[i];
            if(idx < 0 || idx >= ents.count || !ents.items[idx]) continue;
            worldentity &e = *ents.items[idx];
            if(listhas(last ? &last->mapmodels : nullptr, idx) || !e.inoctree || &e == w.ignore) continue;
            if(!modelcounts(e, !shadow && raymodehas(w.mode, raytestents | rayentboxes))) continue;
            float f;
            // Distances are measured from the ray's origin, not from v, so they compare directly
            // with dist and with hits found in other cells.
            if(mapmodelrayhit(e, w.origin, w.dir, 0, w.mode, f) && f > 0 && f < w.dent)
            {
                w.dent = f;
                // Shadow rays keep their hit in the walk alone and leave the shared hit variables
                // untouched.
                if(!shadow)
                {
                    rayhitentdist = f;
                    rayhitentity = idx;
                    rayhitorient = 0;
                }
            }
        }
    }
    else if(!shadow) w.dent = 1e16f;
    if(!shadow && raymodehas(w.mode, raytestents | rayentboxes))
    {
        // Tests boxes in two passes, other entities and then map models. The strict comparison
        // lets a box replace a model hit only when it is nearer.
        for(int l = 0; l < 2; l++)
        {
            const growarray<int> &list = l ? links->mapmodels : links->others;
            const growarray<int> *prev = last ? (l ? &last->mapmodels : &last->others) : nullptr;
            for(int i = 0; i < list.count; i++)
            {
                int idx = list.items[i];
                if(idx < 0 || idx >= ents.count || !ents.items[idx]) continue;
                worldentity &e = *ents.items[idx];
                if(listhas(prev, idx) || !e.inoctree || &e == w.ignore) continue;
                fvec3 boxorigin, boxsize;
                if(w.entitybox) w.entitybox(e, boxorigin, boxsize);
                else
                {
                    int bo[3], bs[3];
                    if(!entitybounds(e, bo, bs)) continue;
                    boxorigin = fvec3(bo[0], bo[1], bo[2]);
                    boxsize = fvec3(bs[0], bs[1], bs[2]);
                }
                float f = 0;
                int face;
                if(rayboxface(boxorigin, boxsize, w.origin, w.dir, f, face) && f > 0 && f < w.dent)
                {
                    w.dent = f;
                    rayhitentdist = f;
                    rayhitentity = idx;
                    rayhitorient = face;
                }
            }
        }
    }
    w.lastlinks = links;
    // In rayshadow mode any entity hit ends the walk at once, without looking for nearer geometry
    // further on.
    if(w.dent < 1e15f && !shadow && (w.mode & rayshadow))
    {
        out = std::min(w.dist, w.dent);
        return true;
    }
    return false;
}

// steps down from the walk's current level to the leaf holding (x, y, z), testing the entities linked
// into each cell on the way; null when an entity is hit first (not in shadow mode), its distance in out
static octcube *descendtoleaf(raywalk &w, int &level, int x, int y, int z, bool shadow, float &out)
{
    octcube *cells = w.levels[level];
    for(;;)
    {
        int bit = 1 << level;
        octcube *c = &cells[((x & bit) ? 1 : 0) | ((y & bit) ? 2 : 0) | ((z & bit) ? 4 : 0)];
        if(castentities(w, *c, shadow, out) && !shadow) return nullptr;
        if(!c->children || level == 0) return c;
        cells = c->children;
        // level belongs to the caller and ends at the leaf's level, from which the walkers take
        // the cell's edge as 1 << level.
        w.levels[--level] = cells;
    }
}

static float castray(const fvec3 &origin, const fvec3 &dir, float max, int mode, int size, const worldentity *ignore,
                     entityboxfn entitybox)
{
    // A zero direction would never leave its cell.
    if(dir.iszero()) return 0;
    if(!finiteray(origin, dir)) return max > 0 ? max : -1;
    raywalk w(origin, dir, mode, ignore);
    w.entitybox = entitybox;
    float miss = max > 0 ? max : -1;
    if(!octroot || !w.enter()) return miss;
    int lastaxis = -1;
    int level = worldspanbits - 1; // levels[k] holds cells of edge 1 << k
    w.levels[level] = octroot;
    int x = int(w.v.x), y = int(w.v.y), z = int(w.v.z);
    for(;;)
    {
        float out;
        octcube *c = descendtoleaf(w, level, x, y, z, false, out);
        if(!c) return out;
        int csize = 1 << level;
        uint8_t mat = cellmaterial(*c);
        // With raynozero, the cell the ray starts in cannot stop it at distance 0.
        if(w.dist > 0 || !(mode & raynozero))
        {
            // A cell stops the ray as glass or as any material if the mode asks for that, when it
            // is completely solid, or when it is not empty and exactly of edge size; raysolidonly
            // switches off that last case.
            bool stop = ((mode & rayglass) && (mat & matvolume) == matglass) || ((mode & raymaterials) && mat != 0) ||
                        (!(mode & raysolidonly) && csize == size && !iscellempty(*c)) || isentirelysolid(*c);
            if(stop || w.dist > w.dent)
            {
                // The normal opposes the ray on the axis of the face crossed last. In the starting
                // cell no face has been crossed, so the old normal stays.
                if(lastaxis >= 0)
                {
                    rayhitnormal = fvec3();
                    rayhitnormal[lastaxis] = dir[lastaxis] > 0 ? -1.0f : 1.0f;
                }
                return std::min(w.dist, w.dent);
            }
        }
        // Clearing the low bits gives the cell's corner: x = 37 in a cell of edge 8 starts at 32.
        int ox = x & ~(csize - 1), oy = y & ~(csize - 1), oz = z & ~(csize - 1);
        if(!iscellempty(*c))
        {
            clipplaneset &p = cachedclipshape(*c, ox, oy, oz, csize);
            float t;
            // Works on a copy, so a hit that raynozero rejects does not disturb rayhitnormal.
            fvec3 n = rayhitnormal;
            if(rayclipshape(p, w.v, dir, t, n) && (w.dist + t > 0 || !(mode & raynozero)))
            {
                rayhitnormal = n;
                return std::min(w.dist + t, w.dent);
            }
        }
        lastaxis = w.leavecell(ox, oy, oz, csize);
        if(max > 0 && w.dist >= max) return std::min(w.dist, w.dent);
        float leave = std::min(max > 0 ? max : w.dist, w.dent);
        // Tested before the conversion to int, which would turn -0.5 into 0 and make the ray seem
        // still inside.
        if(w.v.x < 0 || w.v.y < 0 || w.v.z < 0) return leave;
        int nx = int(w.v.x), ny = int(w.v.y), nz = int(w.v.z);
        // The highest differing bit tells how far up the old and new cells share a parent. Going
        // from x = 15 to 16 at level 3 gives d = 31, so level rises to 4 and the descent resumes
        // in the block of cells of edge 16.
        unsigned d = unsigned((x ^ nx) | (y ^ ny) | (z ^ nz));
        x = nx;
        y = ny;
        z = nz;
        // Stops when the ray has left the world, and also when rounding kept it in the same cell,
        // which would otherwise loop forever.
        if(d >= unsigned(worldspan) || !(d >> level)) return leave;
        while(level < worldspanbits - 1 && (d >> (level + 1))) level++;
    }
}

float octreeraycast(const fvec3 &origin, const fvec3 &dir, float max, int mode, int size, const worldentity *ignore)
{
    return castray(origin, dir, max, mode, size, ignore, nullptr);
}

float raycasthitpos(const fvec3 &origin, const fvec3 &dir, fvec3 &hitpos, float max, int mode, int size)
{
    float d = octreeraycast(origin, dir, max, mode, size);
    // a ray that crosses a large empty cell (a remipped or baked map) can step past max in one
    // go: what it reached lies at most max away, or a melee range test would measure the far wall
    if(max > 0 && d > max) d = max;
    // An unlimited ray that misses returns -1, so hitpos has a meaning only after checking the
    // result.
    hitpos = origin + dir * d;
    return d;
}

float floordistance(const fvec3 &point, fvec3 &normal, int mode, float max)
{
    if(point.z <= 0) return -1;
    // Stands in for a point that starts inside solid, where the cast crosses no face and sets no
    // normal.
    rayhitnormal = fvec3(0, 0, 1);
    float d = octreeraycast(point, fvec3(0, 0, -1), max, mode);
    // The caller's normal is left alone when no floor lies within max.
    if(d >= 0 && (max <= 0 || d < max)) normal = rayhitnormal;
    return d;
}

float editorraypick(const fvec3 &origin, const fvec3 &dir, fvec3 &hitpos, float max, int mode, int size, int &face, int &entity,
                    entityboxfn entitybox)
{
    rayhitentity = -1;
    rayhitentdist = max;
    float d = castray(origin, dir, max, mode, size, nullptr, entitybox);
    hitpos = origin + dir * d;
    face = rayhitorient;
    // The exact comparison is sound because an entity hit returns the very float stored in
    // rayhitentdist. When geometry is nearer, d differs and no entity is reported. face can be
    // left over from an earlier ray, so it counts only together with an entity.
    entity = d == rayhitentdist ? rayhitentity : -1;
    return d;
}

bool clearsightline(const fvec3 &from, const fvec3 &to, fvec3 &out)
{
    fvec3 dir = to - from;
    float len = dir.magnitude();
    // Equal points see each other, and returning here avoids dividing by a zero length.
    if(len <= 0)
    {
        out = from;
        return true;
    }
    dir /= len;
    float d = raycasthitpos(from, dir, out, len, raytestents | raymodeltrees | rayglass);
    // raycasthitpos limits d to len, so reaching len means nothing stood in between; otherwise out
    // is the point where the line was blocked.
    return d >= len;
}

float shadowraydist(const fvec3 &origin, const fvec3 &dir, float max, int mode, const worldentity *ignore)
{
    float miss = max > 0 ? max : -1;
    if(dir.iszero() || !octroot || !finiteray(origin, dir)) return miss;
    raywalk w(origin, dir, mode, ignore);
    if(!w.enter()) return miss;
    int level = worldspanbits - 1;
    w.levels[level] = octroot;
    int x = int(w.v.x), y = int(w.v.y), z = int(w.v.z);
    for(;;)
    {
        float out;
        // Never null here: in shadow mode descendtoleaf does not stop at an entity hit, which
        // stays in w.dent while the walk looks for nearer geometry.
        octcube *c = descendtoleaf(w, level, x, y, z, true, out);
        int csize = 1 << level;
        if(isentirelysolid(*c)) return std::min(w.dist, w.dent);
        int ox = x & ~(csize - 1), oy = y & ~(csize - 1), oz = z & ~(csize - 1);
        if(!iscellempty(*c))
        {
            clipplaneset &p = cachedclipshape(*c, ox, oy, oz, csize);
            // The same plane test as in rayclipshape, but the box does not narrow the interval: it
            // is checked only at the point where the ray has entered all the planes. Without
            // planes that point is w.v itself.
            float nearv = -1e16f, farv = 1e16f;
            bool hit = true;
            for(int i = 0; i < p.planecount && hit; i++)
            {
                const float *n = p.planes[i];
                float den = n[0] * dir.x + n[1] * dir.y + n[2] * dir.z;
                float num = n[0] * w.v.x + n[1] * w.v.y + n[2] * w.v.z + n[3];
                if(den < 0)
                {
                    float f = -num / den;
                    if(f > nearv)
                    {
                        if(f > farv) hit = false;
                        else nearv = f;
                    }
                }
                else if(den > 0)
                {
                    float f = -num / den;
                    if(f < farv)
                    {
                        if(f < nearv) hit = false;
                        else farv = f;
                    }
                }
                else if(num > 0) hit = false;
            }
            if(hit)
            {
                float t = p.planecount ? std::max(nearv + 0.1f, 0.0f) : 0;
                fvec3 e = w.v + dir * t;
                bool within = true;
                for(int k = 0; k < 3; k++)
                    if(e[k] < p.centre[k] - p.halfextent[k] || e[k] > p.centre[k] + p.halfextent[k]) within = false;
                if(within) return std::min(w.dist + t, w.dent);
            }
        }
        w.leavecell(ox, oy, oz, csize);
        // a model hit stands once the walk has passed it without meeting a nearer cell
        if(w.dist > w.dent) return w.dent;
        if(max > 0 && w.dist >= max) return std::min(w.dist, w.dent);
        // 1e14 only marks a walk that tests no models; it is no hit and must not end up as the result
        if(w.dent < 1e14f) miss = std::min(miss < 0 ? 1e16f : miss, w.dent);
        if(w.v.x < 0 || w.v.y < 0 || w.v.z < 0) return miss;
        int nx = int(w.v.x), ny = int(w.v.y), nz = int(w.v.z);
        unsigned d = unsigned((x ^ nx) | (y ^ ny) | (z ^ nz));
        x = nx;
        y = ny;
        z = nz;
        if(d >= unsigned(worldspan) || !(d >> level)) return miss;
        while(level < worldspanbits - 1 && (d >> (level + 1))) level++;
    }
}

bool segmenthitsent(const physbody *body, const fvec3 &from, const fvec3 &to)
{
    fvec3 seg = to - from;
    float len2 = seg.squaredlen();
    // Projects the body onto the segment and clamps to its ends, so only the point nearest to pos
    // is tested against the body's box. From x = 0 to 10 with the body at 4, t is 40 / 100 = 0.4.
    // A zero-length segment uses from.
    float t = len2 > 0 ? (body->pos - from).dot(seg) / len2 : 0;
    fvec3 p = t <= 0 ? from : (t >= 1 ? to : from + seg * t);
    return fabsf(p.x - body->pos.x) <= body->radius && fabsf(p.y - body->pos.y) <= body->radius &&
           body->pos.z - body->eyelevel <= p.z && p.z <= body->pos.z + body->headroom;
}

void raytoentbox(physbody *mover, const fvec3 &dir, const physbody *obstacle, float margin)
{
    // The obstacle's box is grown by the mover's own size, so the mover can be treated as a single
    // point. Its headroom extends the bottom and its eyelevel the top, as its head meets the
    // underside and its feet the upper side.
    float r = obstacle->radius + mover->radius + margin;
    fvec3 lo(obstacle->pos.x - r, obstacle->pos.y - r, obstacle->pos.z - obstacle->eyelevel - mover->headroom - margin);
    fvec3 hi(obstacle->pos.x + r, obstacle->pos.y + r, obstacle->pos.z + obstacle->headroom + mover->eyelevel + margin);
    const fvec3 &p = mover->pos;
    for(int k = 0; k < 3; k++)
        if(!(p[k] > lo[k] && p[k] < hi[k])) return;
    float t = 1e16f;
    for(int k = 0; k < 3; k++)
    {
        if(dir[k] == 0) continue;
        // Distance along dir to the face ahead; the nearest one is the shortest way out. With a
        // grown half-width of 10 and the mover 4 units past the centre going +x, it moves 6.
        float f = ((dir[k] > 0 ? hi[k] : lo[k]) - p[k]) / dir[k];
        t = std::min(t, f);
    }
    // A zero direction leaves t at 1e16, so nothing moves.
    if(t >= 0 && t < 1e15f) mover->pos += dir * t;
}
