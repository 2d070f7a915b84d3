// A PNG writer for tests: 8-bit images of 1 (grey), 2 (grey and alpha), 3 (RGB) or 4 (RGBA) channels,
// compressed row by row as the rows come, so that a huge image never exists whole in memory.
#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

inline void pngchunk(std::string &out, const char *type, const std::string &data)
{
    uint8_t len[4] = { uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8), uint8_t(data.size()) };
    out.append((const char *)len, 4);
    std::string body = std::string(type, 4) + data;
    out += body;
    uint32_t crc = crc32(0, (const Bytef *)body.data(), body.size());
    uint8_t c[4] = { uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc) };
    out.append((const char *)c, 4);
}

// rowat fills each row's width * channels bytes, top row first
inline bool writepng(const std::string &path, int width, int height, int channels,
                     const std::function<void(int y, uint8_t *row)> &rowat)
{
    static const uint8_t colourtypes[5] = { 0, 0, 4, 2, 6 };
    if(channels < 1 || channels > 4 || width <= 0 || height <= 0) return false;
    std::ofstream f(path, std::ios::binary);
    uint8_t ihdr[13] = { uint8_t(width >> 24),
                         uint8_t(width >> 16),
                         uint8_t(width >> 8),
                         uint8_t(width),
                         uint8_t(height >> 24),
                         uint8_t(height >> 16),
                         uint8_t(height >> 8),
                         uint8_t(height),
                         8,
                         colourtypes[channels],
                         0,
                         0,
                         0 };
    std::string out = "\x89PNG\r\n\x1a\n";
    pngchunk(out, "IHDR", std::string((const char *)ihdr, 13));
    f << out;
    // the rows are deflated as they come: a large image never exists whole in memory
    z_stream z = {};
    if(deflateInit(&z, 6) != Z_OK) return false;
    std::vector<uint8_t> row((size_t)width * channels + 1), chunk(1 << 16);
    auto flush = [&](int mode)
    {
        int r;
        do {
            z.next_out = chunk.data();
            z.avail_out = (uInt)chunk.size();
            r = deflate(&z, mode);
            size_t n = chunk.size() - z.avail_out;
            if(n)
            {
                out.clear();
                pngchunk(out, "IDAT", std::string((const char *)chunk.data(), n));
                f << out;
            }
        } while(z.avail_out == 0 || (mode == Z_FINISH && r != Z_STREAM_END));
    };
    for(int y = 0; y < height; y++)
    {
        row[0] = 0;
        rowat(y, &row[1]);
        z.next_in = row.data();
        z.avail_in = (uInt)row.size();
        flush(Z_NO_FLUSH);
    }
    flush(Z_FINISH);
    deflateEnd(&z);
    out.clear();
    pngchunk(out, "IEND", "");
    f << out;
    return (bool)f;
}
