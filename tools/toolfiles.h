// File output of the content generators: every file goes through the engine's safe-write helper,
// so a generator that fails half-way leaves each committed file whole, old or new, never cut short.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "common/safewrite.h"

inline bool writebytessafely(const char *path, const void *data, size_t length)
{
    safefile out;
    if(!beginsafewrite(out, path)) return false;
    if(!safewritebytes(out, data, length))
    {
        abandonsafewrite(out);
        return false;
    }
    return finishsafewrite(out);
}
inline bool writebytessafely(const std::string &path, const std::vector<uint8_t> &bytes)
{
    return writebytessafely(path.c_str(), bytes.data(), bytes.size());
}
inline bool writetextsafely(const std::string &path, const std::string &text)
{
    return writebytessafely(path.c_str(), text.data(), text.size());
}
// makes every folder on the way to path/ (path itself included)
inline void makefolders(const std::string &path)
{
    for(size_t at = path.find('/', 1);; at = path.find('/', at + 1))
    {
        mkdir(path.substr(0, at).c_str(), 0755);
        if(at == std::string::npos) break;
    }
}
