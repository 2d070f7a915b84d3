// A small md2 writer: the model generators in tools/ and the model tests build md2 files with it.
// Positions are stored as bytes under a per-frame scale and translation, normals as indices into
// the format's normal table (the nearest entry).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>
#include "engine/model/md2normals.h"

struct md2ref { float s, t; int32_t index; };
// a strip (fan false) or fan of references
struct md2command { bool fan = false; std::vector<md2ref> refs; };
struct md2vertex { uint8_t x, y, z, normal; };
struct md2frame
{
    float scale[3] = {1, 1, 1}, translate[3] = {0, 0, 0};
    char name[16] = "frame";
    std::vector<md2vertex> verts;
};
struct md2source
{
    std::vector<md2command> commands;
    std::vector<md2frame> frames;     // all with the same vertex count
};

// the table entry nearest to a direction
inline uint8_t nearestmd2normal(float x, float y, float z)
{
    int best = 0;
    float bestdot = -2;
    for(int i = 0; i < md2normalcount; i++)
    {
        float d = md2normals[i][0] * x + md2normals[i][1] * y + md2normals[i][2] * z;
        if(d > bestdot) { bestdot = d; best = i; }
    }
    return uint8_t(best);
}

// header word offsets, for writers and for tests that damage files
enum md2headerword
{
    md2magic, md2version, md2skinwidth, md2skinheight, md2framesize, md2numskins, md2numvertices,
    md2numtexcoords, md2numtriangles, md2numglcommands, md2numframes, md2ofsskins, md2ofstexcoords,
    md2ofstriangles, md2ofsframes, md2ofsglcommands, md2ofsend
};

inline void putmd2word(std::vector<uint8_t> &out, const void *word)
{
    const uint8_t *b = (const uint8_t *)word;
    out.insert(out.end(), b, b + 4);
}

// the file's bytes: header, frames, then the GL command list ended by a 0 count (little-endian host)
inline std::vector<uint8_t> writemd2(const md2source &src)
{
    int32_t numverts = src.frames.empty() ? 0 : int32_t(src.frames[0].verts.size());
    int32_t framesize = 40 + 4 * numverts;
    std::vector<uint8_t> cmds;
    int32_t numcmds = 0;
    for(const md2command &c : src.commands)
    {
        int32_t n = int32_t(c.refs.size()) * (c.fan ? -1 : 1);
        putmd2word(cmds, &n);
        numcmds++;
        for(const md2ref &r : c.refs)
        {
            putmd2word(cmds, &r.s);
            putmd2word(cmds, &r.t);
            putmd2word(cmds, &r.index);
            numcmds += 3;
        }
    }
    int32_t zero = 0;
    putmd2word(cmds, &zero);
    numcmds++;
    int32_t h[17] = {};
    memcpy(&h[md2magic], "IDP2", 4);
    h[md2version] = 8;
    h[md2framesize] = framesize;
    h[md2numvertices] = numverts;
    h[md2numframes] = int32_t(src.frames.size());
    h[md2numglcommands] = numcmds;
    h[md2ofsframes] = 68;
    h[md2ofsglcommands] = 68 + framesize * int32_t(src.frames.size());
    h[md2ofsend] = h[md2ofsglcommands] + 4 * numcmds;
    h[md2ofsskins] = h[md2ofstexcoords] = h[md2ofstriangles] = h[md2ofsend];
    std::vector<uint8_t> out;
    for(int32_t w : h) putmd2word(out, &w);
    for(const md2frame &f : src.frames)
    {
        for(float v : f.scale) putmd2word(out, &v);
        for(float v : f.translate) putmd2word(out, &v);
        out.insert(out.end(), f.name, f.name + 16);
        for(const md2vertex &v : f.verts) { out.push_back(v.x); out.push_back(v.y); out.push_back(v.z); out.push_back(v.normal); }
    }
    out.insert(out.end(), cmds.begin(), cmds.end());
    return out;
}

// an axis-aligned box from byte corner lo to hi in every frame: 8 frame vertices, one fan of four
// references per face with the face's own texture square, normals along the face axes
inline md2source md2box(int frames, float scale, const float translate[3])
{
    md2source src;
    static const int faces[6][4] =
    {
        {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}
    };
    for(int f = 0; f < 6; f++)
    {
        md2command c;
        c.fan = true;
        static const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // corners listed backwards (from the third): md2 faces turn clockwise seen from outside, as
        // the renderer culls, and the mesh's vertices keep their numbers
        static const int corner[4] = {2, 1, 0, 3};
        for(int k : corner) c.refs.push_back({(f + st[k][0]) / 6.0f, st[k][1], faces[f][k]});
        src.commands.push_back(c);
    }
    for(int i = 0; i < frames; i++)
    {
        md2frame fr;
        for(int k = 0; k < 3; k++) { fr.scale[k] = scale; fr.translate[k] = translate[k]; }
        for(int v = 0; v < 8; v++)
        {
            float dx = (v & 1) ? 1 : -1, dy = (v & 2) ? 1 : -1, dz = (v & 4) ? 1 : -1;
            fr.verts.push_back({uint8_t((v & 1) ? 255 : 0), uint8_t((v & 2) ? 255 : 0), uint8_t((v & 4) ? 255 : 0),
                                nearestmd2normal(dx, dy, dz)});
        }
        src.frames.push_back(fr);
    }
    return src;
}
