// Saves and loads a large generated map. The load time stands next to the time it takes only to
// decompress the same file (the limit a reader cannot beat), the save time next to zlib compressing
// the same image at the same level in memory, all measured in this run. The saved file must be
// byte for byte what zlib makes of the image.
#include "bench/benchreport.h"
#include "engine/world/entities.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "common/files.h"
#include "common/random.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{
// the image as a gzip stream through deflate alone, with the parameters gzdopen(.., "wb9") uses
std::vector<uint8_t> gzipimage(const uint8_t *data, size_t length)
{
    z_stream z = {};
    std::vector<uint8_t> out;
    if(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return out;
    out.resize(deflateBound(&z, length) + 64);
    z.next_in = (Bytef *)data;
    z.avail_in = (uInt)length;
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int r = deflate(&z, Z_FINISH);
    out.resize(r == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

void reportseconds(const char *what, double ours, double reference, const char *unit)
{
    printf("%-44s ours %14.3f  reference %14.3f  ratio %6.3f  (%s)\n", what, ours, reference,
           reference > 0 ? ours / reference : 0.0, unit);
}

int leaves = 0;

// a rough terrain: cells split down to 16 units near a wavy surface, with shapes, materials and lighting
void buildcells(octcube *cells, int x, int y, int z, int size)
{
    for(int i = 0; i < 8; i++)
    {
        octcube &c = cells[i];
        int cx = x + (i & 1) * size, cy = y + ((i >> 1) & 1) * size, cz = z + ((i >> 2) & 1) * size;
        int surface = 1024 + (int)(300 * ((cx / 97) % 7) / 7) + (cy / 61) % 200;
        bool near = cz <= surface + size && cz + size >= surface - size;
        if(near && size > 16)
        {
            c.children = alloccubes(faceempty);
            buildcells(c.children, cx, cy, cz, size / 2);
            continue;
        }
        leaves++;
        if(cz + size <= surface) setcellfaces(c, facesolid);
        else if(cz >= surface) setcellfaces(c, faceempty);
        else
        {
            setcellfaces(c, facesolid);
            c.edges[8 + (leaves & 3)] = 0x40 | (leaves & 3);
        }
        for(int k = 0; k < 6; k++) c.texture[k] = 1 + (nextrandom() % 40);
        if(!iscellempty(c) && cz + size > surface - size)
        {
            allocsurfaces(c);
            facesurface &s = c.ext->surfaces[5];
            s.lmid = lightmapfirstid + (leaves % lightmappages.count);
            s.w = s.h = 4;
            s.x = (leaves * 4) % 508;
            s.y = (leaves / 127 * 4) % 508;
            for(int k = 0; k < 8; k++) s.texcoords[k] = nextrandom() & 0xFF;
        }
        if((leaves % 97) == 0) ensurecubeextra(c)->material = 1;
    }
}
} // namespace

int main()
{
    char folder[] = "/tmp/qmbenchmapXXXXXX";
    if(!mkdtemp(folder))
    {
        perror("mkdtemp");
        return 1;
    }
    usehomefolder(folder);
    seedrandom(1234);
    ineditmode = true;
    {
        // the fresh world's texture script is for a client; a headless program has no such command
        quietstdout quiet;
        freshworld(12, true, "bench");
    }
    for(int p = 0; p < 24; p++)
    {
        int page = addlightmappage(lmplain);
        uint8_t *t = lightmappages[page].texels;
        for(int i = 0; i < lightmappagebytes; i++) t[i] = (uint8_t)((i / 3) % 512 / 4 + p + (nextrandom() & 7));
    }
    freecubearray(octroot);
    octroot = alloccubes(faceempty);
    buildcells(octroot, 0, 0, 0, worldspan / 2);
    markworldchanged();
    for(int i = 0; i < 5000; i++)
    {
        worldentity *e = newentity(false, fvec3(nextrandom() % 4096, nextrandom() % 4096, 1100 + nextrandom() % 500),
                                   1 + nextrandom() % 7, nextrandom() % 256, nextrandom() % 256, 0, 0);
        entitylist().append(e);
    }
    printf("map: %d leaves, %d cell arrays, %d entities, %d lightmap pages\n", leaves, cubearraycount, entitylist().count,
           lightmappages.count);

    double t0, t1;
    {
        quietstdout quiet;
        t0 = now();
        writemapfile("benchmap", false);
        t1 = now();
    }
    std::string path = std::string(folder) + "/packages/base/benchmap.ogz";
    struct stat st;
    stat(path.c_str(), &st);
    growarray<uint8_t> image;
    readmapimage("packages/base/benchmap.ogz", image);
    printf("file: %.1f MB compressed, %.1f MB decompressed\n", st.st_size / 1048576.0, image.count / 1048576.0);

    double z0 = now();
    std::vector<uint8_t> zipped = gzipimage(image.items, image.count);
    double z1 = now();
    std::vector<uint8_t> saved(st.st_size);
    FILE *f = fopen(path.c_str(), "rb");
    bool same = f && fread(saved.data(), 1, saved.size(), f) == saved.size() && saved == zipped;
    if(f) fclose(f);
    printf("saved bytes %s zlib's compression of the image (%zu and %zu bytes)\n", same ? "equal" : "DIFFER FROM", saved.size(),
           zipped.size());

    // best of three for both, interleaved so that caches treat them alike
    double load = 1e9, unpack = 1e9, parse = 1e9;
    for(int run = 0; run < 3; run++)
    {
        double a = now();
        growarray<uint8_t> only;
        readmapimage("packages/base/benchmap.ogz", only);
        double b, c, d;
        {
            // the random map-model entities name models nobody made: their warnings are no figure
            quietstdout quiet;
            b = now();
            readmapfile("benchmap", nullptr);
            c = now();
            readmapdata(only.items, only.count, "benchmap", nullptr);
            d = now();
        }
        if(b - a < unpack) unpack = b - a;
        if(c - b < load) load = c - b;
        if(d - c < parse) parse = d - c;
    }
    reportseconds("load map: seconds (vs decompress only)", load, unpack, "s");
    reportseconds("parse decompressed image: seconds (vs decompress)", parse, unpack, "s");
    reportseconds("save map: seconds (vs zlib compression alone)", t1 - t0, z1 - z0, "s");
    reportseconds("load map: decompressed MB/s (vs decompress)", image.count / 1048576.0 / load, image.count / 1048576.0 / unpack,
                  "MB/s");

    emptyworld();
    std::string cleanup = std::string("rm -rf ") + folder;
    if(system(cleanup.c_str()) != 0) return 1;
    return same ? 0 : 1;
}
