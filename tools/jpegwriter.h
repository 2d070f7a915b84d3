// A small JPEG writer for the content generators (libjpeg, quality 92): an image of
// tools/pngwriter.h written as 8-bit RGB, its alpha left out, through the safe-write helper.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <jpeglib.h>
#include "tools/pngwriter.h"

inline bool writejpeg(const char *path, image &img)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *bytes = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&c, &bytes, &length);
    c.image_width = img.w;
    c.image_height = img.h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(img.w * 3);
    while(c.next_scanline < c.image_height)
    {
        for(int x = 0; x < img.w; x++)
            for(int k = 0; k < 3; k++) row[x * 3 + k] = img.at(x, c.next_scanline)[k];
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    bool ok = writebytessafely(path, bytes, length);
    free(bytes);
    return ok;
}
