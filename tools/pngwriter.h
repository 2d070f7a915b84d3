// A small PNG writer for the content generators: an RGBA image in memory, written as 8-bit RGB or
// RGBA with zlib, through the safe-write helper.
#pragma once
#include <cmath>
#include <cstdio>
#include <vector>
#include <zlib.h>
#include "tools/toolfiles.h"

// Holds a picture as rows of four-byte RGBA pixels that start out fully transparent, lets shapes
// be drawn into it, and encodes the result as a PNG. The stroke and disc helpers turn distance
// from a shape into coverage and pass it to blend, which clips and composites. The encoder then
// reads the same buffer row by row, compresses it and wraps it in chunks. Later drawing lands on
// top of earlier drawing.
struct image
{
    int w, h;
    std::vector<unsigned char> rgba;
    image(int w_, int h_) : w(w_), h(h_), rgba((size_t)w_ * h_ * 4, 0) {}
    unsigned char *at(int x, int y) { return &rgba[((size_t)y * w + x) * 4]; }
    // blends a colour with coverage a (0..1) over the pixel
    void blend(int x, int y, const unsigned char c[3], float a)
    {
        if(x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        if(a > 1) a = 1;
        unsigned char *p = at(x, y);
        // Source-over with straight alpha: the colour sum is divided by the resulting alpha, so
        // half coverage on a transparent pixel keeps the full colour and stores alpha 128.
        float da = p[3] / 255.0f, oa = a + da * (1 - a);
        for(int k = 0; k < 3; k++) p[k] = (unsigned char)lrintf(oa > 0 ? (c[k] * a + p[k] * da * (1 - a)) / oa : 0);
        p[3] = (unsigned char)lrintf(oa * 255);
    }
    // Overwrites colour and alpha without blending. Both corners are inclusive, so 0,0 to 1,1 sets
    // four pixels; parts outside the image are skipped.
    void fill(int x0, int y0, int x1, int y1, const unsigned char c[3], unsigned char a = 255)
    {
        for(int y = y0; y <= y1; y++)
            for(int x = x0; x <= x1; x++)
            {
                if(x < 0 || y < 0 || x >= w || y >= h) continue;
                unsigned char *p = at(x, y);
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
                p[3] = a;
            }
    }
};

// an antialiased line of the given width
inline void stroke(image &img, float x0, float y0, float x1, float y1, float width, const unsigned char c[3])
{
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    int minx = (int)fminf(x0, x1) - (int)width - 1, maxx = (int)fmaxf(x0, x1) + (int)width + 1;
    int miny = (int)fminf(y0, y1) - (int)width - 1, maxy = (int)fmaxf(y0, y1) + (int)width + 1;
    for(int y = miny; y <= maxy; y++)
        for(int x = minx; x <= maxx; x++)
        {
            // Position of the nearest point along the segment, clamped to its ends, which gives
            // round caps. A zero-length line uses t = 0 and becomes a dot.
            float t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
            t = fmaxf(0, fminf(1, t));
            float ex = x0 + t * dx - x, ey = y0 + t * dy - y, d = sqrtf(ex * ex + ey * ey);
            // Coverage falls from 1 to 0 over one pixel at the edge: for width 2 it is 1 up to d =
            // 0.5, half at d = 1 and 0 from 1.5.
            img.blend(x, y, c, width / 2 + 0.5f - d);
        }
}

// an antialiased filled disc
inline void disc(image &img, float cx, float cy, float r, const unsigned char c[3])
{
    for(int y = 0; y < img.h; y++)
        for(int x = 0; x < img.w; x++)
        {
            float d = sqrtf((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy));
            img.blend(x, y, c, r + 0.5f - d);
        }
}

inline void put32(std::vector<unsigned char> &v, unsigned x)
{
    // Most significant byte first, as PNG requires: 258 becomes 0, 0, 1, 2.
    for(int s = 24; s >= 0; s -= 8) v.push_back((unsigned char)(x >> s));
}

inline void chunk(std::vector<unsigned char> &f, const char *type, const std::vector<unsigned char> &data)
{
    std::vector<unsigned char> buf;
    put32(buf, (unsigned)data.size());
    buf.insert(buf.end(), type, type + 4);
    buf.insert(buf.end(), data.begin(), data.end());
    // The checksum covers type and data but not the four length bytes, and the length counts the
    // data alone.
    unsigned crc = crc32(0, buf.data() + 4, (unsigned)(buf.size() - 4));
    put32(buf, crc);
    f.insert(f.end(), buf.begin(), buf.end());
}

// writes 8-bit RGBA, or RGB when alpha is false
inline bool writepng(const char *path, image &img, bool alpha)
{
    int channels = alpha ? 4 : 3;
    std::vector<unsigned char> raw;
    for(int y = 0; y < img.h; y++)
    {
        // Each row starts with its filter byte, 0 for unfiltered, so a 4-pixel RGB row takes 13
        // bytes.
        raw.push_back(0);
        for(int x = 0; x < img.w; x++) raw.insert(raw.end(), img.at(x, y), img.at(x, y) + channels);
    }
    // len goes in as the buffer's capacity and comes back as the compressed size, hence the resize
    // afterwards.
    uLongf len = compressBound(raw.size());
    std::vector<unsigned char> z(len);
    if(compress2(z.data(), &len, raw.data(), raw.size(), 9) != Z_OK) return false;
    z.resize(len);
    static const unsigned char sig[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
    std::vector<unsigned char> f(sig, sig + 8);
    std::vector<unsigned char> hdr;
    put32(hdr, img.w);
    put32(hdr, img.h);
    hdr.push_back(8);
    // Colour type 6 is RGBA and 2 is RGB; it must agree with the channels written per pixel above.
    hdr.push_back(alpha ? 6 : 2);
    hdr.push_back(0);
    hdr.push_back(0);
    hdr.push_back(0);
    chunk(f, "IHDR", hdr);
    chunk(f, "IDAT", z);
    chunk(f, "IEND", {});
    return writebytessafely(path, f.data(), f.size());
}
