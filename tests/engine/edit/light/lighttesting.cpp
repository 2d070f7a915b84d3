/*
 * Prepares a clean world for each light test and offers small helpers to fill and inspect it.
 * SetUp creates a temporary home folder, adds the source tree as a search folder and resets the
 * world; TearDown resets again before deleting the folder. The rebuild counter is shared: the
 * geometry hook raises it, and both SetUp and loadlightmap zero it, so a test counts only what
 * happens after its own preparation.
 */
#include "tests/engine/edit/light/lighttesting.h"
#include "engine/core/progress.h"
#include "engine/edit/lightbake.h"
#include "engine/edit/lightsampling.h"
#include "engine/edit/lumels.h"
#include "engine/world/lightmaps.h"
#include "engine/world/mapfile.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/world/worldhooks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "common/files.h"
#include <cstdlib>
#include <ftw.h>
#include <unistd.h>

int rebuilds = 0;

namespace
{
// Called by nftw for each entry; a failed remove returns non-zero, which ends the walk.
int removeentry(const char *p, const struct stat *, int, struct FTW *) { return remove(p); }
void countrebuild(bool) { rebuilds++; }
} // namespace

void resetlightworld(int bits)
{
    ineditmode = false;
    releaseallentities();
    discardlightmaps();
    freecubearray(octroot);
    resetworldhooks();
    resetmaphooks();
    resetlightmapglhooks();
    resetbakehooks();
    installlightinghooks();
    // Has to follow resetworldhooks, which would otherwise drop the counting hook again.
    worldhook.rebuildgeometry = countrebuild;
    setprogressservice(nullptr);
    worldspanbits = bits;
    // Kept in step with worldspanbits: the default of 10 bits gives a world 1024 units wide.
    worldspan = 1 << bits;
    octroot = alloccubes(faceempty);
    markworldchanged();
    memset(worldheader.skylight, 0, 3);
    static const char *const defaults[][2] = { { "lightprecision", "32" }, { "lighterror", "8" },     { "bumperror", "3" },
                                               { "lightlod", "0" },        { "ambient", "25" },       { "lightcompress", "3" },
                                               { "mmskylight", "1" },      { "blurlms", "0" },        { "blurskylight", "0" },
                                               { "edgetolerance", "4" },   { "adaptivesample", "1" }, { "patchnormals", "0" },
                                               { "fullbright", "0" },      { "lerpangle", "44" },     { "lerpsubdiv", "2" },
                                               { "lerpsubdivsize", "4" },  { "lightcachesize", "6" } };
    for(auto &d : defaults) assignintvar(d[0], atoi(d[1]), true);
    setlightmapquality(1);
    invalidatelightcache(-1);
}

void lightfixture::SetUp()
{
    char name[] = "/tmp/qmlightXXXXXX";
    // If the folder can't be made, home stays empty and TearDown has nothing to delete.
    if(mkdtemp(name)) home = name;
    usehomefolder(home.c_str());
    addsearchfolder(QM_SOURCE_DIR);
    resetlightworld();
    rebuilds = 0;
    clearconsolelines();
}

void lightfixture::TearDown()
{
    resetlightworld();
    usehomefolder("");
    clearsearchfolders();
    // FTW_DEPTH visits a folder's contents before the folder itself, since remove fails on one
    // that isn't empty; FTW_PHYS keeps the walk from following symbolic links out of it.
    if(!home.empty()) nftw(home.c_str(), removeentry, 16, FTW_DEPTH | FTW_PHYS);
}

bool loadlightmap(const char *name)
{
    bool ok = readmapfile(name, nullptr);
    // Rebuilds caused by the load itself are not counted, whether or not it succeeded.
    rebuilds = 0;
    return ok;
}

std::string lastline() { return consolelines.count ? consolelines[0].text : ""; }

bool printedline(const std::string &text)
{
    for(int i = 0; i < consolelines.count; i++)
        if(text == consolelines[i].text) return true;
    return false;
}

worldentity *addlight(const fvec3 &p, int radius, int r, int g, int b)
{
    worldentity *e = newentity(false, p, entlight, radius, r, g, b);
    entitylist().append(e);
    return e;
}

// Each page adds three header bytes and then its texels, so the texels of page n start at 3 + n *
// (3 + lightmappagebytes).
std::vector<uint8_t> pagebytes()
{
    std::vector<uint8_t> out;
    for(int i = 0; i < lightmappages.count; i++)
    {
        const lightmapatlas &p = lightmappages[i];
        out.push_back(uint8_t(p.kind));
        out.push_back(uint8_t(p.unlitx));
        out.push_back(uint8_t(p.unlity));
        out.insert(out.end(), p.texels, p.texels + lightmappagebytes);
    }
    return out;
}
