// The md5 readers and model: joints, weights and blend sets, the y mirror, animation frames and
// ranges, damaged files, the skeleton's preparation and masks, the md5 commands and default parts.
#include "tests/engine/model/formats/modeltesting.h"
#include "tools/md5writer.h"
#include "engine/model/formats.h"
#include "engine/core/script.h"
#include "engine/core/clocks.h"
#include "engine/model/modelconfig.h"

namespace
{
// a group on a skeleton of its own, read from text
struct readmd5group
{
    skelmodel::skelmeshgroup *g = new skelmodel::skelmeshgroup;
    bool ok;
    explicit readmd5group(const std::string &text)
    {
        attachskeleton(g, nullptr);
        ok = parsemd5mesh(g, text.data(), text.size(), "test.md5mesh");
    }
    ~readmd5group() { delete g; }
    skelmodel::skelmesh &mesh(int i = 0) { return *g->skelmeshat(i); }
    const animrange *anim(const std::string &text, const char *name = "test.md5anim")
    {
        return parsemd5anim(g, text.data(), text.size(), name);
    }
};

std::string columnmesh()
{
    md5column c = md5bendcolumn();
    return writemd5mesh(c.joints, c.meshes);
}
std::string columnanim()
{
    md5column c = md5bendcolumn();
    return writemd5anim(c.anim);
}

// one triangle on joint 0 whose first vertex has the given weight lines
std::string weightedtriangle(const std::string &weights, int count, int joints = 1)
{
    std::string s = "MD5Version 10\nnumJoints " + std::to_string(joints) + "\njoints {\n";
    for(int i = 0; i < joints; i++) s += "\t\"j" + std::to_string(i) + "\" " + std::to_string(i - 1) + " ( 0 0 0 ) ( 0 0 0 )\n";
    s += "}\nmesh {\n\tnumverts 3\n\tvert 0 ( 0 0 ) 0 " + std::to_string(count) +
         "\n\tvert 1 ( 1 0 ) 0 1\n\tvert 2 ( 0 1 ) 0 1\n"
         "\tnumtris 1\n\ttri 0 0 1 2\n\tnumweights " +
         std::to_string(count) + "\n" + weights + "}\n";
    return s;
}

bool near(const fvec3 &a, const fvec3 &b, float e = 1e-4f)
{
    return fabsf(a.x - b.x) < e && fabsf(a.y - b.y) < e && fabsf(a.z - b.z) < e;
}
} // namespace

TEST(md5reader, jointsverticesandtheymirror)
{
    readmd5group r(columnmesh());
    ASSERT_TRUE(r.ok);
    skeleton *s = r.g->skel;
    ASSERT_EQ(s->numbones, 3);
    EXPECT_STREQ(s->bones[2].name, "b");
    EXPECT_EQ(s->bones[2].parent, 1);
    EXPECT_EQ(s->bones[0].firstchild, 1);
    EXPECT_TRUE(near(s->bones[2].base.translation(), fvec3(0, 0, 32)));
    ASSERT_EQ(r.g->meshes.count, 1);
    skelmodel::skelmesh &m = r.mesh();
    EXPECT_STREQ(m.name, "column");
    ASSERT_EQ(m.numverts, 16);
    EXPECT_EQ(m.numtris, 28);
    EXPECT_EQ(m.maxweights, 2);
    // the writer mirrored y, the reader mirrors it back
    EXPECT_TRUE(near(m.verts[0].pos, fvec3(-4, -4, 0)));
    EXPECT_TRUE(near(m.verts[15].pos, fvec3(-4, 4, 48)));
    // the side faces' normals point outward (vertex 1 at (4, -4, 0) touches the -y and +x sides)
    EXPECT_GT(m.verts[1].norm.x, 0.3f);
    EXPECT_LT(m.verts[1].norm.y, -0.3f);
    // sets sorted most weights first: the shared half-and-half set leads, used by the four ring-2 corners
    ASSERT_EQ(r.g->blendsets.count, 4);
    EXPECT_EQ(r.g->blendsets[0].count(), 2);
    EXPECT_EQ(r.g->blendsets[0].uses, 4);
    EXPECT_FLOAT_EQ(r.g->blendsets[0].weights[0], 0.5f);
    EXPECT_EQ(r.g->blendcounts[0], 3);
    EXPECT_EQ(r.g->blendcounts[1], 1);
    for(int i = 8; i < 12; i++) EXPECT_EQ(m.verts[i].blend, 0);
    EXPECT_EQ(r.g->blendsets[m.verts[0].blend].bones[0], 0);
    EXPECT_EQ(r.g->blendsets[m.verts[12].blend].bones[0], 2);
}

TEST(md5reader, weightsblendsetsandfallbacks)
{
    // six weights keep the four largest, renormalised; ties keep file order
    std::string six;
    const float biases[6] = { 0.1f, 0.3f, 0.05f, 0.2f, 0.3f, 0.05f };
    for(int i = 0; i < 6; i++)
        six += "\tweight " + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(biases[i]) + " ( 0 0 0 )\n";
    readmd5group r(weightedtriangle(six, 6, 6));
    ASSERT_TRUE(r.ok);
    const blendset &b = r.g->blendsets[r.mesh().verts[0].blend];
    EXPECT_EQ(r.mesh().maxweights, 4);
    EXPECT_EQ(b.bones[0], 1);
    EXPECT_EQ(b.bones[1], 4);
    EXPECT_EQ(b.bones[2], 3);
    EXPECT_EQ(b.bones[3], 0);
    EXPECT_NEAR(b.weights[0], 0.3f / 0.9f, 1e-6);
    EXPECT_NEAR(b.weights[0] + b.weights[1] + b.weights[2] + b.weights[3], 1, 1e-6);
    EXPECT_EQ(r.g->blendsets[0].count(), 4); // sorted first
    // no weights, or a zero sum: bone 0 alone; a vertex of no triangle faces up
    for(const char *w : { "", "\tweight 0 0 0 ( 1 1 1 )\n" })
    {
        std::string text = weightedtriangle(w, w[0] ? 1 : 0);
        text.replace(text.find("\tvert 1 ( 1 0 ) 0 1"), 19, "\tvert 1 ( 1 0 ) 0 0");
        text.replace(text.find("\tvert 2 ( 0 1 ) 0 1"), 19, "\tvert 2 ( 0 1 ) 0 0");
        text += "mesh {\n\tnumverts 4\n\tnumtris 1\n\ttri 0 0 0 0\n}\n";
        readmd5group z(text);
        ASSERT_TRUE(z.ok) << w;
        const blendset &zb = z.g->blendsets[z.mesh().verts[0].blend];
        EXPECT_EQ(zb.bones[0], 0);
        EXPECT_FLOAT_EQ(zb.weights[0], 1);
        EXPECT_EQ(z.mesh(1).verts[3].norm, fvec3(0, 0, 1));
    }
}

TEST(md5reader, versionslineendsandemptymeshes)
{
    std::string text = columnmesh();
    readmd5group v11(std::string(text).replace(text.find("MD5Version 10"), 13, "MD5Version 11"));
    EXPECT_FALSE(v11.ok);
    // without a version line, and with the last line lacking its line end, the file is read whole
    std::string bare = text.substr(text.find('\n') + 1);
    bare.pop_back();
    readmd5group b(bare);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.mesh().numtris, 28);
    clearconsolelines();
    readmd5group e(text + "mesh {\n\tnumverts 0\n}\n");
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.g->meshes.count, 1);
    EXPECT_TRUE(printed("empty mesh in test.md5mesh"));
    clearconsolelines();
}

TEST(md5reader, damagedfilesarerefused)
{
    std::string text = columnmesh(), longname(300, 'x');
    struct
    {
        const char *what, *from, *to;
    } cases[] = {
        { "weights past the array", "vert 0 ( 0.000000 0.000000 ) 0 1", "vert 0 ( 0 0 ) 30 5" },
        { "a joint past the joints", "weight 0 0 1.000000", "weight 0 7 1.000000" },
        { "a triangle past the vertices", "tri 0 0 1 5", "tri 0 0 1 16" },
        { "more joints than declared", "numJoints 3", "numJoints 2" },
        { "a parent after its child", "\"a\"\t0", "\"a\"\t2" },
        { "a negative joint count", "numJoints 3", "numJoints -1" },
        { "a huge joint count", "numJoints 3", "numJoints 2000000000" },
        { "a huge vertex count", "numverts 16", "numverts 2000000000" },
        { "no meshes", "numMeshes 1", "numMeshes 0" },
    };
    for(auto &c : cases)
    {
        std::string t = text;
        size_t at = t.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        t.replace(at, strlen(c.from), c.to);
        clearconsolelines();
        readmd5group r(t);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(printed("md5: test.md5mesh:")) << c.what;
    }
    // a 300-character name token is read 259 characters wide: its line does not match, no overflow
    std::string t = text;
    t.replace(t.find("\"root\""), 6, longname);
    readmd5group r(t);
    EXPECT_FALSE(r.ok);
    // a weight on joint 300: its bone byte cannot name it
    std::string wide = weightedtriangle("\tweight 0 300 1 ( 0 0 0 )\n", 1, 301);
    clearconsolelines();
    readmd5group w(wide);
    EXPECT_FALSE(w.ok);
    EXPECT_TRUE(printed("past 255"));
    clearconsolelines();
}

TEST(md5anim, framesrangesandflags)
{
    readmd5group r(columnmesh());
    ASSERT_TRUE(r.ok);
    skeleton *s = r.g->skel;
    const animrange *a = r.anim(columnanim());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->firstframe, 0);
    EXPECT_EQ(a->framecount, 2);
    EXPECT_EQ(s->numframes, 2);
    // the same file again: the same range, no frames added; a second file follows the first
    EXPECT_EQ(r.anim("garbage"), a);
    EXPECT_EQ(s->numframes, 2);
    const animrange *second = r.anim(columnanim(), "second.md5anim");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->firstframe, 2);
    EXPECT_EQ(s->numframes, 4);
    // flags 63 take six components: b turned by 60 degrees about x in frame 1, its parent-relative
    // position 16 up; frame 0 is the rest pose
    const fdualquat &b1 = s->rawframes[1 * 3 + 2];
    EXPECT_NEAR(fabsf(b1.real.x), sinf(30 * 3.14159265f / 180), 1e-5);
    EXPECT_TRUE(near(b1.translation(), fvec3(0, 0, 16)));
    EXPECT_NEAR(fabsf(s->rawframes[2].real.w), 1, 1e-6);
    // flags 0 keep the base frame in every frame
    std::string anim = columnanim();
    for(size_t at; (at = anim.find(" 63 ")) != std::string::npos;) anim.replace(at, 4, " 0 ");
    const animrange *still = r.anim(anim, "still.md5anim");
    ASSERT_NE(still, nullptr);
    const fdualquat &b5 = s->rawframes[(still->firstframe + 1) * 3 + 2];
    EXPECT_NEAR(fabsf(b5.real.w), 1, 1e-6);
}

TEST(md5anim, damagedfilesarerefusedandforgotten)
{
    std::string anim = columnanim(), longname(300, 'y');
    struct
    {
        const char *what, *from, *to;
    } cases[] = {
        { "version 11", "MD5Version 10", "MD5Version 11" },
        { "other joints", "numJoints 3", "numJoints 4" },
        { "a frame number past the frames", "frame 1 {", "frame 2 {" },
        { "a negative frame number", "frame 1 {", "frame -1 {" },
        { "a hierarchy short of a bone", "\t\"joint2\"\t1 63 12\n", "" },
        { "components past the array", "\"joint2\"\t1 63 12", "\"joint2\"\t1 63 15" },
        { "a base frame short of a bone", "baseframe {\n\t( 0.000000 -0.000000 0.000000 ) ( 0.000000 -0.000000 0.000000 )\n",
          "baseframe {\n" },
        { "frames before their count", "numFrames 2", "numThings 2" },
        { "frames before the components", "numAnimatedComponents 18", "numAnimatedThings 18" },
        { "a frame cut short", "frame 1 {\n", "frame 1 {\n}\n" },
        { "a 300-character hierarchy name", "\"joint1\"", longname.c_str() },
    };
    readmd5group r(columnmesh());
    ASSERT_TRUE(r.ok);
    for(auto &c : cases)
    {
        std::string t = anim;
        size_t at = t.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        t.replace(at, strlen(c.from), c.to);
        EXPECT_EQ(r.anim(t, c.what), nullptr) << c.what;
        // forgotten: the frame count is back and a second read fails again
        EXPECT_EQ(r.g->skel->numframes, 0) << c.what;
        EXPECT_EQ(r.anim(t, c.what), nullptr) << c.what;
    }
    clearconsolelines();
}

TEST(skeleton, preparationfoldsframesforthecomputedbones)
{
    readmd5group r(columnmesh());
    ASSERT_TRUE(r.ok);
    skeleton *s = r.g->skel;
    md5column c = md5bendcolumn();
    c.anim.frames[1][1].orient = md5rotation(30, 0, 1, 0);
    c.anim.frames[1][0].pos[0] = 5;
    ASSERT_NE(r.anim(writemd5anim(c.anim)), nullptr);
    ASSERT_TRUE(prepareskeleton(s));
    EXPECT_EQ(s->numblendedbones, 3);
    // a and b share the half-and-half set: b's blend group is a's interpolation index
    EXPECT_EQ(s->bones[2].blendgroup, s->bones[1].interpindex);
    EXPECT_EQ(s->bones[1].blendgroup, -1);
    // only b weighted in root -> a -> b: b's frames become root . a . b, with no computed ancestor
    for(blendset &b : r.g->blendsets)
        for(uint8_t &bone : b.bones) bone = 2;
    ASSERT_TRUE(prepareskeleton(s));
    EXPECT_EQ(s->numinterpbones, 1);
    EXPECT_EQ(s->bones[0].interpindex, -1);
    EXPECT_EQ(s->bones[2].interpindex, 0);
    EXPECT_EQ(s->bones[2].interpparent, -1);
    fdualquat expect = s->rawframes[3 + 0] * s->rawframes[3 + 1] * s->rawframes[3 + 2];
    expect.normalize();
    const fdualquat &got = s->framebones[3 + 2];
    float sign = got.real.dot(expect.real) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(got.real.x, sign * expect.real.x, 1e-5);
    EXPECT_NEAR(got.real.y, sign * expect.real.y, 1e-5);
    EXPECT_TRUE(near(got.translation(), expect.translation()));
    EXPECT_TRUE(near(got.translation(), fvec3(5, 0, 0) + expect.real.rotate(fvec3()) + expect.translation() - fvec3(5, 0, 0)));
    // pitch bones bring their parents in, tags their bones
    s->bones[1].pitchscale = 1;
    s->tags.append(skeltag{ duplicatetext("top"), 0 });
    ASSERT_TRUE(prepareskeleton(s));
    EXPECT_EQ(s->numblendedbones, 1);
    EXPECT_EQ(s->numinterpbones, 3);
    EXPECT_EQ(s->bones[2].interpparent, s->bones[1].interpindex);
    EXPECT_EQ(s->bones[1].interpparent, s->bones[0].interpindex);
}

struct md5model : modeltest
{
};

TEST_F(md5model, defaultfilesscriptedpartsandcommands)
{
    // a two-level name loads y.md5mesh and y.md5anim from its own folder
    writetext("x/y", "y.md5mesh", columnmesh());
    writetext("x/y", "y.md5anim", columnanim());
    animmodel *m = (animmodel *)acquiremodel("x/y");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->formatcode(), 3);
    ASSERT_EQ(m->parts.count, 1);
    EXPECT_STREQ(m->parts[0]->meshes->name, "packages/models/x/y/y.md5mesh");
    skelmodel::skelmeshgroup *g = (skelmodel::skelmeshgroup *)m->parts[0]->meshes;
    EXPECT_EQ(g->skel->numframes, 2);
    EXPECT_EQ(g->framecount(), 2);
    EXPECT_NE(((skelmodel::skelpart *)m->parts[0])->partmask, nullptr);
    EXPECT_FLOAT_EQ(m->parts[0]->pitchscale, 0);
    // quarter scale of the animated skeleton: vertices and bones alike
    EXPECT_TRUE(near(g->skelmeshat(0)->verts[15].pos, fvec3(-1, 1, 12)));
    EXPECT_TRUE(near(g->skel->bones[2].base.translation(), fvec3(0, 0, 8)));

    writetext("rig", "body.md5mesh", columnmesh());
    writetext("rig", "gun.md5mesh", columnmesh());
    writetext("rig", "walk.md5anim", columnanim());
    writetext("rig", "md5.cfg",
              "md5load body.md5mesh; md5tag b tag_top; md5tag a tag_top; md5tag nothing tag_x\n"
              "md5pitch a 0.5 0 -30 30; md5pitch nothing 1 0 0 0\n"
              "md5anim idle walk.md5anim 10; md5anim forward missing.md5anim\n"
              "md5animpart \"!a\"; md5animpart \"b\"; md5animpart \"nobone\"\n"
              "md5anim forward walk.md5anim 5\n"
              "md5load gun.md5mesh; md5link 0 1 tag_top; md5link 0 1 tag_none; md5link 0 5 tag_top\n");
    clearconsolelines();
    m = (animmodel *)acquiremodel("rig");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->parts.count, 2);
    skeleton *s = ((skelmodel::skelmeshgroup *)m->parts[0]->meshes)->skel;
    ASSERT_EQ(s->tags.count, 1);
    EXPECT_EQ(s->tags[0].bone, 2);
    EXPECT_TRUE(printed("could not find bone nothing for tag tag_x"));
    EXPECT_FLOAT_EQ(s->bones[1].pitchscale, 0.5f);
    EXPECT_FLOAT_EQ(s->bones[1].pitchmin, -30);
    EXPECT_TRUE(printed("could not find bone nothing to pitch"));
    EXPECT_TRUE(printed("could not load md5anim file packages/models/rig/missing.md5anim"));
    EXPECT_TRUE(printed("too many animation parts"));
    EXPECT_TRUE(printed("could not find bone nobone for anim part mask [nobone]"));
    EXPECT_TRUE(printed("could not link model rig"));
    EXPECT_TRUE(printed("no models loaded to link"));
    animmodel::part *p = m->parts[0];
    EXPECT_EQ(p->animpartcount, 2);
    ASSERT_EQ(p->links.count, 1);
    EXPECT_EQ(p->links[0].sub, m->parts[1]);
    // the exclusion-only mask: root in the new part, a and its subtree in the first
    const unsigned char *mask = ((skelmodel::skelpart *)p)->partmask;
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask[0], 1);
    EXPECT_EQ(mask[1], 0);
    EXPECT_EQ(mask[2], 0);
    // idle in the first animation part's table, forward in the second's
    ASSERT_NE(p->anims[0], nullptr);
    EXPECT_EQ(p->anims[0][2].count, 1);
    ASSERT_NE(p->anims[1], nullptr);
    EXPECT_EQ(p->anims[1][3].count, 1);
    // the gun's part got a mask equal to nothing else built; the same mask again shares its bytes
    animpartmask *same = new animpartmask;
    same->numbones = 3;
    same->bones = new unsigned char[3]{ 1, 0, 0 };
    EXPECT_EQ(shareanimpartmask(same), mask);
    runscript("md5tag a b; md5load x.md5mesh; md5link 0 0 a; md5animpart a");
    EXPECT_EQ(timesprinted("not loading an md5"), 4);
}

TEST_F(md5model, namedskeletonsareshared)
{
    writetext("pair", "one.md5mesh", columnmesh());
    writetext("pair", "two.md5mesh", columnmesh());
    writetext("pair", "md5.cfg", "md5load one.md5mesh shared; md5load two.md5mesh shared");
    animmodel *m = (animmodel *)acquiremodel("pair");
    ASSERT_NE(m, nullptr);
    skeleton *a = ((skelmodel::skelmeshgroup *)m->parts[0]->meshes)->skel,
             *b = ((skelmodel::skelmeshgroup *)m->parts[1]->meshes)->skel;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, findnamedskeleton("shared"));
    EXPECT_EQ(a->sharedcount, 2);
    EXPECT_EQ(a->users.count, 2);
    EXPECT_EQ(m->linkkind(m), 2);
    // scaled once, by its first group
    EXPECT_TRUE(near(a->bones[2].base.translation(), fvec3(0, 0, 8)));
}

TEST(skinning, capacityandgpudecision)
{
    EXPECT_EQ(skinbonecapacity(96 - 16, false), 35);
    EXPECT_EQ(skinbonecapacity(96 - 16, true), 23);
    EXPECT_EQ(skinbonecapacity(1000, true), 82);
}

namespace
{
// the column read, its two-frame animation added and prepared, and poses computed with dual quaternions
struct posedcolumn : readmd5group
{
    skinlimits lim;
    posedcolumn() : readmd5group(columnmesh())
    {
        anim(columnanim());
        matskel = 0;
    }
    ~posedcolumn()
    {
        clearposecache(g->skel);
        matskel = 1;
    }
    int pose(int frame1, int frame2, float t, float pitch = 0, float weight = 1, int prev = 0)
    {
        partpose p[maxanimparts];
        p[0].frame1 = frame1;
        p[0].frame2 = frame2;
        p[0].t = t;
        p[0].weight = weight;
        p[0].prevframe1 = p[0].prevframe2 = prev;
        return posebones(g->skel, p, pitch, fvec3(0, -1, 0), lim);
    }
    const fdualquat &bone(int k, int b) { return g->skel->posecache[k].bonequats[g->skel->bones[b].interpindex]; }
};
// the angle in degrees of a dual quaternion's rotation
float turn(const fdualquat &d) { return 2 * acosf(fminf(fabsf(d.real.w) / sqrtf(d.real.squaredlen()), 1)) * 57.29578f; }
} // namespace

TEST(poses, thecachesharesequalposes)
{
    posedcolumn c;
    ASSERT_TRUE(c.ok);
    ASSERT_TRUE(prepareskeleton(c.g->skel));
    gametime = 1000;
    int a = c.pose(0, 1, 0.25f);
    EXPECT_EQ(c.pose(0, 1, 0.25f), a);
    EXPECT_NE(c.pose(0, 1, 0.25f, 10), a);
    // equal frames match whatever the fraction; full weight ignores the previous frames
    int b = c.pose(1, 1, 0.1f);
    EXPECT_EQ(c.pose(1, 1, 0.9f), b);
    EXPECT_EQ(c.pose(1, 1, 0.5f, 0, 1, 7), b);
    EXPECT_NE(c.pose(1, 1, 0.5f, 0, 0.5f, 0), b);
    // halfway between the rest and the 60-degree bend: b turns by 30
    EXPECT_NEAR(turn(c.bone(a, 2)), 15, 0.5f);
    EXPECT_NEAR(turn(c.bone(b, 2)), 60, 0.5f);
    // entries in use this frame are kept; a later frame reuses the first
    gametime = 2000;
    EXPECT_EQ(c.pose(0, 0, 0), 0);
}

TEST(poses, pitchbonesclamptheirturn)
{
    struct
    {
        float minimum, maximum, turn;
    } cases[] = { { -30, 30, 30 }, { 0, 0, 80 } };
    for(auto &k : cases)
    {
        posedcolumn c;
        skelbone &a = c.g->skel->bones[1];
        a.pitchscale = 2;
        a.pitchmin = k.minimum;
        a.pitchmax = k.maximum;
        ASSERT_TRUE(prepareskeleton(c.g->skel));
        int e = c.pose(0, 0, 0, 40);
        EXPECT_NEAR(turn(c.bone(e, 1)), k.turn, 0.1f) << k.maximum;
        // the rest pose: the root does not turn
        EXPECT_NEAR(turn(c.bone(e, 0)), 0, 0.1f);
    }
}

TEST(poses, thehemispherestepkeepsblendsetsfromcancelling)
{
    posedcolumn c;
    skeleton *s = c.g->skel;
    ASSERT_TRUE(prepareskeleton(s));
    // b's rest frame negated: the same transform, in the other hemisphere from a's
    s->framebones[2] = -s->framebones[2];
    int e = c.pose(0, 0, 0);
    const poseentry &pe = s->posecache[e];
    EXPECT_GE(c.bone(e, 2).real.dot(c.bone(e, 1).real), 0);
    s->usegpuskel = false;
    assignsetindices(c.g, 0);
    blendsetpose bp;
    computesettransforms(c.g, bp, pe);
    // the half-and-half set of the rest pose moves nothing
    fvec3 p(4, 4, 32);
    EXPECT_TRUE(near(bp.quats[0].transform(p), p, 1e-3f));
    delete[] bp.quats;
}

// a static md5 mesh: byte-identical corners are merged into one vertex. Every quad of these grids
// has corners of its own, so each inner grid point is named by up to four quads (and the second mesh
// repeats part of the first): the merge keeps one vertex per distinct corner, in the order of first
// use, and every index names a vertex equal to its corner
TEST(skinning, staticcornersmergeinorderoffirstuse)
{
    const int n = 24;
    std::string text = "MD5Version 10\nnumJoints 1\njoints {\n\t\"root\" -1 ( 0 0 0 ) ( 0 0 0 )\n}\n";
    for(int mesh = 0; mesh < 2; mesh++)
    {
        int side = mesh ? n / 2 : n, verts = side * side * 4;
        std::string v, t, w;
        for(int q = 0; q < side * side; q++)
        {
            int qx = q % side, qy = q / side;
            for(int c = 0; c < 4; c++)
            {
                int x = qx + (c & 1), y = qy + (c >> 1), i = q * 4 + c;
                char line[160];
                snprintf(line, sizeof(line), "\tvert %d ( %g %g ) %d 1\n", i, x / float(n), y / float(n), i);
                v += line;
                snprintf(line, sizeof(line), "\tweight %d 0 1 ( %d %d 0 )\n", i, x * 4, y * 4);
                w += line;
            }
            char line[128];
            snprintf(line, sizeof(line), "\ttri %d %d %d %d\n\ttri %d %d %d %d\n", 2 * q, q * 4, q * 4 + 1, q * 4 + 3, 2 * q + 1,
                     q * 4, q * 4 + 3, q * 4 + 2);
            t += line;
        }
        text += "mesh {\n\tnumverts " + std::to_string(verts) + "\n" + v + "\tnumtris " + std::to_string(side * side * 2) + "\n" +
                t + "\tnumweights " + std::to_string(verts) + "\n" + w + "}\n";
    }
    readmd5group r(text);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(prepareskeleton(r.g->skel));
    ASSERT_EQ(r.g->skel->numframes, 0);
    growarray<unsigned char> verts;
    growarray<uint16_t> indices;
    ASSERT_TRUE(buildskelvertexlists(r.g, true, false, verts, indices));
    const int size = r.g->vertexsize;
    ASSERT_EQ(size, 32);
    EXPECT_EQ(r.g->vertexcount, (n + 1) * (n + 1));
    // one vertex per distinct corner: no two alike
    for(int a = 0; a < r.g->vertexcount; a++)
        for(int b = a + 1; b < r.g->vertexcount; b++)
            ASSERT_NE(memcmp(verts.items + a * size, verts.items + b * size, size), 0) << a << " " << b;
    // in the order of first use, each index naming its corner's position and texture coordinates
    int seen = 0, at = 0;
    for(int mi = 0; mi < r.g->meshes.count; mi++)
    {
        skelmodel::skelmesh &m = r.mesh(mi);
        ASSERT_EQ(m.eoffset, at);
        for(int t = 0; t < m.numtris; t++)
            for(int k = 0; k < 3; k++, at++)
            {
                int v = indices[at];
                ASSERT_LE(v, seen) << "a vertex before the ones already used";
                if(v == seen) seen++;
                const skelvertex &corner = m.verts[m.tris[t].vert[k]];
                float built[5];
                memcpy(built, verts.items + v * size, sizeof(built));
                EXPECT_EQ(memcmp(built, &corner.pos, 12), 0) << at;
                EXPECT_EQ(built[3], corner.u) << at;
                EXPECT_EQ(built[4], corner.v) << at;
            }
    }
    EXPECT_EQ(seen, r.g->vertexcount);
}

TEST(skinning, cpuverticesfollowtheirbones)
{
    for(int mat : { 0, 1 })
    {
        posedcolumn c;
        matskel = mat;
        skeleton *s = c.g->skel;
        ASSERT_TRUE(prepareskeleton(s));
        int e = c.pose(1, 1, 0);
        s->usegpuskel = false;
        assignsetindices(c.g, 0);
        growarray<unsigned char> verts;
        growarray<uint16_t> indices;
        ASSERT_TRUE(buildskelvertexlists(c.g, true, false, verts, indices));
        EXPECT_EQ(c.g->vertexsize, 32);
        blendsetpose bp;
        computesettransforms(c.g, bp, s->posecache[e]);
        skinvertices(c.g, verts.items, s->posecache[e], &bp, true, false);
        auto at = [&](int v)
        {
            fvec3 p;
            memcpy(&p, verts.items + v * 32, 12);
            return p;
        };
        // the foot stays, the ring on a stays; the top ring (b alone) turns 60 degrees about x
        // around b's joint at height 32: (-4, -4, 48) goes to (-4, -4 cos 60 - 16 sin 60, 32 + 16 cos 60 - 4 sin 60)
        EXPECT_TRUE(near(at(0), fvec3(-4, -4, 0), 1e-3f)) << mat;
        EXPECT_TRUE(near(at(4), fvec3(-4, -4, 16), 1e-3f)) << mat;
        float c60 = 0.5f, s60 = 0.8660254f;
        fvec3 top = at(12), expect(-4, -4 * c60 - 16 * s60, 32 + 16 * c60 - 4 * s60);
        EXPECT_TRUE(near(top, expect, 1e-3f)) << mat << " " << top.x << " " << top.y << " " << top.z;
        delete[] bp.quats;
        delete[] bp.matrices;
    }
}

TEST(skinning, seventeenposesshareslotsfifteenandup)
{
    skelmodel::skelmeshgroup g;
    auto nostorage = [](const posebuffer &b) { return !b.hasstorage(false); };
    int now = 5;
    for(int k = 0; k < 17; k++)
    {
        posekey key;
        key.poses[0].frame1 = key.poses[0].frame2 = k;
        int slot = chooseposeslot(g.posebuffers, k, key, now, +nostorage);
        EXPECT_EQ(slot, k < 15 ? k : 15) << k;
        posebuffer &b = g.posebuffers[slot];
        if(!b.verts) b.verts = new unsigned char[1];
        b.owner = k;
        b.key = key;
        b.key.lastused = now;
    }
    // the same pose again finds its slot; in a later frame the first slot is free again
    posekey again;
    again.poses[0].frame1 = again.poses[0].frame2 = 3;
    EXPECT_EQ(chooseposeslot(
                  g.posebuffers, 3, again, now, +[](const posebuffer &b) { return !b.hasstorage(false); }),
              3);
    EXPECT_EQ(chooseposeslot(
                  g.posebuffers, 40, again, now + 1, +[](const posebuffer &b) { return !b.hasstorage(false); }),
              0);
}
