// The obj reader and model: fans, shared and unshared reference triples, negative indices, groups
// as named meshes, lines without a line end, the vertex limit, and the default part.
#include "tests/engine/model/formats/modeltesting.h"
#include "engine/model/formats.h"

namespace
{
struct readobjgroup
{
    obj::objmeshgroup *g = new obj::objmeshgroup;
    bool ok;
    explicit readobjgroup(const std::string &text) { ok = parseobj(g, text.data(), text.size(), "test.obj"); }
    ~readobjgroup() { delete g; }
    vertmodel::vertmesh &mesh(int i = 0) { return *(vertmodel::vertmesh *)g->meshes[i]; }
};
std::vector<int> triangles(vertmodel::vertmesh &m)
{
    std::vector<int> out;
    for(int i = 0; i < m.numtris; i++)
        for(int k = 0; k < 3; k++) out.push_back(m.tris[i].vert[k]);
    return out;
}
const char *square =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0.5 0.25\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\nvn 0 0 -1\n";
} // namespace

TEST(objreader, facesbecomefans)
{
    readobjgroup r(std::string(square) + "f 1 2 3 4\n");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.g->meshes.count, 1);
    EXPECT_EQ(r.g->numframes, 1);
    EXPECT_EQ(r.mesh().name, nullptr);
    EXPECT_EQ(triangles(r.mesh()), (std::vector<int>{ 0, 1, 2, 0, 2, 3 }));
    EXPECT_EQ(r.mesh().verts[2].pos, fvec3(1, 1, 0));
}

TEST(objreader, referencetriples)
{
    struct
    {
        const char *faces;
        int verts;
        std::vector<int> tris;
    } cases[] = {
        { "f 1/1/1 2/2/2 3/3/3\nf 3/3/3 2/2/2 4/4/4\n", 4, { 0, 1, 2, 2, 1, 3 } },
        { "f 1/1 2/1 3/1\nf 1/2 2/2 3/2\n", 6, { 0, 1, 2, 3, 4, 5 } },
        { "f -3 -2 -1\n", 3, { 0, 1, 2 } },
        { "f 1//1 2//2 3//3/ 4\n", 4, { 0, 1, 2, 0, 2, 3 } },
        // zero and out-of-range indices are absent: a vertex at the origin
        { "f 0 9 -9\n", 1, { 0, 0, 0 } },
        { "f -9223372036854775808 99999999999999999999 -5\n", 1, { 0, 0, 0 } },
        // fewer than three references: vertices but no triangle; a non-number ends the face
        { "f 1 2\nf 1 2 x 3\n", 2, {} },
    };
    for(auto &c : cases)
    {
        readobjgroup r(std::string(square) + c.faces);
        ASSERT_TRUE(r.ok) << c.faces;
        EXPECT_EQ(r.mesh().numverts, c.verts) << c.faces;
        EXPECT_EQ(triangles(r.mesh()), c.tris) << c.faces;
    }
    // attributes as written: no flip of v or y
    readobjgroup r(std::string(square) + "f 4/4/4 1/1/2 -1/-1/-1\n");
    ASSERT_TRUE(r.ok);
    vertmodel::vertmesh &m = r.mesh();
    EXPECT_EQ(m.verts[0].pos, fvec3(0, 1, 0));
    EXPECT_EQ(m.verts[0].norm, fvec3(0, 0, -1));
    EXPECT_EQ(m.verts[1].norm, fvec3(0, 1, 0));
    EXPECT_FLOAT_EQ(m.tcverts[0].u, 0.5f);
    EXPECT_FLOAT_EQ(m.tcverts[0].v, 0.25f);
    readobjgroup neg(std::string(square) + "f -3 -2 -1\n");
    EXPECT_EQ(neg.mesh().verts[0].pos, fvec3(1, 0, 0));
}

TEST(objreader, groupsandlineends)
{
    readobjgroup r(std::string("f 1 2 3\n") + square +
                   "# comment\ng head  \nf 1 2 3\ns 1\nusemtl x\ng empty\ng  body\r\nf 2 3 4");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.g->meshes.count, 3);
    EXPECT_EQ(r.mesh(0).name, nullptr);
    EXPECT_STREQ(r.mesh(1).name, "head");
    EXPECT_STREQ(r.mesh(2).name, "body");
    // the first face came before its positions: every reference absent, one vertex
    EXPECT_EQ(r.mesh(0).numverts, 1);
    // the last line has no line end and is kept
    EXPECT_EQ(triangles(r.mesh(2)), (std::vector<int>{ 0, 1, 2 }));
    EXPECT_EQ(r.mesh(2).verts[2].pos, fvec3(0, 1, 0));
    // a line longer than the 511-character read is read as two lines
    std::string longline = "#" + std::string(510, ' ') + "f 1 2 3\n";
    readobjgroup split(std::string(square) + longline);
    ASSERT_TRUE(split.ok);
    EXPECT_EQ(split.g->meshes.count, 1);
}

TEST(objreader, toomanyreferencetriplesfail)
{
    std::string text = "v 0 0 0\n";
    for(int i = 0; i < 65535; i++) text += "vt " + std::to_string(i) + " 0\n";
    // 21845 triangles of three new triples each
    std::string faces;
    for(int i = 1; i <= 65535; i += 3)
        faces += "f 1/" + std::to_string(i) + " 1/" + std::to_string(i + 1) + " 1/" + std::to_string(i + 2) + "\n";
    readobjgroup fits(text + faces);
    ASSERT_TRUE(fits.ok);
    EXPECT_EQ(fits.mesh().numverts, 65535);
    text += "vt 1 1\n";
    readobjgroup over(text + faces + "f 1/1 1/2 1/65536\n");
    EXPECT_FALSE(over.ok);
}

struct objmodel : modeltest
{
};

TEST_F(objmodel, defaultpartandscript)
{
    writetext("objcrate", "tris.obj", std::string(square) + "g lid\nf 1 2 3 4\n");
    animmodel *m = (animmodel *)acquiremodel("objcrate");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->formatcode(), 4);
    ASSERT_EQ(m->parts.count, 1);
    EXPECT_TRUE(printed("could not load model skin for packages/models/objcrate/tris.obj"));
    EXPECT_EQ(((vertmodel::vertmesh *)m->parts[0]->meshes->meshes[0])->verts[2].pos, fvec3(0.25f, 0.25f, 0));
    // only ".obj" names are read
    vertmodel::vertmeshgroup g;
    EXPECT_FALSE(readobj(&g, "packages/models/objcrate/tris.ob"));
    writetext("objtwo", "a.OBJ", std::string(square) + "f 1 2 3\n");
    writetext("objtwo", "obj.cfg", "objload a.OBJ; objload a.OBJ; objload nothing.obj");
    EXPECT_EQ(acquiremodel("objtwo"), nullptr);
    EXPECT_TRUE(printed("could not load packages/models/objtwo/nothing.obj"));
}
