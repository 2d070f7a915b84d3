/*
 * Turns one view cell into a PVS index, working in stages over a single pvsworker. The stages
 * share the worker's node copy and output, so their order is fixed: fresh copy, cast, water test,
 * prune, encode, store. Pruning and encoding walk the copy by node index, and encoding addresses
 * the output by byte position, because the output grows while the walk is under way. Wherever
 * detail is dropped, the result falls to visible, never to hidden.
 */
#include "engine/edit/pvsresult.h"
#include "engine/edit/occluders.h"
#include "engine/edit/pvsgen.h"
#include "engine/render/materialquad.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"
#include "engine/core/ident.h"

// Edge at or below which a partly hidden node is cut to one visible leaf. Larger values give
// shorter results that hide less.
int pvsleafsize = registerintvar("pvsleafsize", 1, 64, 1024, &pvsleafsize, nullptr, 0);

namespace
{
bool ishidden(const occludernode &n) { return (n.state & occluderhidden) != 0; }

// the plane's quads (the waterfall plane: every vertical water quad) all reach only hidden nodes
bool planehidden(pvsworker &w, const pvswaterplane &plane)
{
    // A negative height marks the waterfall plane, whose quads sit in the shared list and not in
    // the plane itself.
    const growarray<materialquad *> &quads = plane.height < 0 ? waterfalls : plane.surfaces;
    // With no quads, the waterfall plane counts as hidden and a water plane as visible.
    if(quads.empty()) return plane.height < 0;
    const occludernode &root = w.nodes[0];
    if(ishidden(root)) return true;
    if(!root.children) return false;
    int origin[3] = { 0, 0, 0 };
    for(const materialquad *q : quads)
    {
        int D = q->orient >> 1, Q = axiscol[D], R = axisrow[D];
        int lo[3] = { q->o[0], q->o[1], q->o[2] }, hi[3];
        hi[Q] = lo[Q] + q->usize;
        hi[R] = lo[R] + q->vsize;
        hi[D] = lo[D];
        // The quad is flat, so it is given a depth of 2 units below its surface: a quad at 512
        // tests the slab 510 to 512.
        lo[D] -= 2;
        if(!surfacehidden(w, 0, origin, worldspan, lo, hi)) return false;
    }
    return true;
}
} // namespace

bool surfacehidden(pvsworker &w, int node, const int corner[3], int edge, const int lo[3], const int hi[3])
{
    const occludernode &n = w.nodes[node];
    if(ishidden(n)) return true;
    // A visible leaf inside the box settles the answer for the whole surface.
    if(!n.children) return false;
    int half = edge / 2;
    int m[3] = { corner[0] + half, corner[1] + half, corner[2] + half };
    int mask = overlapmask(lo, hi, m);
    for(int i = 0; i < 8; i++)
    {
        if(!(mask & (1 << i))) continue;
        int c[3] = { corner[0] + half * (i & 1), corner[1] + half * ((i >> 1) & 1), corner[2] + half * ((i >> 2) & 1) };
        if(!surfacehidden(w, n.children + i, c, half, lo, hi)) return false;
    }
    return true;
}

bool prunepvsnode(pvsworker &w, int node, int edge, int leafsize)
{
    occludernode &n = w.nodes[node];
    if(!n.children) return true;
    if(ishidden(n))
    {
        // The hidden flag covers the whole subtree, so the children carry nothing more.
        n.children = 0;
        return true;
    }
    int first = n.children, hidden = 0;
    bool leaves = true;
    for(int i = 0; i < 8; i++)
    {
        // Each child is pruned even after one has failed to become a leaf, since the encoder walks
        // them all.
        if(!prunepvsnode(w, first + i, edge / 2, leafsize)) leaves = false;
        else if(ishidden(w.nodes[first + i])) hidden++;
    }
    occludernode &m = w.nodes[node];
    if(leaves && (hidden == 0 || hidden == 8))
    {
        if(hidden) m.state |= occluderhidden;
        m.children = 0;
        return true;
    }
    // A mixed node stays split only above leafsize. With 64, a node of edge 128 keeps its
    // children, while one of edge 64 with seven hidden children becomes a visible leaf.
    if(leafsize < edge) return false;
    m.state &= ~occluderhidden;
    m.children = 0;
    return true;
}

bool encodepvsnode(pvsworker &w, int node, int slot)
{
    const occludernode &n = w.nodes[node];
    // Byte 0 of a node holds one leaf flag for each of the eight slots after it. With 9-byte
    // nodes, slot 12 belongs to the node at 9 and has flag 1 << 2.
    int nodepos = slot / pvsnodesize * pvsnodesize, bit = 1 << (slot - nodepos - 1);
    if(!n.children)
    {
        w.output[nodepos] |= bit;
        w.output[slot] = ishidden(n) ? 0xFF : 0x00;
        return false;
    }
    int first = n.children, mask = 0;
    bool leaves = true;
    for(int i = 0; i < 8; i++)
    {
        const occludernode &c = w.nodes[first + i];
        if(c.children) leaves = false;
        else if(ishidden(c)) mask |= 1 << i;
    }
    if(leaves)
    {
        w.output[nodepos] |= bit;
        w.output[slot] = uint8_t(mask);
        return false;
    }
    // The link counts whole nodes from the node holding the slot: from 9 to a child at 45 it is 4.
    int childpos = w.output.count, link = (childpos - nodepos) / pvsnodesize;
    // a link does not reach that far: the octant is left visible
    if(link >= 256)
    {
        w.output[nodepos] |= bit;
        w.output[slot] = 0x00;
        return false;
    }
    // The flag bit stays clear here, which tells a link from a leaf mask.
    w.output[slot] = uint8_t(link);
    // The whole child node is reserved before the recursion, so deeper nodes land behind it and
    // its slots stay contiguous.
    for(int i = 0; i < pvsnodesize; i++) w.output.append(0);
    for(int i = 0; i < 8; i++) encodepvsnode(w, first + i, childpos + 1 + i);
    return true;
}

void prepareviewcellpvs(pvsworker &w, const int corner[3], int edge)
{
    for(int k = 0; k < 3; k++)
    {
        w.cellbox[k] = uint16_t(corner[k]);
        w.cellbox[k + 3] = uint16_t(corner[k] + edge);
    }
    w.nodes.setcount(0);
    // Pruning changes flags and cuts children, so each cell must start from an untouched copy of
    // the tree.
    w.nodes.appendrange(occludertree.items, occludertree.count);
    w.recentnext = w.recentcount = 0;
    int origin[3] = { 0, 0, 0 };
    castoccluders(w, 0, origin, worldspan);

    w.watermask = 0;
    for(int i = 0; i < pvswaterplanecount; i++)
        if(planehidden(w, pvswaterplanes[i])) w.watermask |= 1u << i;
    w.watermaskbytes = 0;
    // Trailing zero bytes are not stored: plane 9 as the highest hidden one gives 2 bytes, and no
    // hidden plane gives 0.
    for(int b = 0; b < 4; b++)
        if((w.watermask >> (8 * b)) & 0xFF) w.watermaskbytes = b + 1;

    // Must follow the water test, because pruning can turn hidden parts of a mixed node visible.
    prunepvsnode(w, 0, worldspan, pvsleafsize);

    w.output.setcount(0);
    const occludernode &root = w.nodes[0];
    for(int i = 0; i < pvsnodesize; i++) w.output.append(0);
    if(!root.children)
    {
        // A root without children has no octants to encode, so all eight slots are written as
        // leaves with the root's own state.
        w.output[0] = 0xFF;
        for(int i = 1; i < pvsnodesize; i++) w.output[i] = ishidden(root) ? 0xFF : 0x00;
        return;
    }
    for(int i = 0; i < 8; i++) encodepvsnode(w, root.children + i, 1 + i);
}

int computeviewcellpvs(pvsworker &w, const int corner[3], int edge)
{
    prepareviewcellpvs(w, corner, edge);
    uint8_t mask[4];
    for(int b = 0; b < 4; b++) mask[b] = uint8_t(w.watermask >> (8 * b));
    return storepvsresult(mask, w.watermaskbytes, w.output.items, w.output.count);
}
