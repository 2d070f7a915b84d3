/*
 * Fills bounded text buffers and makes heap copies of texts. Overlong text is cut at the buffer's
 * end, and the printf forms report such a cut as -1.
 */
#include "common/fixedstring.h"
#include <cstdio>
#include <cstring>

void copytext(char *dst, const char *src, int size)
{
    int i = 0;
    for(; i < size - 1 && src[i]; i++) dst[i] = src[i];
    dst[i] = '\0';
    dst[size - 1] = '\0';
}

void appendtext(char *dst, const char *src, int size)
{
    int len = (int)strnlen(dst, size);
    // strnlen stops at size, so a buffer without a NUL counts as full and just gets terminated.
    if(len >= size - 1)
    {
        dst[size - 1] = '\0';
        return;
    }
    copytext(dst + len, src, size - len);
}

void fixedstring::copy(const char *s) { copytext(text, s ? s : "", fixedstringsize); }
void fixedstring::append(const char *s) { appendtext(text, s ? s : "", fixedstringsize); }
int fixedstring::length() const { return (int)strnlen(text, fixedstringsize); }

int fixedformatv(fixedstring &buf, const char *fmt, va_list args)
{
    int n = vsnprintf(buf.text, fixedstringsize, fmt, args);
    buf.text[fixedstringsize - 1] = '\0';
    // vsnprintf returns the length the whole text needed: 259 fits, 260 means it was cut.
    return n >= fixedstringsize ? -1 : n;
}

int fixedformat(fixedstring &buf, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = fixedformatv(buf, fmt, args);
    va_end(args);
    return n;
}

int formattext(char *buf, int size, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(buf, size, fmt, args);
    va_end(args);
    buf[size - 1] = '\0';
    return n >= size ? -1 : n;
}

char *duplicatetext(const char *s, size_t n)
{
    char *d = new char[n + 1];
    memcpy(d, s, n);
    d[n] = '\0';
    return d;
}

char *duplicatetext(const char *s) { return duplicatetext(s, strlen(s)); }

char *replacetext(char *old, const char *s)
{
    // Copies before deleting, so s may point into old.
    char *d = duplicatetext(s);
    delete[] old;
    return d;
}
