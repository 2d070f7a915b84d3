// Turns a screenshot of the program (the 24-bit BMP its "screenshot" command writes) into a map's
// preview image: the middle square of the shot, averaged down to 256 by 256 (the square the loading
// screen shows), written as JPEG through libjpeg. tools/genpreviews.sh takes the shots and runs this.
// usage: qm_genpreview <shot.bmp> <packages/<map>.jpg>
#include <cstdio>
#include <vector>
#include "tools/jpegwriter.h"

namespace
{
const int previewsize = 256;

unsigned readle(const std::vector<unsigned char> &b, size_t at, int bytes)
{
    unsigned v = 0;
    for(int i = bytes - 1; i >= 0; i--) v = v << 8 | b[at + i];
    return v;
}

// an uncompressed 24-bit BMP as rows top-down, r g b a; false for anything else
bool readbmp(const char *path, image &out)
{
    FILE *f = fopen(path, "rb");
    if(!f) return false;
    std::vector<unsigned char> b;
    unsigned char buf[65536];
    for(size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) b.insert(b.end(), buf, buf + n);
    fclose(f);
    if(b.size() < 54 || b[0] != 'B' || b[1] != 'M' || readle(b, 28, 2) != 24 || readle(b, 30, 4) != 0) return false;
    size_t offset = readle(b, 10, 4);
    int w = (int)readle(b, 18, 4), h = (int)readle(b, 22, 4);
    bool bottomup = h > 0;
    if(h < 0) h = -h;
    if(w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
    if(offset + stride * h > b.size()) return false;
    out = image(w, h);
    for(int y = 0; y < h; y++)
    {
        const unsigned char *row = &b[offset + stride * (bottomup ? h - 1 - y : y)];
        for(int x = 0; x < w; x++)
        {
            unsigned char *p = out.at(x, y);
            p[0] = row[x * 3 + 2];
            p[1] = row[x * 3 + 1];
            p[2] = row[x * 3];
            p[3] = 255;
        }
    }
    return true;
}

// the middle square of the shot, each preview pixel the mean of the shot's pixels it covers
image previewof(image &shot)
{
    int side = shot.w < shot.h ? shot.w : shot.h, x0 = (shot.w - side) / 2, y0 = (shot.h - side) / 2;
    image out(previewsize, previewsize);
    for(int y = 0; y < previewsize; y++)
        for(int x = 0; x < previewsize; x++)
        {
            int sx0 = x0 + x * side / previewsize, sx1 = x0 + (x + 1) * side / previewsize;
            int sy0 = y0 + y * side / previewsize, sy1 = y0 + (y + 1) * side / previewsize;
            if(sx1 <= sx0) sx1 = sx0 + 1;
            if(sy1 <= sy0) sy1 = sy0 + 1;
            unsigned sum[3] = { 0, 0, 0 }, n = 0;
            for(int sy = sy0; sy < sy1; sy++)
                for(int sx = sx0; sx < sx1; sx++, n++)
                    for(int k = 0; k < 3; k++) sum[k] += shot.at(sx, sy)[k];
            unsigned char *p = out.at(x, y);
            for(int k = 0; k < 3; k++) p[k] = (unsigned char)((sum[k] + n / 2) / n);
            p[3] = 255;
        }
    return out;
}
} // namespace

int main(int argc, char **argv)
{
    if(argc != 3)
    {
        fprintf(stderr, "usage: qm_genpreview <shot.bmp> <preview.jpg>\n");
        return 2;
    }
    image shot(0, 0);
    if(!readbmp(argv[1], shot))
    {
        fprintf(stderr, "qm_genpreview: %s is no 24-bit BMP\n", argv[1]);
        return 1;
    }
    image preview = previewof(shot);
    if(!writejpeg(argv[2], preview))
    {
        fprintf(stderr, "qm_genpreview: could not write %s\n", argv[2]);
        return 1;
    }
    printf("wrote %s\n", argv[2]);
    return 0;
}
