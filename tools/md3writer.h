// A small md3 writer: model tests (and generators) build md3 files with it. Positions are written
// in the format's 1/64 units, normals as the format's two angle bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct md3tagsource
{
    std::string name;
    float origin[3] = { 0, 0, 0 };
    float axes[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
};
struct md3vertex
{
    int16_t x, y, z;
    uint8_t normal[2];
};
struct md3surfacesource
{
    std::string name;
    std::vector<int32_t> tris;    // three indices each
    std::vector<float> texcoords; // s, t per vertex
    std::vector<md3vertex> verts; // frames x vertices, frame-major
};
struct md3source
{
    int frames = 1;
    std::vector<md3tagsource> tags; // frames x tag count, frame-major
    int tagcount = 0;
    std::vector<md3surfacesource> surfaces;
};

// byte offsets in the header and in each surface header, for tests that damage files
enum md3offset
{
    md3hframes = 76,
    md3htags = 80,
    md3hsurfaces = 84,
    md3hofstags = 96,
    md3hofssurfaces = 100,
    md3hofsend = 104,
    md3sverts = 80,
    md3stris = 84,
    md3sofstris = 88,
    md3sofstexcoords = 96,
    md3sofsverts = 100,
    md3sofsend = 104,
    md3headersize = 108,
    md3tagsize = 112,
    md3surfaceheadersize = 108
};

inline void putmd3(std::vector<uint8_t> &out, size_t at, const void *p, size_t n)
{
    if(out.size() < at + n) out.resize(at + n);
    memcpy(&out[at], p, n);
}
inline void putmd3word(std::vector<uint8_t> &out, size_t at, int32_t v) { putmd3(out, at, &v, 4); }

// the file's bytes: header, tags, then the surfaces one after another (little-endian host)
inline std::vector<uint8_t> writemd3(const md3source &src)
{
    std::vector<uint8_t> out(md3headersize, 0);
    memcpy(&out[0], "IDP3", 4);
    putmd3word(out, 4, 15);
    putmd3word(out, md3hframes, src.frames);
    putmd3word(out, md3htags, src.tagcount);
    putmd3word(out, md3hsurfaces, int32_t(src.surfaces.size()));
    putmd3word(out, md3hofstags, md3headersize);
    for(const md3tagsource &t : src.tags)
    {
        size_t at = out.size();
        out.resize(at + md3tagsize, 0);
        memcpy(&out[at], t.name.c_str(), t.name.size() < 64 ? t.name.size() : 64);
        putmd3(out, at + 64, t.origin, 12);
        putmd3(out, at + 76, t.axes, 36);
    }
    putmd3word(out, md3hofssurfaces, int32_t(out.size()));
    for(const md3surfacesource &s : src.surfaces)
    {
        size_t start = out.size();
        int32_t numverts = int32_t(s.texcoords.size() / 2);
        out.resize(start + md3surfaceheadersize, 0);
        memcpy(&out[start], "IDP3", 4);
        memcpy(&out[start + 4], s.name.c_str(), s.name.size() < 64 ? s.name.size() : 64);
        putmd3word(out, start + 72, src.frames);
        putmd3word(out, start + md3sverts, numverts);
        putmd3word(out, start + md3stris, int32_t(s.tris.size() / 3));
        putmd3word(out, start + md3sofstris, int32_t(out.size() - start));
        putmd3(out, out.size(), s.tris.data(), 4 * s.tris.size());
        putmd3word(out, start + 92, int32_t(out.size() - start));
        putmd3word(out, start + md3sofstexcoords, int32_t(out.size() - start));
        putmd3(out, out.size(), s.texcoords.data(), 4 * s.texcoords.size());
        putmd3word(out, start + md3sofsverts, int32_t(out.size() - start));
        for(const md3vertex &v : s.verts)
        {
            int16_t p[3] = { v.x, v.y, v.z };
            putmd3(out, out.size(), p, 6);
            putmd3(out, out.size(), v.normal, 2);
        }
        putmd3word(out, start + md3sofsend, int32_t(out.size() - start));
    }
    putmd3word(out, md3hofsend, int32_t(out.size()));
    return out;
}
