// Turns posed meshes of tools/meshbuilder.h into md2, md3 and obj sources and checks each source
// the way its reader will before a generator writes it: a writer refuses what the reader would
// reject (counts, offsets and indices out of range, frame ranges past the frame count, a tag missing
// in a frame) and says why, instead of committing a file the game cannot load.
// The md2 and md3 readers turn the file's y axis around, which mirrors the model: their triangles
// are written clockwise seen from outside. The obj reader keeps every axis, so obj positions are
// written with y turned around by the writer and the same winding, and all three formats show a
// model the same way.
#pragma once
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include "tools/meshbuilder.h"
#include "tools/md2writer.h"
#include "tools/md3writer.h"

// ---- checks, mirroring the readers ----

// the md2 reader's limits: at most 65535 mesh vertices, frames x mesh vertices at most 1 << 22
inline bool checkmd2(const md2source &src, std::string &why)
{
    // An empty frame list has to be turned away first, because the next step reads frames[0].
    if(src.frames.empty())
    {
        why = "no frames";
        return false;
    }
    // The first frame sets the vertex count that the later frames and the command references are
    // measured against.
    size_t numverts = src.frames[0].verts.size();
    for(const md2frame &f : src.frames)
    {
        if(f.verts.size() != numverts)
        {
            why = "frames with different vertex counts";
            return false;
        }
        for(const md2vertex &v : f.verts)
            if(v.normal >= md2normalcount)
            {
                why = "a normal index past the table";
                return false;
            }
    }
    size_t refs = 0;
    for(const md2command &c : src.commands)
    {
        // A strip or fan needs three references to make its first triangle; buildmd2 writes
        // exactly three per command.
        if(c.refs.size() < 3)
        {
            why = "a command of fewer than three references";
            return false;
        }
        // The sign is tested before the cast, since a negative index would turn into a huge
        // size_t.
        for(const md2ref &r : c.refs)
            if(r.index < 0 || size_t(r.index) >= numverts)
            {
                why = "a reference past the frame vertices";
                return false;
            }
        refs += c.refs.size();
    }
    if(refs > 65535)
    {
        why = "more mesh vertices than 16-bit indices reach";
        return false;
    }
    // The 16-bit test above bounds refs before this product is taken. With 65535 references, 64
    // frames give 4194240 and pass under the limit of 4194304, while 65 frames are refused.
    if(refs * src.frames.size() > (size_t(1) << 22))
    {
        why = "more frame vertices than the reader takes";
        return false;
    }
    return true;
}

inline bool checkmd3(const md3source &src, std::string &why)
{
    if(src.frames < 1)
    {
        why = "no frames";
        return false;
    }
    // Tags lie in one flat list, tagcount entries per frame, in the order buildmd3 pushes them.
    // The negative test comes first because the product is unsigned: 3 tags over 10 frames must
    // give 30 entries.
    if(src.tagcount < 0 || src.tags.size() != size_t(src.frames) * src.tagcount)
    {
        why = "a tag missing in a frame";
        return false;
    }
    // This walks the first frame's entries and no further, as buildmd3 leaves the names of later
    // frames empty. A length below 64 leaves room for the closing zero in the format's 64-byte
    // name field.
    for(int t = 0; t < src.tagcount; t++)
        if(src.tags[t].name.empty() || src.tags[t].name.size() >= 64)
        {
            why = "a tag without a name that fits";
            return false;
        }
    for(const md3surfacesource &s : src.surfaces)
    {
        // Texture coordinates are stored once per vertex as u, v pairs and don't change with the
        // frame, so they give the surface's vertex count. The odd-length test that follows catches
        // a pair cut in half.
        size_t numverts = s.texcoords.size() / 2;
        if(s.texcoords.size() % 2 || s.tris.size() % 3)
        {
            why = "a surface with a cut texture coordinate or triangle";
            return false;
        }
        if(numverts > 65535)
        {
            why = "more vertices than 16-bit indices reach";
            return false;
        }
        // Vertices of all frames follow one another in a single list: 24 vertices over 10 frames
        // must make 240 entries.
        if(s.verts.size() != numverts * src.frames)
        {
            why = "a surface whose frames lack vertices";
            return false;
        }
        // Indices count within the surface and one frame; the same triangles serve each frame, so
        // an index is compared with numverts and not with the length of verts.
        for(int32_t i : s.tris)
            if(i < 0 || size_t(i) >= numverts)
            {
                why = "a triangle past the surface's vertices";
                return false;
            }
        if(s.name.size() >= 64)
        {
            why = "a surface name too long";
            return false;
        }
    }
    return true;
}

// an animation line of a model's cfg: a name pattern and its frames
struct animentry
{
    // The pointer is kept, not the text, so the string must outlive the entry; a literal does.
    const char *pattern;
    int first, count;
    float speed;
};
inline bool checkanims(const std::vector<animentry> &anims, int frames, std::string &why)
{
    // The sum is taken in 64 bits so that a large first and count can't wrap to a small number and
    // pass. Of 30 frames, 20+10 is accepted and 20+11 refused. An empty list of animations passes.
    for(const animentry &a : anims)
        if(a.first < 0 || a.count <= 0 || (long long)a.first + a.count > frames)
        {
            char text[128];
            snprintf(text, sizeof(text), "animation \"%s\" at %d+%d past %d frames", a.pattern, a.first, a.count, frames);
            why = text;
            return false;
        }
    return true;
}
inline std::string animlines(const char *command, const std::vector<animentry> &anims)
{
    std::string out;
    char line[160];
    for(const animentry &a : anims)
    {
        // %g drops trailing zeros, so a speed of 10 is written as 10 and 7.5 as 7.5.
        snprintf(line, sizeof(line), "%s \"%s\" %d %d %g\n", command, a.pattern, a.first, a.count, a.speed);
        out += line;
    }
    return out;
}

// ---- md2 ----

// frame vertices are shared by the mesh vertices of one bone at one rest position (their normals
// averaged); each triangle becomes a strip of three references
inline md2source buildmd2(const mesh &m, const rig &r, const std::vector<pose> &poses)
{
    // Works in two stages: the rest mesh is first reduced to shared vertices, then each pose moves
    // those same vertices. Every frame therefore has the same vertex count and order, which
    // checkmd2 demands and the references rely on.
    md2source src;
    std::map<std::tuple<int, int, int, int>, int> shared;
    std::vector<int> frameindex(m.verts.size());
    std::vector<v3> restpos, normals;
    std::vector<int> bones;
    for(size_t i = 0; i < m.verts.size(); i++)
    {
        const meshvert &v = m.verts[i];
        // Positions are compared in steps of 1/64 unit, so 1.5 becomes 96 and tiny rounding
        // differences still merge. The bone is in the key because vertices that touch at rest part
        // once their bones turn. Texture coordinates are left out, since the references carry
        // them.
        auto key = std::make_tuple(v.bone, (int)lrintf(v.pos.x * 64), (int)lrintf(v.pos.y * 64), (int)lrintf(v.pos.z * 64));
        auto at = shared.find(key);
        if(at == shared.end())
        {
            at = shared.emplace(key, (int)restpos.size()).first;
            restpos.push_back(v.pos);
            normals.push_back(v3());
            bones.push_back(v.bone);
        }
        frameindex[i] = at->second;
        // Normals are summed here and brought to unit length after posing. addbox gives a corner
        // three vertices, one per face, so the corner at +x +y +z sums to (1, 1, 1) and ends up
        // pointing diagonally; 24 box vertices shrink to 8.
        normals[at->second] = normals[at->second] + v.normal;
    }
    for(size_t t = 0; t + 2 < m.tris.size(); t += 3)
    {
        md2command c;
        // Taking the corners backwards turns counter-clockwise into clockwise, as the md2 reader's
        // mirrored y needs.
        for(int k : { 2, 1, 0 })
        {
            const meshvert &v = m.verts[m.tris[t + k]];
            c.refs.push_back({ v.u, v.v, frameindex[m.tris[t + k]] });
        }
        src.commands.push_back(c);
    }
    for(size_t f = 0; f < poses.size(); f++)
    {
        // These transforms take rest-pose model coordinates straight to posed ones, as posebones
        // already turns about the pivots; no pivot is subtracted before applying them.
        std::vector<xform> bx = posebones(r, poses[f]);
        std::vector<v3> p(restpos.size()), n(restpos.size());
        // The bounds start inside out, so the first vertex sets both ends.
        v3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for(size_t i = 0; i < restpos.size(); i++)
        {
            p[i] = bx[bones[i]].apply(restpos[i]);
            n[i] = bx[bones[i]].turn(normals[i]).unit();
            lo = v3(fminf(lo.x, p[i].x), fminf(lo.y, p[i].y), fminf(lo.z, p[i].z));
            hi = v3(fmaxf(hi.x, p[i].x), fmaxf(hi.y, p[i].y), fmaxf(hi.z, p[i].z));
        }
        md2frame fr;
        snprintf(fr.name, sizeof(fr.name), "frame%03d", (int)f);
        float l[3] = { lo.x, lo.y, lo.z }, h[3] = { hi.x, hi.y, hi.z };
        for(int k = 0; k < 3; k++)
        {
            // Each frame spreads its own extent over the 256 byte values of an axis. If z runs
            // from -10 to 41, the scale is 51 / 255 = 0.2 and z = 0 is stored as 10 / 0.2 = 50. A
            // flat axis gets scale 1, which avoids dividing by zero below; its vertices all store
            // 0.
            fr.scale[k] = h[k] > l[k] ? (h[k] - l[k]) / 255 : 1;
            fr.translate[k] = l[k];
        }
        for(size_t i = 0; i < restpos.size(); i++)
        {
            float q[3] = { p[i].x, p[i].y, p[i].z };
            uint8_t b[3];
            for(int k = 0; k < 3; k++)
            {
                // The clamp keeps float rounding at the ends of the range from wrapping the byte
                // round to the other end.
                long s = lrintf((q[k] - fr.translate[k]) / fr.scale[k]);
                b[k] = uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
            }
            fr.verts.push_back({ b[0], b[1], b[2], nearestmd2normal(n[i].x, n[i].y, n[i].z) });
        }
        src.frames.push_back(fr);
    }
    return src;
}

// ---- md3 ----

// a tag: a name, the bone it rides on and its place on that bone in the rest pose
struct tagsource
{
    std::string name;
    int bone;
    // Given in the rest pose's model coordinates, not relative to the bone's pivot: buildmd3
    // applies the posebones transform to it directly, so an unmoved bone leaves the tag exactly
    // here.
    xform at;
};

// Converts to md3's fixed point of 64 steps a unit: 1.5 becomes 96. The 16 bits reach from -512 to
// just under 512, and values beyond are held at the end instead of wrapping; 600 would be 38400
// and is stored as 32767.
inline int16_t md3unit(float v)
{
    long s = lrintf(v * 64);
    return int16_t(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
}
// Packs a unit normal into two angles, the first measured down from +z and the second around z
// from +x, with 255 steps to the full circle. For (0, 1, 0) both are a quarter turn, 63.75, stored
// as 64.
inline void md3normalbytes(const v3 &n, uint8_t out[2])
{
    // The clamp matters because a unit vector's z can round to slightly above 1, where acosf gives
    // NaN.
    float a = acosf(fmaxf(-1, fminf(1, n.z))), b = atan2f(n.y, n.x);
    // atan2f answers from -pi to pi; negative angles move up a full turn so the byte counts from
    // 0.
    if(b < 0) b += 2 * 3.14159265f;
    out[0] = uint8_t(lrintf(a * 255 / (2 * 3.14159265f)) & 255);
    out[1] = uint8_t(lrintf(b * 255 / (2 * 3.14159265f)) & 255);
}

inline md3source buildmd3(const std::vector<mesh> &meshes, const rig &r, const std::vector<pose> &poses,
                          const std::vector<tagsource> &tags)
{
    md3source src;
    src.frames = (int)poses.size();
    src.tagcount = (int)tags.size();
    std::vector<std::vector<xform>> bx;
    // Bone transforms are worked out once per pose and indexed as bx[frame][bone] by both the tags
    // and the surfaces, so a tag stays in step with the mesh on its bone.
    for(const pose &p : poses) bx.push_back(posebones(r, p));
    // Frames form the outer loop, giving the frame-by-frame tag layout whose size checkmd3 tests.
    for(size_t f = 0; f < poses.size(); f++)
        for(const tagsource &t : tags)
        {
            xform x = bx[f][t.bone].then(t.at);
            md3tagsource s;
            // only the first frame's names are read; later frames keep the slot
            s.name = f ? "" : t.name;
            s.origin[0] = x.pos.x;
            s.origin[1] = x.pos.y;
            s.origin[2] = x.pos.z;
            const v3 *axes[3] = { &x.a, &x.b, &x.c };
            for(int k = 0; k < 3; k++)
            {
                s.axes[k][0] = axes[k]->x;
                s.axes[k][1] = axes[k]->y;
                s.axes[k][2] = axes[k]->z;
            }
            src.tags.push_back(s);
        }
    for(const mesh &whole : meshes)
    {
        // vertices of one bone at one place with one texture coordinate are shared, their normals averaged
        mesh m;
        m.name = whole.name;
        std::map<std::tuple<int, int, int, int, int, int>, int> shared;
        // Walking the triangles rather than the vertex list drops vertices no triangle uses. A
        // normal is added once per triangle corner, so in a quad's fan 0 1 2, 0 2 3 corners 0 and
        // 2 count twice, unlike in buildmd2.
        for(int i : whole.tris)
        {
            const meshvert &v = whole.verts[i];
            // An md3 vertex has a single texture coordinate, so u and v join the key: where two
            // colours meet at a corner, the vertex stays split. A cell centre at u = 0.125 becomes
            // 512.
            auto key = std::make_tuple(v.bone, (int)lrintf(v.pos.x * 64), (int)lrintf(v.pos.y * 64), (int)lrintf(v.pos.z * 64),
                                       (int)lrintf(v.u * 4096), (int)lrintf(v.v * 4096));
            auto at = shared.find(key);
            if(at == shared.end())
            {
                at = shared.emplace(key, (int)m.verts.size()).first;
                m.verts.push_back(v);
                // The copy brought its own normal along; without clearing it, the sum below would
                // count the first corner twice.
                m.verts.back().normal = v3();
            }
            m.verts[at->second].normal = m.verts[at->second].normal + v.normal;
            m.tris.push_back(at->second);
        }
        md3surfacesource s;
        s.name = m.name;
        // Corners go out backwards, clockwise from outside, for the reader that mirrors y.
        for(size_t t = 0; t + 2 < m.tris.size(); t += 3)
            for(int k : { 2, 1, 0 }) s.tris.push_back(m.tris[t + k]);
        for(const meshvert &v : m.verts)
        {
            s.texcoords.push_back(v.u);
            s.texcoords.push_back(v.v);
        }
        // Frame by frame, in the order of m.verts, so vertex i of frame f sits at f *
        // m.verts.size() + i and lines up with the texture coordinates.
        for(size_t f = 0; f < poses.size(); f++)
            for(const meshvert &v : m.verts)
            {
                // Normalising comes after the sum is complete. Should the normals cancel out,
                // unit() falls back to (0, 0, 1).
                v3 p = bx[f][v.bone].apply(v.pos), n = bx[f][v.bone].turn(v.normal).unit();
                md3vertex out;
                out.x = md3unit(p.x);
                out.y = md3unit(p.y);
                out.z = md3unit(p.z);
                md3normalbytes(n, out.normal);
                s.verts.push_back(out);
            }
        src.surfaces.push_back(s);
    }
    return src;
}

// ---- obj ----

inline std::string writeobj(const mesh &m, const char *comment)
{
    // The mesh goes out in its rest pose with its vertices unshared. The comment text must stay on
    // one line, since a line break would end the obj comment.
    std::string out = std::string("# ") + comment + "\n";
    char line[128];
    for(const meshvert &v : m.verts)
    {
        snprintf(line, sizeof(line), "v %.3f %.3f %.3f\n", v.pos.x, -v.pos.y, v.pos.z);
        out += line;
    }
    for(const meshvert &v : m.verts)
    {
        snprintf(line, sizeof(line), "vt %.4f %.4f\n", v.u, v.v);
        out += line;
    }
    // Normals need the same y flip as positions, or the lighting would no longer fit the mirrored
    // surface.
    for(const meshvert &v : m.verts)
    {
        snprintf(line, sizeof(line), "vn %.3f %.3f %.3f\n", v.normal.x, -v.normal.y, v.normal.z);
        out += line;
    }
    out += "g " + m.name + "\n";
    for(size_t t = 0; t + 2 < m.tris.size(); t += 3)
    {
        // obj indices count from 1. Positions, texture coordinates and normals were written in the
        // same vertex order, so one number serves for all three. Flipping y reverses the winding
        // and the backwards corners reverse it again, leaving it counter-clockwise in the file's
        // coordinates.
        int a = m.tris[t + 2] + 1, b = m.tris[t + 1] + 1, c = m.tris[t] + 1;
        snprintf(line, sizeof(line), "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
        out += line;
    }
    return out;
}

// ---- md5 ----

// a rotation as a unit quaternion (x, y, z, w) with w not above 0: the md5 readers complete w as
// the negative root
struct md5quat
{
    float x, y, z, w;
};
// The columns must be a pure rotation, without scale. Each branch solves first for a component
// that is well away from zero and divides by four times it, which keeps the division accurate for
// any angle.
inline md5quat quatof(const xform &r)
{
    // from the rotation's columns a, b, c (m[row][col]: m[0][0] = a.x, m[1][0] = a.y, ...)
    float m00 = r.a.x, m11 = r.b.y, m22 = r.c.z, trace = m00 + m11 + m22;
    md5quat q;
    // The trace equals 4w² - 1, so s is 4w. A quarter turn about z has trace 1: s = 2.828, w = z =
    // 0.7071, and the sign change at the end gives (0, 0, -0.7071, -0.7071).
    if(trace > 0)
    {
        float s = sqrtf(trace + 1) * 2;
        q.w = s / 4;
        q.x = (r.b.z - r.c.y) / s;
        q.y = (r.c.x - r.a.z) / s;
        q.z = (r.a.y - r.b.x) / s;
    }
    else if(m00 > m11 && m00 > m22)
    {
        float s = sqrtf(1 + m00 - m11 - m22) * 2;
        q.w = (r.b.z - r.c.y) / s;
        q.x = s / 4;
        q.y = (r.b.x + r.a.y) / s;
        q.z = (r.c.x + r.a.z) / s;
    }
    else if(m11 > m22)
    {
        float s = sqrtf(1 + m11 - m00 - m22) * 2;
        q.w = (r.c.x - r.a.z) / s;
        q.x = (r.b.x + r.a.y) / s;
        q.y = s / 4;
        q.z = (r.c.y + r.b.z) / s;
    }
    else
    {
        float s = sqrtf(1 + m22 - m00 - m11) * 2;
        q.w = (r.a.y - r.b.x) / s;
        q.x = (r.c.x + r.a.z) / s;
        q.y = (r.c.y + r.b.z) / s;
        q.z = s / 4;
    }
    // A quaternion and its negative are the same rotation. The file drops w, so the sign is
    // settled here to match the root the reader takes; otherwise it would rebuild a different
    // rotation.
    if(q.w > 0)
    {
        q.x = -q.x;
        q.y = -q.y;
        q.z = -q.z;
        q.w = -q.w;
    }
    return q;
}
// Valid for rotation plus translation without scale. Solving p' = R p + t for p gives the
// transposed R and the position -(transposed R) t.
inline xform inverseof(const xform &x)
{
    // a rotation's inverse is its transpose
    xform r;
    r.a = v3(x.a.x, x.b.x, x.c.x);
    r.b = v3(x.a.y, x.b.y, x.c.y);
    r.c = v3(x.a.z, x.b.z, x.c.z);
    // turn() reads the columns just set, so the rotation must be filled in before the position.
    r.pos = r.turn(x.pos) * -1;
    return r;
}

// A joint's place in the list is its bone's index in the rig; both md5 writers pair them by
// position.
struct md5joint
{
    std::string name;
    int parent;
};

// an md5mesh: joints at the rig's pivots (bind pose unrotated), every vertex on one weight of its bone
inline bool writemd5mesh(const mesh &m, const rig &r, const std::vector<md5joint> &joints, const char *shader, std::string &out,
                         std::string &why)
{
    // The checks all come before out is assigned, so a refusal leaves the caller's string as it
    // was.
    if(joints.size() != r.bones.size())
    {
        why = "a joint name missing for a bone";
        return false;
    }
    // Parents must come first so that a chain can be resolved in one forward pass, as posebones
    // does. Names are written between quotes, so a quote inside one would end it early.
    for(size_t j = 0; j < joints.size(); j++)
        if(joints[j].parent != r.bones[j].parent || joints[j].parent >= int(j) ||
           joints[j].name.find_first_of(" \"") != std::string::npos)
        {
            why = "a joint whose parent does not come before it, or whose name holds a blank";
            return false;
        }
    if(m.verts.empty() || m.tris.empty())
    {
        why = "an empty mesh";
        return false;
    }
    for(const meshvert &v : m.verts)
        if(v.bone < 0 || size_t(v.bone) >= joints.size())
        {
            why = "a vertex on a bone past the joints";
            return false;
        }
    char line[256];
    out = "MD5Version 10\ncommandline \"written by tools/genmodels.cpp\"\n\n";
    snprintf(line, sizeof(line), "numJoints %d\nnumMeshes 1\n\njoints {\n", int(joints.size()));
    out += line;
    for(size_t j = 0; j < joints.size(); j++)
    {
        // Positions are written without turning y, because mesh and rig already use the file's
        // axes. An orientation of 0 0 0 completes to w = -1, which is no rotation.
        const v3 &p = r.bones[j].pivot;
        snprintf(line, sizeof(line), "\t\"%s\" %d ( %.4f %.4f %.4f ) ( 0 0 0 )\n", joints[j].name.c_str(), joints[j].parent, p.x,
                 p.y, p.z);
        out += line;
    }
    out += "}\n\nmesh {\n\t// meshes: " + m.name + "\n\tshader \"" + shader + "\"\n\n";
    snprintf(line, sizeof(line), "\tnumverts %d\n", int(m.verts.size()));
    out += line;
    for(size_t i = 0; i < m.verts.size(); i++)
    {
        // Vertex i uses one weight starting at index i, so the weight list below must keep the
        // vertex order.
        snprintf(line, sizeof(line), "\tvert %d ( %.4f %.4f ) %d 1\n", int(i), m.verts[i].u, m.verts[i].v, int(i));
        out += line;
    }
    snprintf(line, sizeof(line), "\n\tnumtris %d\n", int(m.tris.size() / 3));
    out += line;
    for(size_t t = 0; t + 2 < m.tris.size(); t += 3)
    {
        snprintf(line, sizeof(line), "\ttri %d %d %d %d\n", int(t / 3), m.tris[t + 2], m.tris[t + 1], m.tris[t]);
        out += line;
    }
    snprintf(line, sizeof(line), "\n\tnumweights %d\n", int(m.verts.size()));
    out += line;
    for(size_t i = 0; i < m.verts.size(); i++)
    {
        // A weight's position is relative to its joint. Bind joints are unrotated, so subtracting
        // the pivot is enough: z = 40 on a pivot at 32 gives 8.
        v3 w = m.verts[i].pos - r.bones[m.verts[i].bone].pivot;
        snprintf(line, sizeof(line), "\tweight %d %d 1 ( %.4f %.4f %.4f )\n", int(i), m.verts[i].bone, w.x, w.y, w.z);
        out += line;
    }
    out += "}\n";
    return true;
}

// an md5anim of posed frames: every joint animates all six components, relative to its parent
inline bool writemd5anim(const rig &r, const std::vector<md5joint> &joints, const std::vector<pose> &poses, std::string &out,
                         std::string &why)
{
    if(poses.empty())
    {
        why = "no frames";
        return false;
    }
    if(joints.size() != r.bones.size())
    {
        why = "a joint name missing for a bone";
        return false;
    }
    char line[256];
    out = "MD5Version 10\ncommandline \"written by tools/genmodels.cpp\"\n\n";
    snprintf(line, sizeof(line), "numFrames %d\nnumJoints %d\nframeRate 10\nnumAnimatedComponents %d\n\nhierarchy {\n",
             int(poses.size()), int(joints.size()), int(6 * joints.size()));
    out += line;
    for(size_t j = 0; j < joints.size(); j++)
    {
        // The flags 63 set all six component bits, and each joint's values start six further on:
        // joint 2 reads from index 12 of a frame.
        snprintf(line, sizeof(line), "\t\"%s\" %d 63 %d\n", joints[j].name.c_str(), joints[j].parent, int(6 * j));
        out += line;
    }
    out += "}\n\nbaseframe {\n";
    for(size_t j = 0; j < joints.size(); j++)
    {
        // Pivots are model coordinates while the file wants offsets from the parent: a pivot at z
        // = 32 under one at 16 gives 16. The root keeps its own pivot.
        v3 p = r.bones[j].pivot - (joints[j].parent >= 0 ? r.bones[joints[j].parent].pivot : v3());
        snprintf(line, sizeof(line), "\t( %.4f %.4f %.4f ) ( 0 0 0 )\n", p.x, p.y, p.z);
        out += line;
    }
    out += "}\n";
    for(size_t f = 0; f < poses.size(); f++)
    {
        // each joint's placement: its bone's pose carried to its pivot, then relative to the parent's
        std::vector<xform> bx = posebones(r, poses[f]), world(bx.size());
        // Moving to the pivot first makes world[j] accept joint-relative points. Applied to a
        // weight from writemd5mesh, it gives the same place as bx[j] applied to the rest vertex,
        // so the md5 poses agree with the md2 and md3 ones.
        for(size_t j = 0; j < bx.size(); j++) world[j] = bx[j].then(translation(r.bones[j].pivot));
        snprintf(line, sizeof(line), "\nframe %d {\n", int(f));
        out += line;
        for(size_t j = 0; j < bx.size(); j++)
        {
            // Undoing the parent's placement leaves the joint's own motion, and the reader's
            // parent-times-child chain restores world[j]. With no rotation, this is the baseframe
            // offset again.
            xform rel = joints[j].parent >= 0 ? inverseof(world[joints[j].parent]).then(world[j]) : world[j];
            md5quat q = quatof(rel);
            snprintf(line, sizeof(line), "\t%.4f %.4f %.4f %.5f %.5f %.5f\n", rel.pos.x, rel.pos.y, rel.pos.z, q.x, q.y, q.z);
            out += line;
        }
        out += "}\n";
    }
    return true;
}
