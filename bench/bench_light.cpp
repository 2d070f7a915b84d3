// The light baker: lumels per second of calclight at quality 1 on the generated closed room, beside a
// plain loop casting the same shadow and sky rays (recorded from an earlier bake of the same map:
// origins, directions, lengths and flags) through shadowraydist in the same run. The ratio is the
// share of the bake's time that its rays alone take. Both run on this one thread and are timed by its
// CPU clock, nine times each, interleaved, the fastest run counting: on a loaded machine the wall
// clock of one run of either swings by half.
#include "bench/benchreport.h"
#include "engine/edit/lightbake.h"
#include "engine/edit/lumels.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/raycast.h"
#include "common/files.h"
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
struct recordedray
{
    fvec3 origin, dir;
    float max;
    int flags;
};
std::vector<recordedray> rays;
void record(const fvec3 &o, const fvec3 &d, float max, int flags) { rays.push_back({ o, d, max, flags }); }
// seconds of CPU time this thread has used
double threadseconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}
} // namespace

int main()
{
    addsearchfolder(QM_SOURCE_DIR);
    const int runs = 9;
    long long before = 0, after = 0;
    double bake = 1e30, cast = 1e30, sum = 0;
    std::vector<uint8_t> recorded, timed;
    auto pages = [](std::vector<uint8_t> &out)
    {
        out.clear();
        for(const lightmapatlas &p : lightmappages) out.insert(out.end(), p.texels, p.texels + lightmappagebytes);
    };
    {
        // the map's script and the baker's own progress lines are not this benchmark's figures
        quietstdout quiet;
        if(!readmapfile("lighttest/room", nullptr)) return 1;
        // a first bake records the rays; the timed ones bake again without the recorder, whose
        // growing list would be counted as the baker's time
        shadowrayrecorder = record;
        calclight(1);
        shadowrayrecorder = nullptr;
        pages(recorded);
    }
    for(int run = 0; run < runs; run++)
    {
        {
            quietstdout quiet;
            before = lumelsgenerated;
            double t0 = threadseconds();
            calclight(1);
            bake = std::min(bake, threadseconds() - t0);
            after = lumelsgenerated;
            pages(timed);
        }
        if(recorded != timed)
        {
            printf("the bakes made different lightmaps\n");
            return 1;
        }
        sum = 0;
        double t0 = threadseconds();
        for(const recordedray &r : rays) sum += shadowraydist(r.origin, r.dir, r.max, r.flags, nullptr) > 1e15f ? 1 : 0;
        cast = std::min(cast, threadseconds() - t0);
    }
    double lumels = double(after - before);
    printf("%zu rays for %.0f lumels (%.0f reached the sky); the fastest bake took %.4f CPU seconds, its rays alone %.4f\n",
           rays.size(), lumels, sum, bake, cast);
    report("calclight 1 on lighttest/room, lumels/s", lumels / bake, lumels / cast, "lumels per second");
    return 0;
}
