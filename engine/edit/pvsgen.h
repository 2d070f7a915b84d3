// PVS generation: genpvs places view cells over the world's geometry, computes each one's result on
// the main thread or on pvsthreads worker threads, stores identical results once and fills the
// run-time PVS (engine/world/pvs.h), which the map writer saves; testpvs computes one trial cell at
// the camera and locks it. Progress and Escape go through the progress service (engine/core/progress.h), so a
// run without a window draws nothing and is never aborted unless a hook says so.
//
// Threads: one mutex guards the work list and the tree slots the workers fill, a second the result
// store (pvsbytes, the viewcellpvs list, pvsresults and doneviewcells); no thread holds both, and the
// main thread reads the store's counters under the second only. A single-threaded run reads a clock
// once per view cell to show progress every 500 ms; no timer thread runs.
#pragma once
#include <atomic>
#include <cstdint>
#include "common/growarray.h"
#include "common/keyedtable.h"

struct materialquad;

// a view cell still to compute and the tree slot that receives its PVS index
struct pendingviewcell
{
    int32_t *slot;
    int32_t x, y, z, size;
};

extern int pvsthreads;
extern uint16_t pvsbounds[6];                // min x, y, z, max x, y, z of the world geometry
extern growarray<materialquad *> waterfalls; // vertical water quads, for the waterfall plane
extern keyedtable<int> pvsresults;           // distinct results by their bytes in pvsbytes
extern int totalviewcells, doneviewcells;
extern std::atomic<bool> pvstimerflag; // raised when progress is due, lowered when shown

// the commands; size 0 or less means view cells of edge 32
void genpvs(int size);
void testpvs(int size);

// stores one result (mask bytes, then node bytes); returns its PVS index, shared with an identical one
int storepvsresult(const uint8_t *mask, int masklength, const uint8_t *nodes, int nodelength);
// the water planes and waterfalls from the geometry chunks' material quads
void collectwaterplanes();
// view cells below 8 cells at corner with edge e, for cell size s
int countviewcells(const struct octcube *cells, const int corner[3], int e, int s);
// every leaf below the 8 cells is solid or clip
bool subtreeblocked(const struct octcube *cells);
