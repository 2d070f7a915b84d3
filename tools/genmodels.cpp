// Writes the models under packages/models/ with our own md2 writer: "crate", a 16-unit box standing
// on its origin (one frame, no skin), for the test maps. Run by tools/genmodels.sh; the outputs are
// committed.
// usage: genmodels <folder>   (the files go to <folder>/packages/models/)
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include "tools/md2writer.h"

static bool writefile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if(!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

int main(int argc, char **argv)
{
    std::string root = argc > 1 ? argv[1] : ".";
    std::string dir = root + "/packages/models/crate";
    mkdir((root + "/packages").c_str(), 0755);
    mkdir((root + "/packages/models").c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    // bytes 0..255 span 64 file units; the loader's quarter scale makes that 16 world units
    const float translate[3] = {-32, -32, 0};
    if(!writefile(dir + "/tris.md2", writemd2(md2box(1, 64.0f / 255, translate))))
    {
        fprintf(stderr, "genmodels: cannot write %s/tris.md2\n", dir.c_str());
        return 1;
    }
    return 0;
}
