// The body grid, interpolation and the angle helpers.
#include "engine/world/bodies.h"
#include "engine/world/physics.h"
#include "engine/world/octree.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/core/clocks.h"
#include <cmath>
#include <cstring>
#include <algorithm>

const char *const contactnames[8] = { "float", "fall", "slide", "slope", "floor", "step up", "step down", "bounce" };

namespace
{
struct gridslot
{
    int32_t x = 0, y = 0;
    uint32_t stamp = 0;
    growarray<physbody *> bodies;
    physbody *lastlinked = nullptr; // listed since the last fill: a body links after each of its steps
};
const int gridslots = 1024;
gridslot grid[gridslots];
uint32_t gridcounter = 0;

// cells 32 apart on an axis share a slot; neighbouring cells never do, so a frame fills each
// cell a body looks at once (a hash of x ^ y would put whole diagonals into one slot)
inline int slotof(int x, int y) { return (x & 31) | ((y & 31) << 5); }

inline bool overlapscell(const physbody *b, int x, int y, int size)
{
    float lx = float(x) * size, ly = float(y) * size;
    return lx < b->pos.x + b->radius && b->pos.x - b->radius < lx + size && ly < b->pos.y + b->radius &&
           b->pos.y - b->radius < ly + size;
}
} // namespace

uint32_t bodygridchanges = 0;

void invalidatedynents()
{
    bodygridchanges++;
    uint32_t before = gridcounter++;
    if(before == 0 || before == UINT32_MAX)
        for(int i = 0; i < gridslots; i++) grid[i].stamp = 0;
    if(gridcounter == 0) gridcounter = 1;
}

static void dynentsizechanged() { invalidatedynents(); }
int dynentsize = registerintvar("dynentsize", 4, 7, 12, &dynentsize, dynentsizechanged, 0);

namespace
{
inline bool slotfilled(const gridslot &s, int x, int y) { return s.stamp == gridcounter && s.x == x && s.y == y; }

inline void beginfill(gridslot &s, int x, int y)
{
    bodygridchanges++;
    s.x = x;
    s.y = y;
    s.stamp = gridcounter;
    s.bodies.count = 0;
    s.lastlinked = nullptr;
}

// a cell's edges worked out once, as overlapscell has them
struct cellbox
{
    float lx, ly, hx, hy;
    void set(int x, int y, int size)
    {
        lx = float(x) * size;
        ly = float(y) * size;
        hx = lx + size;
        hy = ly + size;
    }
    // overlapscell's sums and comparisons, in its order
    bool overlaps(float bx, float by, float r) const { return lx < bx + r && bx - r < hx && ly < by + r && by - r < hy; }
};
} // namespace

// the bodies of a fill, appended in order; the cell's nearer edge to the world's middle is asked
// about first, as most bodies lie beyond it and its answer is the more foreseeable
template <bool westfirst> static void fillcell(igameclient *game, int n, const cellbox &c, growarray<physbody *> &list)
{
    // the edges in locals: the game's calls could change anything kept in memory
    float lx = c.lx, ly = c.ly, hx = c.hx, hy = c.hy;
    for(int i = 0; i < n; i++)
    {
        // the square first: most bodies lie elsewhere, and their state is not read at all
        physbody *b = game->dynentbyindex(i);
        if(!b) continue;
        float bx = b->pos.x, by = b->pos.y, r = b->radius;
        bool column = westfirst ? lx < bx + r && bx - r < hx : bx - r < hx && lx < bx + r;
        if(column && ly < by + r && by - r < hy && b->lifestate == bodyalive) list.append(b);
    }
}

growarray<physbody *> &bodygridcell(int x, int y)
{
    gridslot &s = grid[slotof(x, y)];
    if(slotfilled(s, x, y)) return s.bodies;
    beginfill(s, x, y);
    igameclient *game = activegameclient;
    if(!game) return s.bodies;
    int size = 1 << dynentsize, n = game->dynentcount();
    cellbox c;
    c.set(x, y, size);
    if(2 * x + 1 >= worldspan >> dynentsize) fillcell<true>(game, n, c, s.bodies);
    else fillcell<false>(game, n, c, s.bodies);
    return s.bodies;
}

void fillbodygrid(int x0, int x1, int y0, int y1)
{
    // a block of at most two by two: its cells never share a slot
    if(x1 - x0 > 1 || y1 - y0 > 1 || x1 < x0 || y1 < y0) return;
    gridslot *slots[4];
    cellbox boxes[4];
    int count = 0, size = 1 << dynentsize;
    for(int x = x0; x <= x1; x++)
        for(int y = y0; y <= y1; y++)
        {
            gridslot &s = grid[slotof(x, y)];
            if(slotfilled(s, x, y)) continue;
            boxes[count].set(x, y, size);
            slots[count++] = &s;
        }
    // one cell is bodygridcell's; no body moves between the fills of one block, so one scan makes them all
    if(count < 2) return;
    cellbox all = boxes[0];
    for(int k = 1; k < count; k++)
    {
        all.lx = std::min(all.lx, boxes[k].lx);
        all.ly = std::min(all.ly, boxes[k].ly);
        all.hx = std::max(all.hx, boxes[k].hx);
        all.hy = std::max(all.hy, boxes[k].hy);
    }
    int k = 0;
    for(int x = x0; x <= x1; x++)
        for(int y = y0; y <= y1; y++)
            if(k < count && slots[k] == &grid[slotof(x, y)]) beginfill(*slots[k++], x, y);
    igameclient *game = activegameclient;
    if(!game) return;
    int n = game->dynentcount();
    for(int i = 0; i < n; i++)
    {
        physbody *b = game->dynentbyindex(i);
        if(!b) continue;
        float bx = b->pos.x, by = b->pos.y, r = b->radius;
        // outside the block's square is outside every cell's: the same sums are compared
        if(!all.overlaps(bx, by, r) || b->lifestate != bodyalive) continue;
        for(int j = 0; j < count; j++)
            if(boxes[j].overlaps(bx, by, r)) slots[j]->bodies.append(b);
    }
}

void gridlinkdynent(physbody *body)
{
    int x0, x1, y0, y1;
    bodycellrange(body->pos.x, body->radius, x0, x1);
    bodycellrange(body->pos.y, body->radius, y0, y1);
    if(x1 < x0 || y1 < y0) return;
    int size = 1 << dynentsize;
    uint32_t counter = gridcounter;
    for(int x = x0; x <= x1; x++)
        for(int y = y0; y <= y1; y++)
        {
            gridslot &s = grid[slotof(x, y)];
            // a body's later steps find themselves linked last: the cheapest test first, the square's last
            if(s.lastlinked == body || s.stamp != counter || s.x != x || s.y != y) continue;
            if(!overlapscell(body, x, y, size)) continue;
            bool listed = false;
            for(int i = 0; i < s.bodies.count; i++)
                if(s.bodies.items[i] == body)
                {
                    listed = true;
                    break;
                }
            if(!listed)
            {
                s.bodies.append(body);
                bodygridchanges++;
            }
            s.lastlinked = body;
        }
}

bool bodynearpoint(const fvec3 &point, float distance)
{
    int x0, x1, y0, y1;
    bodycellrange(point.x, distance, x0, x1);
    bodycellrange(point.y, distance, y0, y1);
    for(int x = x0; x <= x1; x++)
        for(int y = y0; y <= y1; y++)
        {
            growarray<physbody *> &list = bodygridcell(x, y);
            for(int i = 0; i < list.count; i++)
                if(distance > point.dist(list.items[i]->pos) - list.items[i]->radius) return true;
        }
    return false;
}

void releasebodygrid()
{
    bodygridchanges++;
    for(int i = 0; i < gridslots; i++)
    {
        grid[i].bodies.release();
        grid[i].stamp = 0;
        grid[i].lastlinked = nullptr;
    }
}

void interpolatebody(physbody *body)
{
    body->pos = body->physpos;
    int ahead = physicstime - (gametime + gamestep);
    if(ahead > 0 && physinterp)
    {
        int part = ahead < physicsstep ? ahead : physicsstep;
        body->pos += body->interpdelta * (float(part) / physicsstep);
    }
}

void turnboundsbyyaw(fvec3 &centre, fvec3 &halfextents, int yaw)
{
    int r = yaw - ((yaw + 7) % 15) + 187;
    if(r < 0) r = (r % 360) + 360;
    else if(r > 359) r %= 360;
    switch(r)
    {
        case 0: break;
        case 90:
        {
            float t = halfextents.x;
            halfextents.x = halfextents.y;
            halfextents.y = t;
            centre = fvec3(-centre.y, centre.x, centre.z);
            break;
        }
        case 180: centre = fvec3(-centre.x, -centre.y, centre.z); break;
        case 270:
        {
            float t = halfextents.x;
            halfextents.x = halfextents.y;
            halfextents.y = t;
            centre = fvec3(centre.y, -centre.x, centre.z);
            break;
        }
        default:
        {
            float h = fmaxf(halfextents.x, halfextents.y) + fmaxf(fabsf(centre.x), fabsf(centre.y));
            halfextents.x = halfextents.y = h;
            centre.x = centre.y = 0;
            break;
        }
    }
}

const float degtorad = headingdegtorad;

void dirfromangles(float yaw, float pitch, int move, int strafe, fvec3 &out)
{
    float y = yaw * degtorad, p = pitch * degtorad;
    if(move)
    {
        out.x = sinf(y) * move;
        out.y = -cosf(y) * move;
    }
    else out.x = out.y = 0;
    if(pitch)
    {
        out.x *= cosf(p);
        out.y *= cosf(p);
        out.z = sinf(p) * move;
    }
    else out.z = 0;
    if(strafe)
    {
        out.x -= cosf(y) * strafe;
        out.y -= sinf(y) * strafe;
    }
}

// apart, so that the pair stays the two calls dirfromangles makes rather than becoming one sincosf
static __attribute__((noinline)) float cosineof(float a) { return cosf(a); }

void dirfromanglesslow(float yaw, float pitch, int move, int strafe, fvec3 &out, headingsines &last)
{
    float y = yaw * degtorad, p = pitch * degtorad;
    float sy = 0, cy = 0;
    if(move || strafe)
    {
        // the same bits give the same sine: nothing else can make the kept pair wrong
        uint32_t bits = floatbits(y);
        if(!last.known || last.bits != bits)
        {
            last.s = sinf(y);
            last.c = cosineof(y);
            last.bits = bits;
            last.known = true;
        }
        sy = last.s;
        cy = last.c;
    }
    if(move)
    {
        out.x = sy * move;
        out.y = -cy * move;
    }
    else out.x = out.y = 0;
    if(pitch)
    {
        out.x *= cosf(p);
        out.y *= cosf(p);
        out.z = sinf(p) * move;
    }
    else out.z = 0;
    if(strafe)
    {
        out.x -= cy * strafe;
        out.y -= sy * strafe;
    }
}

void anglesfromdir(const fvec3 &dir, float &yaw, float &pitch)
{
    float m = dir.magnitude();
    yaw = atan2f(dir.x, dir.y) / -degtorad + 180;
    pitch = m > 0 ? asinf(dir.z / m) / degtorad : 0;
}
