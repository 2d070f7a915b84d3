// Little-endian words of model files read from bytes in memory, and the whole-file read the binary
// and text readers share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "common/files.h"

inline int32_t readword(const unsigned char *p)
{
    int32_t v;
    memcpy(&v, p, 4);
    swaplittleendian(&v, 4, 1);
    return v;
}
inline float readfloat(const unsigned char *p)
{
    float v;
    memcpy(&v, p, 4);
    swaplittleendian(&v, 4, 1);
    return v;
}
inline int16_t readshort(const unsigned char *p)
{
    int16_t v;
    memcpy(&v, p, 2);
    swaplittleendian(&v, 2, 1);
    return v;
}

// reads the file and hands its bytes to a parser (the group is named by the file); false when the
// file cannot be read or the parser refuses it
template <class G, class P> bool parsewholefile(G *g, const char *filename, P parse)
{
    size_t length = 0;
    char *data = readwholefile(filename, &length);
    if(!data) return false;
    bool ok = parse(g, (const unsigned char *)data, length, filename);
    delete[] data;
    return ok;
}
