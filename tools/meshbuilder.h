// Low-poly meshes for the model generators: boxes, cylinders, cones and spheres placed on the bones
// of a small rig, coloured from a palette skin (one flat texel cell per colour), and posed per frame
// by rotating the bones about their pivots. Coordinates are the model files' own: x forward, y left,
// z up, in file units (the readers take a quarter of them as world units). Triangles are kept
// counter-clockwise seen from outside; the writers turn them the way the readers expect.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct v3
{
    float x = 0, y = 0, z = 0;
    v3() {}
    v3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    v3 operator+(const v3 &o) const { return v3(x + o.x, y + o.y, z + o.z); }
    v3 operator-(const v3 &o) const { return v3(x - o.x, y - o.y, z - o.z); }
    v3 operator*(float s) const { return v3(x * s, y * s, z * s); }
    float dot(const v3 &o) const { return x * o.x + y * o.y + z * o.z; }
    v3 cross(const v3 &o) const { return v3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    float length() const { return sqrtf(dot(*this)); }
    v3 unit() const
    {
        float l = length();
        return l > 0 ? *this * (1 / l) : v3(0, 0, 1);
    }
};

// a rotation and translation: p' = rot p + pos
struct xform
{
    v3 a = v3(1, 0, 0), b = v3(0, 1, 0), c = v3(0, 0, 1); // the columns of the rotation
    v3 pos;
    v3 apply(const v3 &p) const { return a * p.x + b * p.y + c * p.z + pos; }
    v3 turn(const v3 &n) const { return a * n.x + b * n.y + c * n.z; }
    xform then(const xform &inner) const // this after inner
    {
        xform r;
        r.a = turn(inner.a);
        r.b = turn(inner.b);
        r.c = turn(inner.c);
        r.pos = apply(inner.pos);
        return r;
    }
};
// degrees about the three axes: roll about x, then pitch about y, then yaw about z
inline xform rotation(float roll, float pitch, float yaw)
{
    const float k = 3.14159265f / 180;
    float cr = cosf(roll * k), sr = sinf(roll * k), cp = cosf(pitch * k), sp = sinf(pitch * k), cy = cosf(yaw * k),
          sy = sinf(yaw * k);
    xform rx, ry, rz;
    rx.b = v3(0, cr, sr);
    rx.c = v3(0, -sr, cr);
    ry.a = v3(cp, 0, -sp);
    ry.c = v3(sp, 0, cp);
    rz.a = v3(cy, sy, 0);
    rz.b = v3(-sy, cy, 0);
    return rz.then(ry.then(rx));
}
inline xform translation(const v3 &t)
{
    xform x;
    x.pos = t;
    return x;
}

struct meshvert
{
    v3 pos, normal;
    float u = 0, v = 0;
    int bone = 0;
};
struct mesh
{
    std::string name = "body";
    std::vector<meshvert> verts;
    std::vector<int> tris; // three indices each, counter-clockwise seen from outside
};

// the palette skin: 4 x 4 cells of 8 x 8 texels; colour i sits in cell i
enum
{
    palettecells = 16,
    palettecellsize = 8,
    paletteskinsize = 32
};
struct palette
{
    unsigned char rgb[palettecells][3] = {};
};
inline void cellcoords(int colour, float &u, float &v)
{
    u = ((colour % 4) * palettecellsize + palettecellsize * 0.5f) / paletteskinsize;
    v = ((colour / 4) * palettecellsize + palettecellsize * 0.5f) / paletteskinsize;
}

// shapes are placed by a frame: its origin and axes (the shape's own x, y and z) on a bone
struct place
{
    xform at;
    int bone = 0;
    int colour = 0;
};
inline place placed(int bone, int colour, const v3 &origin, float roll = 0, float pitch = 0, float yaw = 0)
{
    place p;
    p.at = translation(origin).then(rotation(roll, pitch, yaw));
    p.bone = bone;
    p.colour = colour;
    return p;
}

// a flat convex polygon of n corners (counter-clockwise seen from outside), as a fan of triangles
inline void addflat(mesh &m, const place &p, const v3 *q, int n)
{
    v3 normal = (q[1] - q[0]).cross(q[2] - q[0]).unit();
    int base = (int)m.verts.size();
    for(int i = 0; i < n; i++)
    {
        meshvert v;
        v.pos = p.at.apply(q[i]);
        v.normal = p.at.turn(normal).unit();
        v.bone = p.bone;
        cellcoords(p.colour, v.u, v.v);
        m.verts.push_back(v);
    }
    for(int i = 1; i + 1 < n; i++)
        for(int k : { 0, i, i + 1 }) m.tris.push_back(base + k);
}
inline void addquad(mesh &m, const place &p, const v3 &q0, const v3 &q1, const v3 &q2, const v3 &q3)
{
    const v3 q[4] = { q0, q1, q2, q3 };
    addflat(m, p, q, 4);
}
inline void addtri(mesh &m, const place &p, const v3 &q0, const v3 &q1, const v3 &q2)
{
    const v3 q[3] = { q0, q1, q2 };
    addflat(m, p, q, 3);
}
// a box of half sizes h around the frame's origin
inline void addbox(mesh &m, const place &p, const v3 &h)
{
    v3 c[8];
    for(int i = 0; i < 8; i++) c[i] = v3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    addquad(m, p, c[0], c[2], c[3], c[1]); // bottom
    addquad(m, p, c[4], c[5], c[7], c[6]); // top
    addquad(m, p, c[0], c[1], c[5], c[4]); // -y
    addquad(m, p, c[2], c[6], c[7], c[3]); // +y
    addquad(m, p, c[0], c[4], c[6], c[2]); // -x
    addquad(m, p, c[1], c[3], c[7], c[5]); // +x
}
// a tapering cylinder along the frame's x axis from x 0 to length, radii r0 and r1, n sides, capped
inline void addcylinder(mesh &m, const place &p, float length, float r0, float r1, int n = 8)
{
    const float k = 2 * 3.14159265f / n;
    for(int i = 0; i < n; i++)
    {
        float c0 = cosf(i * k), s0 = sinf(i * k), c1 = cosf((i + 1) * k), s1 = sinf((i + 1) * k);
        v3 a0(0, c0 * r0, s0 * r0), a1(0, c1 * r0, s1 * r0), b0(length, c0 * r1, s0 * r1), b1(length, c1 * r1, s1 * r1);
        addquad(m, p, a0, a1, b1, b0);
        addtri(m, p, v3(0, 0, 0), a1, a0);
        if(r1 > 0) addtri(m, p, v3(length, 0, 0), b0, b1);
    }
}
// a sphere of radii r around the origin, in rings x segments faces
inline void addsphere(mesh &m, const place &p, const v3 &r, int rings = 5, int segments = 8)
{
    auto at = [&](int i, int j)
    {
        float t = 3.14159265f * i / rings, f = 2 * 3.14159265f * j / segments;
        return v3(sinf(t) * cosf(f) * r.x, sinf(t) * sinf(f) * r.y, cosf(t) * r.z);
    };
    for(int i = 0; i < rings; i++)
        for(int j = 0; j < segments; j++)
        {
            v3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if(i == 0) addtri(m, p, a, b, c);
            else if(i == rings - 1) addtri(m, p, a, b, d);
            else addquad(m, p, a, b, c, d);
        }
}

// a rig: bones with a parent (lower index, -1 for the root) and a pivot in the rest pose
struct rigbone
{
    int parent;
    v3 pivot;
};
struct rig
{
    std::vector<rigbone> bones;
};
// one frame's pose: a rotation per bone about its pivot and a lift of the whole body
struct pose
{
    std::vector<v3> angles; // roll, pitch, yaw per bone, degrees
    v3 offset;              // moves the root
    explicit pose(size_t bones = 0) : angles(bones) {}
};
// each bone's placement in a pose
inline std::vector<xform> posebones(const rig &r, const pose &p)
{
    std::vector<xform> out(r.bones.size());
    for(size_t i = 0; i < r.bones.size(); i++)
    {
        const rigbone &b = r.bones[i];
        const v3 &a = p.angles[i];
        xform local = translation(b.pivot).then(rotation(a.x, a.y, a.z)).then(translation(b.pivot * -1));
        if(b.parent < 0) out[i] = translation(p.offset).then(local);
        else out[i] = out[b.parent].then(local);
    }
    return out;
}
