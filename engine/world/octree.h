// The octree of cells: the cell record and its extension, the shared cell tables, allocation,
// subdivision, validity, point and neighbour lookups and the material lookup.
#pragma once
#include <cstdint>

struct geomchunk;    // renderer: the geometry built for a subtree
struct clipplaneset; // clipplanes.h
struct facesurface;  // lightmapper: six lightmap placements of a cell
struct facenormals;  // lightmapper: smoothed corner normals of a cell
struct cubeentlinks; // entities: entities linked into a cell
struct facerect;     // faces.h

// per-cell extension, made on first need and owned by its cell
struct cubeextra
{
    uint8_t material;         // cubematerial code, 0 air
    uint8_t exposedsides;     // bit o: face o lies on the cell side and is exposed (collision reads it)
    uint8_t mergedfaces;      // bit o: face o takes part in a merged surface
    uint8_t mergeorigins;     // bit o: this cell holds the merge record of face o
    geomchunk *geometry;      // chunk built for the subtree rooted here
    clipplaneset *clipplanes; // cached clip shape (valid while the record's owner is this cell)
    facesurface *surfaces;    // six lightmap surfaces, possibly the shared bright set
    facenormals *normals;
    cubeentlinks *entitylinks;
    facerect *merges;    // one record per set bit of mergeorigins, in orientation order
    int32_t tjoint;      // first t-joint record, -1 for none
    uint32_t sidesstamp; // worldstamp at which exposedsides was last filled, 0 never
};

// one cell; child index x + 2y + 4z
struct octcube
{
    octcube *children; // 8 children, or null for a leaf
    union
    {
        uint8_t edges[12]; // byte 4d + 2c + r: edge along d at row r, column c; low nibble near end, high far end
        uint32_t faces[3]; // the four edges of dimension d as one word (byte 4d lowest)
    };
    uint16_t texture[6]; // slot per orientation 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z
    cubeextra *ext;
};

const uint32_t facesolid = 0x80808080u;
const uint32_t faceempty = 0;

// the volume, clip and death bits of a cell material
enum cubematerial
{
    matair = 0,
    matwater = 1,
    matlava = 2,
    matglass = 3,
    matvolume = 7,
    matnoclip = 8,
    matclip = 16,
    mataiclip = 24,
    matclipmask = 24,
    matdeath = 32
};
// the material names in table order
struct materialentry
{
    const char *name;
    uint8_t code;
};
extern const materialentry materialtable[8];
// the code of a material name (exact, case-sensitive), -1 when it is not in the table
int materialcodeof(const char *name);

// shared tables
extern const int axisrow[3];               // {1, 2, 0}: the row axis of a dimension
extern const int axiscol[3];               // {2, 0, 1}: the column axis of a dimension
extern const int axisdim[3];               // {0, 1, 2}
extern const int cornerpos[8][3];          // corner numbers as 0/8 vectors (not the child numbering)
extern const uint16_t facevertorder[6][4]; // the four corners of each face in winding order
extern const uint8_t faceedgeindex[6][4];  // the edge bytes bounding each face
extern const uint8_t faceedgepairs[6][4];  // the same with the row-axis pair first
extern const uint8_t facecornermask[64];   // union of the corners used by a set of faces

// octree globals
extern octcube *octroot;     // the 8 root cells (each of edge worldspan / 2)
extern int worldspan;        // edge of the world, a power of two 1024..1048576
extern int worldspanbits;    // its base-2 logarithm
extern int cubearraycount;   // 8-cell arrays alive
extern int lastfoundcube[4]; // origin x, y, z and edge of the cell the latest lookup stopped at
extern uint32_t worldstamp;  // advanced by every change of cell shapes; stale exposedsides are refilled

// tells the world that cell shapes changed (editor, loaders, remip); cached side masks become stale
void markworldchanged();

// 8 new leaves with all face words = faceword and textures 2..7
octcube *alloccubes(uint32_t faceword);
cubeextra *ensurecubeextra(octcube &c);
void freecubeextra(octcube &c);
// frees what the cell owns (extension, links, children); its own edges and textures stay
void releasecube(octcube &c);
// releasecube on each of the 8, then frees the array; null does nothing
void freecubearray(octcube *cells);
// gives a leaf 8 children reproducing its shape; true when they do so exactly
bool splitcube(octcube &c, bool fullcheck, bool brighten);
// repairs invalid cells below (emptied leaves, solid tiny parents)
void validatecells(octcube *cells, int size);
// empties the cell when all four edges of one axis (given as its face word's bytes) have no length
void emptyifcollapsed(const uint8_t *axisedges, octcube &c);
int subtreecellcount(const octcube &c);

// height of the midpoint of an edge between two doubled corner vectors (splitting)
int splitedgemid(const int a[3], const int b[3], int xd, int d, bool &perfect);

// cell state tests
inline bool isentirelysolid(const octcube &c)
{
    return c.faces[0] == facesolid && c.faces[1] == facesolid && c.faces[2] == facesolid;
}
inline bool iscellempty(const octcube &c) { return c.faces[0] == faceempty; }
inline void setcellfaces(octcube &c, uint32_t w) { c.faces[0] = c.faces[1] = c.faces[2] = w; }
inline int edgelow(uint8_t e) { return e & 0xF; }
inline int edgehigh(uint8_t e) { return e >> 4; }
inline uint8_t cellmaterial(const octcube &c) { return c.ext ? c.ext->material : 0; }

// corner accessors
void readcorneroffsets(const octcube &c, int d, int x, int y, int z, int out[3]);
void writecorneroffsets(octcube &c, int d, int x, int y, int z, const int v[3]);
void cornervertex(const int corner[3], const octcube &c, int out[3]);
// writes the three offsets of the corner given as a 0/8 vector
void setcornervertex(const int corner[3], octcube &c, const int v[3]);
// the edge byte through a 0/8 corner along d, and the nibble of that edge at the corner
int edgethroughcorner(const int corner[3], int d);
int cornernibble(const octcube &c, const int corner[3], int d);
// the edge is collapsed away from a face side (0x88 for side 0, 0x00 for side 1)
inline bool edgecollapsedaway(uint8_t e, int side) { return e == (side ? 0x00 : 0x88); }
bool faceisflat(const octcube &c, int o);
bool faceonboundary(const octcube &c, int o);
uint32_t packfaceedges(const octcube &c, int o);
bool facecollapsed(uint32_t packed);

// lookups; every one overwrites lastfoundcube
octcube &findcube(int x, int y, int z, int size); // size <= 0 never splits, size > 0 splits down to it
// findcube's walk from an array on its way instead of the root: cells divides the block of edge span
// at origin, which holds (x, y, z); the same cell and lastfoundcube
octcube &findcubebelow(octcube *cells, const int origin[3], int span, int x, int y, int z, int size);
// the arrays a walk down the tree passed, the root's first: lookups near the cell start from the
// smallest block that holds the point looked up
struct cellpath
{
    enum
    {
        maxdepth = 32
    };
    int depth = 0;
    octcube *cells[maxdepth];
    int origin[maxdepth][3];
    int span[maxdepth];
    void push(octcube *c, const int o[3], int s)
    {
        cells[depth] = c;
        for(int a = 0; a < 3; a++) origin[depth][a] = o[a];
        span[depth++] = s;
    }
    void pop() { depth--; }
};
// findcube for a point, from the smallest block of the path that holds it (from the root if none)
octcube &findcubenear(const cellpath &path, int x, int y, int z, int size);
octcube &adjacentcube(int x, int y, int z, int step, int size, int o);
// the leaf a material lookup ended in, for the next lookup while the cells stay as they are
struct materialleaf
{
    int origin[3], size = 0; // size 0: none
    uint8_t material;
    float lo[3], hi[3]; // its box, to answer a point inside without converting it
};
// last, when given, answers for a point inside its leaf and is refilled after a descent
uint8_t materialat(const float pos[3], materialleaf *last = nullptr);

// console command: prints the leaf at the origin of lastfoundcube
void printcube();
