#include "engine/core/console.h"
#include "common/fixedstring.h"
#include <cstdio>

void stripcolourcodes(char *out, const char *text, int size)
{
    int n = 0;
    for(const unsigned char *p = (const unsigned char *)text; *p && n < size - 1; p++)
    {
        if(*p == '\f') { if(p[1]) p++; continue; }
        if(*p < 32 && *p != '\t') continue;
        out[n++] = (char)*p;
    }
    out[n] = '\0';
}

void consolemsgv(int kind, const char *fmt, va_list args)
{
    (void)kind;
    fixedstring line, plain;
    fixedformatv(line, fmt, args);
    stripcolourcodes(plain.text, line.text, fixedstringsize);
    puts(plain.text);
    fflush(stdout);
}

void consolemsg(int kind, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    consolemsgv(kind, fmt, args);
    va_end(args);
}

void consoleinfo(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    consolemsgv(linekindinfo, fmt, args);
    va_end(args);
}
