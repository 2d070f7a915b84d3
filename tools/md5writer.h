// A small md5mesh and md5anim writer: the model generators in tools/, the tests and the benchmarks
// build skeletal models with it. Sources are given in the engine's axes; the writer mirrors y as the
// files hold it (positions (x, -y, z), orientations (-x, y, -z) with a negative w left out).
#pragma once
#include <cmath>
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

struct md5quat
{
    float x = 0, y = 0, z = 0, w = 1;
};
// the rotation by degrees about a unit axis
inline md5quat md5rotation(float degrees, float ax, float ay, float az)
{
    float h = degrees * 3.14159265f / 360, s = sinf(h);
    return md5quat{ ax * s, ay * s, az * s, cosf(h) };
}

struct md5jointsource
{
    std::string name;
    int parent = -1;
    float pos[3] = { 0, 0, 0 };
    md5quat orient;
};
struct md5weightsource
{
    int joint = 0;
    float bias = 1;
    float pos[3] = { 0, 0, 0 };
};
struct md5vertsource
{
    float u = 0, v = 0;
    int start = 0, count = 0;
};
struct md5meshsource
{
    std::string name, shader;
    std::vector<md5vertsource> verts;
    std::vector<int> tris; // three vertex indices a triangle, counter-clockwise seen from outside
    std::vector<md5weightsource> weights;
};
// a joint's pose relative to its parent in one frame
struct md5posesource
{
    float pos[3] = { 0, 0, 0 };
    md5quat orient;
};
struct md5animsource
{
    std::vector<int> parents;
    std::vector<md5posesource> baseframe;
    std::vector<std::vector<md5posesource>> frames;
    int framerate = 10;
};

namespace md5writing
{
inline void put(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
inline void put(std::string &out, const char *fmt, ...)
{
    char line[512];
    va_list a;
    va_start(a, fmt);
    vsnprintf(line, sizeof(line), fmt, a);
    va_end(a);
    out += line;
}
// the file's three components of an orientation
inline void fileorient(const md5quat &q, float out[3])
{
    float s = q.w > 0 ? -1.0f : 1.0f;
    out[0] = -q.x * s;
    out[1] = q.y * s;
    out[2] = -q.z * s;
}
} // namespace md5writing

inline std::string writemd5mesh(const std::vector<md5jointsource> &joints, const std::vector<md5meshsource> &meshes)
{
    using namespace md5writing;
    std::string out;
    put(out, "MD5Version 10\ncommandline \"\"\n\nnumJoints %d\nnumMeshes %d\n\njoints {\n", int(joints.size()),
        int(meshes.size()));
    for(const md5jointsource &j : joints)
    {
        float o[3];
        fileorient(j.orient, o);
        put(out, "\t\"%s\"\t%d ( %f %f %f ) ( %f %f %f )\n", j.name.c_str(), j.parent, j.pos[0], -j.pos[1], j.pos[2], o[0], o[1],
            o[2]);
    }
    out += "}\n";
    for(const md5meshsource &m : meshes)
    {
        out += "\nmesh {\n";
        if(!m.name.empty()) put(out, "\t// meshes: %s\n", m.name.c_str());
        if(!m.shader.empty()) put(out, "\tshader \"%s\"\n", m.shader.c_str());
        put(out, "\n\tnumverts %d\n", int(m.verts.size()));
        for(size_t i = 0; i < m.verts.size(); i++)
            put(out, "\tvert %d ( %f %f ) %d %d\n", int(i), m.verts[i].u, m.verts[i].v, m.verts[i].start, m.verts[i].count);
        put(out, "\n\tnumtris %d\n", int(m.tris.size() / 3));
        for(size_t i = 0; i + 2 < m.tris.size(); i += 3)
            put(out, "\ttri %d %d %d %d\n", int(i / 3), m.tris[i], m.tris[i + 1], m.tris[i + 2]);
        put(out, "\n\tnumweights %d\n", int(m.weights.size()));
        for(size_t i = 0; i < m.weights.size(); i++)
        {
            const md5weightsource &w = m.weights[i];
            put(out, "\tweight %d %d %f ( %f %f %f )\n", int(i), w.joint, w.bias, w.pos[0], -w.pos[1], w.pos[2]);
        }
        out += "}\n";
    }
    return out;
}

// every joint animated in all six components
inline std::string writemd5anim(const md5animsource &a)
{
    using namespace md5writing;
    std::string out;
    int n = int(a.parents.size());
    put(out,
        "MD5Version 10\ncommandline \"\"\n\nnumFrames %d\nnumJoints %d\nframeRate %d\nnumAnimatedComponents %d\n\nhierarchy {\n",
        int(a.frames.size()), n, a.framerate, 6 * n);
    for(int i = 0; i < n; i++) put(out, "\t\"joint%d\"\t%d 63 %d\n", i, a.parents[i], 6 * i);
    out += "}\n\nbounds {\n";
    for(size_t f = 0; f < a.frames.size(); f++) out += "\t( -1 -1 -1 ) ( 1 1 1 )\n";
    out += "}\n\nbaseframe {\n";
    auto pose = [&](const md5posesource &p, const char *fmt)
    {
        float o[3];
        fileorient(p.orient, o);
        put(out, fmt, p.pos[0], -p.pos[1], p.pos[2], o[0], o[1], o[2]);
    };
    for(const md5posesource &p : a.baseframe) pose(p, "\t( %f %f %f ) ( %f %f %f )\n");
    out += "}\n";
    for(size_t f = 0; f < a.frames.size(); f++)
    {
        put(out, "\nframe %d {\n", int(f));
        for(const md5posesource &p : a.frames[f]) pose(p, "\t%f %f %f %f %f %f\n");
        out += "}\n";
    }
    return out;
}

// The test column: three joints root -> a -> b stacked 16 units apart, and a square column 8 wide and
// 48 tall in three segments whose rings follow root, a, a and b half each, and b. Its animation has
// two frames: the rest pose, and b turned by bend degrees about x, which swings the top sideways.
struct md5column
{
    std::vector<md5jointsource> joints;
    std::vector<md5meshsource> meshes;
    md5animsource anim;
};
inline md5column md5bendcolumn(float bend = 60, const char *shader = "")
{
    md5column c;
    const char *names[3] = { "root", "a", "b" };
    for(int i = 0; i < 3; i++)
    {
        md5jointsource j;
        j.name = names[i];
        j.parent = i - 1;
        j.pos[2] = 16.0f * i;
        c.joints.push_back(j);
    }
    md5meshsource m;
    m.name = "column";
    m.shader = shader;
    // ring r at height 16 r: corners counter-clockwise seen from above
    const float corner[4][2] = { { -4, -4 }, { 4, -4 }, { 4, 4 }, { -4, 4 } };
    for(int r = 0; r < 4; r++)
        for(int k = 0; k < 4; k++)
        {
            md5vertsource v;
            v.u = k / 4.0f;
            v.v = r / 3.0f;
            v.start = int(m.weights.size());
            auto weight = [&](int joint, float bias)
            {
                md5weightsource w;
                w.joint = joint;
                w.bias = bias;
                w.pos[0] = corner[k][0];
                w.pos[1] = corner[k][1];
                w.pos[2] = 16.0f * r - 16.0f * joint;
                m.weights.push_back(w);
            };
            if(r == 2)
            {
                weight(1, 0.5f);
                weight(2, 0.5f);
            }
            else weight(r == 0 ? 0 : (r == 1 ? 1 : 2), 1);
            v.count = int(m.weights.size()) - v.start;
            m.verts.push_back(v);
        }
    for(int r = 0; r < 3; r++)
        for(int k = 0; k < 4; k++)
        {
            int a = r * 4 + k, b = r * 4 + (k + 1) % 4, d = a + 4, e = b + 4;
            m.tris.insert(m.tris.end(), { a, b, e, a, e, d });
        }
    m.tris.insert(m.tris.end(), { 12, 13, 14, 12, 14, 15, 0, 2, 1, 0, 3, 2 });
    c.meshes.push_back(m);
    c.anim.parents = { -1, 0, 1 };
    c.anim.framerate = 2;
    c.anim.baseframe.resize(3);
    for(int i = 1; i < 3; i++) c.anim.baseframe[i].pos[2] = 16;
    c.anim.frames.push_back(c.anim.baseframe);
    c.anim.frames.push_back(c.anim.baseframe);
    c.anim.frames[1][2].orient = md5rotation(bend, 1, 0, 0);
    return c;
}

// The benchmark snake: a chain of bones 8 units apart along z, rings of vertices around it every 2
// units, each ring weighted to its two nearest bones, and frames waving every bone about x.
inline md5column md5snake(int bones, int rings, int around, int frames)
{
    md5column c;
    for(int i = 0; i < bones; i++)
    {
        md5jointsource j;
        j.name = "bone" + std::to_string(i);
        j.parent = i - 1;
        j.pos[2] = 8.0f * i;
        c.joints.push_back(j);
    }
    md5meshsource m;
    for(int r = 0; r < rings; r++)
    {
        float z = 2.0f * r, at = z / 8;
        int b0 = std::min(int(at), bones - 1), b1 = std::min(b0 + 1, bones - 1);
        float f = b1 == b0 ? 0 : at - int(at);
        for(int k = 0; k < around; k++)
        {
            float a = k * 6.2831853f / around;
            md5vertsource v;
            v.u = k / float(around);
            v.v = r / float(rings);
            v.start = int(m.weights.size());
            for(int b = b0; b <= b1; b++)
            {
                md5weightsource w;
                w.joint = b;
                w.bias = b == b0 ? 1 - f : f;
                w.pos[0] = 3 * cosf(a);
                w.pos[1] = 3 * sinf(a);
                w.pos[2] = z - 8.0f * b;
                if(w.bias > 0) m.weights.push_back(w);
            }
            v.count = int(m.weights.size()) - v.start;
            m.verts.push_back(v);
        }
    }
    for(int r = 0; r + 1 < rings; r++)
        for(int k = 0; k < around; k++)
        {
            int a = r * around + k, b = r * around + (k + 1) % around;
            m.tris.insert(m.tris.end(), { a, b, b + around, a, b + around, a + around });
        }
    c.meshes.push_back(m);
    for(int i = 0; i < bones; i++) c.anim.parents.push_back(i - 1);
    c.anim.baseframe.resize(bones);
    for(int i = 1; i < bones; i++) c.anim.baseframe[i].pos[2] = 8;
    for(int f = 0; f < frames; f++)
    {
        std::vector<md5posesource> p = c.anim.baseframe;
        for(int i = 1; i < bones; i++) p[i].orient = md5rotation(20 * sinf(f * 0.4f + i * 0.5f), 1, 0, 0);
        c.anim.frames.push_back(p);
    }
    return c;
}
