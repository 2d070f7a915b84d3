// Remipping and face merging: the two whole-world passes that keep the octree small (eight children
// replaced by one leaf that reproduces them) and its surfaces few (coplanar rectangular faces of small
// cells joined into merge records), plus the operations the geometry builder uses for merged faces.
#pragma once
#include "engine/world/faces.h"
#include <cstdint>

struct octcube;

// settings
extern int mipvis;   // 0..1: a parent face must be visible on all or none of its four children
extern int minface;  // 0..1: a mergeable boundary face is first shrunk to what its neighbours leave visible
extern int maxmerge; // 0..12: faces of cells below 2^maxmerge merge within aligned blocks of that size

// a face rectangle and the cell whose face it is (null for spans of no cell)
struct facespan
{
    facerect rect;
    octcube *cell;
};

// the whole-world pass; report tells the game module and leaves the geometry rebuild to the caller
void remipoctants(bool report);
// simplifies one subtree (half = half the cell's edge); true when the cell is a leaf its parent may absorb
bool remipcube(octcube &c, const int p[3], int half);
// a parent's edges from its children and its textures from pickfacetexture
void edgesfromchildren(octcube &parent);
// the texture slot a parent takes for face o from its children
uint16_t pickfacetexture(const octcube &parent, int o);

// the merge pass over a subtree; mergeworldfaces runs it over the whole world
void mergeallfaces(octcube *cells, const int q[3], int size);
void mergeworldfaces();
// the span, integer plane normal and offset of a mergeable face; false for faces that cannot merge
bool facemergespan(octcube &c, int o, const int p[3], int size, int normal[3], int &offset, facespan &span);
// merges spans of one plane and texture in place; returns the new count
int coalescefacespans(int o, facespan *list, int count);
// stores the merge record of face o (which has none yet)
void addfacemerge(octcube &c, int o, const facerect &rect);
void clearcellmerges(octcube &c);
// removes merge data from a subtree before it is edited
void dropcubemerges(octcube &c);
// the smallest level (block edge 2^level) whose aligned block holds the face
int facefitlevel(int o, const int p[3], int size, const facerect &rect, const uint16_t vertices[4][3]);
// the four corners of a merged face (and, when plane is given, its world plane)
void facespanbounds(const octcube &c, int o, const int p[3], int size, const facerect &rect, uint16_t vertices[4][3],
                    float *plane);
