// PVS generation: view cells per second of genpvs on the generated grid of rooms (pvstest/rooms) with
// N = min(8, hardware threads) workers next to one worker in the same run (the target is a ratio of at
// least 0.8 N); then the geometry chunks the frame's culling keeps from the centre of each room looking
// along each axis, with the PVS on next to off.
#include "bench/benchreport.h"
#include "engine/edit/pvsgen.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/geombuild.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/geomchunk.h"
#include "engine/world/bodies.h"
#include "engine/world/mapfile.h"
#include "engine/world/pvs.h"
#include "common/files.h"
#include <algorithm>
#include <cstdio>
#include <thread>

namespace
{
// view cells per second of one genpvs run with that many workers
double cellspersecond(int threads)
{
    pvsthreads = threads;
    // the generator's own summary line is not this benchmark's
    quietstdout quiet;
    double t0 = now();
    genpvs(0);
    return totalviewcells / (now() - t0);
}

// chunks in the visible list after culling from each room centre along the four horizontal axes
int keptchunks()
{
    physbody body;
    viewcamera = &body;
    int kept = 0;
    for(int i = 0; i < 3; i++)
        for(int j = 0; j < 3; j++)
            for(float yaw : { 0.0f, 90.0f, 180.0f, 270.0f })
            {
                body.pos = fvec3(224 + 256 * i, 224 + 256 * j, 300);
                body.yaw = yaw;
                body.pitch = 0;
                locateviewcell(body.pos);
                cullgeomchunks(90, 70);
                for(geomchunk *c = visiblechunks; c; c = c->nextvisible) kept++;
            }
    viewcamera = nullptr;
    return kept;
}
} // namespace

int main()
{
    addsearchfolder(QM_SOURCE_DIR);
    bool loaded;
    {
        // the map settings name texture and shader commands that a headless program lacks: they give
        // the generator nothing to see, and their lines are not this benchmark's
        quietstdout quiet;
        loaded = readmapfile("pvstest/rooms", nullptr);
    }
    if(!loaded)
    {
        fprintf(stderr, "could not read the map pvstest/rooms\n");
        return 1;
    }
    // chunks of 64-unit regions, so that the culling has rooms to tell apart
    vacubesize = vacubemin = 64;
    rebuildgeometry(false);
    int n = std::max(1, std::min(8, int(std::thread::hardware_concurrency())));
    double one = cellspersecond(1);
    double many = cellspersecond(n);
    printf("%d view cells, %d unique results, %d workers\n", totalviewcells, viewcellcount(), n);
    char what[64];
    snprintf(what, sizeof(what), "genpvs view cells/s, %d workers vs 1", n);
    report(what, many, one, "target ratio >= 0.8 x workers");
    usepvs = 0;
    int off = keptchunks();
    usepvs = 1;
    int on = keptchunks();
    printf("%d geometry chunks in the map\n", chunkcount);
    report("chunks kept by culling, pvs 1 vs pvs 0", on, off, "chunks over 36 views; lower is better");
    return 0;
}
