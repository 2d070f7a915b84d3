// The md3 reader and model: tags with y flipped, 1/64 units and two-angle normals, damaged files,
// the configuration script's parts against the default part, and the attachment box.
#include "tests/engine/model/formats/modeltesting.h"
#include "tools/md3writer.h"
#include "engine/model/formats.h"
#include "engine/core/script.h"
#include <climits>
#include <cmath>

namespace
{
struct readmd3group
{
    // Deleted by the destructor, so this struct must not be copied either.
    md3::md3meshgroup *g = new md3::md3meshgroup;
    bool ok;
    explicit readmd3group(const std::vector<uint8_t> &bytes) { ok = parsemd3(g, bytes.data(), bytes.size(), "test"); }
    ~readmd3group() { delete g; }
    // Meshes follow the order of the file's surfaces. Neither ok nor the index is checked here, so
    // callers do that first.
    vertmodel::vertmesh &mesh(int i = 0) { return *(vertmodel::vertmesh *)g->meshes[i]; }
};

// two frames, one tag per frame, one surface of a quad (four vertices, two triangles) named "quad"
md3source quadmd3(int surfaces = 1)
{
    md3source s;
    s.frames = 2;
    // This counts tags per frame, so the tags list needs frames times tagcount entries, here two,
    // with frame 0 first.
    s.tagcount = 1;
    md3tagsource t;
    t.name = "tag_weapon";
    t.origin[0] = 1;
    t.origin[1] = 2;
    t.origin[2] = 3;
    s.tags.push_back(t);
    // The same object is reused for frame 1: y and z of the origin stay 2 and 3, and only the name
    // and x change.
    t.name = "ignored";
    t.origin[0] = 4;
    s.tags.push_back(t);
    for(int k = 0; k < surfaces; k++)
    {
        md3surfacesource q;
        q.name = "quad" + std::to_string(k);
        q.tris = { 0, 1, 2, 0, 2, 3 };
        // One (u, v) pair per vertex, shared by both frames: vertex 1 has (1, 0), vertex 2 has (0,
        // 1).
        q.texcoords = { 0, 0, 1, 0, 0, 1, 1, 1 };
        // Vertices are stored frame by frame, eight per surface. Bit 0 of v picks x and bit 1
        // picks y, so vertex 3 of frame 1 has x = 64 + 64 = 128, two units, and y = 64, one unit.
        for(int f = 0; f < 2; f++)
            for(int v = 0; v < 4; v++)
                q.verts.push_back({ int16_t(64 * (v & 1) + 64 * f), int16_t(64 * (v >> 1)), int16_t(-64), { 0, 0 } });
        s.surfaces.push_back(q);
    }
    return s;
}

void setword(std::vector<uint8_t> &b, size_t at, int32_t v) { memcpy(&b[at], &v, 4); }
// Copying the bytes avoids reading an int32_t through a pointer that may not be aligned for it.
int32_t wordat(const std::vector<uint8_t> &b, size_t at)
{
    int32_t v;
    memcpy(&v, &b[at], 4);
    return v;
}
} // namespace

TEST(md3reader, tagsverticesandnormals)
{
    md3source src = quadmd3();
    // Same position as before; only the two normal bytes change, so one vertex has a normal away
    // from the pole.
    src.surfaces[0].verts[3] = { 64, 64, -64, { 64, 0 } };
    readmd3group r(writemd3(src));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.g->numframes, 2);
    ASSERT_EQ(r.g->numtags, 1);
    // The last column is the origin (1, 2, 3) with y negated. The identity rotation is unchanged
    // by mirroring y.
    const float rows[3][4] = { { 1, 0, 0, 1 }, { 0, 1, 0, -2 }, { 0, 0, 1, 3 } };
    for(int i = 0; i < 3; i++)
        for(int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(r.g->tags[0].transform.row[i][j], rows[i][j]);
    // names come from frame 0 only
    EXPECT_EQ(r.g->tagindex("tag_weapon"), 0);
    EXPECT_EQ(r.g->tagindex("ignored"), -1);
    // The second frame's tag cannot be found by name, yet its transform is kept, at frame times
    // numtags plus tag.
    EXPECT_FLOAT_EQ(r.g->tags[1].transform.row[0][3], 4);
    vertmodel::vertmesh &m = r.mesh();
    EXPECT_STREQ(m.name, "quad0");
    EXPECT_EQ(m.numverts, 4);
    EXPECT_EQ(m.numtris, 2);
    EXPECT_EQ(m.tris[1].vert[2], 3);
    // The stored (64, 64, -64) divided by 64 is (1, 1, -1), and the y flip makes it (1, -1, -1).
    EXPECT_EQ(m.verts[3].pos, fvec3(1, -1, -1));
    EXPECT_NEAR(m.verts[0].norm.x, 0, 1e-6);
    EXPECT_NEAR(m.verts[0].norm.y, 0, 1e-6);
    EXPECT_NEAR(m.verts[0].norm.z, 1, 1e-6);
    // low byte 64: a quarter turn and a bit from the pole, about the x axis
    float a = 64 * 2 * float(M_PI) / 255;
    // The angle is about 1.577, slightly over a quarter turn, so z is near -0.006. A divisor of
    // 256 in place of 255 would give 0 and miss the tolerance.
    EXPECT_NEAR(m.verts[3].norm.x, sinf(a), 1e-5);
    EXPECT_NEAR(m.verts[3].norm.z, cosf(a), 1e-5);
    // frame 1 is shifted one unit along x
    EXPECT_EQ(m.verts[4 + 1].pos, fvec3(2, 0, -1));
    EXPECT_FLOAT_EQ(m.tcverts[3].u, 1);
    EXPECT_FLOAT_EQ(m.tcverts[2].v, 1);
}

TEST(md3reader, damagedfilesfailcleanly)
{
    // Two surfaces are needed so that a wrong end offset in the first one sends the reader to a
    // wrong place for the second.
    const std::vector<uint8_t> good = writemd3(quadmd3(2));
    // The md3 constants are byte offsets already, with no factor 4. Those of a surface count from
    // the surface's own start, so they are added to surf.
    const size_t surf = size_t(wordat(good, md3hofssurfaces));
    struct mutation
    {
        const char *what;
        size_t at;
        int32_t value;
        // True where the refusal must come with the corrupted header message; in the other rows
        // that message must be absent.
        bool header;
    };
    // Many values aim at arithmetic as well as bounds. INT_MAX frames times four vertices wraps to
    // -4 in 32 bits, and a surface end of 0 would leave a reader on the same surface again. The
    // last two rows hit the second and third index of the first triangle, where 4 is the first
    // index out of range.
    const mutation mutations[] = {
        { "magic", 0, 0x33504449 + 1, true },
        { "version", 4, 16, true },
        { "no frames", md3hframes, 0, false },
        { "negative frames", md3hframes, -1, false },
        { "frames past the end", md3hframes, 1000, false },
        { "frames times vertices wrap", md3hframes, INT_MAX, false },
        { "negative tags", md3htags, -2, false },
        { "tags past the end", md3htags, 1 << 20, false },
        { "negative surfaces", md3hsurfaces, -1, false },
        { "surfaces past the end", md3hsurfaces, 1000, false },
        { "tag offset past the end", md3hofstags, INT_MAX, false },
        { "negative tag offset", md3hofstags, -200, false },
        { "surface offset past the end", md3hofssurfaces, INT_MAX - 4, false },
        { "negative surface offset", md3hofssurfaces, -4, false },
        { "negative vertices", surf + md3sverts, -1, false },
        { "more vertices than 16 bits", surf + md3sverts, 65536, false },
        { "vertices past the end", surf + md3sverts, 5000, false },
        { "negative triangles", surf + md3stris, -1, false },
        { "triangles past the end", surf + md3stris, 1 << 28, false },
        { "triangle offset past the end", surf + md3sofstris, INT_MAX, false },
        { "negative triangle offset", surf + md3sofstris, -1000, false },
        { "texcoord offset past the end", surf + md3sofstexcoords, 1 << 30, false },
        { "vertex offset past the end", surf + md3sofsverts, 1 << 30, false },
        { "zero surface end", surf + md3sofsend, 0, false },
        { "negative surface end", surf + md3sofsend, -108, false },
        { "second surface past the end", surf + md3sofsend, 1 << 30, false },
        { "index at the vertex count", surf + md3surfaceheadersize + 4, 4, false },
        { "negative index", surf + md3surfaceheadersize + 8, -1, false },
    };
    // Proves that the unmodified file loads with both surfaces, so the refusals below are due to
    // the changed word.
    readmd3group control(good);
    ASSERT_TRUE(control.ok);
    EXPECT_EQ(control.g->meshes.count, 2);
    for(const mutation &m : mutations)
    {
        // printed looks through the collected lines, so a message left by an earlier row would
        // upset the check on this one.
        clearconsolelines();
        std::vector<uint8_t> bytes = good;
        setword(bytes, m.at, m.value);
        readmd3group r(bytes);
        EXPECT_FALSE(r.ok) << m.what;
        EXPECT_EQ(printed("md3: corrupted header"), m.header) << m.what;
    }
    // The cuts go from inside the file header, through the first surface's header, to a file that
    // lacks only its last byte.
    for(size_t cut : { size_t(50), size_t(200), surf + 50, good.size() - 1 })
    {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        readmd3group r(bytes);
        EXPECT_FALSE(r.ok) << "cut at " << cut;
    }
    // The test has no fixture to tidy up after it, so it empties the lines that its failed reads
    // may have left.
    clearconsolelines();
}

struct md3model : modeltest
{
};

TEST_F(md3model, defaultpartandscriptedparts)
{
    // With no md3.cfg in the folder, the model must come from the default part, tris.md3.
    writefile("md3head", "tris.md3", writemd3(quadmd3()));
    animmodel *m = (animmodel *)acquiremodel("md3head");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->formatcode(), 2);
    ASSERT_EQ(m->parts.count, 1);
    EXPECT_STREQ(m->parts[0]->meshes->name, "packages/models/md3head/tris.md3");
    EXPECT_TRUE(printed("could not load model skin for packages/models/md3head/tris.md3"));
    // loaded at a quarter scale: vertex (1, -1, -1) becomes (0.25, -0.25, -0.25)
    EXPECT_EQ(((vertmodel::vertmesh *)m->parts[0]->meshes->meshes[0])->verts[3].pos, fvec3(0.25f, -0.25f, -0.25f));

    writefile("md3player", "lower.md3", writemd3(quadmd3()));
    writefile("md3player", "upper.md3", writemd3(quadmd3(3)));
    // A loadable default file is present on purpose: a script whose last part is missing must fail
    // the whole model and not fall back to this file.
    writefile("md3player", "tris.md3", writemd3(quadmd3()));
    writetext("md3player", "md3.cfg", "md3load lower.md3; md3load upper.md3; md3link 0 1 tag_weapon; md3load missing.md3");
    clearconsolelines();
    EXPECT_EQ(acquiremodel("md3player"), nullptr);
    EXPECT_TRUE(printed("could not load packages/models/md3player/missing.md3"));
    writetext("md3player", "md3.cfg", "md3load lower.md3; md3load upper.md3; md3link 0 1 tag_weapon; md3pitch 1 0 0 0");
    // The same name failed a moment ago, and that failure is remembered; it has to be forgotten
    // before the corrected script gets a try.
    forgetunloadablemodels();
    m = (animmodel *)acquiremodel("md3player");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->parts.count, 2);
    EXPECT_STREQ(m->parts[1]->meshes->name, "packages/models/md3player/upper.md3");
    // One skin for each surface: upper.md3 was written with three.
    EXPECT_EQ(m->parts[1]->skins.count, 3);
    EXPECT_EQ(m->parts[0]->links.count, 1);
    EXPECT_FLOAT_EQ(m->parts[0]->pitchscale, 1);
    // The script passes 0 as a limit, yet the part ends up with -360, so zeros do not pin the
    // pitch at 0.
    EXPECT_FLOAT_EQ(m->parts[1]->pitchmin, -360); // md3pitch acts on the last part
    // the first part's pitch comes with the part, later ones start without pitch
    writetext("md3pair", "md3.cfg", "md3load a.md3; md3load a.md3");
    writefile("md3pair", "a.md3", writemd3(quadmd3()));
    // Both commands name the same file and must still give two separate parts.
    m = (animmodel *)acquiremodel("md3pair");
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->parts[1]->pitchscale, 0);
    // Outside the loading of a model there is no part to add to, so the command must only print
    // its refusal.
    runscript("md3load a.md3");
    EXPECT_TRUE(printed("not loading an md3"));
}

TEST_F(md3model, attachmentwidensthebox)
{
    writefile("md3body", "tris.md3", writemd3(quadmd3()));
    md3source gun = quadmd3();
    // a box of radius (1, 3, 2) in file units x 4 (the loader's quarter scale)
    gun.surfaces[0].verts[0] = { int16_t(-64 * 4), int16_t(-64 * 12), int16_t(-64 * 8), { 0, 0 } };
    gun.surfaces[0].verts[1] = { int16_t(64 * 4), int16_t(64 * 12), int16_t(64 * 8), { 0, 0 } };
    // The other six vertices repeat the two opposite corners, even ones the first and odd ones the
    // second. This covers frame 1 as well, so the box is the same in both frames.
    for(int v = 2; v < 8; v++) gun.surfaces[0].verts[v] = gun.surfaces[0].verts[v & 1];
    writefile("md3gun", "tris.md3", writemd3(gun));
    model *body = acquiremodel("md3body"), *weapon = acquiremodel("md3gun");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(weapon, nullptr);
    tagattachment a;
    a.attached = weapon;
    fvec3 centre(5, 6, 7), radius(1, 1, 1);
    body->widenforattachment(0, centre, radius, a);
    EXPECT_EQ(centre, fvec3(5, 6, 7));
    // Both horizontal radii grow by twice the gun's larger horizontal radius: 1 + 2 * 3 = 7. Its x
    // radius of 1 does not count separately, and the height and the centre stay as they were.
    EXPECT_NEAR(radius.x, 7, 1e-5);
    EXPECT_NEAR(radius.y, 7, 1e-5);
    EXPECT_FLOAT_EQ(radius.z, 1);
}

TEST_F(md3model, bumpmapssetskinsandkeeptangents)
{
    writefile("md3bumped", "tris.md3", writemd3(quadmd3(3)));
    // Order matters: the star pattern sets all three surfaces first, then the second command
    // replaces the maps of quad1 alone.
    writetext("md3bumped", "md3.cfg", "md3load tris.md3; md3bumpmap * n.png \"\"; md3bumpmap quad1 other.png d.png");
    animmodel *m = (animmodel *)acquiremodel("md3bumped");
    ASSERT_NE(m, nullptr);
    animmodel::part *p = m->parts[0];
    ASSERT_EQ(p->skins.count, 3);
    for(int i = 0; i < 3; i++)
    {
        vertmodel::vertmesh &mesh = *(vertmodel::vertmesh *)p->meshes->meshes[i];
        ASSERT_NE(mesh.tangents, nullptr);
        EXPECT_NE(p->skins[i].normalmap, nullptr);
        // Only the command for quad1 names a diffuse map, so only skin 1 may have one.
        EXPECT_EQ(p->skins[i].bumpdiffuse == nullptr, i != 1);
        // u runs along +x in both frames; v along +y in the file, so along -y once read
        for(int k = 0; k < 8; k++)
        {
            EXPECT_NEAR(mesh.tangents[k].tangent.x, 1, 1e-5);
            // The normal (0, 0, 1) crossed with the tangent (1, 0, 0) points along +y, while v
            // runs along -y, so the sign must be -1.
            EXPECT_FLOAT_EQ(mesh.tangents[k].bitangentsign, -1);
        }
    }
    // the tangents are the group's: the second command found them made
    vertmodel::vertmesh &first = *(vertmodel::vertmesh *)p->meshes->meshes[1];
    meshtangent *made = first.tangents;
    runscript("md3bumpmap * n.png \"\"");
    EXPECT_TRUE(printed("not loading an md3"));
    // The refused command must leave the existing tangents where they are.
    EXPECT_EQ(first.tangents, made);
}

TEST(tangents, degenerategradientsfallbacktoasurfacedirection)
{
    // The mesh is built by hand because the test needs degenerate values. With one frame, verts
    // holds exactly numverts entries.
    md3::md3meshgroup g;
    g.numframes = 1;
    vertmodel::vertmesh *m = new vertmodel::vertmesh;
    m->group = &g;
    g.meshes.append(m);
    m->numverts = 3;
    m->numtris = 1;
    m->verts = new framevertex[3];
    m->tcverts = new meshtexcoord[3];
    m->tris = new meshtriangle[1];
    for(int i = 0; i < 3; i++) m->tris[0].vert[i] = uint16_t(i);
    // The zero normal covers a vertex with no direction of its own. Its dot product is 0 for any
    // tangent, so for that vertex only the length check tells anything.
    const fvec3 normals[] = { fvec3(0, 0, 1), fvec3(1, 0, 0), fvec3(0, 0, 0) };
    struct
    {
        const char *what;
        float u[3], v[3];
    } cases[] = {
        { "equal texture coordinates", { 0, 0, 0 }, { 0, 0, 0 } },
        { "gradient along the normal", { 0, 1, 0 }, { 0, 0, 0 } },
    };
    for(auto &c : cases)
    {
        for(int i = 0; i < 3; i++)
        {
            m->verts[i].norm = normals[i];
            m->tcverts[i] = { c.u[i], c.v[i] };
        }
        // positions along z for the second case: the gradient is parallel to the first normal
        m->verts[0].pos = fvec3(0, 0, 0);
        m->verts[1].pos = fvec3(0, 0, 1);
        // Vertices 1 and 2 coincide, so the triangle has no area in either case.
        m->verts[2].pos = fvec3(0, 0, 1);
        m->buildtangents();
        for(int i = 0; i < 3; i++)
        {
            const fvec3 &t = m->tangents[i].tangent;
            // A plain normalisation of a zero gradient would fail here, so a unit length shows
            // that a substitute direction was chosen.
            EXPECT_NEAR(t.magnitude(), 1, 1e-5) << c.what << " vertex " << i;
            EXPECT_NEAR(t.dot(normals[i]), 0, 1e-5) << c.what << " vertex " << i;
        }
    }
}
