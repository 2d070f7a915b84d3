// Face visibility and face geometry of leaf cells: which faces can be seen, where their corners lie,
// how a face folds into two triangles, the clipping of a face rectangle by its neighbours, and the
// exposed-sides mask collision reads.
//
// Face coordinates of orientation o (d = o >> 1): u along axiscol[d], v along axisrow[d], in eighths of a
// unit within the enclosing 4096-unit block.
#pragma once
#include <cstdint>

struct octcube;
struct cellpath;

// a face rectangle (also the merge record of a cell); empty when ulow >= uhigh or vlow >= vhigh
struct facerect
{
    uint16_t ulow, uhigh, vlow, vhigh;
};

// whether face o of the leaf at (x, y, z) with edge size can be seen; mat, nmat, matmask select the
// material variants (0, 0, 7 for ordinary faces). Leaves lastfoundcube at the neighbour. A caller
// walking the tree passes the arrays it walked through: the neighbour is looked up from the smallest
// block that holds it instead of the root, with the same answer.
bool faceexposed(const octcube &c, int o, int x, int y, int z, int size, uint8_t mat, uint8_t nmat, uint8_t matmask,
                 const cellpath *path = nullptr);
// visible[o] for the six faces; corners of the visible faces in fixed point; returns the corner mask
uint8_t exposedfacecorners(const octcube &c, int x, int y, int z, int size, uint16_t corners[8][3], bool visible[6]);
// corner position in eighths within the 4096 block
void cornerposfixed(const octcube &c, int x, int y, int z, int size, uint16_t out[3], int corner, bool unitcorners);
// corner position in world units
void cornerposfloat(const octcube &c, int x, int y, int z, int size, float out[3], int corner, bool unitcorners);
// 0 flat, 1 convex, -1 concave (splitting along corners 0-2 would fold inward)
int faceconvexsign(const octcube &c, int o);
// the corner number of face corner i in triangle order (turned by one corner for a concave face)
int facecornerindex(const octcube &c, int o, int i);
// the orientation whose texture slot face o shows
int texslotorient(const octcube &c, int o);
// adds to visible the bounding rectangle of the parts of r the leaves of the subtree leave uncovered;
// visible starts inverted (empty)
void clipfacerange(const octcube &n, int o, const int origin[3], int size, const facerect &r, facerect &visible);
// shrinks r to what the neighbour across face o of the cell at origin leaves visible; true when it changed
bool clipfacebyneighbour(int o, const int origin[3], int size, facerect &r);
// an inverted rectangle, the empty start of clipfacerange
facerect invertedrect(const facerect &r);

// exposed sides: bit o when face o lies on the cell side and is exposed (also past no-clip neighbours).
// computeexposedsides always recomputes and stores it; exposedsidesof returns the stored mask when it
// is current (filled since the last markworldchanged) and recomputes otherwise, so collision works
// whether or not the geometry builder has run. Both create the extension.
uint8_t computeexposedsides(octcube &c, int x, int y, int z, int size);
uint8_t exposedsidesof(octcube &c, int x, int y, int z, int size);
// the geometry builder stores the mask it found (and marks it current)
void storeexposedsides(octcube &c, uint8_t sides);
// fills the mask of every non-empty leaf of the world
void computeworldexposedsides();
