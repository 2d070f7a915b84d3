// Feeds text to the md5anim reader over the generated three-joint column: whatever it holds, the
// reader must refuse it (forgetting its frames) or add frames that pose and skin inside the arrays.
#include "engine/model/md5.h"
#include "tests/fuzz/skelgroupchecks.h"
#include "tools/md5writer.h"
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
    static const std::string column = []
    {
        md5column c = md5bendcolumn();
        return writemd5mesh(c.joints, c.meshes);
    }();
    skelmodel::skelmeshgroup *g = new skelmodel::skelmeshgroup;
    attachskeleton(g, nullptr);
    if(parsemd5mesh(g, column.data(), column.size(), "column.md5mesh"))
    {
        int before = g->skel->numframes;
        const animrange *r = parsemd5anim(g, (const char *)data, size, "fuzz.md5anim");
        if(!r && g->skel->numframes != before) __builtin_trap();
        // the column's own bounds and triangles are the same in every run: checked with the first
        // input that has bytes (libFuzzer's opening empty input adds nothing to the corpus), and
        // from then on only the poses the frames give
        static bool meshchecked = false;
        if(exerciseskelgroup(g, !meshchecked) && size) meshchecked = true;
    }
    delete g;
    // the reader's lines go, so that an input frees all it made (else every run counts as a leak to check)
    clearconsolelines();
    return 0;
}
