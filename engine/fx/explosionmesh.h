// The explosion pass's meshes and falloff textures without GL: a 7 x 13 latitude-longitude sphere
// (x, y, z, u, v per vertex) for the three-dimensional explosion shaders, a twice-subdivided
// half sphere (81 unit vectors, 80 triangles) for the two-dimensional ones and the fixed-function
// path, its per-game-time animation, and the two 64 x 64 alpha falloffs.
#pragma once
#include <cstdint>
#include "common/geom.h"

void buildlatlongsphere(float verts[91 * 5], uint16_t indices[432]);
// returns the vertex count (81)
int buildfireballdome(fvec3 verts[81], uint16_t indices[240]);
// the fixed-function dome at game time: position, texture coordinates of units 0 and 1 (7 floats each)
void animatefireballdome(const fvec3 dome[81], float out[81 * 7], int time);
// (1 - x^2 - y^2)^4 and max(0.25, sqrt(1 - x^2 - y^2)) over -1..1, one alpha byte per texel
void buildfallofftextures(uint8_t first[64 * 64], uint8_t second[64 * 64]);
