// The ".kgz" importer; see importtesk.h.
#include "engine/world/importtesk.h"
#include "engine/core/progress.h"
#include "engine/world/mapfile.h"
#include "engine/world/maphooks.h"
#include "engine/world/worldhooks.h"
#include "engine/world/octree.h"
#include "engine/world/remip.h"
#include "engine/world/entities.h"
#include "engine/world/placement.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/core/gamemodule.h"
#include "common/files.h"
#include "common/fixedstring.h"
#include <algorithm>
#include <chrono>
#include <cstring>

// Limit on new cells between merges during an import, in units of 1024: the default allows 1048576
// cells, or 131072 arrays of 8. At 0 the interim merges are skipped and the one at the end still
// runs.
int importteskremip = 1024;
namespace
{
int importteskremipreg = registerintvar("importteskremip", 0, 1024, 2048, &importteskremip, nullptr, 0);

// the largest grid that still fits the 4096-unit world at 4 units a square from its quarter point
const int maxsfactor = 9;

// Little-endian reader over a memory image. Reading past the end yields 0 and clears ok, which
// stays cleared, so callers can read a batch of fields and check once afterwards.
struct reader
{
    const uint8_t *data;
    size_t length, pos;
    bool ok;
    int byte()
    {
        if(pos >= length)
        {
            ok = false;
            return 0;
        }
        return data[pos++];
    }
    int16_t int16()
    {
        // The two declarators are evaluated in order, which fixes the low byte as the first one
        // read. Bytes FE FF give -2.
        int lo = byte(), hi = byte();
        return int16_t(lo | (hi << 8));
    }
    int32_t int32()
    {
        uint32_t v = 0;
        for(int i = 0; i < 4; i++) v |= uint32_t(byte()) << (8 * i);
        return int32_t(v);
    }
    void skip(size_t n)
    {
        // Compares against what is left instead of adding n to pos, so a huge n cannot wrap
        // around. On failure pos moves to the end, and later reads fail too.
        if(n > length - std::min(pos, length))
        {
            ok = false;
            pos = length;
        }
        else pos += n;
    }
};

// No range check: callers must keep x and y inside the grid. blockdelta also reads x + 1 and y +
// 1, which the edge check at the end of parseteskmap guarantees for open squares.
const teskquare &squareat(const teskmap &m, int x, int y) { return m.squares[x + y * m.side]; }
teskquare &squareat(teskmap &m, int x, int y) { return m.squares[x + y * m.side]; }

// the smallest height delta of the 2 x 2 block from (x, y)
int blockdelta(const teskmap &m, int x, int y)
{
    return std::min(std::min(squareat(m, x, y).vdelta, squareat(m, x + 1, y).vdelta),
                    std::min(squareat(m, x, y + 1).vdelta, squareat(m, x + 1, y + 1).vdelta));
}

// Renumbers by opening gaps, and each test sees the value already shifted, so the order matters.
// Type 1 stays entlight, 2 becomes 3 (entplayerstart), 3 climbs through the last four steps to 8,
// the first game type, and 14 becomes 16 and returns as a map model.
int converttype(int t)
{
    if(t > 6) t++;
    if(t > 7) t++;
    if(t == 16) return entmapmodel;
    if(t >= 2 && t <= 15) t++;
    if(t > 3) t++;
    if(t > 4) t++;
    if(t > 5) t++;
    if(t > 6) t++;
    return t;
}

// Whether the square is solid at height z. The floor height itself is open, the ceiling height is
// not.
bool closedat(const teskquare &s, int z) { return s.type == 0 || z < s.floor || z >= s.ceil; }
} // namespace

// Fills out from the file image. A false return has already printed its message and can leave out
// partly filled, so the caller must discard it.
bool parseteskmap(const uint8_t *data, size_t length, const char *path, teskmap &out)
{
    reader r = { data, length, 0, true };
    memset(out.magic, 0, sizeof(out.magic));
    // The array is zeroed beforehand so that the four bytes read are terminated for the strcmp
    // calls below.
    for(int i = 0; i < 4; i++) out.magic[i] = char(r.byte());
    out.version = r.int32();
    r.int32(); // header size
    out.sfactor = r.int32();
    int numents = r.int32();
    r.skip(896);
    if(!r.ok || (strcmp(out.magic, "TESK") && strcmp(out.magic, "VOLN")))
    {
        consolemsg(linekinderror, "map %s has malformatted header", path);
        return false;
    }
    if(out.sfactor < 1 || out.sfactor > maxsfactor || numents < 0)
    {
        consolemsg(linekinderror, "while reading map: grid size out of range: %d", out.sfactor);
        return false;
    }
    if(out.version > 3) r.skip(64);
    out.withentities = !strcmp(out.magic, "TESK") && out.version <= 5;
    // An entity takes 12 bytes: four 16-bit values and four single bytes. Checking the count
    // against the remaining bytes first keeps a bad header from growing the list, and dividing
    // avoids an overflowing product.
    if(size_t(numents) > (length - std::min(r.pos, length)) / 12)
    {
        consolemsg(linekinderror, "while reading map: %d entities past the end of %s", numents, path);
        return false;
    }
    out.entities.clear();
    // Unused entities must still be stepped over, or the squares would be read from the wrong
    // place.
    if(!out.withentities) r.skip(size_t(numents) * 12);
    else
        for(int i = 0; i < numents; i++)
        {
            teskentity &e = out.entities.add();
            e.x = r.int16();
            e.y = r.int16();
            e.z = r.int16();
            e.attr1 = r.int16();
            e.type = uint8_t(r.byte());
            e.attr2 = uint8_t(r.byte());
            e.attr3 = uint8_t(r.byte());
            e.attr4 = uint8_t(r.byte());
        }
    out.side = 1 << out.sfactor;
    int total = out.side * out.side;
    out.squares.clear();
    out.squares.growto(total);
    teskquare prev = {};
    // A failed read ends the loop through r.ok. The zeros it produced may have been stored as a
    // last square, which does not matter because the check after the loop rejects the map.
    for(int i = 0; i < total && r.ok;)
    {
        int type = r.byte();
        // Run codes repeat the previous square: 254 once, with two bytes passed over, and 255 as
        // often as the next byte says. 255 followed by 5 appends five copies and moves i on by 5.
        if(type == 254 || type == 255)
        {
            if(!i)
            {
                consolemsg(linekinderror, "while reading map: run code %d before any square", type);
                return false;
            }
            int n = 1;
            if(type == 254) r.skip(2);
            else n = r.byte();
            if(i + n > total)
            {
                consolemsg(linekinderror, "while reading map: run of %d past the last square @ %d", n, i);
                return false;
            }
            for(int j = 0; j < n; j++) out.squares.append(prev);
            i += n;
            continue;
        }
        teskquare s = {};
        // A solid square stores little more than its wall texture; heights and the other textures
        // get fixed values. Its upper texture equals the wall texture, so the whole column looks
        // alike.
        if(type == 0)
        {
            s.wtex = uint8_t(r.byte());
            s.vdelta = uint8_t(r.byte());
            if(out.version < 3) r.skip(2);
            s.floor = 0;
            s.ceil = 16;
            s.ftex = 3;
            s.ctex = 4;
            s.utex = s.wtex;
        }
        else if(type <= 5)
        {
            s.floor = int8_t(r.byte());
            s.ceil = int8_t(r.byte());
            s.wtex = uint8_t(r.byte());
            s.ftex = uint8_t(r.byte());
            s.ctex = uint8_t(r.byte());
            if(out.version < 3) r.skip(2);
            s.vdelta = uint8_t(r.byte());
            s.utex = out.version >= 2 ? uint8_t(r.byte()) : s.wtex;
            if(out.version >= 5) r.skip(1);
            // Forces an open square to be at least one step high: floor 5 with ceiling 5 becomes
            // floor 4.
            if(s.ceil <= s.floor) s.floor = int8_t(s.ceil - 1);
        }
        else
        {
            consolemsg(linekinderror, "while reading map: type out of range: %d @ %d", type, i);
            return false;
        }
        s.type = uint8_t(type);
        out.squares.append(s);
        prev = s;
        i++;
    }
    if(!r.ok)
    {
        consolemsg(linekinderror, "while reading map: %s ends inside the squares", path);
        return false;
    }
    // every open square needs its neighbours and its 2 x 2 block inside the grid
    for(int y = 0; y < out.side; y++)
        for(int x = 0; x < out.side; x++)
            if(squareat(out, x, y).type && (x < 1 || y < 1 || x > out.side - 2 || y > out.side - 2))
            {
                consolemsg(linekinderror, "while reading map: open square on the edge of the grid @ %d", x + y * out.side);
                return false;
            }
    return true;
}

void convertteskmap(teskmap &m, const char *name, const char *path)
{
    auto started = std::chrono::steady_clock::now();
    fixedstring mapname;
    fixedformat(mapname, "tesk/%s", name);
    freshworld(12, true, "");
    freecubearray(octroot);
    // The world starts out solid and the open squares are carved out of it. The stamp is moved on
    // next because data cached for the old cells no longer applies.
    octroot = alloccubes(facesolid);
    markworldchanged();
    fixedstring caption;
    fixedformat(caption, "importing %s", path);
    maphook.loadingscreen(caption.text, nullptr, nullptr);
    int ws = worldspan;
    growarray<worldentity *> &ents = entitylist();
    for(const teskentity &t : m.entities)
    {
        worldentity *e = createworldentity();
        e->spawned = e->inoctree = false;
        e->type = uint8_t(converttype(t.type));
        // A square is 4 units wide and the grid begins a quarter into the world, with height 0 at
        // the middle. In a 4096 world, x = 10 lands at 1024 + 40 = 1064.
        e->position = fvec3(float(ws / 4 + 4 * t.x), float(ws / 4 + 4 * t.y), float(ws / 2 + 4 * t.z));
        // A map model's attr3 is extra height in 4-unit steps. It is used up here, which is why
        // attrib3 is set to 0 for map models below.
        if(e->type == entmapmodel) e->position.z += 4 * t.attr3;
        e->lightcolour = fvec3(1, 1, 1);
        e->lightdir = fvec3(0, 0, 1);
        e->attrib1 = t.attr1;
        e->attrib2 = t.attr2;
        e->attrib3 = e->type == entmapmodel ? 0 : t.attr3;
        e->attrib4 = e->type == entmapmodel ? 0 : t.attr4;
        e->attrib5 = 0;
        ents.append(e);
    }
    execfile("packages/tesk/package.cfg");
    fixedstring cfg;
    fixedformat(cfg, "packages/tesk/%s.cfg", name);
    cleanpath(cfg.text);
    // The map's own script runs after the shared one, so its settings have the last word.
    execfile(cfg.text);
    // smoothing of the height fields until a pass changes nothing
    for(bool changed = true; changed;)
    {
        changed = false;
        for(int x = 0; x < m.side; x++)
            for(int y = 0; y < m.side; y++)
            {
                int t = squareat(m, x, y).type;
                if(t != 2 && t != 3) continue;
                // Limits a sloped block to a rise that fits one cell. Deltas 5, 6, 14 and 7 have
                // the minimum 5, so the limit is 4 + 4 = 8 and 14 drops to 8. Values only ever
                // fall, so the passes come to an end, but a lowered corner can affect neighbouring
                // blocks and calls for another pass.
                int limit = (blockdelta(m, x, y) & ~3) + 4;
                for(int k = 0; k < 4; k++)
                {
                    teskquare &s = squareat(m, x + (k & 1), y + (k >> 1));
                    if(s.vdelta > limit)
                    {
                        s.vdelta = uint8_t(limit);
                        changed = true;
                    }
                }
            }
    }
    // bounds of the open squares, the lowest floor and the highest ceiling
    int sx = m.side, lx = 0, sy = m.side, ly = 0, lowfloor = 128, highceil = -128;
    for(int x = 0; x < m.side; x++)
        for(int y = 0; y < m.side; y++)
        {
            const teskquare &s = squareat(m, x, y);
            if(!s.type) continue;
            sx = std::min(sx, x);
            lx = std::max(lx, x);
            sy = std::min(sy, y);
            ly = std::max(ly, y);
            int f = s.floor, c = s.ceil;
            // Four delta steps make one cell of height, so a sloped floor reaches lower than its
            // stored value and a sloped ceiling higher. The bounds must include that.
            if(s.type == 2) f -= blockdelta(m, x, y) / 4;
            if(s.type == 3) c += blockdelta(m, x, y) / 4;
            lowfloor = std::min(lowfloor, f);
            highceil = std::max(highceil, c);
        }
    int lastremip = cubearraycount, done = 0;
    // One extra square on each side is visited so that the solid walls around the open area get
    // their textures. It stays inside the grid because open squares on the edge were refused.
    for(int x = sx - 1; x <= lx + 1; x++)
        for(int y = sy - 1; y <= ly + 1; y++)
        {
            const teskquare &s = squareat(m, x, y);
            int f = s.floor, c = s.ceil, j = 0;
            if(s.type == 2 || s.type == 3)
            {
                int md = blockdelta(m, x, y);
                j = md & ~3;
                if(s.type == 2) f -= md / 4;
                else c += md / 4;
            }
            // An empty range of open heights keeps every cell of a solid square's column filled.
            if(!s.type) f = c;
            for(int z = lowfloor - 1; z <= highceil + 1; z++)
            {
                octcube &cell = findcube(ws / 4 + 4 * x, ws / 4 + 4 * y, ws / 2 + 4 * z, 4);
                // Heights from the ceiling up take the upper texture and those below it the wall
                // texture. Slot 4 is the face looking down, the ceiling, and slot 5 the face
                // looking up, the floor.
                for(int o = 0; o < 4; o++) cell.texture[o] = s.type && z < c ? s.wtex : s.utex;
                cell.texture[4] = s.ctex;
                cell.texture[5] = s.ftex;
                if(f <= z && z < c)
                {
                    setcellfaces(cell, faceempty);
                    continue;
                }
                if(s.type != 1) continue;
                const teskquare &ym = squareat(m, x, y - 1), &yp = squareat(m, x, y + 1);
                bool c0 = closedat(ym, z), c1 = closedat(yp, z), c2 = closedat(squareat(m, x - 1, y), z),
                     c3 = closedat(squareat(m, x + 1, y), z);
                int e45 = -1, e67 = -1;
                // Two closed neighbours that meet at a corner, with the other two open, turn the
                // cell into a diagonal wedge. With y - 1 and x - 1 closed, the low-x edges keep
                // their full length (0x80) and the high-x edges shrink to the low-y end (0x00),
                // leaving the solid half against both closed sides.
                if(c0 && !c1 && c2 && !c3)
                {
                    e45 = 0x80;
                    e67 = 0x00;
                }
                else if(c0 && !c1 && !c2 && c3)
                {
                    e45 = 0x00;
                    e67 = 0x80;
                }
                else if(!c0 && c1 && c2 && !c3)
                {
                    e45 = 0x80;
                    e67 = 0x88;
                }
                else if(!c0 && c1 && !c2 && c3)
                {
                    e45 = 0x88;
                    e67 = 0x80;
                }
                if(e45 >= 0)
                {
                    cell.edges[4] = cell.edges[5] = uint8_t(e45);
                    cell.edges[6] = cell.edges[7] = uint8_t(e67);
                    continue;
                }
                // Without a wedge the top of this cell may be level with a neighbour's floor; a
                // neighbour floor of 3 matches z = 2. If exactly one of the y neighbours matches,
                // its texture is used so that the surface runs on; the ceiling works likewise.
                bool fm = z == ym.floor - 1, fp = z == yp.floor - 1;
                if(fm != fp) cell.texture[5] = fm ? ym.ftex : yp.ftex;
                bool cm = z == ym.ceil, cp = z == yp.ceil;
                if(cm != cp) cell.texture[4] = cm ? ym.ctex : yp.ctex;
            }
            if(s.type == 2 || s.type == 3)
            {
                octcube &cell = findcube(ws / 4 + 4 * x, ws / 4 + 4 * y, ws / 2 + 4 * (s.type == 2 ? f - 1 : c), 4);
                const int dx[4] = { 0, 1, 0, 1 }, dy[4] = { 0, 0, 1, 1 };
                for(int k = 0; k < 4; k++)
                {
                    int d = squareat(m, x + dx[k], y + dy[k]).vdelta;
                    uint8_t &e = cell.edges[8 + k];
                    // Tilts the solid cell next to the opening by moving one end of its four
                    // vertical edges. For a floor, delta j leaves the top at 8 and j + 4 brings it
                    // to 0: with j = 4, delta 5 gives 2 * 3 = 6. For a ceiling the bottom end
                    // rises from 0 to 8 over the same span. The smoothing above keeps deltas
                    // within that span.
                    if(s.type == 2) e = uint8_t((e & 0x0F) | (std::max(0, std::min(8, 2 * (j - d + 4))) << 4));
                    else e = uint8_t((e & 0xF0) | std::max(0, std::min(8, 2 * (d - j))));
                }
            }
            // a local edit the game hears of; the geometry is built once, at the end
            if(importteskremip && (cubearraycount - lastremip) * 8 > importteskremip * 1024)
            {
                remipoctants(true);
                // The count is taken after the merge, so the next one is triggered by growth from
                // the reduced tree.
                lastremip = cubearraycount;
            }
            if(!(done++ % 128))
            {
                float frac = float((x - sx + 1) * (ly - sy + 2) + y - sy + 1) / float((ly - sy + 2) * (lx - sx + 2));
                drawprogress(frac, "creating cubes...");
            }
        }
    markworldchanged();
    remipoctants(true);
    maphook.clearlighting();
    worldhook.rebuildgeometry(false);
    for(worldentity *e : ents)
        if(e->type != entlight) settleentity(*e);
    linkallentities();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    consoleinfo("read tesk map %s (%.1f seconds)", path, seconds);
    // The game hears of the map last, when geometry, entities and links are all in place.
    if(activegameclient) activegameclient->mapbegun(mapname.text);
}

bool importtesk(const char *name)
{
    if(maphook.multiplayer(true)) return false;
    // The name is checked before it becomes part of a file path.
    if(!name || !safemapname(name))
    {
        consolemsg(linekinderror, "importtesk: bad map name \"%s\"", name ? name : "");
        return false;
    }
    fixedstring path;
    fixedformat(path, "packages/tesk/%s.kgz", name);
    cleanpath(path.text);
    growarray<uint8_t> image;
    if(!readmapimage(path.text, image))
    {
        consolemsg(linekinderror, "could not read tesk map %s", path.text);
        return false;
    }
    teskmap m;
    // The whole file is parsed before convertteskmap replaces the world, so a map that fails to
    // load leaves the current one as it was.
    if(!parseteskmap(image.items, image.length(), path.text, m)) return false;
    convertteskmap(m, name, path.text);
    return true;
}

namespace
{
void importteskcommand(const char *name) { importtesk(name); }
int importteskreg = registercommand("importtesk", importteskcommand, "s");
} // namespace
