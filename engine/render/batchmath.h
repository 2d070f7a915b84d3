// The arithmetic of geometry batching, without GL: the sort key of a queued element set and the
// texture-coordinate generation of a slot (its scale and offset per axis, the planes of a projection
// axis relative to the chunk origin, and the tangent frame a normal-mapping shader is given).
#pragma once
#include <cstdint>

// the sort key of a batch, compared field by field: vertex buffer, dynamic lights, the slot's shader
// and its parameter count (with shaders), then texture slot, lightmap and environment map
struct batchkey
{
    uint32_t vertexbuffer, dynlightmask;
    uintptr_t shader;
    int paramcount;
    uint16_t texture, lightmap, envmap;
};
// -1, 0 or 1
int comparebatchkeys(const batchkey &a, const batchkey &b);

// what texgen reads of a slot
struct slottexgeninput
{
    int rotation; // 0..5
    float scale;
    int offsetx, offsety;
    float scrollx, scrolly; // per millisecond
};
struct texgenvalues
{
    float sscale, soffset, tscale, toffset;
};
// the values of a slot whose first layer is w by h, at game time millis
texgenvalues slottexgen(const slottexgeninput &slot, int w, int h, int millis);
// the S and T planes of projection axis k (0 x, 1 y, 2 z) relative to the chunk origin
void texgenplanes(int rotation, int k, const texgenvalues &v, const int origin[3], float splane[4], float tplane[4]);
// the tangent and binormal of a rotation and axis (fourth component 0)
const float *orienttangent(int rotation, int k);
const float *orientbinormal(int rotation, int k);
