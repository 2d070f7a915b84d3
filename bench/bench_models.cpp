// Model animation: N generated md2 models (a 20 x 20 vertex sheet over 200 key frames) loaded
// through the model cache, then 1000 animated instances posed and interpolated for 300 frames of
// 16 ms (instance animations per second: computepartposes, then the key-frame interpolation of every
// vertex). Reference in the same run: the same instances' frames picked by a plain frame loop
// (loop index, next frame, fraction) and interpolated by the same code.
#include "bench/benchreport.h"
#include "engine/model/md2.h"
#include "engine/model/animation.h"
#include "engine/model/mapmodels.h"
#include "engine/core/clocks.h"
#include "common/files.h"
#include "tools/md2writer.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Writes small model files into a temporary folder, loads them through the model cache and binds
// each instance to one part, mesh and animation. Two timed loops then walk the same instances over
// the same stretch of game time; they differ only in how the two key frames and the fraction
// between them are chosen, since both end in interpolate. The search folder has to be added before
// the first model is acquired, and the models must outlive the instances' use of them.
const int side = 20, frames = 200, instances = 1000, steps = 300, modelcount = 8;

std::vector<uint8_t> sheet(int seed)
{
    md2source src;
    for(int row = 0; row + 1 < side; row++)
    {
        md2command c;
        for(int col = 0; col < side; col++)
            for(int k = 0; k < 2; k++)
            {
                // Alternating between this row and the next makes each command one zigzag strip:
                // row 0 lists vertices 0, 20, 1, 21 and so on, 40 references for 38 triangles.
                int v = (row + k) * side + col;
                c.refs.push_back({ col / float(side), (row + k) / float(side), v });
            }
        src.commands.push_back(c);
    }
    for(int f = 0; f < frames; f++)
    {
        md2frame fr;
        // The largest x or y is 19 * 12 = 228, which fits a byte. Height shifts by 3 per frame,
        // wrapping at 256, so neighbouring frames differ, and the last value stays within md2's
        // table of 162 normals.
        for(int v = 0; v < side * side; v++)
            fr.verts.push_back({ uint8_t(v % side * 12), uint8_t(v / side * 12), uint8_t((v * 7 + f * 3 + seed * 11) & 255),
                                 uint8_t((v + f) % 162) });
        src.frames.push_back(fr);
    }
    return writemd2(src);
}

struct instance
{
    animmodel::part *part;
    vertmodel::vertmesh *mesh;
    dynbody body;
    int animcode, basetime;
    int first, count; // the range the reference loop plays
};

// Scratch shared by all instances: positions fill the first numverts entries and normals the next
// numverts, so it must hold twice the vertex count of the largest mesh.
std::vector<fvec3> out;
float sink = 0;

void interpolate(const vertmodel::vertmesh &m, int f1, int f2, float t)
{
    const framevertex *a = m.verts + f1 * m.numverts, *b = m.verts + f2 * m.numverts;
    for(int v = 0; v < m.numverts; v++)
    {
        out[v] = a[v].pos + (b[v].pos - a[v].pos) * t;
        out[v + m.numverts] = a[v].norm + (b[v].norm - a[v].norm) * t;
    }
    // Using one result per call keeps the interpolation from being optimised away; main tests the
    // sum at its end for the same reason.
    sink += out[m.numverts / 2].z;
}
} // namespace

int main()
{
    char folder[] = "/tmp/qmbenchmodelsXXXXXX";
    if(!mkdtemp(folder)) return 1;
    addsearchfolder(folder);
    std::string base = std::string(folder) + "/packages";
    mkdir(base.c_str(), 0755);
    mkdir((base + "/models").c_str(), 0755);
    std::vector<std::string> names;
    for(int i = 0; i < modelcount; i++)
    {
        names.push_back("sheet" + std::to_string(i));
        std::string dir = base + "/models/" + names.back();
        mkdir(dir.c_str(), 0755);
        std::vector<uint8_t> bytes = sheet(i);
        FILE *f = fopen((dir + "/tris.md2").c_str(), "wb");
        if(!f) return 1;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        // headless skins only need the file to exist
        if(FILE *skin = fopen((dir + "/skin.png").c_str(), "wb")) fclose(skin);
        // looping animations of different lengths and speeds
        FILE *cfg = fopen((dir + "/md2.cfg").c_str(), "w");
        if(!cfg) return 1;
        fprintf(cfg, "md2anim idle 0 %d %d\nmd2anim forward 40 %d\nmd2anim \"gun *\" 100 50 20\n", 40 + i * 5, 10 + i, 30 + i);
        fclose(cfg);
    }
    double start = now();
    std::vector<instance *> all;
    for(int i = 0; i < instances; i++)
    {
        animmodel *m = (animmodel *)acquiremodel(names[i % modelcount].c_str());
        if(!m)
        {
            fprintf(stderr, "bench_models: %s did not load\n", names[i % modelcount].c_str());
            return 1;
        }
        instance *in = new instance;
        in->part = m->parts[0];
        in->mesh = (vertmodel::vertmesh *)in->part->meshes->meshes[0];
        static const int anims[] = { 2, 3, 18, 19 };
        // As 8 models is a multiple of 4 animations, a model is always paired with the same
        // animation: models 0 and 4 get the first entry. That gives 8 pairs of 125 instances each.
        // Every number listed needs at least one variant in the loaded part, because the first is
        // read below.
        int a = anims[i % 4];
        in->animcode = a | animloop;
        // Start times are spread from 0 down to -999 ms, so instances of one model are at
        // different phases and the elapsed time is never negative.
        in->basetime = -(i * 37 % 1000);
        in->body.topspeed = 100;
        const animvariant &v = in->part->anims[0][a][0];
        in->first = v.firstframe;
        in->count = v.framecount;
        all.push_back(in);
    }
    double loadtime = now() - start;
    out.resize(2 * side * side);

    partpose poses[2];
    gametime = 1000;
    start = now();
    for(int s = 0; s < steps; s++, gametime += 16)
        for(instance *in : all)
        {
            if(!computepartposes(in->part, in->animcode, 0, in->basetime, &in->body, poses)) continue;
            // Set after posing, so the next step's call finds the time of the previous step, 16 ms
            // earlier.
            in->body.lastdrawn = gametime;
            interpolate(*in->mesh, poses[0].frame1, poses[0].frame2, poses[0].t);
        }
    double ours = steps * double(instances) / (now() - start);

    // Rewinding the clock makes the reference cover the same times, 1000 to 5784 ms.
    gametime = 1000;
    start = now();
    for(int s = 0; s < steps; s++, gametime += 16)
        for(instance *in : all)
        {
            const animvariant &v = in->part->anims[0][in->animcode & 0xFF][0];
            float ms = v.speed > 0 ? 1000 / v.speed : 55;
            float elapsed = float(gametime - in->basetime);
            // With 50 ms per frame and 1110 ms elapsed, k is 22 and t is 0.2; a range of 50 frames
            // from 100 then blends 122 into 123. On the last frame, 149, f2 wraps to 100 so the
            // loop closes smoothly.
            int k = int(elapsed / ms);
            float t = (elapsed - k * ms) / ms;
            int f1 = k % in->count + in->first, f2 = f1 + 1 >= in->first + in->count ? in->first : f1 + 1;
            interpolate(*in->mesh, f1, f2, t);
        }
    double reference = steps * double(instances) / (now() - start);

    printf("loaded %d models for %d instances in %.1f ms\n", modelcount, instances, loadtime * 1000);
    report("animated instances per second", ours, reference, "poses + interpolation vs plain frame loop");
    for(instance *in : all) delete in;
    freeallmodels();
    std::string rm = std::string("rm -rf ") + folder;
    if(system(rm.c_str()) != 0) return 1;
    return sink == 12345.678f ? 2 : 0;
}
