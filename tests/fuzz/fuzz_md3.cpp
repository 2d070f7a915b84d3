// Feeds bytes to the md3 reader: whatever they hold, it must refuse them or build a group whose
// every index lies inside its arrays, so that bounds, collision triangles, copies and rescaling of
// the group stay inside them too.
#include "engine/model/md3.h"
#include "tests/fuzz/meshgroupchecks.h"
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if(!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    md3::md3meshgroup *g = new md3::md3meshgroup;
    if(parsemd3(g, data, size, "fuzz")) exercisemeshgroup(g);
    delete g;
    return 0;
}
