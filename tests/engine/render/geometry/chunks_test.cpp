// Chunks, vertex layouts and the shared buffers (client copies, no GL).
#include "geomtesting.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{
// Installed as geomhook.renderpath to select a shader layout, which takes 4 bytes a vertex more
// than the layout without the hook.
int shaderpath() { return 1; }

struct chunks : testing::Test
{
    // The world is 4096 units wide. geomworld also restarts the buffer ids, so tests can expect
    // ids 1, 2 and 3.
    void SetUp() override { geomworld(12, faceempty); }
    void TearDown() override { freeallchunks(); }

    // a chunk of n distinct vertices (and one triangle when n >= 3) at a region origin
    geomchunk *makechunk(int n, int x, int y, int z)
    {
        // The collector is shared by all chunks under construction. Resetting it here and again
        // after newgeomchunk keeps one chunk's vertices out of the next.
        resetcollector();
        for(int i = 0; i < n; i++)
        {
            // findoraddvertex shares equal vertices, so the index is split over x and y to keep
            // them distinct: i = 300 gives x = 44, y = 1.
            buildvertex v = { uint16_t(i & 255), uint16_t(i >> 8), 0, 0, 0, 128, 128, 128 };
            findoraddvertex(v);
        }
        if(n >= 3)
        {
            elementnode *e = findelementnode({ 1, 0, 0 }, true);
            for(int i = 0; i < 3; i++) e->lists[4].append(uint16_t(i));
            // Indices appended straight to a list bypass the face builder, so the triangle count
            // is set by hand.
            collector.tricount = 1;
        }
        geomchunk *c = newgeomchunk(x, y, z, 64);
        resetcollector();
        return c;
    }
};
} // namespace

TEST_F(chunks, emptyworldgiveseightchunks)
{
    rebuildgeometry(false);
    EXPECT_EQ(chunkcount, 8);
    EXPECT_EQ(allchunks.length(), 8);
    EXPECT_EQ(topchunks.length(), 8);
    for(geomchunk *c : allchunks)
    {
        // The 4096 world has eight root cells of 2048, and each becomes one chunk.
        EXPECT_EQ(c->regionsize, 2048);
        EXPECT_EQ(c->trianglecount, 0);
        EXPECT_GT(c->skycount, 0); // every root cell shows the sky on three world sides
    }
}

TEST_F(chunks, firstbuffersarenumberedonetwothree)
{
    halfsolid();
    rebuildgeometry(false);
    ASSERT_EQ(chunkcount, 8);
    // the whole world is one 4096 block: one buffer of each kind, made in kind order
    for(geomchunk *c : allchunks)
    {
        EXPECT_EQ(c->vertexbuffer, 1u);
        // Id 0 means no buffer: a chunk without triangles or without sky takes none of that kind.
        EXPECT_EQ(c->indexbuffer, c->trianglecount ? 2u : 0u);
        EXPECT_EQ(c->skybuffer, c->skycount ? 3u : 0u);
    }
    geomchunk *c = allchunks[0];
    // client copies: the data fields are addresses inside the copies
    sharedbuffer *vb = findbuffer(1);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(c->vertexdata, uintptr_t(vb->data));
}

TEST_F(chunks, shortandfloatlayouts)
{
    const buildvertex v[2] = { { 0, 0, 0, 5, 6, 1, 2, 3 }, { 32768, 32768, 32768, 0, 0, 128, 128, 128 } };
    // The block origin is in eighths of a unit, like the vertex positions.
    const int block[3] = { 4096 * 8, 0, 8192 * 8 };
    struct
    {
        int path, flt, nolit, size;
    } layouts[] = { { 1, 0, 0, 16 }, { 1, 1, 0, 20 }, { 0, 0, 0, 12 }, { 0, 1, 0, 16 }, { 0, 0, 1, 8 }, { 0, 1, 1, 12 } };
    for(auto &l : layouts)
    {
        // Clears the hook a previous row may have installed, so rows with path 0 really run
        // without it.
        resetgeomhooks();
        if(l.path) geomhook.renderpath = shaderpath;
        floatvtx = l.flt;
        nolights = l.nolit;
        EXPECT_EQ(worldvertexsize(), l.size) << l.path << l.flt << l.nolit;
    }
    geomhook.renderpath = shaderpath;
    floatvtx = 0;
    nolights = 0;
    uint8_t out[32];
    writeworldvertices(v, 2, out, block);
    int16_t s[6];
    memcpy(s, out, 12);
    // Short positions are stored minus 32768 and leave the block origin out: 0 becomes -32768
    // here, and 32768 in the second vertex becomes 0.
    EXPECT_EQ(s[0], -32768);
    EXPECT_EQ(s[1], -32768);
    EXPECT_EQ(s[2], -32768);
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(s[4], 5);
    EXPECT_EQ(s[5], 6);
    EXPECT_EQ(out[12], 1);
    EXPECT_EQ(out[13], 2);
    EXPECT_EQ(out[14], 3);
    int16_t far[3];
    // The second vertex starts one 16-byte stride later.
    memcpy(far, out + 16, 6);
    EXPECT_EQ(far[0], 0);
    EXPECT_EQ(far[1], 0);
    EXPECT_EQ(far[2], 0);
    floatvtx = 1;
    uint8_t fout[40];
    writeworldvertices(v, 1, fout, block);
    float f[3];
    memcpy(f, fout, 12);
    // Float positions include the block origin, so the vertex at 0, 0, 0 comes out as the origin
    // itself.
    EXPECT_EQ(f[0], 4096 * 8);
    EXPECT_EQ(f[1], 0);
    EXPECT_EQ(f[2], 8192 * 8);
}

TEST_F(chunks, alargechunkgetsabufferofitsown)
{
    geomchunk *small = makechunk(10, 0, 0, 0);
    geomchunk *large = makechunk(40000, 0, 0, 64);
    // The count is 40000 and not 40010: the ten vertices of the small chunk were written out
    // first, because both together exceed the vbosize of 32768.
    EXPECT_EQ(pendingcount(buffervertices), 40000);
    geomchunk *after = makechunk(10, 0, 0, 128);
    // The last chunk is still pending, and its buffer id is only known after a flush.
    flushbuffers(-1);
    EXPECT_NE(small->vertexbuffer, large->vertexbuffer);
    EXPECT_NE(after->vertexbuffer, large->vertexbuffer);
    EXPECT_EQ(large->vertexoffset, 0);
    sharedbuffer *b = findbuffer(large->vertexbuffer);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->length, 40000 * worldvertexsize());
    EXPECT_EQ(b->uses, 1);
}

TEST_F(chunks, chunksindifferentblocksnevershare)
{
    geomchunk *a = makechunk(4, 0, 0, 0);
    geomchunk *b = makechunk(4, 64, 0, 0);
    // The first two chunks lie in the block from x = 0 to 4095; this one starts the next block.
    geomchunk *c = makechunk(4, 4096, 0, 0);
    flushbuffers(-1);
    EXPECT_EQ(a->vertexbuffer, b->vertexbuffer);
    EXPECT_EQ(b->vertexoffset, 4);
    // Four vertices of the first chunk come before, so the range is 4 to 7, both ends included.
    EXPECT_EQ(b->minvert, 4);
    EXPECT_EQ(b->maxvert, 7);
    EXPECT_NE(a->vertexbuffer, c->vertexbuffer);
    EXPECT_EQ(c->vertexoffset, 0);
    // the stored indices include the chunk's offset
    const uint16_t *idx = (const uint16_t *)b->indexdata;
    EXPECT_EQ(idx[0], 4);
    EXPECT_EQ(b->elementsets[0].minvert[4], 4);
    // The triangle uses only the first three of the four vertices, so its range ends at 6, before
    // the chunk's own end at 7.
    EXPECT_EQ(b->elementsets[0].maxvert[4], 6);
    // releasing the last user frees the copy
    uint32_t id = c->vertexbuffer;
    freegeomchunk(c, true);
    EXPECT_EQ(findbuffer(id), nullptr);
    uint32_t shared = a->vertexbuffer;
    freegeomchunk(a, true);
    ASSERT_NE(findbuffer(shared), nullptr);
    EXPECT_EQ(findbuffer(shared)->uses, 1);
}

TEST_F(chunks, achunkwithoutverticestakesnobuffer)
{
    resetcollector();
    // One material surface gives the chunk content without any vertex.
    collector.matquads.add();
    geomchunk *c = newgeomchunk(0, 0, 0, 64);
    resetcollector();
    flushbuffers(-1);
    EXPECT_EQ(c->vertexoffset, 0);
    EXPECT_EQ(c->minvert, 0);
    // Without vertices the range stays at its widest, 0 to 0xFFFF.
    EXPECT_EQ(c->maxvert, 0xFFFF);
    EXPECT_EQ(c->vertexbuffer, 0u);
    EXPECT_EQ(c->matsurfacecount, 1);
    uint16_t *i;
    uint8_t *v;
    EXPECT_FALSE(readbackchunk(c, i, v));
}

TEST_F(chunks, reparenting)
{
    geomchunk *top = makechunk(4, 0, 0, 0), *mid = makechunk(4, 0, 0, 0), *low = makechunk(4, 0, 0, 0);
    // Links a chain of three by hand, with both directions set at each step, since freeing a chunk
    // has to repair the parent pointer and the child list.
    mid->parentchunk = top;
    top->subchunks.append(mid);
    low->parentchunk = mid;
    mid->subchunks.append(low);
    topchunks.append(top);
    freegeomchunk(mid, true);
    EXPECT_EQ(low->parentchunk, top);
    ASSERT_EQ(top->subchunks.length(), 1);
    EXPECT_EQ(top->subchunks[0], low);
    freegeomchunk(top, true);
    // Without a grandparent the child is left with no parent, and it is not moved into topchunks
    // either.
    EXPECT_EQ(low->parentchunk, nullptr);
    EXPECT_EQ(topchunks.length(), 0);
    EXPECT_EQ(chunkcount, 1);
}

TEST_F(chunks, boundsfollowchildrenunlessknown)
{
    geomchunk *top = makechunk(4, 0, 0, 0), *sub = makechunk(4, 0, 0, 0);
    for(int k = 0; k < 3; k++)
    {
        top->geommin[k] = 10;
        top->geommax[k] = 20;
        // A minimum above the maximum is an empty box, so materials add nothing to the bounds.
        top->matmin[k] = 64;
        top->matmax[k] = 0;
        sub->geommin[k] = 0;
        sub->geommax[k] = 30;
        sub->matmin[k] = 64;
        sub->matmax[k] = 0;
    }
    top->subchunks.append(sub);
    sub->parentchunk = top;
    refreshchunkbounds(top, false);
    // The result is the union of the chunk's own 10 to 20 and the child's 0 to 30.
    EXPECT_EQ(top->boundsmin[0], 0);
    EXPECT_EQ(top->boundsmax[0], 30);
    sub->geommax[0] = 40;
    // The child's geometry grows and its box is marked unknown, but the parent's box is still
    // known, so only the forced refresh picks up the 40.
    sub->boundsmin[0] = -1;
    refreshchunkbounds(top, false); // known box: kept
    EXPECT_EQ(top->boundsmax[0], 30);
    refreshchunkbounds(top, true);
    EXPECT_EQ(top->boundsmax[0], 40);
    // entity linking marks boxes stale through the map hooks
    maphook.chunkboundsstale(top);
    EXPECT_TRUE(maphook.chunkboundsarestale(top));
}
