// Test-only command of the particle test program: "glerrors" prints how many GL errors are pending,
// clearing them, so that a test reads them from the output.
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/render/glheaders.h"

static void glerrors()
{
    int n = 0;
    while(glGetError() != GL_NO_ERROR && n < 100) n++;
    consoleinfo("gl errors %d", n);
}
static int glerrorsreg = registercommand("glerrors", glerrors, "");
