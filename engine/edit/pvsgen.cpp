/*
 * Generates the potentially visible sets of a map: it divides the space around the geometry into
 * view cells, has each one computed and keeps equal results once. genpvs first collects the
 * bounds, water planes and occluder tree, which stay fixed while cells are computed. It then
 * builds the view cell tree, either computing each cell on the spot or queueing it for worker
 * threads that write the result index back into the tree. The temporary data is released at the
 * end, and an aborted run discards its results. testpvs computes a single cell at the camera and
 * locks the view to it.
 */
#include "engine/edit/pvsgen.h"
#include "engine/core/progress.h"
#include "engine/edit/occluders.h"
#include "engine/edit/pvsresult.h"
#include "engine/render/geomchunk.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "common/fixedstring.h"
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

// Below 2 the cells are computed on the main thread while the tree is being built.
int pvsthreads = registerintvar("pvsthreads", 1, 1, 16, &pvsthreads, nullptr, identpersist);
uint16_t pvsbounds[6];
growarray<materialquad *> waterfalls;
keyedtable<int> pvsresults(1024);
int totalviewcells = 0, doneviewcells = 0;
std::atomic<bool> pvstimerflag(false);

namespace
{
growarray<pendingviewcell> pendingviewcells;
growarray<pvsworker *> workers;
// the work list and the tree slots; the result store (never both held by one thread)
std::mutex worklock, resultlock;
// the worker of a single-threaded run
pvsworker *mainworker = nullptr;
// the largest world whose coordinates fit the generator's 16 bits
const int maxpvsworld = 32768;

// milliseconds of a steady clock
uint32_t clockmillis()
{
    // Cutting to 32 bits makes the value wrap after about 49 days, so times are compared only by
    // unsigned difference.
    return uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
// when progress was last shown in a single-threaded run
uint32_t progressshown = 0;

// raises the progress flag every 500 ms of a single-threaded run (the clock is read once per view
// cell on the main thread, so no timer thread is needed)
void tickprogressclock()
{
    // The unsigned difference stays right across a wrap: from 4294967200 to 300 it is 396, not yet
    // due.
    if(clockmillis() - progressshown >= 500)
    {
        progressshown = clockmillis();
        pvstimerflag.store(true, std::memory_order_relaxed);
    }
}

void showpvsprogress(int unique, int done)
{
    // At least 1, so a map without view cells does not divide by zero.
    int total = std::max(1, totalviewcells);
    float f = float(done) / total;
    fixedstring text1, text2;
    fixedformat(text1, "%d%% - %d of %d view cells", int(f * 100), done, totalviewcells);
    fixedformat(text2, "%d unique view cells", unique);
    drawprogressbar(f, text1.text, float(unique) / total, text2.text, 0);
    // Escape is polled as part of drawing, so an abort is noticed at the rate of progress updates
    // and not after each cell.
    if(activeprogress().escapepressed()) pvsaborted.store(true, std::memory_order_relaxed);
    pvstimerflag.store(false, std::memory_order_relaxed);
}

// the store's counters, read under the result lock
void samplecounts(int &unique, int &done)
{
    // Both counters are read under one lock, so the pair belongs to the same moment while workers
    // keep adding results.
    std::lock_guard<std::mutex> held(resultlock);
    unique = viewcells.count;
    done = doneviewcells;
}

// Both ranges are half-open, so a cell that only touches the bounds does not overlap. The inverted
// bounds of a map without geometry overlap no cell.
bool overlapsbounds(const int c[3], int e)
{
    for(int k = 0; k < 3; k++)
        if(!(c[k] < pvsbounds[k + 3] && pvsbounds[k] < c[k] + e)) return false;
    return true;
}

bool blockedleaf(const octcube &c) { return isentirelysolid(c) || (c.ext && (c.ext->material & matclipmask) == matclip); }

void cellcorner(int i, const int corner[3], int e, int out[3])
{
    out[0] = corner[0] + e * (i & 1);
    out[1] = corner[1] + e * ((i >> 1) & 1);
    out[2] = corner[2] + e * ((i >> 2) & 1);
}

// 1 when the cell is a view cell of its own edge, 0 when it holds none, -1 when it is subdivided
int classifycell(const octcube &c, int e, int s)
{
    // An open leaf is one view cell however large it is: with s = 32 a leaf of edge 256 is not
    // split. A subdivided cell of edge 64 is descended into, while one of edge 32 becomes a single
    // cell unless everything in it is blocked.
    if(!c.children) return blockedleaf(c) ? 0 : 1;
    if(s < e) return -1;
    return subtreeblocked(c.children) ? 0 : 1;
}

void buildviewcelltree(viewcellnode &node, const octcube *cells, const int corner[3], int e, int s)
{
    if(pvsaborted.load(std::memory_order_relaxed)) return;
    for(int i = 0; i < 8; i++)
    {
        int c[3];
        cellcorner(i, corner, e, c);
        if(!overlapsbounds(c, e)) continue;
        int kind = classifycell(cells[i], e, s);
        if(kind < 0)
        {
            viewcellnode *child = new viewcellnode;
            // A cleared mask bit marks the slot as holding a child node and not a result index.
            // The child is linked before the recursion, so an abort halfway leaves it reachable
            // from the root.
            node.mask &= ~(1 << i);
            node.slots[i].child = child;
            buildviewcelltree(*child, cells[i].children, c, e / 2, s);
            continue;
        }
        if(!kind) continue;
        // mainworker also serves as the switch between the two modes. When it is null the address
        // of the slot's index is queued, so the tree nodes must stay in place until the workers
        // have finished.
        if(mainworker)
        {
            if(pvsaborted.load(std::memory_order_relaxed)) return;
            node.slots[i].index = computeviewcellpvs(*mainworker, c, e);
            tickprogressclock();
            if(pvstimerflag.load(std::memory_order_relaxed)) showpvsprogress(viewcells.count, doneviewcells);
        }
        else pendingviewcells.append({ &node.slots[i].index, c[0], c[1], c[2], e });
    }
}

// The list is tested and popped with the lock held, and the lock is released for the long
// computation. An empty list ends the thread, so the list must be complete before threads start.
// Other workers may still be computing at that moment, which is why the caller joins them.
int pvsworkerloop(pvsworker *w)
{
    std::unique_lock<std::mutex> held(worklock);
    while(pendingviewcells.count > 0)
    {
        pendingviewcell cell = pendingviewcells.pop();
        held.unlock();
        int corner[3] = { cell.x, cell.y, cell.z };
        int index = computeviewcellpvs(*w, corner, cell.size);
        held.lock();
        *cell.slot = index;
    }
    return 0;
}

void computebounds()
{
    for(int k = 0; k < 3; k++)
    {
        // Starts inverted so that the first chunk with geometry sets both ends.
        pvsbounds[k] = 65535;
        pvsbounds[k + 3] = 0;
    }
    for(const geomchunk *c : allchunks)
        for(int k = 0; k < 3; k++)
        {
            // A maximum below the minimum means the chunk has no extent on this axis, and using it
            // would distort the bounds.
            if(c->geommax[k] < c->geommin[k]) continue;
            pvsbounds[k] = uint16_t(std::min<int>(pvsbounds[k], std::max(c->geommin[k], 0)));
            pvsbounds[k + 3] = uint16_t(std::max<int>(pvsbounds[k + 3], std::min(c->geommax[k], 65535)));
        }
}

void genpvscommand(int *size) { genpvs(*size); }
void testpvscommand(int *size) { testpvs(*size); }
int genpvsreg = registercommand("genpvs", genpvscommand, "i");
int testpvsreg = registercommand("testpvs", testpvscommand, "i");
} // namespace

// Appends the bytes first and then searches for an equal range. On a match the array is cut back
// to start and the earlier index returned, otherwise the bytes stay as a new entry. The lock
// covers the whole sequence, since another append in between would make start and len wrong.
int storepvsresult(const uint8_t *mask, int masklength, const uint8_t *nodes, int nodelength)
{
    std::lock_guard<std::mutex> held(resultlock);
    // Counts duplicates too, so it runs up to totalviewcells while viewcells.count holds just the
    // unique results.
    doneviewcells++;
    int start = pvsbytes.count;
    pvsbytes.appendrange(mask, masklength);
    pvsbytes.appendrange(nodes, nodelength);
    int len = pvsbytes.count - start, index;
    if(int *found = pvsresults.findrange(pvsbytes.items, start, len))
    {
        pvsbytes.setcount(start);
        index = *found;
    }
    else
    {
        index = viewcells.count;
        pvsresults.storerange(pvsbytes.items, start, len, index);
        viewcells.append({ start, len });
    }
    return index;
}

// Groups water surfaces by height, one plane for each distinct height, and puts those with an
// orientation below 4 in the waterfall list. It overwrites the global planes, which is why testpvs
// saves their heights and count first.
void collectwaterplanes()
{
    for(int i = 0; i < maxpvswaterplanes; i++)
    {
        pvswaterplanes[i].height = -1;
        pvswaterplanes[i].surfaces.setcount(0);
    }
    waterfalls.setcount(0);
    pvswaterplanecount = 0;
    for(geomchunk *c : allchunks)
        for(int i = 0; i < c->matsurfacecount; i++)
        {
            materialquad &q = c->matsurfaces[i];
            if(q.material != matwater || q.orient == 4) continue;
            if(q.orient < 4)
            {
                waterfalls.append(&q);
                continue;
            }
            int plane = -1;
            for(int p = 0; p < pvswaterplanecount; p++)
                if(pvswaterplanes[p].height == q.o[2])
                {
                    plane = p;
                    break;
                }
            if(plane < 0)
            {
                // When the planes are used up, a surface at a new height is left out, while those
                // at known heights are still added.
                if(pvswaterplanecount >= maxpvswaterplanes) continue;
                plane = pvswaterplanecount++;
                pvswaterplanes[plane].height = q.o[2];
            }
            pvswaterplanes[plane].surfaces.append(&q);
        }
    // The waterfalls share one plane after the real ones if a slot is free. Its height stays -1:
    // with three water heights, they get index 3 and the count becomes 4.
    if(!waterfalls.empty() && pvswaterplanecount < maxpvswaterplanes) pvswaterplanecount++;
}

bool subtreeblocked(const octcube *cells)
{
    for(int i = 0; i < 8; i++)
    {
        if(cells[i].children)
        {
            if(!subtreeblocked(cells[i].children)) return false;
        }
        else if(!blockedleaf(cells[i])) return false;
    }
    return true;
}

// Makes the same choices as buildviewcelltree through classifycell and overlapsbounds. The two
// must stay in step, or the progress shown would not end at 100 %.
int countviewcells(const octcube *cells, const int corner[3], int e, int s)
{
    int n = 0;
    for(int i = 0; i < 8; i++)
    {
        int c[3];
        cellcorner(i, corner, e, c);
        if(!overlapsbounds(c, e)) continue;
        int kind = classifycell(cells[i], e, s);
        n += kind < 0 ? countviewcells(cells[i].children, c, e / 2, s) : kind;
    }
    return n;
}

void genpvs(int size)
{
    if(worldspan > maxpvsworld)
    {
        consolemsg(linekinderror, "map is too large for PVS");
        return;
    }
    maphook.loadingscreen("generating PVS (esc to abort)", nullptr, nullptr);
    pvsaborted.store(false, std::memory_order_relaxed);
    uint32_t start = clockmillis();
    drawprogressbar(0, "finding view cells", 0, nullptr, 0);
    clearpvs();
    computebounds();
    collectwaterplanes();
    buildoccludertree();

    int cellsize = size < 1 ? 32 : size;
    int origin[3] = { 0, 0, 0 };
    totalviewcells = octroot ? countviewcells(octroot, origin, worldspan / 2, cellsize) : 0;
    pvsaborted.store(false, std::memory_order_relaxed);
    pvstimerflag.store(false, std::memory_order_relaxed);
    doneviewcells = 0;

    // The worker must exist before the tree is built, as buildviewcelltree then computes the cells
    // at once.
    if(pvsthreads < 2)
    {
        mainworker = new pvsworker;
        progressshown = clockmillis();
    }
    viewcellroot = new viewcellnode;
    if(octroot) buildviewcelltree(*viewcellroot, octroot, origin, worldspan / 2, cellsize);
    if(mainworker)
    {
        // Handing the worker to the list lets deleteobjects free it like the threaded ones.
        // Clearing mainworker keeps a later threaded run from taking the direct path.
        workers.append(mainworker);
        mainworker = nullptr;
    }
    else
    {
        // Threads start after the tree is finished, so the queue could be filled without taking
        // the lock.
        drawprogressbar(0, "creating threads", 0, nullptr, 0);
        for(int i = 0; i < pvsthreads; i++)
        {
            pvsworker *w = new pvsworker;
            workers.append(w);
            w->thread = new std::thread(pvsworkerloop, w);
        }
        showpvsprogress(0, 0);
        // the end is noticed within 10 ms; progress is shown every 500 ms
        uint32_t shown = clockmillis();
        while(!pvsaborted.load(std::memory_order_relaxed))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            int pending;
            {
                std::lock_guard<std::mutex> held(worklock);
                pending = pendingviewcells.count;
            }
            if(pending && clockmillis() - shown < 500) continue;
            int unique, done;
            samplecounts(unique, done);
            showpvsprogress(unique, done);
            shown = clockmillis();
            // An empty queue means the cells have been handed out, not that they are done. The
            // join below waits for the last ones.
            if(!pending) break;
        }
        {
            // After an abort, emptying the queue makes each worker stop after its current cell.
            // The lock is released before the join, since a worker still needs it to store its
            // last index.
            std::lock_guard<std::mutex> held(worklock);
            pendingviewcells.setcount(0);
        }
        for(pvsworker *w : workers)
            if(w->thread)
            {
                w->thread->join();
                delete w->thread;
                w->thread = nullptr;
            }
    }
    workers.deleteobjects();
    occludertree.setcount(0);
    pvsresults.clear();

    if(pvsaborted.load(std::memory_order_relaxed))
    {
        // Removes the partly filled tree and the results stored so far.
        clearpvs();
        consoleinfo("genpvs aborted");
        return;
    }
    consoleinfo("generated %d unique view cells totaling %.1f kB and averaging %d B (%.1f seconds)", viewcells.count,
                pvsbytes.count / 1024.0, pvsbytes.count / std::max(1, viewcells.count), (clockmillis() - start) / 1000.0);
}

void testpvs(int size)
{
    // the trial cell's coordinates are 16-bit like the generator's
    if(worldspan > maxpvsworld)
    {
        consolemsg(linekinderror, "map is too large for PVS");
        return;
    }
    lockviewcell(false);
    // The current heights and count belong to the PVS in use and are put back once the trial is
    // done.
    int savedcount = pvswaterplanecount;
    int32_t savedheights[maxpvswaterplanes];
    for(int i = 0; i < maxpvswaterplanes; i++) savedheights[i] = pvswaterplanes[i].height;
    collectwaterplanes();
    buildoccludertree();
    pvsaborted.store(false, std::memory_order_relaxed);
    pvstimerflag.store(false, std::memory_order_relaxed);

    // Sizes below 1 become 32. The loop then clears the lowest set bit until one is left, rounding
    // down to a power of two: 100 becomes 96, then 64. The mask used for the corner below relies
    // on this.
    int edge = size < 1 ? 32 : size;
    while(edge & (edge - 1)) edge &= edge - 1;
    edge = std::min(edge, worldspan);
    fvec3 camera = maphook.cameraposition();
    int corner[3];
    for(int k = 0; k < 3; k++)
    {
        // a camera outside the world gets the nearest cell inside it
        int c = int(camera[k]) & -edge;
        // In a world of 1024 with edge 64, a camera at 2000 is first aligned to 1984 and then
        // limited to 960, the last cell inside.
        corner[k] = std::max(0, std::min(c, worldspan - edge));
    }
    pvsworker *w = new pvsworker;
    prepareviewcellpvs(*w, corner, edge);
    // Taken before the saved heights return, so the locked result gets the planes its water mask
    // was computed with.
    int32_t heights[maxpvswaterplanes];
    for(int i = 0; i < maxpvswaterplanes; i++) heights[i] = pvswaterplanes[i].height;
    lockpvsresult(w->output.items, w->output.count, w->watermask, heights);
    consoleinfo("generated test view cell of size %d at %.1f, %.1f, %.1f (%d B)", edge, camera.x, camera.y, camera.z,
                w->output.count);
    occludertree.setcount(0);
    pvswaterplanecount = savedcount;
    for(int i = 0; i < maxpvswaterplanes; i++) pvswaterplanes[i].height = savedheights[i];
    delete w;
}
