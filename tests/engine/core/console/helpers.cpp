/*
 * Console searches look at the newest lines only, scratch folders get a name of their own per
 * process, and files travel whole between disk and string.
 */
#include "tests/engine/core/console/helpers.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

bool recentlinecontains(const char *text, int n)
{
    // Index 0 is the newest line, so the loop walks back in time and stops at whichever is
    // smaller, n or the stored count.
    for(int i = 0; i < consolelines.count && i < n; i++)
        if(strstr(consolelines[i].text, text)) return true;
    return false;
}

std::string makescratchfolder(const char *name)
{
    std::string path = std::string("scratch_") + name + "_" + std::to_string(getpid());
    std::string cmd = "rm -rf '" + path + "'";
    if(system(cmd.c_str()) != 0) return path;
    mkdir(path.c_str(), 0755);
    return path;
}

std::string readfile(const std::string &path)
{
    // Binary mode on both sides keeps line ends and zero bytes as they are, so tests can compare
    // exact contents.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writefile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}
