// Any text that the saved-configuration writer agrees to write must read back unchanged through the
// real executor, and must never run anything else: the writer's form choice mirrors the parser.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "engine/core/config.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"

static char *savedvalue = registerstringvar("fuzzsavedvalue", "", &savedvalue, nullptr, 0);
static int intruded = 0;
static void intrude() { intruded++; }
static int registeredintrude = registercommand("fuzzintrude", intrude, "");

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > 4096) return 0;
    std::string text((const char *)data, size);
    if(memchr(text.data(), '\0', text.size())) return 0;
    savedform form = savedvalueform(text.c_str());
    if(form == savednone) return 0;
    // the line as the writer makes it, followed by a statement that must stay the only other one
    std::string line = std::string("fuzzsavedvalue ") + savedopen(form) + text + savedclose(form) + "\nfuzzintrude\n";
    intruded = 0;
    assignstringvar("fuzzsavedvalue", "unset", false);
    char *result = evalscript(line.c_str());
    delete[] result;
    if(strcmp(savedvalue, text.c_str()) || intruded != 1)
    {
        fprintf(stderr, "saved text did not read back: form %d\n", (int)form);
        abort();
    }
    return 0;
}
