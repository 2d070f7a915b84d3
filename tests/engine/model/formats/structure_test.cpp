// Animated-model structure: shared and scaled mesh groups, bounds in the base rotation, collision
// triangles, tags and deep copies of groups.
#include "tests/engine/model/formats/modeltesting.h"
#include "engine/model/md2.h"
#include "engine/render/texrecord.h"

namespace
{
struct structure : modeltest
{
    // Loads the model and gives the mesh group of its first part, or null when loading fails.
    // Comparing the returned pointers shows whether two models share a group.
    animmodel::meshgroup *groupof(const char *name)
    {
        animmodel *m = (animmodel *)acquiremodel(name);
        return m ? m->parts[0]->meshes : nullptr;
    }
};

// a group of one mesh with one tag "hand" over two frames, translated by frame number
vertmodel::vertmeshgroup *taggedgroup()
{
    vertmodel::vertmeshgroup *g = new vertmodel::vertmeshgroup;
    g->name = duplicatetext("tagged");
    g->numframes = 2;
    g->numtags = 1;
    // One entry per tag and frame, so two here. Only frame 0 carries the name; frame 1 leaves it
    // null.
    g->tags = new meshtag[2];
    for(int f = 0; f < 2; f++)
    {
        g->tags[f].name = f ? nullptr : duplicatetext("hand");
        g->tags[f].transform = fmatrix3x4::rotation(90, fvec3(0, 0, 1));
        // Must follow the rotation, which replaces the whole transform. Frame 0 ends at x = 1 and
        // frame 1 at x = 2.
        g->tags[f].transform.row[0][3] = float(f + 1);
    }
    vertmodel::vertmesh *m = new vertmodel::vertmesh;
    m->group = g;
    m->name = duplicatetext("body");
    m->numverts = 3;
    // Three vertices for each of two frames, frame 1 starting at index 3. The x position equals
    // the index, so verts[5] lies at x = 5.
    m->verts = new framevertex[6];
    m->tcverts = new meshtexcoord[3]{ { 0, 0 }, { 1, 0 }, { 0, 1 } };
    m->tangents = new meshtangent[6]();
    m->numtris = 1;
    m->tris = new meshtriangle[1]{ { { 0, 1, 2 } } };
    for(int i = 0; i < 6; i++) m->verts[i].pos = fvec3(float(i), 0, 0);
    g->meshes.append(m);
    return g;
}
} // namespace

TEST_F(structure, groupssharedscaledandcopied)
{
    // shared/plain, shared/big and shared/big2 have no mesh file of their own and fall back on
    // this one; inplace has both a mesh and a config.
    writefile("shared", "tris.md2", boxmd2());
    writetext("shared/big", "md2.cfg", "mdlscale 200");
    writetext("shared/big2", "md2.cfg", "mdlscale 200");
    writetext("inplace", "md2.cfg", "mdlscale 50");
    writefile("inplace", "tris.md2", boxmd2());
    animmodel::meshgroup *g = groupof("shared");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(groupof("shared/plain"), g); // the parent's file at the same scale
    EXPECT_EQ(g->usecount, 2);
    animmodel::meshgroup *big = groupof("shared/big");
    ASSERT_NE(big, nullptr);
    EXPECT_NE(big, g);
    // The rescaled copy hangs on the original's chain, where big2 then finds it instead of making
    // another.
    EXPECT_EQ(g->next, big);
    EXPECT_EQ(groupof("shared/big2"), big);
    EXPECT_FLOAT_EQ(big->scale, 0.5f);
    // Scale 200 gives 0.5, twice the default 0.25. The raw coordinate 255 becomes 127.5 here,
    // while the original group keeps 255 x 0.25 = 63.75.
    EXPECT_NEAR(((vertmodel::vertmesh *)big->meshes[0])->verts[7].pos.x, 127.5f, 1e-4);
    EXPECT_NEAR(((vertmodel::vertmesh *)g->meshes[0])->verts[7].pos.x, 63.75f, 1e-4);
    // the first user of a group at another scale rescales it in place
    animmodel::meshgroup *own = groupof("inplace");
    EXPECT_EQ(own->next, nullptr);
    EXPECT_FLOAT_EQ(own->scale, 0.125f);
    // Scale 50 gives 0.125, and 255 x 0.125 = 31.875.
    EXPECT_NEAR(((vertmodel::vertmesh *)own->meshes[0])->verts[7].pos.z, 31.875f, 1e-4);
}

TEST_F(structure, boundsfollowtheyawoffset)
{
    md2source wide = md2box(1, 1, (const float[3]){ 0, 0, 0 });
    wide.frames[0].scale[0] = 2; // twice as long in x
    writefile("wide", "tris.md2", writemd2(wide));
    writefile("wideturned", "tris.md2", writemd2(wide));
    writetext("wideturned", "md2.cfg", "mdlyaw 90");
    fvec3 c, r, tc, tr;
    acquiremodel("wide")->boundingbox(c, r);
    acquiremodel("wideturned")->boundingbox(tc, tr);
    EXPECT_NEAR(r.x, 2 * r.y, 1e-3);
    // A quarter turn swaps the x and y extents and leaves z as it was.
    EXPECT_NEAR(tr.x, r.y, 1e-3);
    EXPECT_NEAR(tr.y, r.x, 1e-3);
    EXPECT_NEAR(tr.z, r.z, 1e-3);
}

TEST_F(structure, collisiontreeholdsthetriangles)
{
    writefile("treebox", "tris.md2", boxmd2());
    model *m = acquiremodel("treebox");
    bihtree *t = m->collisiontree();
    ASSERT_NE(t, nullptr);
    // Six faces of two triangles each. The second call must return the same tree, not build a new
    // one.
    EXPECT_EQ(t->tricount, 12);
    EXPECT_EQ(m->collisiontree(), t);
    // only skins with alpha go with the triangles
    vertmodel::vertmesh *mesh = (vertmodel::vertmesh *)((animmodel *)m)->parts[0]->meshes->meshes[0];
    texrecord rgb, rgba;
    rgb.bpp = 24;
    rgba.bpp = 32;
    collisionlists lists;
    // noclip picks the list: 0 for solid triangles, 1 for the others. The 24-bit skin is dropped
    // to null and the 32-bit one is kept.
    mesh->collecttris(0, &rgb, lists, fmatrix3x4());
    mesh->noclip = true;
    mesh->collecttris(0, &rgba, lists, fmatrix3x4());
    // The mesh belongs to the loaded model, so its flag is put back.
    mesh->noclip = false;
    ASSERT_EQ(lists.lists[0].count, 12);
    ASSERT_EQ(lists.lists[1].count, 12);
    EXPECT_EQ(lists.lists[0][0].skin, nullptr);
    EXPECT_EQ(lists.lists[1][0].skin, &rgba);
}

TEST(vertgroups, tagsrescaleandcopies)
{
    vertmodel::vertmeshgroup *g = taggedgroup();
    EXPECT_EQ(g->tagindex("hand"), 0);
    EXPECT_EQ(g->tagindex("foot"), -1);
    fmatrix3x4 out;
    // Frame 1, tag 0, composed with the identity, gives the tag's own matrix: x = 2 with the 90
    // degree rotation intact.
    g->composetagmatrix(1, 0, fmatrix3x4(), out);
    EXPECT_FLOAT_EQ(out.row[0][3], 2);
    EXPECT_NEAR(out.row[0][1], -1, 1e-6);
    // The offset is added before scaling: (2 + 1) x 2 = 6. The rotation part must not be scaled.
    g->rescaletags(fvec3(1, 0, 0), 2);
    EXPECT_FLOAT_EQ(g->tags[1].transform.row[0][3], 6);
    EXPECT_NEAR(g->tags[1].transform.row[0][1], -1, 1e-6);

    animmodel::meshgroup *copy = g->clonegroup();
    vertmodel::vertmeshgroup &c = *(vertmodel::vertmeshgroup *)copy;
    EXPECT_EQ(c.tagindex("hand"), 0);
    // Different pointers show that the text itself was copied; the null name of frame 1 stays
    // null.
    EXPECT_NE(c.tags[0].name, g->tags[0].name);
    EXPECT_EQ(c.tags[1].name, nullptr);
    vertmodel::vertmesh &m = *(vertmodel::vertmesh *)c.meshes[0];
    // The copied mesh must point back to its new group, not to the one it was copied from.
    EXPECT_EQ(m.group, copy);
    EXPECT_STREQ(m.name, "body");
    EXPECT_EQ(m.verts[5].pos, fvec3(5, 0, 0));
    ASSERT_NE(m.tangents, nullptr);
    EXPECT_NE(m.tangents, ((vertmodel::vertmesh *)g->meshes[0])->tangents);
    // The original is read after this, which would fail if the two groups shared storage.
    delete copy;
    EXPECT_STREQ(g->tags[0].name, "hand");
    // bounds of an empty mesh leave the box alone
    vertmodel::vertmesh empty;
    fvec3 lo(1, 1, 1), hi(2, 2, 2);
    empty.meshbounds(0, lo, hi, fmatrix3x4());
    EXPECT_EQ(lo, fvec3(1, 1, 1));
    delete g;
}
