// World passes on a 4096-unit world of random terrain columns: building the cells, remipping them and
// merging their faces, each as cells per second, and the memory the cells take per million cells.
// The reference of each figure is measured in the same run: a plain walk that allocates (or visits)
// the same number of 8-cell arrays without any of the octree's rules.
#include "bench/benchreport.h"
#include "engine/world/octree.h"
#include "engine/world/remip.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <algorithm>
#include <vector>

namespace
{

size_t heapinuse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

const int span = 4096, column = 8, columns = span / column;

// heights of the terrain columns and, per level, the least and greatest height under each square
std::vector<int> heightmin[10], heightmax[10];

// a random-walk height field: neighbouring columns differ by a few units
void makeheights(std::mt19937 &rng)
{
    std::vector<int> h(columns * columns);
    for(int y = 0; y < columns; y++)
        for(int x = 0; x < columns; x++)
        {
            int base = x ? h[y * columns + x - 1] : (y ? h[(y - 1) * columns] : 1024);
            if(x && y) base = (base + h[(y - 1) * columns + x]) / 2;
            int v = base + int(rng() % 17) - 8;
            h[y * columns + x] = v < 1 ? 1 : (v > span - 1 ? span - 1 : v);
        }
    heightmin[0] = heightmax[0] = h;
    for(int l = 1, n = columns / 2; n >= 1; l++, n /= 2)
    {
        heightmin[l].resize(n * n);
        heightmax[l].resize(n * n);
        for(int y = 0; y < n; y++)
            for(int x = 0; x < n; x++)
            {
                int lo = 1 << 30, hi = 0;
                for(int k = 0; k < 4; k++)
                {
                    int i = (2 * y + (k >> 1)) * (2 * n) + 2 * x + (k & 1);
                    lo = std::min(lo, heightmin[l - 1][i]);
                    hi = std::max(hi, heightmax[l - 1][i]);
                }
                heightmin[l][y * n + x] = lo;
                heightmax[l][y * n + x] = hi;
            }
    }
}

// fills one cell from the height field, splitting it where the terrain surface passes through
void fillcell(octcube &c, int x, int y, int z, int size, std::mt19937 &rng)
{
    int n = size / column, level = 0;
    while((1 << level) < n) level++;
    int row = columns >> level, i = (y / column >> level) * row + (x / column >> level);
    int lo = heightmin[level][i], hi = heightmax[level][i];
    if(z + size <= lo)
    {
        setcellfaces(c, facesolid);
        return;
    }
    if(z >= hi)
    {
        setcellfaces(c, faceempty);
        return;
    }
    if(size == column)
    {
        int h = lo - z; // a single column: lo = hi
        setcellfaces(c, facesolid);
        int a = h, b = h;
        if(rng() % 4 == 0) b = std::min(8, h + 1 + int(rng() % 3)); // some tops slope along x
        c.edges[8] = c.edges[10] = uint8_t(a << 4);
        c.edges[9] = c.edges[11] = uint8_t(b << 4);
        // broad patches of one texture, as a map would have
        c.texture[5] = uint16_t(8 + ((x / 512 + y / 512) % 3));
        return;
    }
    setcellfaces(c, faceempty);
    splitcube(c, false, false);
    int half = size / 2;
    for(int k = 0; k < 8; k++)
        fillcell(c.children[k], x + (k & 1) * half, y + ((k >> 1) & 1) * half, z + ((k >> 2) & 1) * half, half, rng);
}

void buildterrain(std::mt19937 &rng)
{
    makeheights(rng);
    for(int k = 0; k < 8; k++)
        fillcell(octroot[k], (k & 1) * span / 2, ((k >> 1) & 1) * span / 2, ((k >> 2) & 1) * span / 2, span / 2, rng);
}

int leafcount(octcube *cells)
{
    int n = 0;
    for(int i = 0; i < 8; i++) n += cells[i].children ? leafcount(cells[i].children) : 1;
    return n;
}

// reference: a plain tree of the same number of arrays, made and visited without any rule
struct plaincell
{
    plaincell *children;
    unsigned char data[24];
    void *ext;
};

plaincell *plainbuild(int &arrays, int depth)
{
    plaincell *c = new plaincell[8];
    arrays--;
    for(int i = 0; i < 8; i++)
    {
        c[i].children = nullptr;
        c[i].ext = nullptr;
        for(int k = 0; k < 24; k++) c[i].data[k] = (unsigned char)(i + k);
    }
    for(int i = 0; i < 8 && arrays > 0 && depth < 12; i++)
        if((i + depth) % 3 != 0) c[i].children = plainbuild(arrays, depth + 1);
    return c;
}

unsigned plainwalk(const plaincell *c)
{
    unsigned sum = 0;
    for(int i = 0; i < 8; i++)
    {
        sum += c[i].data[i] + c[i].data[12];
        if(c[i].children) sum += plainwalk(c[i].children);
    }
    return sum;
}

// the least work of a remip check: per array, a temporary array made, compared and freed
unsigned plainresplit(const plaincell *c)
{
    unsigned sum = 0;
    plaincell *t = new plaincell[8];
    for(int i = 0; i < 8; i++)
    {
        t[i] = c[i];
        sum += t[i].data[3] == c[i].data[3];
    }
    delete[] t;
    for(int i = 0; i < 8; i++)
        if(c[i].children) sum += plainresplit(c[i].children);
    return sum;
}

// the least work of face visibility: six descents from the root per leaf
unsigned plainlookups(const plaincell *root, const plaincell *c, unsigned &seed)
{
    unsigned sum = 0;
    for(int i = 0; i < 8; i++)
    {
        if(c[i].children)
        {
            sum += plainlookups(root, c[i].children, seed);
            continue;
        }
        for(int o = 0; o < 6; o++)
        {
            const plaincell *n = root;
            seed = seed * 1103515245u + 12345u;
            for(unsigned bits = seed;; bits >>= 3)
            {
                const plaincell &k = n[bits & 7];
                if(!k.children || !bits)
                {
                    sum += k.data[o];
                    break;
                }
                n = k.children;
            }
        }
    }
    return sum;
}

void plainfree(plaincell *c)
{
    for(int i = 0; i < 8; i++)
        if(c[i].children) plainfree(c[i].children);
    delete[] c;
}

} // namespace

int main()
{
    std::mt19937 rng(4096);
    freecubearray(octroot);
    worldspanbits = 12;
    worldspan = span;
    octroot = alloccubes(faceempty);
    markworldchanged();

    size_t heap0 = heapinuse();
    double t0 = now();
    buildterrain(rng);
    double t1 = now();
    int arrays = cubearraycount, cells = arrays * 8;
    size_t worldbytes = heapinuse() - heap0, peak = worldbytes;

    double t2 = now();
    remipoctants(true);
    double t3 = now();
    if(heapinuse() - heap0 > peak) peak = heapinuse() - heap0;
    int remipped = cubearraycount * 8;

    double t4 = now();
    mergeworldfaces();
    double t5 = now();
    if(heapinuse() - heap0 > peak) peak = heapinuse() - heap0;

    // the reference tree: as many arrays as the built world had
    size_t heap1 = heapinuse();
    int left = arrays;
    double r0 = now();
    std::vector<plaincell *> roots;
    while(left > 0) roots.push_back(plainbuild(left, 0));
    double r1 = now();
    size_t plainbytes = heapinuse() - heap1;
    unsigned sum = 0;
    for(plaincell *r : roots) sum += plainwalk(r);
    double r3 = now();
    for(plaincell *r : roots) sum += plainresplit(r);
    double r4 = now();
    unsigned seed = 1;
    for(plaincell *r : roots) sum += plainlookups(r, r, seed);
    double r5 = now();
    for(plaincell *r : roots) plainfree(r);

    printf("world %d units: %d cells built (%d leaves), %d after remipping, %d arrays (checksum %u)\n", span, cells,
           leafcount(octroot), remipped, cubearraycount, sum & 0xFF);
    double plainrate = cells / (r1 - r0);
    report("build: cells/s (vs plain allocation)", cells / (t1 - t0), plainrate, "cells/s");
    report("remip: cells/s (vs plain copy-compare-free)", cells / (t3 - t2), cells / (r4 - r3), "cells/s");
    report("merge faces: cells/s (vs six plain lookups)", remipped / (t5 - t4), cells / (r5 - r4), "cells/s");
    report("memory at build per million cells (vs plain)", worldbytes / (cells / 1e6) / 1048576.0,
           plainbytes / (cells / 1e6) / 1048576.0, "MB");
    report("memory after the passes per million cells", peak / (cells / 1e6) / 1048576.0, plainbytes / (cells / 1e6) / 1048576.0,
           "MB");
    return 0;
}
