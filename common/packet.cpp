/*
 * Turns integers and texts into packet bytes and back through a bytecursor, and filters received
 * text. Bytes pass through put and get alone, so running out of room raises a flag on the cursor
 * instead of stopping the function; callers check it afterwards. The bytes carry no type marks, so
 * values must be read in the order and with the encoding they were written.
 */
#include "common/packet.h"

void writepackedint(bytecursor &c, int32_t n)
{
    // -127 and -128 would be the bytes 0x81 and 0x80, which announce the longer forms, so they
    // take the 16-bit form. 200 becomes 0x80 0xC8 0x00.
    if(n < 128 && n > -127) c.put((unsigned char)n);
    else if(n < 0x8000 && n >= -0x8000)
    {
        c.put(0x80);
        c.put((unsigned char)n);
        c.put((unsigned char)(n >> 8));
    }
    else
    {
        c.put(0x81);
        for(int i = 0; i < 4; i++) c.put((unsigned char)(uint32_t(n) >> (8 * i)));
    }
}

int32_t readpackedint(bytecursor &c)
{
    int8_t b = (int8_t)c.get();
    if(b == -128)
    {
        uint32_t lo = c.get(), hi = c.get();
        return (int16_t)(uint16_t)(lo | hi << 8);
    }
    if(b == -127)
    {
        uint32_t v = 0;
        for(int i = 0; i < 4; i++) v |= uint32_t(c.get()) << (8 * i);
        return (int32_t)v;
    }
    return b;
}

void writepackeduint(bytecursor &c, int32_t n)
{
    uint32_t v = uint32_t(n);
    if(v < 0x80)
    {
        c.put((unsigned char)v);
        return;
    }
    c.put((unsigned char)((v & 0x7F) | 0x80));
    if(v < 0x4000)
    {
        c.put((unsigned char)(v >> 7));
        return;
    }
    c.put((unsigned char)(((v >> 7) & 0x7F) | 0x80));
    if(v < 0x200000)
    {
        c.put((unsigned char)(v >> 14));
        return;
    }
    c.put((unsigned char)(((v >> 14) & 0x7F) | 0x80));
    c.put((unsigned char)(n >> 21)); // arithmetic shift: the sign travels in the top byte
}

int32_t readpackeduint(bytecursor &c)
{
    uint32_t n = c.get();
    // Taking away 0x80 removes the continuation bit already added: 300 arrives as 0xAC 0x02,
    // giving 172 + 256 - 128 = 300.
    if(n & 0x80) n += (uint32_t(c.get()) << 7) - 0x80;
    if(n & (1U << 14)) n += (uint32_t(c.get()) << 14) - (1U << 14);
    if(n & (1U << 21)) n += (uint32_t(c.get()) << 21) - (1U << 21);
    if(n & (1U << 28)) n |= 0xE0000000U;
    return (int32_t)n;
}

void writepackedstring(const char *text, bytecursor &c)
{
    for(const char *p = text; *p; p++) writepackedint(c, (int8_t)*p);
    writepackedint(c, 0);
}

void readpackedstring(char *dst, bytecursor &c, int size)
{
    if(size <= 0) return;
    for(int n = 0; n < size; n++)
    {
        if(c.position >= c.maximum)
        {
            dst[n] = '\0';
            return;
        }
        dst[n] = (char)readpackedint(c);
        if(!dst[n]) return;
    }
    // Reached when size characters came without a terminator; the last one gives way to it.
    dst[size - 1] = '\0';
}

void sanitisetext(char *dst, const char *src, bool keepspace, int maxchars)
{
    int n = 0;
    for(; *src && n < maxchars; src++)
    {
        unsigned char ch = (unsigned char)*src;
        if(ch == '\f')
        {
            // Without this stop a final '\f' would make src step over the terminator.
            if(!src[1]) break;
            src++; // the colour code's digit
            continue;
        }
        if(ch == ' ' || (ch >= '\t' && ch <= '\r'))
        {
            if(keepspace) dst[n++] = (char)ch;
            continue;
        }
        // letters, digits and punctuation of the plain C locale
        if(ch > ' ' && ch < 0x7F) dst[n++] = (char)ch;
    }
    dst[n] = '\0';
}
