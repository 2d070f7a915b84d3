// textload's reader over arbitrary files: whatever the bytes, the editor ends with lines inside its
// limits, each of them as long as its text.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "engine/ui/texteditor.h"
// the editors live in the windowed interface layer, which the fuzz build leaves out
#include "engine/ui/texteditor.cpp"
#include "engine/ui/textlayout.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 2) return 0;
    texteditor e;
    // the first two bytes choose the limits (0 for none)
    e.maxx = data[0] ? data[0] : -1;
    e.maxy = data[1] ? data[1] % 16 : -1;
    FILE *f = fmemopen((void *)(data + 2), size - 2, "r");
    if(!f) return 0;
    readeditorfile(e, f);
    fclose(f);
    if(e.maxy >= 0 && e.lines.count > e.maxy) __builtin_trap();
    for(int i = 0; i < e.lines.count; i++)
    {
        const editorline &l = e.lines[i];
        if(!l.text || (int)strlen(l.text) > l.length || l.length >= l.capacity) __builtin_trap();
        if(e.maxx >= 0 && l.length > e.maxx) __builtin_trap();
    }
    emptyeditor(e);
    return 0;
}
