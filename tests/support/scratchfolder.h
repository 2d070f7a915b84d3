// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh folder /tmp/qm_<tag>_XXXXXX, removed with everything in it when this test process exits
// (not when a forked child does); empty when it cannot be made.
inline int removescratchentry(const char *p, const struct stat *, int, struct FTW *) { return remove(p); }
inline std::vector<std::string> &scratchfolderstoremove()
{
    static std::vector<std::string> folders;
    return folders;
}
inline pid_t &scratchfolderowner()
{
    static pid_t owner = 0;
    return owner;
}
inline void removescratchfolders()
{
    if(getpid() != scratchfolderowner()) return;
    for(const std::string &f : scratchfolderstoremove()) nftw(f.c_str(), removescratchentry, 16, FTW_DEPTH | FTW_PHYS);
    scratchfolderstoremove().clear();
}
inline std::string makeexitscratchfolder(const char *tag)
{
    std::string pattern = std::string("/tmp/qm_") + tag + "_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if(!mkdtemp(buf.data())) return std::string();
    // the list exists before the handler is registered, so it outlives the handler at exit
    std::vector<std::string> &folders = scratchfolderstoremove();
    if(!scratchfolderowner())
    {
        scratchfolderowner() = getpid();
        atexit(removescratchfolders);
    }
    folders.push_back(buf.data());
    return buf.data();
}

struct scratchfolder
{
    std::string path;

    scratchfolder()
    {
        char name[] = "scratchXXXXXX";
        if(mkdtemp(name)) path = name;
    }
    ~scratchfolder()
    {
        if(!path.empty()) nftw(path.c_str(), removeentry, 16, FTW_DEPTH | FTW_PHYS);
    }
    std::string operator/(const std::string &rest) const { return path + "/" + rest; }

    // writes text to a file below the folder (its folders must exist)
    bool write(const std::string &rest, const std::string &text) const
    {
        FILE *f = fopen((path + "/" + rest).c_str(), "wb");
        if(!f) return false;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return true;
    }

    static int removeentry(const char *p, const struct stat *, int, struct FTW *) { return remove(p); }
};
