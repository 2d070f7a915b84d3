// A small md2 writer: the model generators in tools/ and the model tests build md2 files with it.
// Positions are stored as bytes under a per-frame scale and translation, normals as indices into
// the format's normal table (the nearest entry). Every section of the format is filled, in its usual
// order (header, skin names, texture coordinates in skin pixels, triangles, frames, GL commands), so
// that any md2 reader opens the files; the game's reader takes the frames and the GL commands.
#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <cstring>
#include <vector>
#include "engine/model/md2normals.h"

struct md2ref
{
    float s, t;
    int32_t index;
};
// a strip (fan false) or fan of references
struct md2command
{
    bool fan = false;
    std::vector<md2ref> refs;
};
struct md2vertex
{
    uint8_t x, y, z, normal;
};
struct md2frame
{
    float scale[3] = { 1, 1, 1 }, translate[3] = { 0, 0, 0 };
    char name[16] = "frame";
    std::vector<md2vertex> verts;
};
struct md2source
{
    std::vector<md2command> commands;
    std::vector<md2frame> frames; // all with the same vertex count
    int skinwidth = 32, skinheight = 32;
    const char *skinname = "skin.png";
};

// the table entry nearest to a direction
inline uint8_t nearestmd2normal(float x, float y, float z)
{
    int best = 0;
    float bestdot = -2;
    for(int i = 0; i < md2normalcount; i++)
    {
        float d = md2normals[i][0] * x + md2normals[i][1] * y + md2normals[i][2] * z;
        if(d > bestdot)
        {
            bestdot = d;
            best = i;
        }
    }
    return uint8_t(best);
}

// header word offsets, for writers and for tests that damage files
enum md2headerword
{
    md2magic,
    md2version,
    md2skinwidth,
    md2skinheight,
    md2framesize,
    md2numskins,
    md2numvertices,
    md2numtexcoords,
    md2numtriangles,
    md2numglcommands,
    md2numframes,
    md2ofsskins,
    md2ofstexcoords,
    md2ofstriangles,
    md2ofsframes,
    md2ofsglcommands,
    md2ofsend
};

inline void putmd2word(std::vector<uint8_t> &out, const void *word)
{
    const uint8_t *b = (const uint8_t *)word;
    out.insert(out.end(), b, b + 4);
}

inline void putmd2short(std::vector<uint8_t> &out, int v)
{
    int16_t w = int16_t(v);
    const uint8_t *b = (const uint8_t *)&w;
    out.insert(out.end(), b, b + 2);
}

// the triangles of the GL commands, as references in the order the commands draw them: a strip's
// every other triangle turned back so that all keep the strip's winding, a fan's around its first
inline std::vector<md2ref> md2triangles(const md2source &src)
{
    std::vector<md2ref> tris;
    for(const md2command &c : src.commands)
        for(size_t i = 2; i < c.refs.size(); i++)
        {
            const md2ref &a = c.fan ? c.refs[0] : c.refs[i % 2 ? i - 1 : i - 2],
                         &b = c.fan ? c.refs[i - 1] : c.refs[i % 2 ? i - 2 : i - 1];
            tris.push_back(a);
            tris.push_back(b);
            tris.push_back(c.refs[i]);
        }
    return tris;
}

// the file's bytes (little-endian host): header, one skin name, the distinct texture coordinates in
// skin pixels, the triangles (frame vertex and texture coordinate indices), the frames, then the GL
// command list ended by a 0 count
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
    // texture coordinates in skin pixels, each distinct pair once, and the triangles naming them:
    // three frame vertex indices, then three coordinate indices
    std::vector<uint8_t> texcoords, grouped;
    std::map<std::pair<int, int>, int> pairs;
    std::vector<md2ref> tris = md2triangles(src);
    for(size_t t = 0; t + 3 <= tris.size(); t += 3)
    {
        int coords[3];
        for(int k = 0; k < 3; k++)
        {
            const md2ref &r = tris[t + k];
            std::pair<int, int> st(int(lrintf(r.s * src.skinwidth)), int(lrintf(r.t * src.skinheight)));
            auto found = pairs.find(st);
            if(found == pairs.end())
            {
                found = pairs.emplace(st, int(pairs.size())).first;
                putmd2short(texcoords, st.first);
                putmd2short(texcoords, st.second);
            }
            coords[k] = found->second;
            putmd2short(grouped, r.index);
        }
        for(int k = 0; k < 3; k++) putmd2short(grouped, coords[k]);
    }
    int32_t h[17] = {};
    memcpy(&h[md2magic], "IDP2", 4);
    h[md2version] = 8;
    h[md2skinwidth] = src.skinwidth;
    h[md2skinheight] = src.skinheight;
    h[md2framesize] = framesize;
    h[md2numskins] = 1;
    h[md2numvertices] = numverts;
    h[md2numtexcoords] = int32_t(pairs.size());
    h[md2numtriangles] = int32_t(grouped.size() / 12);
    h[md2numglcommands] = numcmds;
    h[md2numframes] = int32_t(src.frames.size());
    h[md2ofsskins] = 68;
    h[md2ofstexcoords] = h[md2ofsskins] + 64;
    h[md2ofstriangles] = h[md2ofstexcoords] + int32_t(texcoords.size());
    h[md2ofsframes] = h[md2ofstriangles] + int32_t(grouped.size());
    h[md2ofsglcommands] = h[md2ofsframes] + framesize * int32_t(src.frames.size());
    h[md2ofsend] = h[md2ofsglcommands] + 4 * numcmds;
    std::vector<uint8_t> out;
    for(int32_t w : h) putmd2word(out, &w);
    char skin[64] = {};
    strncpy(skin, src.skinname, sizeof(skin) - 1);
    out.insert(out.end(), skin, skin + 64);
    out.insert(out.end(), texcoords.begin(), texcoords.end());
    out.insert(out.end(), grouped.begin(), grouped.end());
    for(const md2frame &f : src.frames)
    {
        for(float v : f.scale) putmd2word(out, &v);
        for(float v : f.translate) putmd2word(out, &v);
        out.insert(out.end(), f.name, f.name + 16);
        for(const md2vertex &v : f.verts)
        {
            out.push_back(v.x);
            out.push_back(v.y);
            out.push_back(v.z);
            out.push_back(v.normal);
        }
    }
    out.insert(out.end(), cmds.begin(), cmds.end());
    return out;
}

// an axis-aligned box from byte corner lo to hi in every frame: 8 frame vertices, one fan of four
// references per face with the face's own texture square, normals along the face axes
inline md2source md2box(int frames, float scale, const float translate[3])
{
    md2source src;
    src.skinwidth = 6 * 32; // the crate's skin: six faces of 32 side by side
    static const int faces[6][4] = { { 0, 4, 6, 2 }, { 1, 3, 7, 5 }, { 0, 1, 5, 4 },
                                     { 2, 6, 7, 3 }, { 0, 2, 3, 1 }, { 4, 5, 7, 6 } };
    for(int f = 0; f < 6; f++)
    {
        md2command c;
        c.fan = true;
        static const float st[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
        // corners listed backwards (from the third): md2 faces turn clockwise seen from outside, as
        // the renderer culls, and the mesh's vertices keep their numbers
        static const int corner[4] = { 2, 1, 0, 3 };
        for(int k : corner) c.refs.push_back({ (f + st[k][0]) / 6.0f, st[k][1], faces[f][k] });
        src.commands.push_back(c);
    }
    for(int i = 0; i < frames; i++)
    {
        md2frame fr;
        for(int k = 0; k < 3; k++)
        {
            fr.scale[k] = scale;
            fr.translate[k] = translate[k];
        }
        for(int v = 0; v < 8; v++)
        {
            float dx = (v & 1) ? 1 : -1, dy = (v & 2) ? 1 : -1, dz = (v & 4) ? 1 : -1;
            fr.verts.push_back({ uint8_t((v & 1) ? 255 : 0), uint8_t((v & 2) ? 255 : 0), uint8_t((v & 4) ? 255 : 0),
                                 nearestmd2normal(dx, dy, dz) });
        }
        src.frames.push_back(fr);
    }
    return src;
}
