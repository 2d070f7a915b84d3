// Test-only switch of the test program: with QM_TEST_HIDEGLSL in the environment the capability
// probe finds no working GLSL, so "-f1" runs the assembly render path under Mesa.
#include <cstdlib>
#include "engine/render/glcaps.h"

static bool noglsl() { return false; }
static struct hideglsl
{
    hideglsl()
    {
        if(getenv("QM_TEST_HIDEGLSL")) glprobe.glsltest = noglsl;
    }
} hidden;
