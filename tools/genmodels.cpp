// Writes the models under packages/models/ with our own md2 writer: "crate", a 16-unit box standing
// on its origin (one frame) with a wooden skin, for the test maps. Run by tools/genmodels.sh; the outputs are
// committed.
// With --corpus it also writes the md2, md3 and obj readers' fuzzing seeds to <folder>/tests/fuzz/corpus/<format>/.
// usage: genmodels <folder> [--corpus]   (the models go to <folder>/packages/models/)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include "tools/md2writer.h"
#include "tools/md3writer.h"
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

static bool writetext(const std::string &path, const std::string &text)
{
    return writefile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// md3 seeds: a two-frame tagged pyramid in one surface, and a two-surface file without tags
static bool writemd3seeds(const std::string &seeds)
{
    mkdir(seeds.c_str(), 0755);
    md3source tagged;
    tagged.frames = 2;
    tagged.tagcount = 2;
    for(int f = 0; f < 2; f++)
    {
        md3tagsource t;
        t.name = f ? "" : "tag_weapon";
        t.origin[0] = 4.0f + f;
        tagged.tags.push_back(t);
        t.name = f ? "" : "tag_head";
        t.origin[2] = 8;
        tagged.tags.push_back(t);
    }
    md3surfacesource pyramid;
    pyramid.name = "body";
    pyramid.tris = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};
    pyramid.texcoords = {0.5f, 0, 0, 1, 1, 1, 0.5f, 0.5f};
    for(int f = 0; f < 2; f++)
        for(int v = 0; v < 4; v++)
            pyramid.verts.push_back({int16_t(v * 64 - 96), int16_t((v & 1) * 128), int16_t(f * 32 + (v == 0) * 256), {uint8_t(v * 60), uint8_t(f * 100)}});
    tagged.surfaces.push_back(pyramid);
    md3source two;
    two.surfaces.push_back(pyramid);
    two.surfaces[0].verts.resize(4);
    two.surfaces.push_back(two.surfaces[0]);
    two.surfaces[1].name = "head";
    return writefile(seeds + "/tagged", writemd3(tagged)) && writefile(seeds + "/twosurfaces", writemd3(two));
}

// obj seeds: a textured cube in two groups, and faces with negative, empty and missing references
static bool writeobjseeds(const std::string &seeds)
{
    mkdir(seeds.c_str(), 0755);
    std::string cube = "# cube\n";
    for(int i = 0; i < 8; i++) cube += "v " + std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i >> 2) + "\n";
    cube += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nvn 0 0 -1\n";
    cube += "g top\nf 5/1/1 6/2/1 8/3/1 7/4/1\ng bottom\nf 1/1/2 3/4/2 4/3/2 2/2/2\ns off\nusemtl none\n";
    std::string odd = "v 1 2 3\nv -1 0.5e1 x\nv 0 0 0\nvt 0.25\nf -3 -2 -1\nf 1//1 2/1/ 3/-1/-1/ 9\nf 1 2\ng\nf 0 1 2 3 -4";
    return writetext(seeds + "/cube", cube) && writetext(seeds + "/odd", odd);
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
                  writefile(seeds + "/fans", writemd2(fan)) && writefile(seeds + "/crate", writemd2(md2box(1, 64.0f / 255, translate))) &&
                  writemd3seeds(root + "/tests/fuzz/corpus/md3") && writeobjseeds(root + "/tests/fuzz/corpus/obj");
        if(!ok) { fprintf(stderr, "genmodels: cannot write the seeds in %s\n", seeds.c_str()); return 1; }
    }
    return 0;
}
