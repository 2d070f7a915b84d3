// Feeds bytes to the md2 reader: whatever they hold, it must refuse them or build a group whose
// every index lies inside its arrays, so that bounds, collision triangles, copies and rescaling of
// the group stay inside them too.
#include "engine/model/md2.h"
#include "tests/fuzz/meshgroupchecks.h"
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
    md2::md2meshgroup *g = new md2::md2meshgroup;
    if(parsemd2(g, data, size, "fuzz")) exercisemeshgroup(g);
    delete g;
    // the reader's lines go, so that an input frees all it made (else every run counts as a leak to check)
    clearconsolelines();
    return 0;
}
