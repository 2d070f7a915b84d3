// Loading the game's models: every name the fps game preloads (the weapons, gibs, projectiles and
// debris, the player-model rows, the items, the mode preloads and the monsters) through acquiremodel
// headless, from an empty cache each round. Reference in the same run: reading the bytes of the same
// model folders' files (meshes, skins, cfgs) from disk into memory.
#include "bench/benchreport.h"
#include "tests/tools/content/gamemodels.h"
#include "common/files.h"
#include "engine/model/animation.h"
#include "engine/model/mapmodels.h"
#include "engine/model/model.h"
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

namespace
{
const int rounds = 20;

// the files of a model folder and of its parent (the readers fall back to the parent's mesh)
void folderfiles(const std::string &name, std::set<std::string> &out)
{
    std::vector<std::string> folders = { name };
    if(name.rfind('/') != std::string::npos) folders.push_back(name.substr(0, name.rfind('/')));
    for(const std::string &folder : folders)
        if(DIR *d = opendir((std::string(QM_SOURCE_DIR) + "/packages/models/" + folder).c_str()))
        {
            while(dirent *e = readdir(d))
                if(e->d_type == DT_REG) out.insert("packages/models/" + folder + "/" + e->d_name);
            closedir(d);
        }
}
} // namespace

int main()
{
    // the animation commands the model cfgs run live beside the pattern matcher: linked in with it
    if(!matchanimpattern("gun idle", "gun *")) return 1;
    addsearchfolder(QM_SOURCE_DIR);
    std::vector<std::string> names = gamemodelnames();
    std::set<std::string> files;
    for(const std::string &n : names) folderfiles(n, files);

    int loaded = 0;
    double start = now();
    for(int r = 0; r < rounds; r++)
    {
        for(const std::string &n : names)
            if(acquiremodel(n.c_str())) loaded++;
        freeallmodels();
        forgetunloadablemodels();
    }
    double ours = (now() - start) / rounds;

    size_t bytes = 0;
    start = now();
    for(int r = 0; r < rounds; r++)
        for(const std::string &f : files)
        {
            size_t length = 0;
            if(char *data = readwholefile(f.c_str(), &length))
            {
                bytes += length;
                delete[] data;
            }
        }
    double reference = (now() - start) / rounds;
    printf("%zu models (%d loads), %zu files of %zu bytes a round\n", names.size(), loaded / rounds, files.size(),
           bytes / rounds);
    report("loading the game's models, ms", ours * 1000, reference * 1000, "acquiremodel vs reading the files");
    return loaded == int(names.size()) * rounds ? 0 : 1;
}
