// Smoothed normals for the light baker: a hash of the plane normals of every visible face corner,
// keyed by the corner's exact position, the smoothed normal at a corner (the mean of the recorded
// normals within lerpangle of the face's own), and the row-by-row interpolation of corner normals
// across a face's lumels.
#pragma once
#include <cstdint>
#include "common/geom.h"

struct octcube;

extern int lerpangle;      // 0..180 degrees; 0 switches smoothing off
extern int lerpsubdiv;     // long edges also record 2^lerpsubdiv points
extern int lerpsubdivsize; // cells this small are not subdivided

// records every visible textured face corner of the world (nothing with lerpangle 0)
void computesmoothnormals();
// empties the hash (its record storage stays for the next bake)
void resetnormalhash();
// the smoothed normal at a corner given as eighths within the cell's 4096 block
fvec3 smoothednormalat(const int origin[3], const uint16_t corner[3], const fvec3 &facenormal);
// positions recorded in the hash (tests)
int normalhashpositions();
// normals recorded at a position (tests)
int normalsrecordedat(const int origin[3], const uint16_t corner[3]);

// a face corner projected onto the lumel axes
struct cornerprojection
{
    fvec3 normal;
    float u, v;
};
// one side of a face while its rows are walked
struct edgewalker
{
    int lower, upper; // indices of the edge's records
    float u, ustep;
    fvec3 normal, normalstep;
};

// projects the corners (positions, normals) onto the axes from origin; drops repeated corners
void projectfacecorners(const fvec3 &origin, const fvec3 *positions, const fvec3 *normals, const fvec3 &uaxis, const fvec3 &vaxis,
                        cornerprojection *out, int &count);
// starts both walkers at the lowest corner(s); count must be at least 2
void startedgewalk(const cornerprojection *c, int count, edgewalker &left, edgewalker &right);
// the normal at u = 0 of row v and its step per lumel; advances both walkers one row
void rownormal(float v, const cornerprojection *c, int count, edgewalker &left, edgewalker &right, fvec3 &normal, fvec3 &step);
