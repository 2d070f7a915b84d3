// Feeds text to the md5mesh reader: whatever it holds, the reader must refuse it or build a skeleton
// and meshes whose every index lies inside their arrays.
#include "engine/model/md5.h"
#include "tests/fuzz/skelgroupchecks.h"
#include "engine/core/console.h"
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if(!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    skelmodel::skelmeshgroup *g = new skelmodel::skelmeshgroup;
    attachskeleton(g, nullptr);
    if(parsemd5mesh(g, (const char *)data, size, "fuzz.md5mesh")) exerciseskelgroup(g);
    delete g;
    // the reader's lines go, so that an input frees all it made (else every run counts as a leak to check)
    clearconsolelines();
    return 0;
}
