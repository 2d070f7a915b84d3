// The folder a fuzz target writes its files to: in memory where the system has /dev/shm (a file
// opened, truncated and closed on every input costs a disk's journal on a busy machine), and
// removed with everything in it when the fuzzer exits.
#pragma once
#include <cstdlib>
#include <cstdio>
#include <ftw.h>
#include <string>
#include <unistd.h>

inline std::string &scratchfolderpath()
{
    static std::string path;
    return path;
}

inline int removescratchentry(const char *path, const struct stat *, int, struct FTW *)
{
    remove(path);
    return 0;
}

inline void removescratchfolder()
{
    if(!scratchfolderpath().empty()) nftw(scratchfolderpath().c_str(), removescratchentry, 16, FTW_DEPTH | FTW_PHYS);
}

// a new folder whose name starts with prefix; aborts when none can be made
inline const std::string &makescratchfolder(const char *prefix)
{
    std::string name = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + prefix + "XXXXXX";
    if(!mkdtemp(&name[0])) abort();
    scratchfolderpath() = name;
    atexit(removescratchfolder);
    return scratchfolderpath();
}
