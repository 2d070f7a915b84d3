// The light baker: lumels per second of calclight at quality 1 on the generated closed room, beside a
// plain loop casting the same shadow and sky rays (recorded from an earlier bake of the same map:
// origins, directions, lengths and flags) through shadowraydist in the same run. The ratio is the
// share of the bake's time that its rays alone take.
#include "bench/benchreport.h"
#include "engine/edit/lightbake.h"
#include "engine/edit/lumels.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/raycast.h"
#include "common/files.h"
#include <cstdio>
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
} // namespace

int main()
{
    addsearchfolder(QM_SOURCE_DIR);
    long long before = 0;
    double bake = 0;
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
        // a first bake records the rays; the timed one bakes again without the recorder, whose
        // growing list would be counted as the baker's time
        shadowrayrecorder = record;
        calclight(1);
        shadowrayrecorder = nullptr;
        pages(recorded);
        before = lumelsgenerated;
        double t0 = now();
        calclight(1);
        bake = now() - t0;
        pages(timed);
    }
    if(recorded != timed)
    {
        printf("the two bakes made different lightmaps\n");
        return 1;
    }
    double lumels = double(lumelsgenerated - before);
    double sum = 0;
    double t0 = now();
    for(const recordedray &r : rays) sum += shadowraydist(r.origin, r.dir, r.max, r.flags, nullptr) > 1e15f ? 1 : 0;
    double cast = now() - t0;
    printf("%zu rays for %.0f lumels (%.0f reached the sky)\n", rays.size(), lumels, sum);
    report("calclight 1 on lighttest/room, lumels/s", lumels / bake, lumels / cast, "lumels per second");
    return 0;
}
