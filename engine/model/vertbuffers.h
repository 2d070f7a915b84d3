// The vertex data of key-frame mesh groups as the drawing code uploads it: the 20, 32 and 48-byte
// layouts, the 16 interpolated buffer slots of a group keyed by partpose, the interpolation of key
// frames, the build of vertex and index lists (shared vertices in static groups) and tag transforms
// in GL column order. Plain arithmetic on the group's records; the GL side lives with the drawing.
#pragma once
#include "common/growarray.h"
#include "engine/model/animation.h"
#include "engine/model/vertmodel.h"

enum
{
    vertbufferslotcount = 16
};
// byte offsets in every layout: position, texture coordinates, normal, tangent, bitangent sign
enum
{
    vertposoffset = 0,
    verttcoffset = 12,
    vertnormaloffset = 20,
    verttangentoffset = 32,
    vertsignoffset = 44
};

// 48 with tangents, else 32 with normals, else 20
int vertlayoutsize(bool normals, bool tangents);

// whether a slot holding pose held can be drawn for pose wanted: equal current frames, equal
// fractions unless the held frames are one frame, and the same blend (previous frames likewise)
bool vertposematches(const partpose &held, const partpose &wanted);
// the slot of a group for a pose at a gametime: the one holding the pose, else the first unused or
// not used in this frame, else the last; a group of fewer than 2 frames always takes slot 0
int choosevertslot(const vertbufferslot *slots, int numframes, const partpose &wanted, int now);

// writes the mesh's vertices for a pose at dest in the layout (positions, and normals and tangents
// as the layout has them; texture coordinates are left alone)
void interpolatemesh(const vertmodel::vertmesh *m, const partpose &p, bool normals, bool tangents, unsigned char *dest);
// the group's vertex and index lists in a layout: every mesh's place in them (voffset, eoffset,
// elen, minvert, maxvert), the indices into indices and the vertices into verts (a static group's
// shared frame-0 vertices, an animated group's texture coordinates only); false when the buffered
// vertex count would pass 65535
bool buildvertexlists(vertmodel::vertmeshgroup *g, bool normals, bool tangents, growarray<unsigned char> &verts,
                      growarray<uint16_t> &indices, int &count);
// the vertex count the group's buffers need at most (every mesh's vertices), for the check at load
int maxbufferedvertices(const vertmodel::vertmeshgroup *g);

// a tag's transform at a pose, interpolated like a vertex coordinate, as a GL column-major 4x4
void interpolatetag(const vertmodel::vertmeshgroup *g, int tag, const partpose &p, float out[16]);
