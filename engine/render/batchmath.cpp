/*
 * Orders batches for sorting and turns a slot's settings into texture coordinates, all as pure
 * functions of their arguments. slottexgen reduces rotation, scale, offset and scroll to one scale
 * and offset per texture axis, and texgenplanes spreads these over the plane equations of a
 * projection axis. Both must be given the same rotation, since each does its part of the axis
 * swap. The tangent tables hold the directions in which the resulting S and T grow for a positive
 * scale.
 */
#include "engine/render/batchmath.h"

int comparebatchkeys(const batchkey &a, const batchkey &b)
{
#define KEYFIELD(f)                                                                                                              \
    if(a.f != b.f) return a.f < b.f ? -1 : 1
    // The first differing field decides, so batches that share the earlier fields end up next to
    // each other after sorting.
    KEYFIELD(vertexbuffer);
    KEYFIELD(dynlightmask);
    KEYFIELD(shader);
    KEYFIELD(paramcount);
    KEYFIELD(texture);
    KEYFIELD(lightmap);
    KEYFIELD(envmap);
#undef KEYFIELD
    return 0;
}

texgenvalues slottexgen(const slottexgeninput &slot, int w, int h, int millis)
{
    // per rotation: the signs of the S and T divisors, and whether S takes the y offset and scroll
    static const int sdiv[6] = { 1, 1, -1, -1, -1, 1 }, tdiv[6] = { 1, -1, -1, 1, 1, -1 };
    static const bool swapped[6] = { false, true, false, true, false, false };
    int r = slot.rotation < 0 || slot.rotation > 5 ? 0 : slot.rotation;
    float sd = float(sdiv[r] * w), td = float(tdiv[r] * h);
    float sscroll = swapped[r] ? slot.scrolly : slot.scrollx, tscroll = swapped[r] ? slot.scrollx : slot.scrolly;
    int soff = swapped[r] ? slot.offsety : slot.offsetx, toff = swapped[r] ? slot.offsetx : slot.offsety;
    texgenvalues v;
    // The scale and the size must not be 0. Example: rotation 1, scale 1, 256 by 128, offsety 64,
    // no scroll: sd is 256 and td is -128, so sscale is 1/256, soffset is -64/256 = -0.25 and
    // tscale is -1/128.
    v.sscale = 1 / (slot.scale * sd);
    v.soffset = (w * sscroll * millis - soff) / sd;
    v.tscale = 1 / (slot.scale * td);
    v.toffset = (h * tscroll * millis - toff) / td;
    return v;
}

void texgenplanes(int rotation, int k, const texgenvalues &v, const int o[3], float sp[4], float tp[4])
{
    // S and T run along y and z for axis 0, x and z for axis 1, x and y for axis 2.
    static const int saxes[3] = { 1, 0, 0 }, taxes[3] = { 2, 2, 1 };
    int sa = saxes[k], ta = taxes[k];
    for(int i = 0; i < 3; i++) sp[i] = tp[i] = 0;
    sp[3] = v.soffset;
    tp[3] = v.toffset;
    if(rotation == 1 || rotation == 3)
    {
        // The sign flips on the two side axes, where the vertical texture direction runs against
        // z.
        float c = k < 2 ? -v.sscale : v.sscale;
        sp[ta] = c;
        sp[3] += c * o[ta] * 8;
        tp[sa] = v.tscale;
        tp[3] += v.tscale * o[sa] * 8;
    }
    else
    {
        sp[sa] = v.sscale;
        // The origin counts eightfold: a chunk-relative coordinate p gives sscale * (p + 8 * o) +
        // soffset, so p is in eighths of the origin's unit.
        sp[3] += v.sscale * o[sa] * 8;
        float c = k < 2 ? -v.tscale : v.tscale;
        tp[ta] = c;
        tp[3] += c * o[ta] * 8;
    }
}

static const float tangents[6][3][4] = {
    { { 0, 1, 0, 0 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 } },    { { 0, 0, -1, 0 }, { 0, 0, -1, 0 }, { 0, 1, 0, 0 } },
    { { 0, -1, 0, 0 }, { -1, 0, 0, 0 }, { -1, 0, 0, 0 } }, { { 0, 0, 1, 0 }, { 0, 0, 1, 0 }, { 0, -1, 0, 0 } },
    { { 0, -1, 0, 0 }, { -1, 0, 0, 0 }, { -1, 0, 0, 0 } }, { { 0, 1, 0, 0 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 } },
};
static const float binormals[6][3][4] = {
    { { 0, 0, -1, 0 }, { 0, 0, -1, 0 }, { 0, 1, 0, 0 } }, { { 0, -1, 0, 0 }, { -1, 0, 0, 0 }, { -1, 0, 0, 0 } },
    { { 0, 0, 1, 0 }, { 0, 0, 1, 0 }, { 0, -1, 0, 0 } },  { { 0, 1, 0, 0 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 } },
    { { 0, 0, -1, 0 }, { 0, 0, -1, 0 }, { 0, 1, 0, 0 } }, { { 0, 0, 1, 0 }, { 0, 0, 1, 0 }, { 0, -1, 0, 0 } },
};
const float *orienttangent(int r, int k) { return tangents[r < 0 || r > 5 ? 0 : r][k]; }
const float *orientbinormal(int r, int k) { return binormals[r < 0 || r > 5 ? 0 : r][k]; }
