// The potentially visible set at run time and its section of the map file: the view-cell tree, the
// distinct results in one byte buffer, the water planes, the current and locked view cell and the
// queries renderers make. A result is the water mask (len % 9 low bytes) followed by 9-byte nodes:
// a leaf mask byte and eight values (a hidden mask over sub-octants, or a forward link in nodes).
#pragma once
#include <cstddef>
#include <cstdint>
#include "common/geom.h"
#include "common/growarray.h"
#include "common/fixedstring.h"

struct materialquad;

// a node of the view-cell tree; slot i is a leaf (PVS index, -1 none) when mask bit i is set
struct viewcellnode
{
    uint8_t mask = 0xFF;
    union slot
    {
        int32_t index;
        viewcellnode *child;
    } slots[8];
    viewcellnode()
    {
        for(int i = 0; i < 8; i++) slots[i].index = -1;
    }
};

// one distinct result in pvsbytes
struct viewcellpvs
{
    int32_t offset, len;
};

// a water plane; height -1 stands for every waterfall and is the last counted plane
struct pvswaterplane
{
    int32_t height;
    growarray<materialquad *> surfaces; // filled only while generating
};

enum
{
    maxpvswaterplanes = 32,
    pvsnodesize = 9
};

extern viewcellnode *viewcellroot; // null: the map has no PVS
extern growarray<viewcellpvs> viewcells;
extern growarray<uint8_t> pvsbytes;
extern pvswaterplane pvswaterplanes[maxpvswaterplanes];
extern int pvswaterplanecount;
extern const uint8_t *currentpvs; // node bytes of the camera's view cell, null: nothing hidden
extern uint32_t currentwatermask;
extern int usepvs, waterpvs, lockpvs; // the settings pvs, waterpvs and lockpvs

// finds the camera's view cell once per frame; never fails (no answer means nothing hidden)
void locateviewcell(const fvec3 &position);
// the box [origin, origin + size) is hidden entirely from the current view cell
bool pvsoccluded(const int origin[3], const int size[3]);
// the octants (bit i: child i) of a node split at m that the box from o to e (exclusive) overlaps
int overlapmask(const int o[3], const int e[3], const int m[3]);
// the water plane of that height (-1 waterfalls) is hidden
bool waterplaneoccluded(int height);
int viewcellcount();
// the same count under the name the map writer uses for the header's PVS count
inline int pvsentrycount() { return viewcellcount(); }
// discards all PVS data and the lock
void clearpvs();
// the lockpvs hook: locks the camera's view cell or releases the lock
void lockviewcell(bool lock);
// locks a trial view cell made outside the stored PVS: its node bytes, water mask and the 32 plane
// heights its mask bits refer to; lockpvs reads 1 (its hook is not run)
void lockpvsresult(const uint8_t *nodes, int length, uint32_t watermask, const int32_t heights[maxpvswaterplanes]);
// frees a node's inner children (not the node)
void freeviewcellnode(viewcellnode *node);
// "%d unique view cells totaling %.1f kB and averaging %d B"
void pvsstats();

// the map-file section: appends it to out
void savepvsdata(growarray<uint8_t> &out);
// reads the section of count results from data at pos (advanced); on a damaged section returns false
// with the reason in error and leaves no PVS
bool loadpvsdata(const uint8_t *data, size_t length, size_t &pos, int count, fixedstring &error);
