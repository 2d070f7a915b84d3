// The meshes of the explosion pass: the full sphere of the three-dimensional explosion shaders and
// the half sphere of the two-dimensional ones and the fixed-function path, with the fixed-function
// half sphere's animation. No GL here; the fireball drawing uploads and binds them.
#include "engine/fx/explosionmesh.h"
#include <cmath>

void buildlatlongsphere(float verts[91 * 5], uint16_t indices[432])
{
    float u = 0, v = 1;
    // Rings run from the pole at z = 1 to the one at z = -1, and vertex k of ring j has index 13 *
    // j + k, up to 90.
    for(int j = 0; j <= 6; j++, v -= 1.0f / 6)
    {
        float rho = j * (float)M_PI / 6;
        u = 0;
        for(int k = 0; k <= 12; k++, u += 1.0f / 12)
        {
            // Column 12 repeats the position of column 0 exactly but carries u = 1, so the texture
            // closes without running backwards across the last quad.
            float theta = k < 12 ? k * 2 * (float)M_PI / 12 : 0;
            float *p = &verts[(13 * j + k) * 5];
            p[0] = -sinf(theta) * sinf(rho);
            p[1] = cosf(theta) * sinf(rho);
            p[2] = cosf(rho);
            p[3] = u;
            p[4] = v;
        }
    }
    int n = 0;
    for(int j = 0; j < 6; j++)
        for(int q = 0; q < 12; q++)
        {
            // Odd bands run backwards, so each band starts at the column where the one before
            // ended and neighbouring triangles keep sharing vertices.
            int k = j & 1 ? 11 - q : q;
            indices[n++] = 13 * j + k;
            indices[n++] = 13 * (j + 1) + k;
            indices[n++] = 13 * j + k + 1;
            indices[n++] = 13 * j + k + 1;
            indices[n++] = 13 * (j + 1) + k;
            indices[n++] = 13 * (j + 1) + k + 1;
        }
}

static fvec3 normalised(const fvec3 &a)
{
    fvec3 n = a;
    n.normalize();
    return n;
}

// Splits a triangle into four, pushes the new edge midpoints out to the unit sphere and recurses,
// appending indices at depth 0. Neighbouring triangles don't share midpoints: at depth 2 one
// triangle adds 15 vertices and 16 triangles.
static void subdivide(fvec3 *verts, int &nverts, uint16_t *indices, int &nindices, int a, int b, int c, int depth)
{
    if(depth <= 0)
    {
        indices[nindices++] = a;
        indices[nindices++] = b;
        indices[nindices++] = c;
        return;
    }
    // The indices are reserved before the recursion, which advances the same counters.
    int ab = nverts++, bc = nverts++, ca = nverts++;
    verts[ab] = normalised(verts[a] + verts[b]);
    verts[bc] = normalised(verts[b] + verts[c]);
    verts[ca] = normalised(verts[c] + verts[a]);
    subdivide(verts, nverts, indices, nindices, ab, bc, ca, depth - 1);
    subdivide(verts, nverts, indices, nindices, a, ab, ca, depth - 1);
    subdivide(verts, nverts, indices, nindices, b, bc, ab, depth - 1);
    subdivide(verts, nverts, indices, nindices, c, ca, bc, depth - 1);
}

int buildfireballdome(fvec3 verts[81], uint16_t indices[240])
{
    int nverts = 6, nindices = 0;
    verts[0] = fvec3(0, 0, 1);
    for(int n = 0; n < 5; n++) verts[n + 1] = fvec3(cosf(n * 72 * (float)M_PI / 180), sinf(n * 72 * (float)M_PI / 180), 0);
    // Five triangles fan out from the top, the last closing back to vertex 1. That gives 6 + 5 *
    // 15 = 81 vertices and 5 * 16 * 3 = 240 indices, exactly what the arrays hold.
    for(int n = 1; n <= 5; n++) subdivide(verts, nverts, indices, nindices, 0, n, n < 5 ? n + 1 : 1, 2);
    return nverts;
}

void animatefireballdome(const fvec3 dome[81], float out[81 * 7], int time)
{
    for(int i = 0; i < 81; i++)
    {
        const fvec3 &p = dome[i];
        float *o = &out[i * 7];
        // Unit 0's coordinates slide by 0.4 a second, while unit 1's stay fixed so that the
        // falloff keeps its place on the dome.
        o[3] = 0.5f * p.x + 0.0004f * time;
        o[4] = 0.5f * p.y + 0.0004f * time;
        o[5] = 0.5f + 0.5f * p.x;
        o[6] = 0.5f + 0.5f * p.y;
        float e = 13 * p.x + 2.3f * p.y + 7.1f * p.z + 0.002f * time;
        // The fraction of e is folded into a stretch between 1 and 1.25: e = 3.2 gives 1 + 0.5 *
        // 0.3 = 1.15. One cycle takes 500 ms, and the position terms put the vertices out of step.
        float s = 1 + 0.5f * fabsf(e - floorf(e) - 0.5f);
        o[0] = p.x * s;
        o[1] = p.y * s;
        o[2] = p.z * s;
    }
}

void buildfallofftextures(uint8_t first[64 * 64], uint8_t second[64 * 64])
{
    for(int i = 0; i < 64; i++)
        for(int j = 0; j < 64; j++)
        {
            // Dividing by 63 puts the border texels exactly at -1 and 1. In the corners f would
            // reach -1, so it is cut to 0 before the root below.
            float x = 2 * j / 63.0f - 1, y = 2 * i / 63.0f - 1, f = 1 - x * x - y * y;
            if(f < 0) f = 0;
            first[i * 64 + j] = (uint8_t)(f * f * f * f * 255);
            float s = sqrtf(f);
            second[i * 64 + j] = (uint8_t)((s > 0.25f ? s : 0.25f) * 255);
        }
}
