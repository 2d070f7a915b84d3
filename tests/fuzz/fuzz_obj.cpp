// Feeds text to the obj reader: whatever it holds, the reader must refuse it or build meshes whose
// every index lies inside their arrays.
#include "engine/model/obj.h"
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
    obj::objmeshgroup *g = new obj::objmeshgroup;
    if(parseobj(g, (const char *)data, size, "fuzz.obj")) exercisemeshgroup(g);
    delete g;
    return 0;
}
