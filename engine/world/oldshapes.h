// Conversion of cell shapes from map files of version 8 and below, whose edge bytes give the depth of each
// cell face at each corner; a corner of the solid is where the three face planes through it meet.
#pragma once

struct octcube;

// warns and converts the whole world (run by the map reader after an old octree)
void convertoldcells();
// converts a subtree, children first
void convertoldcell(octcube &c);
// the new position (each component 0..8) of the 0/8 corner p of an old cell
void oldcornerpos(const int p[3], const octcube &c, float out[3]);
// the plane (unit normal, offset) through three corners of one face with their old depths applied;
// all zero when the three points are collinear
void oldfaceplane(const octcube &c, const int p[3], const int a[3], const int b[3], float plane[4]);
// the meeting point of three planes; false (and an unscaled point) when the normals are dependent
bool intersectplanes(const float p1[4], const float p2[4], const float p3[4], float out[3]);
// a converted coordinate 0..8 as a nibble: rounds at .51 (7.5 gives 7, 7.6 gives 8)
int oldcornernibble(float q);
