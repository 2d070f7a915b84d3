// Vertex data of key-frame groups: shared vertices of static groups, buffer slots keyed by pose,
// interpolation with blending, tag transforms in GL column order and the 16-bit vertex limit.
#include "tests/engine/model/formats/modeltesting.h"
#include "tools/md3writer.h"
#include "engine/model/formats.h"
#include "engine/model/vertbuffers.h"

namespace
{
// a group of meshes, each a triangle of three vertices over the given frames; vertex j of frame f
// sits at (j + 10 f, mesh, 0) with normal (0, 0, 1) and texture coordinates (j, 0)
struct testgroup
{
    vertmodel::vertmeshgroup g;
    testgroup(int meshes, int frames, int verts = 3)
    {
        g.numframes = frames;
        for(int i = 0; i < meshes; i++)
        {
            vertmodel::vertmesh *m = new vertmodel::vertmesh;
            m->group = &g;
            m->numverts = verts;
            m->verts = new framevertex[verts * frames];
            m->tcverts = new meshtexcoord[verts];
            m->numtris = 1;
            m->tris = new meshtriangle[1];
            for(int k = 0; k < 3; k++) m->tris[0].vert[k] = uint16_t(k % verts);
            for(int f = 0; f < frames; f++)
                for(int j = 0; j < verts; j++)
                {
                    m->verts[f * verts + j].pos = fvec3(float(j + 10 * f), float(i), 0);
                    m->verts[f * verts + j].norm = fvec3(0, 0, 1);
                }
            for(int j = 0; j < verts; j++) m->tcverts[j] = { float(j), 0 };
            g.meshes.append(m);
        }
    }
    vertmodel::vertmesh &mesh(int i) { return *(vertmodel::vertmesh *)g.meshes[i]; }
};
partpose pose(int f1, int f2, float t)
{
    partpose p;
    p.frame1 = f1;
    p.frame2 = f2;
    p.t = t;
    return p;
}
float floatat(const growarray<unsigned char> &v, int at)
{
    float f;
    memcpy(&f, v.items + at, 4);
    return f;
}
} // namespace

TEST(vertbuffers, staticgroupsshareidenticalvertices)
{
    testgroup t(2, 1);
    // mesh 1's vertex 0 equals mesh 0's vertex 0 in every field
    t.mesh(1).verts[0].pos = t.mesh(0).verts[0].pos;
    growarray<unsigned char> verts;
    growarray<uint16_t> indices;
    int count;
    ASSERT_TRUE(buildvertexlists(&t.g, true, false, verts, indices, count));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(verts.count, 5 * 32);
    EXPECT_EQ(t.mesh(1).voffset, 3);
    EXPECT_EQ(t.mesh(1).minvert, 0);
    EXPECT_EQ(t.mesh(1).maxvert, 4);
    EXPECT_EQ(t.mesh(1).eoffset, 3);
    EXPECT_EQ(t.mesh(1).elen, 3);
    EXPECT_EQ(indices[3], 0);
    EXPECT_EQ(indices[4], 3);
    EXPECT_FLOAT_EQ(floatat(verts, 4 * 32 + vertposoffset + 4), 1); // mesh 1's third vertex, y
    EXPECT_FLOAT_EQ(floatat(verts, 4 * 32 + verttcoffset), 2);
    EXPECT_FLOAT_EQ(floatat(verts, 4 * 32 + vertnormaloffset + 8), 1);
    // another normal makes the vertex its own
    t.mesh(1).verts[0].norm = fvec3(1, 0, 0);
    ASSERT_TRUE(buildvertexlists(&t.g, true, false, verts, indices, count));
    EXPECT_EQ(count, 6);
    // without normals in the layout it is shared again
    ASSERT_TRUE(buildvertexlists(&t.g, false, false, verts, indices, count));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(verts.count, 5 * 20);
}

TEST(vertbuffers, animatedgroupskeepeveryvertex)
{
    testgroup t(2, 3);
    growarray<unsigned char> verts;
    growarray<uint16_t> indices;
    int count;
    ASSERT_TRUE(buildvertexlists(&t.g, true, true, verts, indices, count));
    EXPECT_EQ(count, 6);
    EXPECT_EQ(verts.count, 6 * 48);
    EXPECT_EQ(t.mesh(1).voffset, 3);
    EXPECT_EQ(t.mesh(1).minvert, 3);
    EXPECT_EQ(t.mesh(1).maxvert, 5);
    EXPECT_EQ(indices[4], 4);
    // only the texture coordinates are written; interpolation fills the rest
    EXPECT_FLOAT_EQ(floatat(verts, 5 * 48 + verttcoffset), 2);
    EXPECT_FLOAT_EQ(floatat(verts, 5 * 48 + vertposoffset), 0);

    // frames 1 and 2 at a quarter, blended half-way from frames 0 and 0
    t.mesh(0).buildtangents();
    partpose p = pose(1, 2, 0.25f);
    p.weight = 0.5f;
    ASSERT_TRUE(buildvertexlists(&t.g, true, true, verts, indices, count));
    interpolatemesh(&t.mesh(0), p, true, true, verts.items);
    // x of vertex 1: current 11 + 10 x 0.25 = 13.5, previous 1, blended 7.25
    EXPECT_FLOAT_EQ(floatat(verts, 48 + vertposoffset), 7.25f);
    EXPECT_FLOAT_EQ(floatat(verts, 48 + vertnormaloffset + 8), 1);
    EXPECT_FLOAT_EQ(floatat(verts, 48 + verttcoffset), 1);
    EXPECT_FLOAT_EQ(floatat(verts, 48 + vertsignoffset), t.mesh(0).tangents[3 + 1].bitangentsign);
    // without the blend the current pair alone
    p.weight = 1;
    interpolatemesh(&t.mesh(0), p, false, false, verts.items);
    EXPECT_FLOAT_EQ(floatat(verts, 20 + vertposoffset), 13.5f);
}

TEST(vertbuffers, slotsarekeyedbypose)
{
    vertbufferslot slots[vertbufferslotcount];
    // static groups always take slot 0
    EXPECT_EQ(choosevertslot(slots, 1, pose(0, 0, 0), 100), 0);
    // an unused slot first; then the slot that holds the pose, as a second instance finds it
    EXPECT_EQ(choosevertslot(slots, 4, pose(1, 2, 0.5f), 100), 0);
    unsigned char dummy[vertbufferslotcount];
    slots[0].verts = &dummy[0];
    slots[0].pose = pose(1, 2, 0.5f);
    slots[0].lastused = 100;
    EXPECT_EQ(choosevertslot(slots, 4, pose(1, 2, 0.5f), 100), 0);
    // 16 distinct states in one frame fill the slots; a 17th takes the last
    for(int i = 1; i < vertbufferslotcount; i++)
    {
        partpose p = pose(1, 2, i / 32.0f);
        int s = choosevertslot(slots, 4, p, 100);
        EXPECT_EQ(s, i);
        slots[s].verts = &dummy[s];
        slots[s].pose = p;
        slots[s].lastused = 100;
    }
    EXPECT_EQ(choosevertslot(slots, 4, pose(3, 0, 0), 100), vertbufferslotcount - 1);
    // in the next frame the first slot not used in it
    slots[0].lastused = 101;
    EXPECT_EQ(choosevertslot(slots, 4, pose(3, 0, 0), 101), 1);
    for(vertbufferslot &s : slots) s.verts = nullptr;

    struct
    {
        partpose held, wanted;
        bool match;
    } cases[] = {
        { pose(2, 2, 0.1f), pose(2, 2, 0.9f), true }, // one frame: any fraction
        { pose(2, 3, 0.1f), pose(2, 3, 0.9f), false },
        { pose(2, 3, 0.5f), pose(3, 2, 0.5f), false },
    };
    for(auto &c : cases) EXPECT_EQ(vertposematches(c.held, c.wanted), c.match);
    partpose blend = pose(2, 3, 0.5f), other = blend;
    blend.weight = 0.5f;
    blend.prevframe1 = blend.prevframe2 = 7;
    EXPECT_FALSE(vertposematches(blend, other));
    EXPECT_FALSE(vertposematches(other, blend));
    other = blend;
    other.prevt = 0.7f; // one previous frame: any previous fraction
    EXPECT_TRUE(vertposematches(blend, other));
    other.prevframe2 = 8;
    EXPECT_FALSE(vertposematches(blend, other));
}

TEST(vertbuffers, tagtransformsincolumnorder)
{
    vertmodel::vertmeshgroup g;
    g.numframes = 2;
    g.numtags = 1;
    g.tags = new meshtag[2];
    g.tags[0].name = nullptr;
    g.tags[1].name = nullptr;
    g.tags[0].transform.row[0][3] = 2;
    g.tags[1].transform.row[0][3] = 4;
    g.tags[1].transform.row[1][0] = 1; // r10
    g.tags[1].transform.row[0][2] = 3; // r02
    float m[16];
    interpolatetag(&g, 0, pose(0, 1, 0.5f), m);
    const float want[16] = { 1, 0.5f, 0, 0, 0, 1, 0, 0, 1.5f, 0, 1, 0, 3, 0, 0, 1 };
    for(int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m[i], want[i]) << i;
}

struct vertlimit : modeltest
{
};

TEST_F(vertlimit, groupsbeyond16bitverticesfailtoload)
{
    // two surfaces of 40000 vertices each: every one fits, the group's buffers would not
    md3source src;
    for(int k = 0; k < 2; k++)
    {
        md3surfacesource s;
        s.name = "half";
        s.tris = { 0, 1, 2 };
        s.texcoords.assign(2 * 40000, 0);
        s.verts.assign(40000, md3vertex{ 0, 0, 0, { 0, 0 } });
        src.surfaces.push_back(s);
    }
    writefile("md3huge", "tris.md3", writemd3(src));
    EXPECT_EQ(acquiremodel("md3huge"), nullptr);
    src.surfaces.pop_back();
    writefile("md3half", "tris.md3", writemd3(src));
    EXPECT_NE(acquiremodel("md3half"), nullptr);
    testgroup t(2, 2, 40000);
    growarray<unsigned char> verts;
    growarray<uint16_t> indices;
    int count;
    EXPECT_FALSE(buildvertexlists(&t.g, false, false, verts, indices, count));
}
