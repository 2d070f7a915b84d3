// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>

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
