// fixedstring: the 260-cell text buffer for paths, console lines and formatted messages.
// Every fill writes at most 259 characters and forces a NUL into the last cell.
#pragma once
#include <cstdarg>
#include <cstddef>

enum
{
    fixedstringsize = 260
};

struct fixedstring
{
    char text[fixedstringsize];

    fixedstring() { text[0] = '\0'; }
    fixedstring(const char *s) { copy(s); }

    // copies up to 259 characters of s
    void copy(const char *s);
    // appends what fits after the current end
    void append(const char *s);
    int length() const;
    bool empty() const { return text[0] == '\0'; }

    operator char *() { return text; }
    operator const char *() const { return text; }
    char &operator[](int i) { return text[i]; }
    const char &operator[](int i) const { return text[i]; }
};

// copies src into a buffer of 'size' cells, cut at size-1 characters, NUL forced into the last cell
void copytext(char *dst, const char *src, int size = fixedstringsize);
// appends src after the current end of a buffer of 'size' cells
void appendtext(char *dst, const char *src, int size = fixedstringsize);

// printf into a fixedstring with the 260 limit; returns the formatter's count (negative when cut)
int fixedformat(fixedstring &buf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int fixedformatv(fixedstring &buf, const char *fmt, va_list args);
// the same into a raw buffer of 'size' cells
int formattext(char *buf, int size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// a new copy of the text (its length plus a NUL), owned by the caller (release with delete[])
char *duplicatetext(const char *s);
// a new copy of the first n characters of s plus a NUL
char *duplicatetext(const char *s, size_t n);
// releases old (may be null) and returns a new copy of s
char *replacetext(char *old, const char *s);
