/*
 * Converts the world in memory to a map image and back, and also makes new worlds and doubles
 * existing ones. A load by name checks the name, fills mapfiles, unpacks the file and passes the
 * bytes to loadmap, which reads header, game data, texture list, entities, octree, lightmaps and
 * PVS in that order; writemapdata emits the sections in the same order, so a change to one side
 * needs its match on the other. The octree root, worldspan, the header and the entity list are
 * shared state that resetworldstate and the callers after it replace step by step. Damage to the
 * main sections ends in emptyworld, while damage to the lighting or PVS costs just that data. Cell
 * counts are estimated before worlds are made, grown or converted, so a refusal comes before the
 * expensive work.
 */
#include "engine/world/mapfile.h"
#include "engine/core/progress.h"
#include "engine/core/lifecycle.h"
#include "engine/world/entities.h"
#include "engine/world/lightmaps.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/world/faces.h"
#include "engine/world/oldshapes.h"
#include "engine/world/pvs.h"
#include "engine/world/spawn.h"
#include "engine/world/worldhooks.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "common/files.h"
#include "common/safewrite.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

// Header of the world in memory. writemapdata refreshes its version and counts before encoding it,
// and getworldspan answers from it, so its worldspan has to follow the global worldspan.
mapheader worldheader;
growarray<uint16_t> recenttextures;
mapfilenames mapfiles;
// Zero writes no backup, 1 reuses a single .BAK name per map, and other values put gametime into
// the name so that backups made at different times stand side by side.
int savebak = registerintvar("savebak", 0, 2, 2, &savebak, nullptr, identpersist);

namespace
{
// limits far beyond any real map that keep a hostile one from exhausting memory (the benchmark map,
// half a million cells with 24 lightmap pages, decompresses to 26 MB). The decompressed image: 128 MiB;
// a file holds nothing after its last section, so bytes past the limit are not read at all. The cells
// of the loaded world, read or made by converting an old format: 4,194,304 (about 170 MB). The
// entity count.
const size_t maxmapbytes = (size_t)1 << 27;
const int maxmapcells = 1 << 22;
// Tested before the entity section's size is computed, in both loadmap and readmapentityspots.
const int maxmapentities = 1 << 20;

// A steady clock, so setting the system time doesn't distort a measurement. The value wraps at 32
// bits, but the unsigned difference loadmap takes stays right across one wrap.
uint32_t elapsedms()
{
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Without a game module the label is "fps", the same default loadmap assumes for files too old to
// store one.
const char *gamelabelnow()
{
    const char *label = activegameclient ? activegameclient->gamelabel() : nullptr;
    return label ? label : "fps";
}

// Gives an empty string rather than null, so callers can test the first character directly.
const char *currentmap()
{
    const char *name = activegameclient ? activegameclient->currentmapname() : nullptr;
    return name ? name : "";
}

// the folders on the way to a file that is about to be written
void makeparentfolders(const char *path)
{
    fixedstring prefix;
    for(const char *p = path; *p; p++)
    {
        // A leading slash has no folder before it and is passed over. For "packages/base/x.ogz"
        // the loop makes "packages" and then "packages/base"; the last part is not followed by a
        // slash and so is not made into a folder.
        if(*p != '/' || p == path) continue;
        // The size counts the terminator: a slash at index 8 gives 9, which is eight characters
        // and the zero.
        copytext(prefix.text, path, (int)(p - path) + 1 < fixedstringsize ? (int)(p - path) + 1 : fixedstringsize);
        makefolder(prefix);
    }
}

int extrasizenow() { return activeclientents ? activeclientents->entityextrasize() : 0; }

// ---- reading

struct mapreader
{
    // Borrowed bytes: the reader neither copies nor frees them.
    const uint8_t *data;
    size_t length, pos;
    // Stays set once a read or skip has asked for more than is left. The position then sits at the
    // end, so later reads of one or more bytes fail too, and a caller can read several fields and
    // test this once.
    bool cut;

    size_t left() const { return length - pos; }
    bool get(void *out, size_t n)
    {
        // Comparing with what is left, instead of adding n to pos, keeps a huge n from wrapping
        // around.
        if(n > left())
        {
            cut = true;
            pos = length;
            return false;
        }
        memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    bool skip(size_t n)
    {
        if(n > left())
        {
            cut = true;
            pos = length;
            return false;
        }
        pos += n;
        return true;
    }
    int byte()
    {
        // Past the end the result is 0, which looks like real data; callers have to look at cut
        // before they rely on it.
        uint8_t b = 0;
        get(&b, 1);
        return b;
    }
    int u16()
    {
        uint8_t b[2] = { 0, 0 };
        get(b, 2);
        // Low byte first: the bytes 0x34 0x12 give 0x1234 on every platform.
        return b[0] | (b[1] << 8);
    }
};

// What the section readers share during one load: the limits taken from the header and two
// separate records of damage, one that rejects the map and one that only costs its lighting.
struct loadstate
{
    const char *label;
    int version;
    int lightmapcount;
    // Arrays of eight cells read below the root. It enforces the cell limit during reading and
    // later gives the cell count as 8 + 8 * arrays without another walk of the tree.
    int arrays;
    fixedstring error;
    bool failed;
    // the lighting sections are derived data: damage there drops the section, not the map
    fixedstring lightmaperror;
    bool lightmapsdamaged;
};

// the first reason is kept
void noteonce(fixedstring &reason, bool &noted, const char *fmt, va_list args)
{
    if(noted) return;
    fixedformatv(reason, fmt, args);
    noted = true;
}

bool fail(loadstate &st, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Returns false so that a reader can record the reason and leave in one statement.
bool fail(loadstate &st, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    noteonce(st.error, st.failed, fmt, args);
    va_end(args);
    return false;
}

bool lightmapdamage(loadstate &st, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Leaves failed alone, so the callers carry on reading after it and the octree survives. loadmap
// drops the lightmaps at the end if this was called.
bool lightmapdamage(loadstate &st, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    noteonce(st.lightmaperror, st.lightmapsdamaged, fmt, args);
    va_end(args);
    return false;
}

const uint8_t oldmaterials[8] = { 0, 1, 16, 19, 8, 34, 24, 32 };

uint16_t decode16(const uint8_t *p) { return p[0] | (p[1] << 8); }
void encode16(uint8_t *p, uint16_t v)
{
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}

// Renumbers a lightmap id step by step, each step working on the result of the one before, so
// their order matters. From version 9, id 1 becomes 2, then 3 and 4, then 6; id 0 becomes 1 and
// then 2. From version 18, id 3 stays and id 4 becomes 6.
int convertlmid(int id, int version)
{
    if(version <= 9) id += 1;
    if(version <= 17 && id)
    {
        id += 1;
        if(id > 2) id += 1;
    }
    if(version <= 18 && id > 3) id += 2;
    return id;
}

bool readcellchildren(mapreader &r, loadstate &st, octcube &c, int size);

// Reads one cell in the layout writecubetree produces. The low three bits of the first byte choose
// the form: 0 is children alone, 1 empty, 2 solid, 3 explicit edges, 4 children plus the cell's
// own textures and surfaces. Bit 0x80 announces merged faces. The size is the cell's edge length
// and halves on the way down.
bool readcubetree(mapreader &r, loadstate &st, octcube &c, int size)
{
    if(st.failed) return false;
    uint8_t node;
    if(!r.get(&node, 1)) return fail(st, "octree cut short");
    int code = node & 7;
    switch(code)
    {
        case 0: return readcellchildren(r, st, c, size);
        case 1: setcellfaces(c, faceempty); break;
        case 2: setcellfaces(c, facesolid); break;
        case 3:
            if(!r.get(c.edges, 12)) return fail(st, "octree cut short");
            break;
        // The cell's own data comes first in the file; its children are read at the end of this
        // function.
        case 4: break;
        default: return fail(st, "garbage in map (node code %d)", code);
    }
    // Texture slots took one byte before version 14 and take two since.
    for(int i = 0; i < 6; i++) c.texture[i] = st.version < 14 ? r.byte() : r.u16();
    if(st.version < 7) r.skip(3);
    else
    {
        int mask = r.byte();
        // In this byte 0x80 announces a material, 0x40 normals, and the low six bits name the
        // faces that have a surface record.
        if(mask & 0x80)
        {
            int m = r.byte();
            // Up to version 26 the stored material is an index into oldmaterials; an index of 8 or
            // more has no entry and becomes 0.
            if(st.version <= 26) m = m < 8 ? oldmaterials[m] : 0;
            ensurecubeextra(c)->material = m;
        }
        if(mask & 0x3F)
        {
            allocsurfaces(c);
            if(mask & 0x40) allocnormals(c);
            bool other = false, bright = false;
            for(int i = 0; i < 6; i++)
            {
                facesurface &s = c.ext->surfaces[i];
                if(mask & (1 << i))
                {
                    uint8_t raw[16];
                    // A surface record is 16 bytes: eight texture coordinate bytes, width, height,
                    // then x, y and the lightmap id as 16-bit values.
                    if(!r.get(raw, 16)) return fail(st, "octree cut short");
                    memcpy(s.texcoords, raw, 8);
                    s.w = raw[8];
                    s.h = raw[9];
                    s.x = decode16(raw + 10);
                    s.y = decode16(raw + 12);
                    int id = convertlmid(decode16(raw + 14), st.version);
                    // a face's place on the lightmaps belongs to the lightmap section: a bad one drops the
                    // lightmaps and keeps the cell
                    if(id >= lightmapfirstid)
                    {
                        // The pages are not loaded yet, so the id is checked against the count
                        // from the header.
                        if(id - lightmapfirstid >= st.lightmapcount) lightmapdamage(st, "lightmap id %d out of range", id);
                        else if(s.x + s.w > lightmapsize || s.y + s.h > lightmapsize)
                            lightmapdamage(st, "lightmap rectangle out of range");
                    }
                    // convertlmid can push an id past 16 bits, for example 65535 from version 18
                    // to 65537. Storing that would cut it down to an unrelated small id, so it
                    // becomes 0.
                    s.lmid = id > 0xFFFF ? 0 : id;
                    if(mask & 0x40 && !r.get(c.ext->normals->normals[i], 12)) return fail(st, "octree cut short");
                }
                else s.lmid = 0;
                if(s.lmid != 0 && s.lmid != 2) other = true;
                if(s.lmid == 2) bright = true;
            }
            // When the six faces have just the ids 0 and 2, no place on a page is needed: the
            // array is released, and a single face with id 2 is enough for setbrightsurfaces to be
            // applied to the cell.
            if(!other)
            {
                releasesurfaces(c);
                if(bright) setbrightsurfaces(c);
            }
        }
        if(st.version >= 20 && (node & 0x80))
        {
            int merged = r.byte();
            cubeextra *x = ensurecubeextra(c);
            x->mergedfaces = merged & 0x3F;
            if(merged & 0x80)
            {
                // One rectangle follows for each set bit, stored without gaps: origins 0x24 has
                // two bits set, so merges gets two entries.
                int origins = r.byte() & 0x3F;
                int n = 0;
                for(int i = 0; i < 6; i++)
                    if(origins & (1 << i)) n++;
                x->mergeorigins = origins;
                if(n)
                {
                    x->merges = new facerect[n];
                    for(int k = 0; k < n; k++)
                    {
                        uint8_t raw[8];
                        if(!r.get(raw, 8)) return fail(st, "octree cut short");
                        facerect &m = x->merges[k];
                        m.ulow = decode16(raw);
                        m.uhigh = decode16(raw + 2);
                        m.vlow = decode16(raw + 4);
                        m.vhigh = decode16(raw + 6);
                        // Up to version 25 the low value's top three bits are a base to be removed
                        // from both ends, and the rest is scaled by four. With ulow 0x2010 and
                        // uhigh 0x2050 the base is 0x2000, giving 0x40 and 0x140.
                        if(st.version <= 25)
                        {
                            // unsigned: a damaged record may hold a high value below its low one's top bits
                            unsigned tu = m.ulow & 0xE000, tv = m.vlow & 0xE000;
                            m.ulow = (uint16_t)((m.ulow - tu) << 2);
                            m.uhigh = (uint16_t)((m.uhigh - tu) << 2);
                            m.vlow = (uint16_t)((m.vlow - tv) << 2);
                            m.vhigh = (uint16_t)((m.vhigh - tv) << 2);
                        }
                    }
                }
            }
        }
    }
    // The byte, u16 and skip calls above return even when the data has run out, so this one test
    // catches them before the children are read.
    if(r.cut) return fail(st, "octree cut short");
    if(code == 4) return readcellchildren(r, st, c, size);
    return true;
}

bool readcellchildren(mapreader &r, loadstate &st, octcube &c, int size)
{
    // A cell of size 1 can't be halved. In a world of 1024 the root cells measure 512, which
    // allows nine levels below them, so this also bounds the recursion.
    if(size < 2) return fail(st, "octree nested deeper than the world allows");
    // Counted before the allocation, so the array that would pass the limit of 524,288 arrays is
    // not made.
    if(++st.arrays > maxmapcells / 8) return fail(st, "octree larger than any map (more than %d cells)", maxmapcells);
    // Hung on the parent before it is filled: if a child fails, the partly read tree still belongs
    // to octroot and emptyworld frees it from there.
    c.children = alloccubes(faceempty);
    for(int i = 0; i < 8; i++)
        if(!readcubetree(r, st, c.children[i], size / 2)) return false;
    return true;
}

// Exchanges the first and third axis for maps up to version 11. That means edge word 0 with 2, and
// on the face pairs 0 with 4 and 1 with 5; faces 2 and 3 belong to the middle axis and stay.
// Running it twice would undo it.
void fixoldaxisorder(octcube *cells)
{
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        uint32_t f = c.faces[0];
        c.faces[0] = c.faces[2];
        c.faces[2] = f;
        uint16_t t = c.texture[0];
        c.texture[0] = c.texture[4];
        c.texture[4] = t;
        t = c.texture[1];
        c.texture[1] = c.texture[5];
        c.texture[5] = t;
        if(hasownsurfaces(c))
        {
            facesurface *s = c.ext->surfaces;
            facesurface u = s[0];
            s[0] = s[4];
            s[4] = u;
            u = s[1];
            s[1] = s[5];
            s[5] = u;
        }
        if(c.children) fixoldaxisorder(c.children);
    }
}

// the cells splitlargeworld adds below one leaf of the given size
long long leafsplitcells(int size) { return size > 4096 ? 8 + 8 * leafsplitcells(size / 2) : 0; }

// the cells splitlargeworld would add below these eight, counted until they pass limit
long long splitcells(const octcube *cells, int size, long long limit)
{
    // The size is that of these eight cells, not of their parent. A leaf of 8192 adds 8 cells, and
    // one of 16384 adds 8 + 8 * 8 = 72.
    if(size <= 4096) return 0;
    long long n = 0;
    // The remaining allowance is passed down, so counting ends soon after the limit is passed. A
    // result above the limit therefore means just "too many" and is no exact count.
    for(int i = 0; i < 8 && n <= limit; i++)
        n += cells[i].children ? splitcells(cells[i].children, size / 2, limit - n) : leafsplitcells(size);
    return n;
}

// the cells of a world: its root's eight and every array below
static long long worldcellcount(const octcube *cells)
{
    long long n = 8;
    for(int i = 0; i < 8; i++)
        if(cells[i].children) n += worldcellcount(cells[i].children);
    return n;
}

// Gives leaves above 4096 children until the size is down to 4096. Its growth is exponential, so
// loadmap asks splitcells for the cost first.
void splitlargeworld(octcube *cells, int size)
{
    if(size <= 4096) return;
    for(int i = 0; i < 8; i++)
    {
        if(!cells[i].children) splitcube(cells[i], true, false);
        // Tested again instead of assumed, so the walk goes down just where children exist after
        // the split.
        if(cells[i].children) splitlargeworld(cells[i].children, size / 2);
    }
}

// Accepts 2^10 to 2^20. Clearing the lowest set bit leaves zero for a power of two; 3072 & 3071
// leaves 2048, so 3072 is refused.
bool validspan(int span) { return span >= 1024 && span <= 1048576 && !(span & (span - 1)); }

// The smallest n with 2^n at or above span: 1024 gives 10 and 1500 would give 11. Spans of 1 or
// less give 0.
int spanbits(int span)
{
    int n = 0;
    if(span <= 1) return 0;
    for(n = 1; (1 << n) < span; n++)
        ;
    return n;
}

// the game's view of an entity waiting for its extra bytes until the whole map is known good
struct pendingextra
{
    // Belongs to the entity list; this is just a reference to it.
    worldentity *e;
    // An offset into the map image, not a copy, so the image has to stay in memory until loadmap
    // has handed the bytes over.
    size_t at;
};

// preview: the map's preview image for the loading screen, or null (a name that made no file names)
bool loadmap(const uint8_t *data, size_t length, const char *label, const char *beginname, const char *cfgname,
             const char *preview);

// For text that comes from a file and ends up in console messages: control characters become '?',
// while bytes above 127 pass through.
void printablecopy(fixedstring &out, const char *text)
{
    out.copy(text);
    for(char *p = out.text; *p; p++)
        if((unsigned char)*p < 32 || *p == 127) *p = '?';
}

// ---- writing

struct mapwriter
{
    // The array belongs to the caller. writemapdata also hands the same array to savepvsdata, so
    // bytes from both land in one sequence.
    growarray<uint8_t> &out;
    void put(const void *data, size_t n) { out.appendrange((const uint8_t *)data, (int)n); }
    void byte(int v) { out.append((uint8_t)v); }
    // Counterpart of mapreader::u16. Higher bits are dropped, so counts have to be limited to
    // 0xFFFF beforehand.
    void u16(int v)
    {
        byte(v & 0xFF);
        byte((v >> 8) & 0xFF);
    }
};

// Writes eight sibling cells depth first, in the layout readcubetree expects. With send set,
// surfaces and normals are left out, while materials and merged faces are still written.
void writecubetree(mapwriter &w, octcube *cells, bool send)
{
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        // A parent without surfaces shrinks to a single zero byte; its own textures and material
        // are not stored.
        if(c.children && (!c.ext || !c.ext->surfaces))
        {
            w.byte(0);
            writecubetree(w, c.children, send);
            continue;
        }
        int code;
        if(c.children) code = 4;
        else if(iscellempty(c)) code = 1;
        else if(isentirelysolid(c)) code = 2;
        else code = 3;
        // This bit goes into the node byte and tells the reader that a merge record follows the
        // surfaces.
        if(c.ext && c.ext->mergedfaces) code |= 0x80;
        w.byte(code);
        if((code & 7) == 3) w.put(c.edges, 12);
        for(int k = 0; k < 6; k++) w.u16(c.texture[k]);
        int mask = 0;
        if(c.ext)
        {
            cubeextra &x = *c.ext;
            if(x.material) mask |= 0x80;
            if(x.normals && !send)
                for(int k = 0; k < 6; k++)
                {
                    const uint8_t *n = x.normals->normals[k][0];
                    // The first vertex decides for the face: a normal other than 128, 128, 128
                    // makes the face stored and sets 0x40 for the whole cell, after which every
                    // stored face has to carry 12 normal bytes.
                    if(n[0] != 128 || n[1] != 128 || n[2] != 128) mask |= 0x40 | (1 << k);
                }
            if(x.surfaces && !send)
                for(int k = 0; k < 6; k++)
                    if(x.surfaces[k].lmid > 5) mask |= 1 << k;
        }
        w.byte(mask);
        if(mask & 0x80) w.byte(c.ext->material);
        for(int k = 0; k < 6; k++)
        {
            if(!(mask & (1 << k))) continue;
            // Stays zero when a cell has normals but no surfaces. The reader then sees lightmap id
            // 0 and still finds the normals at the right place.
            uint8_t raw[16] = { 0 };
            if(c.ext->surfaces)
            {
                const facesurface &s = c.ext->surfaces[k];
                memcpy(raw, s.texcoords, 8);
                raw[8] = s.w;
                raw[9] = s.h;
                encode16(raw + 10, s.x);
                encode16(raw + 12, s.y);
                encode16(raw + 14, s.lmid);
            }
            w.put(raw, 16);
            if(mask & 0x40) w.put(c.ext->normals->normals[k], 12);
        }
        if(c.ext && c.ext->mergedfaces)
        {
            cubeextra &x = *c.ext;
            // Bit 0x80 says that an origins byte and its rectangles follow; without origins this
            // one byte is the whole record.
            w.byte(x.mergedfaces | (x.mergeorigins ? 0x80 : 0));
            if(x.mergeorigins)
            {
                w.byte(x.mergeorigins);
                int n = 0;
                for(int k = 0; k < 6; k++)
                    if(x.mergeorigins & (1 << k)) n++;
                for(int k = 0; k < n; k++)
                {
                    const facerect &m = x.merges[k];
                    w.u16(m.ulow);
                    w.u16(m.uhigh);
                    w.u16(m.vlow);
                    w.u16(m.vhigh);
                }
            }
        }
        // Children come after the parent's own data, matching code 4 in readcubetree.
        if(c.children) writecubetree(w, c.children, send);
    }
}

void put32(uint8_t *p, int32_t v)
{
    // The shift is done on an unsigned value so that negative numbers give the same bytes
    // everywhere.
    for(int b = 0; b < 4; b++) p[b] = (uint8_t)((uint32_t)v >> (8 * b));
}
int32_t get32(const uint8_t *p)
{
    return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}

// Copies the struct byte for byte, then rewrites the nine integers behind the four magic bytes in
// little-endian order. This relies on the nine being neighbours that start at version, so moving
// or inserting a field among them changes the file format.
void encodeheader(const mapheader &h, uint8_t out[mapheadersize])
{
    memcpy(out, &h, mapheadersize);
    const int32_t *ints = &h.version;
    for(int i = 0; i < 9; i++) put32(out + 4 + 4 * i, ints[i]);
}

// The reverse of encodeheader, with the same reliance on nine adjacent integers. It checks
// nothing; the callers test magic, version and counts.
void decodeheader(const uint8_t in[mapheadersize], mapheader &h)
{
    memcpy(&h, in, mapheadersize);
    int32_t *ints = &h.version;
    for(int i = 0; i < 9; i++) ints[i] = get32(in + 4 + 4 * i);
}

// Fills in a header for a world of 2^spanbits units, so 10 gives 1024. The counts start at zero
// and writemapdata sets them when saving.
void newheader(mapheader &h, int spanbits)
{
    memcpy(h.magic, "OCTA", 4);
    h.version = mapversion;
    h.headersize = mapheadersize;
    h.worldspan = 1 << spanbits;
    h.entitycount = h.pvscount = h.lightmapcount = 0;
    h.lightprecision = 32;
    h.lighterror = 8;
    h.lightlod = 0;
    memset(h.watercolour, 0, 3);
    memset(h.skylight, 0, 3);
    memset(h.reserved, 0, sizeof(h.reserved));
    // The whole array goes into the file, so it is zeroed before the short title is copied in.
    memset(h.maptitle, 0, sizeof(h.maptitle));
    copytext(h.maptitle, "Untitled Map by Unknown", sizeof(h.maptitle));
}

// root cells larger than 4096 get children, solid below a solid cell
void deepennewroot()
{
    // A root cell measures half the world, so at 8192 the root cells already have the 4096 units
    // wanted. The function reads worldspan, which has to be set before the call.
    if(worldspan <= 8192) return;
    for(int i = 0; i < 8; i++)
    {
        // A cell that already has children keeps them, as cell 0 does in growworld, where it holds
        // the old root.
        if(!octroot[i].children) octroot[i].children = alloccubes(iscellempty(octroot[i]) ? faceempty : facesolid);
        deepenroot(octroot[i].children, worldspan / 4);
    }
}

// the configuration files the loaded map ran, cleaned (empty after the reset before a new or loaded map):
// its faces index the texture slots they made, so a map saved under a new name takes them along
fixedstring ranpackagecfg, ranmapcfg;

// Runs the default settings first, then the package's and the map's own file, so the more specific
// file has the last word.
void runmapscripts(const char *cfgname)
{
    (void)cfgname;
    // The names are noted before a script runs, in normalized form because carrymapsettings
    // compares them as strings.
    ranpackagecfg.copy(cleanpathcopy(mapfiles.packagecfg));
    ranmapcfg.copy(cleanpathcopy(mapfiles.mapcfg));
    bool was = overridemode;
    // Raised just while the scripts run and then put back to its earlier value, not simply to
    // false, so a caller that had it set keeps it. resetworldstate calls restoreoverridden before
    // the next map.
    overridemode = true;
    runscriptfile("data/default_map_settings.cfg");
    runscriptfile(mapfiles.packagecfg);
    runscriptfile(mapfiles.mapcfg);
    overridemode = was;
}

// ---- commands

void savemapcommand(const char *name) { writemapfile(name, false); }
void savecurrentmapcommand() { writemapfile(currentmap(), false); }
void mapcfgnamecommand()
{
    const char *name = currentmap();
    if(!name[0]) name = "untitled";
    fixedstring package, mapstem, cfgstem, path;
    splitmapname(name, nullptr, package, mapstem, cfgstem);
    fixedformat(path, "packages/%s/%s.cfg", package.text, cfgstem.text);
    cleanpath(path);
    result(path);
}
void newmapcommand(int *scale)
{
    // The game hears of the new map just when one was made. A negative scale is reported as 0,
    // because -1 is what mapenlarge passes.
    if(freshworld(*scale, false, "") && activegameclient) activegameclient->mapcreated(*scale < 0 ? 0 : *scale);
}
void mapenlargecommand()
{
    if(growworld(false) && activegameclient) activegameclient->mapcreated(-1);
}
void mapnamecommand() { result(currentmap()); }
void mapsizecommand()
{
    // Finds the exponent of the world span, so 1024 gives 10. The bound of 31 keeps the shift
    // within an int.
    int n = 0;
    while((1 << n) < worldspan && n < 31) n++;
    setresultint(n);
}
// These integers exist so that the registrations run during static initialization; the letters
// give the argument type, a string for "s" and an int for "i".
int savemapreg = registercommand("savemap", savemapcommand, "s");
int savecurrentmapreg = registercommand("savecurrentmap", savecurrentmapcommand, "");
int mapcfgnamereg = registercommand("mapcfgname", mapcfgnamecommand, "");
int newmapreg = registercommand("newmap", newmapcommand, "i");
int mapenlargereg = registercommand("mapenlarge", mapenlargecommand, "");
int mapnamereg = registercommand("mapname", mapnamecommand, "");
int mapsizereg = registercommand("mapsize", mapsizecommand, "");

// mapmsg (console unit) writes the title into the loaded map's header
void setmaptitle(const char *title) { copytext(worldheader.maptitle, title, sizeof(worldheader.maptitle)); }
// The comma expression installs the hook during static initialization and then yields true.
bool installedtitle = (setmaptitlehook = setmaptitle, true);
} // namespace

// Accepts segments of the listed characters joined by single slashes, such as "base/arena-1".
// Names with a leading, trailing or doubled slash are refused, and so is ".." anywhere, even
// inside "a..b". A backslash or a space is not in the set either.
bool safemapname(const char *name)
{
    if(!name || !name[0] || name[0] == '/') return false;
    if(strstr(name, "..")) return false;
    bool segmentstart = true;
    for(const char *p = name; *p; p++)
    {
        char c = *p;
        if(c == '/')
        {
            if(segmentstart) return false;
            segmentstart = true;
            continue;
        }
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if(!ok) return false;
        segmentstart = false;
    }
    // Still true after a final slash, which makes "base/" invalid.
    return !segmentstart;
}

bool safewritepath(const char *path, const char *command)
{
    // Looser than safemapname: it refuses an empty path, "..", a leading slash or backslash and a
    // drive prefix. OR with 32 folds the letter to lower case, so "C:" and "c:" are both caught.
    bool bad = !path || !path[0] || strstr(path, "..") || path[0] == '/' || path[0] == '\\' ||
               (((path[0] | 32) >= 'a' && (path[0] | 32) <= 'z') && path[1] == ':');
    if(bad) consolemsg(linekinderror, "%s: refusing to write \"%s\" (no \"..\" or absolute paths)", command, path ? path : "");
    return !bad;
}

// Derives the parts from which the file names are built. The package and cfgstem come from cfgname
// if there is one, while mapstem comes from mapname. "mine/arena.ogz" alone gives "mine",
// "mine/arena" and "arena"; a plain "arena" gives package "base" and mapstem "base/arena".
void splitmapname(const char *mapname, const char *cfgname, fixedstring &package, fixedstring &mapstem, fixedstring &cfgstem)
{
    char name[100];
    copytext(name, cfgname ? cfgname : mapname, sizeof(name));
    if(char *ext = strstr(name, ".ogz")) *ext = '\0';
    // The first slash separates the package, so "a/b/c" gives package "a" and cfgstem "b/c".
    char *slash = strpbrk(name, "/\\");
    if(slash)
    {
        package.copy("");
        copytext(package.text, name, (int)(slash - name) + 1 < fixedstringsize ? (int)(slash - name) + 1 : fixedstringsize);
        cfgstem.copy(slash + 1);
    }
    else
    {
        package.copy("base");
        cfgstem.copy(name);
    }
    if(strpbrk(mapname, "/\\")) mapstem.copy(mapname);
    else fixedformat(mapstem, "base/%s", mapname);
    if(char *ext = strstr(mapstem.text, ".ogz")) *ext = '\0';
}

// Replaces the shared names for the map, its backup, preview and scripts. Code that needs an
// earlier name after another call has to keep its own copy.
void setmapfilenames(const char *mapname, const char *cfgname)
{
    fixedstring package, mapstem, cfgstem;
    splitmapname(mapname, cfgname, package, mapstem, cfgstem);
    fixedformat(mapfiles.mappath, "packages/%s.ogz", mapstem.text);
    cleanpath(mapfiles.mappath);
    if(savebak == 1) fixedformat(mapfiles.backuppath, "packages/%s.BAK", mapstem.text);
    else fixedformat(mapfiles.backuppath, "packages/%s_%d.BAK", mapstem.text, gametime);
    cleanpath(mapfiles.backuppath);
    fixedformat(mapfiles.previewpath, "packages/%s.jpg", mapstem.text);
    cleanpath(mapfiles.previewpath);
    fixedformat(mapfiles.packagecfg, "packages/%s/package.cfg", package.text);
    fixedformat(mapfiles.mapcfg, "packages/%s/%s.cfg", package.text, cfgstem.text);
}

void backupmapfile(const char *mappath, const char *backuppath)
{
    // the old map stays where it is until the new one is complete: the backup is a copy
    fixedstring from, to;
    from.copy(locatefile(mappath, "rb"));
    to.copy(locatefile(backuppath, "wb"));
    makeparentfolders(to);
    FILE *in = fopen(from, "rb");
    // With no earlier map there is nothing to back up, and the save goes on.
    if(!in) return;
    safefile out;
    if(beginsafewrite(out, to))
    {
        char buf[65536];
        size_t n;
        while((n = fread(buf, 1, sizeof(buf), in)) > 0)
            if(!safewritebytes(out, buf, n)) break;
        // After a read error the copy is incomplete, so it is dropped instead of taking the
        // backup's name.
        if(ferror(in)) abandonsafewrite(out);
        else finishsafewrite(out);
    }
    fclose(in);
}

// Appends the complete image to data and updates version and counts in worldheader on the way.
// With send set, lightmaps and PVS are left out and their counts written as zero, which tells the
// reader not to expect them.
bool writemapdata(growarray<uint8_t> &data, bool send)
{
    mapwriter w = { data };
    growarray<worldentity *> &ents = entitylist();
    worldheader.version = mapversion;
    int count = 0;
    for(int i = 0; i < ents.count; i++)
        if(send || ents[i]->type != entnone) count++;
    worldheader.entitycount = count;
    worldheader.pvscount = send ? 0 : viewcellcount();
    worldheader.lightmapcount = send ? 0 : lightmappages.count;
    uint8_t header[mapheadersize];
    encodeheader(worldheader, header);
    w.put(header, sizeof(header));
    const char *label = gamelabelnow();
    int n = (int)strlen(label);
    // The length is stored in one byte. The text and a zero terminator follow, which is why the
    // readers fetch n + 1 bytes.
    if(n > 255) n = 255;
    w.byte(n);
    w.put(label, n);
    w.byte(0);
    int extra = extrasizenow();
    // A size that doesn't fit the 16-bit field turns into 0, and the entities are then written
    // without extra bytes.
    if(extra < 0 || extra > 0xFFFF) extra = 0;
    w.u16(extra);
    growarray<unsigned char> extras;
    if(activegameclient) activegameclient->storemapextras(extras);
    int extralen = extras.count > 0xFFFF ? 0xFFFF : extras.count;
    w.u16(extralen);
    w.put(extras.items, extralen);
    int texcount = recenttextures.count > 0xFFFF ? 0xFFFF : recenttextures.count;
    w.u16(texcount);
    for(int i = 0; i < texcount; i++) w.u16(recenttextures[i]);
    growarray<uint8_t> extrabuf;
    extrabuf.extend(extra);
    for(int i = 0; i < ents.count; i++)
    {
        worldentity &e = *ents[i];
        if(!send && e.type == entnone) continue;
        uint8_t raw[24];
        // Copies the 24 stored bytes, then overwrites position and attributes in little-endian
        // order; type and reserved are single bytes at 22 and 23 and can stay as copied.
        memcpy(raw, static_cast<mapentity *>(&e), 24);
        for(int k = 0; k < 3; k++)
        {
            int32_t v;
            // Moves the float's bits, not its value, into an integer so that put32 can order the
            // bytes.
            memcpy(&v, &e.position[k], 4);
            put32(raw + 4 * k, v);
        }
        const int16_t attrs[5] = { e.attrib1, e.attrib2, e.attrib3, e.attrib4, e.attrib5 };
        for(int k = 0; k < 5; k++) encode16(raw + 12 + 2 * k, (uint16_t)attrs[k]);
        w.put(raw, 24);
        if(extra)
        {
            // Bytes that the game leaves unfilled are then zero and not those of the entity
            // before. A nonzero extra implies that activeclientents is set, since extrasizenow got
            // it from there.
            memset(extrabuf.items, 0, extra);
            activeclientents->saveentityextra(&e, extrabuf.items);
            w.put(extrabuf.items, extra);
        }
    }
    writecubetree(w, octroot, send);
    if(!send)
    {
        for(int i = 0; i < lightmappages.count; i++)
        {
            lightmapatlas &p = lightmappages[i];
            // The low four bits hold the page's kind; 0x80 says that the coordinates of an unlit
            // texel follow.
            w.byte((p.kind & 0x0F) | (p.unlitx >= 0 ? 0x80 : 0));
            if(p.unlitx >= 0)
            {
                w.u16(p.unlitx);
                w.u16(p.unlity);
            }
            w.put(p.texels, lightmappagebytes);
        }
        // Appends straight to the same array, directly behind the last lightmap page, where
        // loadmap looks for it.
        if(viewcellcount() > 0) savepvsdata(data);
    }
    return true;
}

// after a save under a new name: the settings the loaded map ran go into the new name's map configuration
// (written where the map was, safely), so that loading it gives the faces their slots again. The
// package configuration goes along when the new name lies in another package; a configuration the new
// name has already is never overwritten
void carrymapsettings()
{
    fixedstring target(cleanpathcopy(mapfiles.mapcfg));
    // Nothing to carry when no map's scripts have run since the last reset, or when the map is
    // saved under the name it was loaded from.
    if(ranmapcfg.empty() || !strcmp(target, ranmapcfg)) return;
    if(pathexists(locatefile(target, "r"), "r"))
    {
        consoleinfo("kept the map settings %s as they are (the loaded map's are %s)", target.text, ranmapcfg.text);
        return;
    }
    bool otherpackage = strcmp(cleanpathcopy(mapfiles.packagecfg), ranpackagecfg) != 0;
    char *package = otherpackage ? readwholefile(ranpackagecfg) : nullptr;
    char *own = readwholefile(ranmapcfg);
    if(package || own)
    {
        fixedstring path(locatefile(target, "w"));
        makeparentfolders(path);
        safefile out;
        if(beginsafewrite(out, path))
        {
            // The package's settings go first and the map's second, the order in which
            // runmapscripts ran them, so later lines still win.
            if(package) safeprintf(out, "// from %s\n%s\n", ranpackagecfg.text, package);
            if(own) safeprintf(out, "// from %s\n%s", ranmapcfg.text, own);
            if(finishsafewrite(out)) consoleinfo("wrote map settings %s", target.text);
        }
    }
    delete[] package;
    delete[] own;
}

// Saves under the given name, else the current map's, else "untitled". The names in mapfiles
// change before the write is tried and keep the new values even if it fails.
bool writemapfile(const char *name, bool send)
{
    if(!name || !name[0]) name = currentmap();
    if(!name[0]) name = "untitled";
    fixedstring mapname(name);
    if(!safemapname(mapname))
    {
        consolemsg(linekinderror,
                   "refusing to write map \"%s\": map names are letters, digits, '_', '-' and '.' in segments separated by '/'",
                   mapname.text);
        return false;
    }
    setmapfilenames(mapname, nullptr);
    // Has to come before the new file is finished, since the copy is made from the old one.
    if(savebak) backupmapfile(mapfiles.mappath, mapfiles.backuppath);
    growarray<uint8_t> data;
    writemapdata(data, send);
    fixedstring path(locatefile(mapfiles.mappath, "wb"));
    makeparentfolders(path);
    safefile out;
    if(!beginsafewrite(out, path, "wb9"))
    {
        consolemsg(linekindwarning, "could not write map to %s", mapfiles.mappath.text);
        return false;
    }
    safewritebytes(out, data.items, data.count);
    if(!finishsafewrite(out))
    {
        consolemsg(linekinderror, "could not write map to %s (the old file is kept)", mapfiles.mappath.text);
        return false;
    }
    consoleinfo("wrote map file %s", mapfiles.mappath.text);
    // a map sent to other players keeps the receiver's own settings
    if(!send) carrymapsettings();
    return true;
}

// Unpacks a map file into out in pieces of at most 64 KiB. False means that the file could not be
// opened or its data is bad; in the second case out holds what was read up to there.
bool readmapimage(const char *path, growarray<uint8_t> &out)
{
    out.setcount(0);
    gzFile f = opencompressed(path, "rb9");
    if(!f) return false;
    bool ok = true;
    while((size_t)out.count < maxmapbytes)
    {
        // The last piece is trimmed to the space left under the limit, so count can reach
        // maxmapbytes but not pass it.
        int chunk = (int)std::min((size_t)65536, maxmapbytes - out.count);
        // growto makes room for the piece; count moves on afterwards by the number of bytes that
        // arrived.
        out.growto(out.count + chunk);
        int n = gzread(f, out.items + out.count, chunk);
        if(n < 0)
        {
            ok = false;
            break;
        }
        if(n == 0) break;
        out.count += n;
    }
    // a map's sections end long before the limit: what follows them is padding, never looked at
    uint8_t more;
    // A full buffer alone doesn't show that the file goes on, so one more byte is tried before
    // warning.
    if(ok && (size_t)out.count >= maxmapbytes && gzread(f, &more, 1) > 0)
        consolemsg(linekindwarning, "map file %s holds more than %d MB: only the first %d MB are read", path,
                   (int)(maxmapbytes >> 20), (int)(maxmapbytes >> 20));
    gzclose(f);
    return ok;
}

// Leaves a consistent empty world behind a failed load: entities, lighting, PVS, textures and the
// partly read tree go, and a fresh root, matching span and new header take their place.
void emptyworld()
{
    releaseallentities();
    discardlightmaps();
    clearpvs();
    recenttextures.setcount(0);
    freecubearray(octroot);
    // A load that failed has already set worldspan from its header; 1024 steps in if the span in
    // force is not a valid one.
    if(!validspan(worldspan)) worldspan = 1024;
    worldspanbits = spanbits(worldspan);
    octroot = alloccubes(faceempty);
    markworldchanged();
    int bits = worldspanbits;
    newheader(worldheader, bits);
    worldhook.rebuildgeometry(false);
}

// Loads an image that is already in memory. Unlike in readmapfile, a name that breaks the naming
// rules doesn't stop the load: mapfiles stays as it was and no preview is shown.
bool readmapdata(const uint8_t *data, size_t length, const char *mapname, const char *cfgname)
{
    bool named = safemapname(mapname);
    if(named) setmapfilenames(mapname, cfgname);
    fixedstring preview(mapfiles.previewpath);
    return loadmap(data, length, mapname, mapname, cfgname, named ? preview.text : nullptr);
}

namespace
{
// an entity type of a file of that version as this version numbers it
int convertedenttype(int type, int version)
{
    // Each step renumbers the result of the one before. From version 14, type 16 becomes 2 and
    // stays there, while type 3 becomes 4 and is then raised four more times to 8. From version
    // 22, type 5 stays and type 6 becomes 8.
    if(version <= 14 && type >= 2 && type <= 16) type = type == 16 ? 2 : type + 1;
    if(version <= 20 && type >= 4) type++;
    if(version <= 21 && type >= 5) type++;
    if(version <= 22 && type >= 6) type++;
    if(version <= 23 && type >= 7) type++;
    return type;
}

bool loadmap(const uint8_t *data, size_t length, const char *label, const char *beginname, const char *cfgname,
             const char *preview)
{
    // Works in two stages. Until worldheader is replaced, a refusal leaves the current world as it
    // was; after that the old world is being taken apart, and a failure ends in emptyworld. Game
    // data and per-entity extras are held back until the sections have been read and checked.
    uint32_t start = elapsedms();
    mapreader r = { data, length, 0, false };
    mapheader h;
    if(length < mapheadersize)
    {
        consolemsg(linekinderror, "map %s has malformatted header", label);
        return false;
    }
    uint8_t raw[mapheadersize];
    r.get(raw, mapheadersize);
    decodeheader(raw, h);
    if(memcmp(h.magic, "OCTA", 4) || h.version < 1)
    {
        consolemsg(linekinderror, "map %s has malformatted header", label);
        return false;
    }
    if(h.version > mapversion)
    {
        consolemsg(linekinderror, "map %s requires a newer version of tesk 2", label);
        return false;
    }
    if(!validspan(h.worldspan))
    {
        consolemsg(linekinderror, "map %s has a bad world size %d (a power of two from 1024 to 1048576)", label, h.worldspan);
        return false;
    }
    if(h.entitycount < 0 || h.lightmapcount < 0 || h.pvscount < 0)
    {
        consolemsg(linekinderror, "map %s has malformatted header (negative counts)", label);
        return false;
    }
    // The title is printed later, and the file need not have ended it with a zero.
    h.maptitle[sizeof(h.maptitle) - 1] = '\0';

    worldheader = h;
    // Comes before the variables are assigned below, because the reset restores overridden values
    // and could undo them.
    resetworldstate();
    maphook.loadingscreen("loading...", preview, beginname);
    if(h.version <= 20)
        consolemsg(linekindwarning,
                   "loading older / less efficient map format, may benefit from \"calclight 2\", then \"savecurrentmap\"");
    // Zero in these fields stands for "not stored" and gets a default. The angle gets its default
    // just when lerpsubdivsize is zero too, so a file with a subdivision size keeps an angle of 0.
    if(!worldheader.ambient) worldheader.ambient = 25;
    if(!worldheader.lerpsubdivsize)
    {
        if(!worldheader.lerpangle) worldheader.lerpangle = 44;
        worldheader.lerpsubdiv = 2;
        worldheader.lerpsubdivsize = 4;
    }
    assignintvar("lightprecision", worldheader.lightprecision ? worldheader.lightprecision : 32, false);
    assignintvar("lighterror", worldheader.lighterror ? worldheader.lighterror : 8, false);
    assignintvar("bumperror", worldheader.bumperror ? worldheader.bumperror : 3, false);
    assignintvar("lightlod", worldheader.lightlod, false);
    assignintvar("worldlod", worldheader.lodsize, false);
    assignintvar("ambient", worldheader.ambient, false);
    assignintvar("fullbright", 0, false);
    assignintvar("lerpangle", worldheader.lerpangle, false);
    assignintvar("lerpsubdiv", worldheader.lerpsubdiv, false);
    assignintvar("lerpsubdivsize", worldheader.lerpsubdivsize, false);

    loadstate st;
    st.label = label;
    st.version = h.version;
    st.lightmapcount = h.lightmapcount;
    st.arrays = 0;
    st.failed = false;
    st.lightmapsdamaged = false;

    fixedstring gameid("fps");
    bool foreign = false;
    int fileextra = 0;
    size_t gamedataat = 0;
    int gamedatalen = 0;
    if(h.version > 15)
    {
        int n = r.byte();
        // Room for the longest case: a length of 255 plus the terminator reads 256 bytes.
        char id[257];
        if(r.get(id, n + 1))
        {
            id[n] = '\0';
            printablecopy(gameid, id);
        }
    }
    // Files before version 16 store no label and keep the "fps" set above, so they count as
    // foreign when another game is running.
    if(strcmp(gameid, gamelabelnow()))
    {
        foreign = true;
        if(h.version >= 15)
            consolemsg(linekindwarning,
                       "WARNING: loading map from %s game: keeping only lights, map models, player starts, env maps, particles, "
                       "sounds and spotlights, and none of its game data",
                       gameid.text);
        else consolemsg(linekindwarning, "WARNING: loading map from %s game: its entities are not loaded", gameid.text);
    }
    int ownextra = extrasizenow();
    // before the size was stored, a map of this game carried the game's own bytes per entity
    if(h.version < 16) fileextra = foreign ? 0 : ownextra;
    if(h.version >= 16)
    {
        fileextra = r.u16();
        gamedatalen = r.u16();
        // Just the place is noted. The bytes go to the game at the end, once the map has proved
        // readable.
        gamedataat = r.pos;
        r.skip(gamedatalen);
    }
    drawprogress(0, "clearing world...");
    recenttextures.setcount(0);
    if(h.version >= 14)
    {
        int n = r.u16();
        // Checked before the loop so that a bad count doesn't fill the list with zeros read past
        // the end.
        if((size_t)n * 2 > r.left()) fail(st, "texture list larger than the file");
        else
            for(int i = 0; i < n; i++) recenttextures.append(r.u16());
    }
    else
        for(int i = 0; i < 256; i++) recenttextures.append(r.byte());
    if(r.cut) fail(st, "file cut short before the entities");

    freecubearray(octroot);
    // The new root is made after the entities are read; null keeps octroot from pointing at freed
    // cells until then.
    octroot = nullptr;

    drawprogress(0, "loading entities...");
    growarray<worldentity *> &ents = entitylist();
    growarray<pendingextra> extras;
    if(!st.failed && h.entitycount > maxmapentities) fail(st, "entity count %d larger than any map", h.entitycount);
    // Each entity takes 24 bytes plus the file's extra size, so too large a count is found before
    // an entity is created.
    if(!st.failed && (size_t)h.entitycount * (24 + fileextra) > r.left())
        fail(st, "entity count %d larger than the file", h.entitycount);
    for(int i = 0; i < h.entitycount && !st.failed; i++)
    {
        uint8_t rec[24] = { 0 };
        r.get(rec, 24);
        worldentity *e = createworldentity();
        for(int k = 0; k < 3; k++)
        {
            int32_t v = get32(rec + 4 * k);
            memcpy(&e->position[k], &v, 4);
        }
        e->attrib1 = (int16_t)decode16(rec + 12);
        e->attrib2 = (int16_t)decode16(rec + 14);
        e->attrib3 = (int16_t)decode16(rec + 16);
        e->attrib4 = (int16_t)decode16(rec + 18);
        e->attrib5 = (int16_t)decode16(rec + 20);
        e->type = convertedenttype(rec[22], h.version);
        e->reserved = rec[23];
        e->spawned = false;
        e->inoctree = false;
        size_t extraat = r.pos;
        // Moves on by the size the file states, which can differ from the size the running game
        // uses.
        r.skip(fileextra);
        // From another game's map just types 0 to 7 are kept, and none from files before version
        // 15. The record's bytes have been consumed by now, so dropping it doesn't shift the next
        // one.
        if(foreign && !(e->type <= 7 && h.version >= 15))
        {
            delete e;
            continue;
        }
        bool outside = false;
        // Written as a negated range test so that a NaN coordinate, which fails both comparisons,
        // counts as outside.
        for(int k = 0; k < 3; k++)
            if(!(e->position[k] >= 0 && e->position[k] < h.worldspan)) outside = true;
        if(outside && e->type != entlight && e->type != entspotlight)
            consolemsg(linekindwarning, "warning: ent outside of world: enttype[%s] index %d (%f, %f, %f)",
                       entitykindname(e->type), i, e->position.x, e->position.y, e->position.z);
        // Old map models kept a height offset in attrib3. It is added to z once and cleared.
        if(h.version <= 14 && e->type == entmapmodel)
        {
            e->position.z += e->attrib3;
            if(e->attrib4) consolemsg(linekindwarning, "warning: mapmodel ent (index %d) uses texture slot %d", i, e->attrib4);
            e->attrib3 = e->attrib4 = 0;
        }
        ents.append(e);
        if(!foreign && ownextra)
        {
            pendingextra &p = extras.add();
            p.e = e;
            p.at = extraat;
        }
    }
    if(r.cut) fail(st, "entities cut short");

    drawprogress(0, "loading octree...");
    octroot = alloccubes(faceempty);
    for(int i = 0; i < 8 && !st.failed; i++) readcubetree(r, st, octroot[i], h.worldspan / 2);
    // Set even after a failure, because emptyworld builds its replacement world from it.
    worldspan = h.worldspan;
    worldspanbits = spanbits(worldspan);
    if(!st.failed)
    {
        // The axis exchange comes before convertoldcells, and both come before the split, which
        // has to see the final tree.
        if(h.version <= 11) fixoldaxisorder(octroot);
        if(h.version <= 8) convertoldcells();
        if(h.version <= 25 && worldspan > 8192)
        {
            // old formats imply leaves of at most 4096 units: a huge world of a few big cells would become millions
            long long cells = 8 + 8LL * st.arrays, limit = maxmapcells - cells;
            // A span of 16384 with eight root leaves gains 64 cells and passes. A span of 1048576
            // with eight root leaves would gain 8 * 2,396,744 and is refused before a cell is
            // split.
            if(splitcells(octroot, worldspan / 2, limit) > limit)
                fail(st, "converting this version %d map would make more than %d cells", h.version, maxmapcells);
            else splitlargeworld(octroot, worldspan / 2);
        }
    }
    if(!st.failed)
    {
        drawprogress(0, "validating...");
        validatecells(octroot, worldspan / 2);
        markworldchanged();
    }

    // the PVS follows the lightmaps: it can be found only when they were read to their end
    bool pvsfound = true;
    if(!st.failed && h.version >= 7)
    {
        bool whole = true;
        if((size_t)h.lightmapcount * lightmappagebytes > r.left())
        {
            lightmapdamage(st, "lightmap count %d larger than the file", h.lightmapcount);
            whole = false;
        }
        // a bump colour page is always followed by its direction page
        bool wantdirection = false;
        // A page of the wrong kind is noted but doesn't end the loop, because its size is still
        // known and the PVS behind the pages can be found. Just a short read makes whole false.
        for(int i = 0; i < h.lightmapcount && whole; i++)
        {
            drawprogress(i / (float)h.lightmapcount, "loading lightmaps...");
            int index = addlightmappage(lmplain);
            lightmapatlas &p = lightmappages[index];
            // Older pages have no kind byte and stay lmplain.
            if(h.version >= 17)
            {
                int kind = r.byte();
                p.kind = kind & 0x0F;
                if(p.kind > lmbumpdir) lightmapdamage(st, "lightmap %d of unknown kind %d", i, p.kind);
                else if(wantdirection && p.kind != lmbumpdir)
                    lightmapdamage(st, "bump lightmap %d without its direction page", i - 1);
                else if(!wantdirection && p.kind == lmbumpdir)
                    lightmapdamage(st, "direction lightmap %d without its bump page", i);
                wantdirection = p.kind == lmbumpcolour;
                if(h.version >= 20 && (kind & 0x80))
                {
                    p.unlitx = r.u16();
                    p.unlity = r.u16();
                    if(p.unlitx >= lightmapsize || p.unlity >= lightmapsize)
                        lightmapdamage(st, "unlit texel of lightmap %d out of range", i);
                }
            }
            if(!r.get(p.texels, lightmappagebytes))
            {
                lightmapdamage(st, "lightmaps cut short");
                whole = false;
            }
            clearpacknode(p.root);
            // Marks the loaded page as having no room left, so new rectangles are not placed over
            // its texels.
            p.root.available = 0;
        }
        // The loop checks a colour page when the next page arrives, so one at the very end has to
        // be caught here.
        if(whole && wantdirection) lightmapdamage(st, "bump lightmap %d without its direction page", h.lightmapcount - 1);
        pvsfound = whole;
    }
    if(st.failed)
    {
        consolemsg(linekinderror, "map %s is damaged (%s) and was not loaded", label, st.error.text);
        emptyworld();
        return false;
    }
    if(st.lightmapsdamaged)
    {
        // as if the map had never been lit: no pages, and no face points at one
        discardlightmaps();
        clearcellsurfaces(octroot);
        consolemsg(linekindwarning, "map %s: its lightmaps are damaged (%s) and were dropped; calclight bakes them again", label,
                   st.lightmaperror.text);
    }
    if(h.version >= 25 && h.pvscount > 0)
    {
        // loadpvsdata works on a copy of the position; the reader moves on just when it succeeds.
        size_t pos = r.pos;
        fixedstring reason;
        if(!pvsfound)
            consolemsg(linekindwarning, "map %s: its PVS follows the damaged lightmaps and was dropped; genpvs computes it again",
                       label);
        else if(loadpvsdata(data, length, pos, h.pvscount, reason)) r.pos = pos;
        else
            consolemsg(linekindwarning, "map %s: its PVS is damaged (%s) and was dropped; genpvs computes it again", label,
                       reason.text);
    }
    // only a map known good reaches the game module
    // the game reads its own size; a file that stored fewer bytes is padded with zeros
    growarray<uint8_t> extrabuf;
    extrabuf.extend(ownextra);
    for(int i = 0; i < extras.count; i++)
    {
        memset(extrabuf.items, 0, ownextra);
        // Copies the smaller of the two sizes. With 4 bytes in the file and 8 in the game, four
        // are copied and four stay zero; the other way round, the first 4 are used.
        memcpy(extrabuf.items, data + extras[i].at, fileextra < ownextra ? fileextra : ownextra);
        activeclientents->loadentityextra(extras[i].e, extrabuf.items);
    }
    if(!foreign && activegameclient)
    {
        growarray<unsigned char> gamedata;
        gamedata.appendrange(data + gamedataat, gamedatalen);
        activegameclient->fetchmapextras(gamedata);
    }
    consoleinfo("read map %s (%.1f seconds)", label, (elapsedms() - start) / 1000.0);
    if(worldheader.maptitle[0]) consolemsg(linekindecho, "%s", worldheader.maptitle);
    // Has to come before the geometry is built, since the scripts make the texture slots that the
    // faces index.
    runmapscripts(cfgname);
    if(h.version <= 25) maphook.fixrotatedlightdirs();
    for(int i = 0; i < ents.count; i++)
    {
        worldentity &e = *ents[i];
        if(e.type != entmapmodel || e.attrib2 < 0) continue;
        const char *name = "";
        // Zero means that no such model is known, a negative state that it is known but didn't
        // load, with name filled in for the message. The entity stays in the world either way.
        int state = maphook.loadmapmodel(e.attrib2, name);
        if(state == 0) consolemsg(linekindwarning, "could not find map model: %d", e.attrib2);
        else if(state < 0) consolemsg(linekindwarning, "could not load model: %s", name);
    }
    if(activegameclient) activegameclient->loadgamemodels();
    maphook.refreshlighting();
    worldhook.rebuildgeometry(true);
    // the renderer links entities while it builds; without one the world does it
    linkallentities();
    maphook.loadingscreen("loading...", preview, beginname);
    attachallentities();
    if(activegameclient) activegameclient->mapbegun(cfgname ? cfgname : beginname);
    return true;
}
} // namespace

// Extracts just entity positions and types and leaves the loaded world untouched. It walks the
// same leading sections as loadmap, and returns false for a map of another game or from before
// version 16.
bool readmapentityspots(const uint8_t *data, size_t length, const char *gamelabel, growarray<mapentityspot> &out)
{
    out.setcount(0);
    mapreader r = { data, length, 0, false };
    if(length < mapheadersize) return false;
    uint8_t raw[mapheadersize];
    r.get(raw, mapheadersize);
    mapheader h;
    decodeheader(raw, h);
    // older files carry the game's per-entity bytes without their size
    if(memcmp(h.magic, "OCTA", 4) || h.version < 16 || h.version > mapversion || h.entitycount < 0 ||
       h.entitycount > maxmapentities)
        return false;
    int n = r.byte();
    char id[257];
    if(!r.get(id, n + 1)) return false;
    id[n] = '\0';
    if(strcmp(id, gamelabel)) return false;
    int fileextra = r.u16();
    // Steps over the game data by its stored length; the next line does so for the texture list at
    // two bytes per slot.
    r.skip(r.u16());
    r.skip((size_t)r.u16() * 2);
    // After this check the loop can't run out of data, so a refused file leaves out empty.
    if(r.cut || (size_t)h.entitycount * (24 + fileextra) > r.left()) return false;
    for(int i = 0; i < h.entitycount; i++)
    {
        uint8_t rec[24] = {};
        r.get(rec, 24);
        r.skip(fileextra);
        mapentityspot &s = out.add();
        for(int k = 0; k < 3; k++)
        {
            int32_t v = get32(rec + 4 * k);
            memcpy(&s.position[k], &v, 4);
        }
        s.type = convertedenttype(rec[22], h.version);
    }
    return !r.cut;
}

bool readmapentityfile(const char *mapname, const char *gamelabel, growarray<mapentityspot> &out)
{
    out.setcount(0);
    if(!safemapname(mapname)) return false;
    fixedstring package, mapstem, cfgstem, path;
    splitmapname(mapname, nullptr, package, mapstem, cfgstem);
    fixedformat(path, "packages/%s.ogz", mapstem.text);
    cleanpath(path.text);
    growarray<uint8_t> image;
    if(!readmapimage(path, image)) return false;
    // An empty file may leave items null; the empty string gives a valid pointer, and the length
    // of 0 then fails the header check.
    return readmapentityspots(image.items ? image.items : (const uint8_t *)"", image.count, gamelabel, out);
}

bool readmapfile(const char *mapname, const char *cfgname)
{
    // Both names become parts of paths, so both have to pass before mapfiles is changed.
    if(!safemapname(mapname) || (cfgname && !safemapname(cfgname)))
    {
        consolemsg(linekinderror,
                   "refusing to load map \"%s\": map names are letters, digits, '_', '-' and '.' in segments separated by '/'",
                   !safemapname(mapname) ? mapname : cfgname);
        return false;
    }
    setmapfilenames(mapname, cfgname);
    growarray<uint8_t> image;
    if(!readmapimage(mapfiles.mappath, image))
    {
        consolemsg(linekinderror, "could not read map %s", mapfiles.mappath.text);
        return false;
    }
    // the map's scripts may name other files before the second loading screen
    fixedstring label(mapfiles.mappath), preview(mapfiles.previewpath);
    return loadmap(image.items ? image.items : (const uint8_t *)"", image.count, label, mapname, cfgname, preview);
}

// the world's own steps of the map reset, between those of the parts above it (engine/core/lifecycleorder.cpp)
static void purgemapsleeps() { purgesleeps(true); }
// Registers the listeners during static initialization. resetworldstate relies on them to discard
// lightmaps and PVS, as it doesn't do so itself.
static bool mapresetinstalled = addlistener(lifemapreset, "lightmaps", discardlightmaps) &&
                                addlistener(lifemapreset, "pvs", clearpvs) && addlistener(lifemapreset, "sleeps", purgemapsleeps);

// Common first step of loading and of making a world. It leaves the octree and header alone;
// replacing those is up to the caller.
void resetworldstate()
{
    restoreoverridden();
    // With these empty, a world made from scratch has no earlier settings for carrymapsettings to
    // take along.
    ranpackagecfg.copy("");
    ranmapcfg.copy("");
    runlifecycle(lifemapreset);
    entcancel();
    assignintvar("gamespeed", 100, false);
    assignintvar("paused", 0, false);
    releaseallentities();
}

long long newworldcells(int scale)
{
    // The same clamping as in freshworld, so the estimate matches the world that would be made.
    // Scale 14 has root cells of 8192 and gives 8 + 8 * 8 = 72 cells; scales up to 13 give 8.
    if(scale <= 9) scale = 10;
    else if(scale > 20) scale = 20;
    // deepennewroot brings every root cell down to 4096
    return 8 + 8 * leafsplitcells(1 << (scale - 1));
}

// Scale 19 makes 2,396,744 cells and fits; scale 20, and larger values clamped to it, would make
// 19,173,960 and does not.
bool newworldfits(int scale) { return newworldcells(scale) <= maxmapcells; }

bool freshworld(int scale, bool force, const char *name)
{
    if(!force && !ineditmode)
    {
        consolemsg(linekinderror, "newmap only allowed in edit mode");
        return false;
    }
    // Tested before the reset, so a refusal leaves the current world as it was.
    if(!newworldfits(scale))
    {
        consolemsg(linekinderror, "newmap %d would make %lld cells, more than the %d a world may hold", scale,
                   newworldcells(scale), maxmapcells);
        return false;
    }
    resetworldstate();
    if(scale <= 9) scale = 10;
    else if(scale > 20) scale = 20;
    newheader(worldheader, scale);
    worldspanbits = scale;
    worldspan = 1 << scale;
    recenttextures.setcount(0);
    freecubearray(octroot);
    octroot = alloccubes(faceempty);
    // Cells 0 to 3 become solid and 4 to 7 stay empty. This has to precede deepennewroot, which
    // gives new children the state of their parent.
    for(int i = 0; i < 4; i++) setcellfaces(octroot[i], facesolid);
    deepennewroot();
    markworldchanged();
    maphook.clearlighting();
    worldhook.rebuildgeometry(false);
    bool was = overridemode;
    overridemode = true;
    runscriptfile("data/default_map_settings.cfg");
    overridemode = was;
    if(activegameclient) activegameclient->mapbegun(name ? name : "");
    maphook.liftplayer();
    return true;
}

bool growworld(bool force)
{
    if(!force && !ineditmode)
    {
        consolemsg(linekinderror, "mapenlarge only allowed in edit mode");
        return false;
    }
    // Already at the largest valid span: returns false without a message.
    if(worldspan >= 1048576) return false;
    // the new root's other seven cells and the old root's large cells are brought down to 4096
    long long cells =
        worldcellcount(octroot) + 8 + splitcells(octroot, worldspan / 2, maxmapcells) + 7 * leafsplitcells(worldspan);
    // For a world of 8192 with eight root leaves the sum is 8 + 8 + 0 + 7 * 8 = 72, the same as a
    // new world of scale 14. Because splitcells stops early, the number in the message may be
    // lower than the full count.
    if(cells > maxmapcells)
    {
        consolemsg(linekinderror, "mapenlarge would make %lld cells, more than the %d a world may hold", cells, maxmapcells);
        return false;
    }
    octcube *old = octroot;
    octroot = alloccubes(faceempty);
    // The old root is taken over whole as cell 0 of the new one, without copying, so it must not
    // be freed here.
    octroot[0].children = old;
    for(int i = 1; i < 4; i++) setcellfaces(octroot[i], facesolid);
    worldspanbits++;
    worldspan *= 2;
    // Kept equal to worldspan, since both getworldspan and a later save take the span from the
    // header.
    worldheader.worldspan = worldspan;
    // Needs the doubled worldspan, and the solid cells have to be set by now.
    deepennewroot();
    markworldchanged();
    worldhook.rebuildgeometry(false);
    return true;
}

int getworldspan() { return worldheader.worldspan; }
int mapformatversion() { return worldheader.version; }
