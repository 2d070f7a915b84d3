#include "engine/platform/messagebox.h"
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
void showerrorbox(const char *title, const char *text)
{
    MessageBoxA(nullptr, text, title, MB_OK | MB_SYSTEMMODAL | MB_ICONERROR);
}
#else
// a dialog here would need a toolkit the program does not otherwise use
void showerrorbox(const char *title, const char *text)
{
    fprintf(stderr, "%s: %s\n", title, text);
    fflush(stderr);
}
#endif
