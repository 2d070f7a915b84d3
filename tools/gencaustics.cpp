// Generates the 32 frames of the underwater caustics, packages/caustics/caust00.png .. caust31.png:
// 128 by 128 grey light patterns that tile in both directions and loop in time (frame 31 runs into
// frame 0). Each is a sum of plane waves with whole periods across the tile and whole cycles over the
// 32 frames, folded into the bright thin ridges light under a rippled surface makes. Built and run by
// tools/gencaustics.sh from the source root; same bytes on every run.
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include "tools/pngwriter.h"

int main()
{
    const int size = 128, frames = 32;
    // wave vectors (periods across the tile) and cycles per loop
    const int waves[][3] = { { 1, 2, 1 }, { -2, 1, 2 }, { 3, -1, -1 }, { 1, -3, 3 }, { -3, -2, 1 }, { 2, 3, -2 } };
    const int nwaves = sizeof(waves) / sizeof(waves[0]);
    const double pi = 3.14159265358979323846;
    mkdir("packages/caustics", 0755);
    for(int f = 0; f < frames; f++)
    {
        image img(size, size);
        double t = 2 * pi * f / frames;
        for(int y = 0; y < size; y++)
            for(int x = 0; x < size; x++)
            {
                double u = 2 * pi * x / size, v = 2 * pi * y / size, sum = 0;
                for(int i = 0; i < nwaves; i++) sum += cos(waves[i][0] * u + waves[i][1] * v + waves[i][2] * t + i);
                // bright where the waves meet in phase: thin ridges of light over a dim floor
                double ridge = 1 - fabs(sin(sum * 0.9));
                double light = pow(ridge, 6);
                unsigned char g = (unsigned char)lrint(24 + 231 * light);
                unsigned char *p = img.at(x, y);
                p[0] = p[1] = p[2] = g;
                p[3] = 255;
            }
        char name[64];
        snprintf(name, sizeof(name), "packages/caustics/caust%02d.png", f);
        if(!writepng(name, img, false))
        {
            fprintf(stderr, "cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
