// Clip planes of a cell: a shaped leaf as a convex solid (its corner box plus the planes of its visible
// slanted faces), the planes of one face, and the convexity test new shapes must pass.
#pragma once

struct octcube;

// the clip shape of one leaf; a point is inside a plane when normal . p + offset <= 0
struct clipplaneset
{
    float centre[3];
    float halfextent[3];
    int planecount;      // 0..12, the first planecount records are meaningful
    float planes[12][4]; // normal x, y, z, offset
    octcube *owner;      // the cell this record describes (set and cleared by the clip-shape cache)
};

// fills centre, half-extents and planes for the leaf at (x, y, z) with edge size
void buildclipplanes(const octcube &c, int x, int y, int z, int size, clipplaneset &set);
// the planes of face o from the world positions of the 8 corners (cornerpos order); 0..2.
// A triangle whose corners are collinear gives no plane (it would have no normal).
int planesforface(const octcube &c, int o, const float corners[8][3], float planes[2][4]);
// every corner of the cell lies inside its own clip planes
bool shapeisconvex(const octcube &c);
// within the box (bounds included) and within 0.001 of every plane
bool insideclipshape(const clipplaneset &set, const float p[3]);
// drops the cell's link to its cached clip shape (clearing the record's owner when it is this cell)
void unlinkclipcache(octcube &c);
