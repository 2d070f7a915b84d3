// Writes the models under packages/models/ with our own md2 writer: "crate", a 16-unit box standing
// on its origin (one frame) with a wooden skin, for the test maps. Run by tools/genmodels.sh; the outputs are
// committed.
// With --corpus it also writes the md2 reader's fuzzing seeds to <folder>/tests/fuzz/corpus/md2/.
// usage: genmodels <folder> [--corpus]   (the models go to <folder>/packages/models/)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include "tools/md2writer.h"
#include "tools/pngwriter.h"

static bool writefile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if(!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// the box's faces lie side by side in the skin, 32 texels each: boards with a frame and a brace
static bool writecrateskin(const std::string &path)
{
    const int face = 32;
    image img(6 * face, face);
    const unsigned char board[3] = {150, 104, 58}, gap[3] = {84, 56, 30}, frame[3] = {112, 74, 38};
    for(int f = 0; f < 6; f++)
        for(int y = 0; y < face; y++)
            for(int x = 0; x < face; x++)
            {
                const unsigned char *c = board;
                bool edge = x < 3 || y < 3 || x >= face - 3 || y >= face - 3;
                bool brace = abs(x - y) < 2 || abs(x - (face - 1 - y)) < 2;
                if(edge || brace) c = frame;
                else if(y % 8 == 0) c = gap;
                // a little grain along the boards
                int grain = ((x * 7 + y * 13 + f * 5) % 11) - 5;
                unsigned char *p = img.at(f * face + x, y);
                for(int k = 0; k < 3; k++) p[k] = (unsigned char)(c[k] + grain);
                p[3] = 255;
            }
    return writepng(path.c_str(), img, false);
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
    if(!writefile(dir + "/tris.md2", writemd2(md2box(1, 64.0f / 255, translate))) || !writecrateskin(dir + "/skin.png"))
    {
        fprintf(stderr, "genmodels: cannot write the crate in %s\n", dir.c_str());
        return 1;
    }
    if(argc > 2 && std::string(argv[2]) == "--corpus")
    {
        std::string seeds = root + "/tests/fuzz/corpus/md2";
        mkdir(seeds.c_str(), 0755);
        // a two-frame box, a strip, fans and the crate
        const float none[3] = {0, 0, 0};
        md2source strip, fan;
        md2frame f;
        for(int i = 0; i < 5; i++) f.verts.push_back({uint8_t(i * 40), uint8_t(i & 1 ? 200 : 0), uint8_t(i * 7), uint8_t(i * 30)});
        strip.frames.push_back(f);
        strip.frames.push_back(f);
        fan = strip;
        md2command c;
        for(int i = 0; i < 5; i++) c.refs.push_back({i * 0.25f, (i & 1) * 1.0f, i});
        strip.commands.push_back(c);
        c.fan = true;
        fan.commands.push_back(c);
        fan.commands.push_back(c);
        bool ok = writefile(seeds + "/box2", writemd2(md2box(2, 1, none))) && writefile(seeds + "/strip", writemd2(strip)) &&
                  writefile(seeds + "/fans", writemd2(fan)) && writefile(seeds + "/crate", writemd2(md2box(1, 64.0f / 255, translate)));
        if(!ok) { fprintf(stderr, "genmodels: cannot write the seeds in %s\n", seeds.c_str()); return 1; }
    }
    return 0;
}
