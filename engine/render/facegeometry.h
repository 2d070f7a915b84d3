// Face geometry: the faces of one leaf, and the merged faces the walk files, become shared vertices
// (lightmap coordinates from the face's surface, normals from the cell's normals block) and triangles
// in the collector, fanned around t-joint vertices; faces of slot 0 become explicit sky. The same pass
// finds the cell's visibility and clip masks and its exposed sides.
#pragma once
#include <cstdint>

struct octcube;
struct facesurface;

// adds the visible faces of a non-empty leaf; vis and clip gather its mask bits
void collectcellfaces(octcube &c, int x, int y, int z, int size, uint8_t &vis, uint8_t &clip);
// adds one quad of orientation o (corners in local eighths); normals: 4 corners of 3 bytes or null;
// tjoint: the face's first t-joint record or -1
void addfacegeometry(int o, const uint16_t v[4][3], int slot, const facesurface *surface, const uint8_t *normals, int tjoint,
                     uint16_t envmap);
// files a face that may grow grass (its slot has an autograss texture and it does not face down)
void addgrassface(int o, const uint16_t v[4][3], const facesurface *surface, int slot);
// which of the face's two triangles face the shadow-map light (bits 0, 1); widens the build's shadow box
int shadowfacemask(const uint16_t v[4][3]);
