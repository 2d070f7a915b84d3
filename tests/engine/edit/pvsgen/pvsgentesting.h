// Helpers of the PVS generator tests: a fresh world, the generated test maps, a stand-in for the
// material surfaces (water quads on faces against air), and snapshots of the generated PVS.
#pragma once
#include "tests/engine/render/geometry/geomtesting.h"
#include "engine/core/progress.h"
#include "engine/edit/occluders.h"
#include "engine/edit/pvsgen.h"
#include "engine/edit/pvsresult.h"
#include "engine/world/pvs.h"
#include "engine/world/mapfile.h"
#include "engine/core/console.h"
#include "common/files.h"
#include <string>
#include <vector>

// the camera the PVS code sees
inline fvec3 &testcamera()
{
    static fvec3 p;
    return p;
}

// a world of 2^bits cells with that face word, no PVS, default settings and hooks
inline void pvsworld(int bits, uint32_t faceword)
{
    clearpvs();
    geomworld(bits, faceword);
    maphook.cameraposition = [] { return testcamera(); };
    setprogressservice(nullptr);
    pvsthreads = 1;
    pvsleafsize = 64;
    maxpvsblocker = 512;
    doneviewcells = 0;
    usepvs = 1;
    waterpvs = 1;
}

// water faces against empty cells that are not water, as the material surfaces will make them
inline void fakewaterquads(octcube &c, int x, int y, int z, int size, growarray<materialquad> &quads, uint8_t &, uint8_t &)
{
    if(cellmaterial(c) != matwater) return;
    for(int orient = 0; orient < 6; orient++)
    {
        int d = orient >> 1, n[3] = { x, y, z };
        n[d] += orient & 1 ? size : -1;
        if(n[d] < 0 || n[d] >= worldspan) continue;
        octcube &nb = findcube(n[0], n[1], n[2], 0);
        if(!iscellempty(nb) || cellmaterial(nb) == matwater) continue;
        materialquad q = {};
        q.o[0] = x;
        q.o[1] = y;
        q.o[2] = z;
        if(orient & 1) q.o[d] += size;
        q.usize = q.vsize = uint16_t(size);
        q.material = matwater;
        q.orient = uint8_t(orient);
        quads.append(q);
    }
}

// loads a generated test map (packages/pvstest/<name>.ogz) with its geometry built
inline bool loadpvsmap(const char *name, bool water = false)
{
    pvsworld(10, faceempty);
    if(water) geomhook.cubematerialquads = fakewaterquads;
    addsearchfolder(QM_SOURCE_DIR);
    std::string path = std::string("pvstest/") + name;
    bool ok = readmapfile(path.c_str(), nullptr);
    clearsearchfolders();
    return ok;
}

inline std::string lastconsoleline() { return consolelines.count ? consolelines[0].text : ""; }

// the saved PVS section: bytes, lengths, planes and the tree in one byte string
inline std::vector<uint8_t> pvssection()
{
    growarray<uint8_t> out;
    savepvsdata(out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// the bytes of result i
inline std::string resultbytes(int i)
{
    return std::string((const char *)pvsbytes.items + viewcells[i].offset, viewcells[i].len);
}
