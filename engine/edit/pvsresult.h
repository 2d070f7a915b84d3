// The PVS result of one view cell: the occluders are cast on the worker's copy of the occluder tree,
// the hidden water planes found, the copy pruned to pvsleafsize and encoded into the byte form the
// run-time PVS reads (9-byte nodes, one-byte links and leaf masks), then stored once per distinct
// result.
#pragma once
#include <cstdint>

struct pvsworker;

extern int pvsleafsize;

// the view cell [corner, corner + edge): casts, computes the water mask, prunes and encodes into the
// worker's output (no store)
void prepareviewcellpvs(pvsworker &w, const int corner[3], int edge);
// the same followed by the store; returns the PVS index
int computeviewcellpvs(pvsworker &w, const int corner[3], int edge);
// every node of the copy that the box [lo, hi) reaches is hidden
bool surfacehidden(pvsworker &w, int node, const int corner[3], int edge, const int lo[3], const int hi[3]);
// prunes the copy below node; true when the node ends as a leaf
bool prunepvsnode(pvsworker &w, int node, int edge, int leafsize);
// fills the slot at output position slot for node; true when it appended a node of its own
bool encodepvsnode(pvsworker &w, int node, int slot);
