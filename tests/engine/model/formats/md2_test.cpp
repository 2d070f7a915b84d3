// The md2 reader and model: the normal table, meshes from strips and fans, frame positions,
// damaged files, the parent-folder fallback and the built-in animation table.
#include "tests/engine/model/formats/modeltesting.h"
#include "engine/model/md2.h"
#include "engine/model/md2normals.h"
#include "engine/model/animation.h"
#include <cmath>
#include <climits>
#include <set>

namespace
{
// a group read from bytes; null when the reader refuses them
struct readgroup
{
    // Owned by this struct: the destructor deletes it, so a readgroup must not be copied, or two
    // destructors would delete the same group.
    md2::md2meshgroup *g = new md2::md2meshgroup;
    bool ok;
    // The reader's answer goes into ok, while g stays non-null even after a refusal. Tests
    // therefore check ok, not the pointer.
    explicit readgroup(const std::vector<uint8_t> &bytes) { ok = parsemd2(g, bytes.data(), bytes.size(), "test"); }
    ~readgroup() { delete g; }
    // Use it only after ok has been checked, since it takes meshes[0] without looking at how many
    // meshes there are.
    vertmodel::vertmesh &mesh() { return *(vertmodel::vertmesh *)g->meshes[0]; }
};

// one frame of n vertices at byte (i, 0, 0), normal 0
md2source strip(int refs, bool fan)
{
    md2source s;
    md2command c;
    c.fan = fan;
    // Reference i gets s = i and frame vertex i, so no two references are equal and none merge
    // into one mesh vertex.
    for(int i = 0; i < refs; i++) c.refs.push_back({ float(i), 0, i });
    s.commands.push_back(c);
    md2frame f;
    // The position byte is the vertex number itself, which keeps vertices apart only while refs
    // stays at 256 or less.
    for(int i = 0; i < refs; i++) f.verts.push_back({ uint8_t(i), 0, 0, 0 });
    s.frames.push_back(f);
    return s;
}

std::vector<int> triangles(vertmodel::vertmesh &m)
{
    // Flattens the index triples into one list, so a whole mesh compares in a single expectation
    // and the order inside each triangle counts too.
    std::vector<int> out;
    for(int i = 0; i < m.numtris; i++)
        for(int k = 0; k < 3; k++) out.push_back(m.tris[i].vert[k]);
    return out;
}

// Overwrites four bytes at byte offset at, in the machine's own byte order. The caller must leave
// room for all four, since nothing is resized.
void setword(std::vector<uint8_t> &b, size_t at, int32_t v) { memcpy(&b[at], &v, 4); }
} // namespace

TEST(md2normaltable, isthestandardsphere)
{
    // A file stores a normal as an index into this table, so order matters as much as content; the
    // first and last rows pin it down.
    EXPECT_FLOAT_EQ(md2normals[0][0], -0.525731f);
    EXPECT_FLOAT_EQ(md2normals[0][1], 0);
    EXPECT_FLOAT_EQ(md2normals[0][2], 0.850651f);
    EXPECT_FLOAT_EQ(md2normals[161][0], -0.688191f);
    EXPECT_FLOAT_EQ(md2normals[161][1], -0.587785f);
    EXPECT_FLOAT_EQ(md2normals[161][2], -0.425325f);
    // 162 distinct unit vectors, the set closed under flipping the sign of any axis
    std::set<std::vector<long>> entries;
    // Rounding to whole steps of 1e-5 makes the entries exactly comparable, 0.850651 becoming
    // 85065. It also turns 0 and -0 into the same integer, which the flipped lookups below need.
    auto key = [](float x, float y, float z) {
        return std::vector<long>{ lroundf(x * 1e5f), lroundf(y * 1e5f), lroundf(z * 1e5f) };
    };
    for(const float *n : md2normals)
    {
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5);
        entries.insert(key(n[0], n[1], n[2]));
    }
    // A set drops duplicates, so a repeated row would make this count fall short.
    EXPECT_EQ(entries.size(), 162u);
    // flip is a bit mask: 1 negates x, 2 negates y, 4 negates z. The value 5, for example, looks
    // up (-x, y, -z), and 7 the opposite vector.
    for(const float *n : md2normals)
        for(int flip = 1; flip < 8; flip++)
            EXPECT_TRUE(entries.count(key(flip & 1 ? -n[0] : n[0], flip & 2 ? -n[1] : n[1], flip & 4 ? -n[2] : n[2])));
}

TEST(md2reader, stripsandfanswind)
{
    readgroup s(writemd2(strip(5, false)));
    ASSERT_TRUE(s.ok);
    // Five references give three triangles. The middle one is 1, 3, 2 and not 1, 2, 3: each step
    // along a strip reverses the winding, so every other triangle swaps two corners to keep facing
    // the same way.
    EXPECT_EQ(triangles(s.mesh()), (std::vector<int>{ 0, 1, 2, 1, 3, 2, 2, 3, 4 }));
    readgroup f(writemd2(strip(5, true)));
    ASSERT_TRUE(f.ok);
    // In a fan, reference 0 is a corner of each triangle and the winding never alternates, so no
    // swap is expected.
    EXPECT_EQ(triangles(f.mesh()), (std::vector<int>{ 0, 1, 2, 0, 2, 3, 0, 3, 4 }));
}

TEST(md2reader, sharedreferencesshareavertex)
{
    md2source src = strip(3, false);
    md2command again = src.commands[0];
    again.refs[0].s = 0.5f;        // same index, other (s, t): a vertex of its own
    src.commands.push_back(again); // the other two are shared
    readgroup r(writemd2(src));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.mesh().numverts, 4);
    // The changed reference becomes mesh vertex 3, while the second triangle takes 1 and 2 from
    // the first command.
    EXPECT_EQ(triangles(r.mesh()), (std::vector<int>{ 0, 1, 2, 3, 1, 2 }));
    EXPECT_FLOAT_EQ(r.mesh().tcverts[3].u, 0.5f);
}

TEST(md2reader, positionsandnormalsmirrory)
{
    md2source src = strip(3, false);
    src.frames[0].translate[0] = 1;
    src.frames[0].translate[1] = 2;
    src.frames[0].translate[2] = 3;
    src.frames[0].verts[0].normal = 161;
    // Copied before the edits below, so frame 1 keeps the translation and the normal while only
    // its x scale and one byte differ.
    src.frames.push_back(src.frames[0]);
    src.frames[1].scale[0] = 2;
    src.frames[1].verts[2].x = 10;
    readgroup r(writemd2(src));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.g->numframes, 2);
    vertmodel::vertmesh &m = r.mesh();
    EXPECT_EQ(m.verts[0].pos, fvec3(1, -2, 3));
    EXPECT_EQ(m.verts[0].norm, fvec3(-0.688191f, 0.587785f, -0.425325f));
    // Vertices lie frame after frame, so 3 + 2 is vertex 2 of frame 1. Its x is byte 10 times
    // scale 2 plus translation 1, which is 21.
    EXPECT_EQ(m.verts[3 + 2].pos, fvec3(21, -2, 3));
}

TEST(md2reader, damagedfilesfailcleanly)
{
    const std::vector<uint8_t> good = writemd2(strip(4, false));
    // where the header puts the one frame and the command list (after the skin, texture coordinate
    // and triangle sections)
    static size_t frame, cmds;
    int32_t word;
    // The md2 header constants count 32-bit words, hence the factor 4 to reach a byte offset.
    memcpy(&word, &good[4 * md2ofsframes], 4);
    frame = size_t(word);
    memcpy(&word, &good[4 * md2ofsglcommands], 4);
    cmds = size_t(word);
    // A frame is 40 bytes of header and then 4 bytes for each of the four vertices. The mutations
    // rely on the commands starting right after it.
    ASSERT_EQ(cmds, frame + 40 + 4 * 4);
    struct mutation
    {
        const char *what;
        // A plain function pointer accepts only lambdas without captures, which is why frame and
        // cmds are static.
        void (*apply)(std::vector<uint8_t> &);
    };
    // A command is a count word followed by references of s, t and vertex index, so cmds + 4 + 8
    // is the first reference's index. With four vertices, 4 is the first index out of range, as
    // 162 is for the normals.
    static const mutation mutations[] = {
        { "magic", [](std::vector<uint8_t> &b) { b[3] = '3'; } },
        { "version", [](std::vector<uint8_t> &b) { setword(b, 4 * md2version, 7); } },
        { "short header", [](std::vector<uint8_t> &b) { b.resize(60); } },
        { "negative vertex count", [](std::vector<uint8_t> &b) { setword(b, 4 * md2numvertices, -1); } },
        { "no frames", [](std::vector<uint8_t> &b) { setword(b, 4 * md2numframes, 0); } },
        { "frames past the end", [](std::vector<uint8_t> &b) { setword(b, 4 * md2numframes, 1000); } },
        { "frame size too small", [](std::vector<uint8_t> &b) { setword(b, 4 * md2framesize, 40); } },
        { "huge frame size",
          [](std::vector<uint8_t> &b)
          {
              // Two frames of this size come to 4294967294 bytes, which wraps to -2 in 32 bits, so
              // a size check done in int would let it through.
              setword(b, 4 * md2framesize, INT_MAX);
              setword(b, 4 * md2numframes, 2);
          } },
        { "commands past the end", [](std::vector<uint8_t> &b) { setword(b, 4 * md2numglcommands, 1 << 28); } },
        { "negative command offset", [](std::vector<uint8_t> &b) { setword(b, 4 * md2ofsglcommands, -8); } },
        { "negative frame offset", [](std::vector<uint8_t> &b) { setword(b, 4 * md2ofsframes, -8); } },
        { "command longer than the list", [](std::vector<uint8_t> &b) { setword(b, cmds, 100); } },
        { "lowest command count", [](std::vector<uint8_t> &b) { setword(b, cmds, INT_MIN); } },
        { "frame vertex beyond the count", [](std::vector<uint8_t> &b) { setword(b, cmds + 4 + 8, 4); } },
        { "negative frame vertex", [](std::vector<uint8_t> &b) { setword(b, cmds + 4 + 8, -1); } },
        { "normal index beyond the table", [](std::vector<uint8_t> &b) { b[frame + 40 + 3] = 162; } },
        { "cut in the frames", [](std::vector<uint8_t> &b) { b.resize(frame + 20); } },
        { "cut in the commands", [](std::vector<uint8_t> &b) { b.resize(cmds + 10); } },
    };
    // The undamaged bytes must be accepted first; otherwise each refusal below could have a cause
    // other than its mutation.
    readgroup control(good);
    EXPECT_TRUE(control.ok);
    for(const mutation &m : mutations)
    {
        // A fresh copy for each row keeps one kind of damage from hiding the next.
        std::vector<uint8_t> bytes = good;
        m.apply(bytes);
        readgroup r(bytes);
        EXPECT_FALSE(r.ok) << m.what;
    }
}

TEST(md2reader, morethan65535meshverticesfail)
{
    // 65536 distinct (s, t) on one frame vertex
    md2source src;
    md2command c;
    // Whole numbers this small are exact as floats, so each s differs and each reference needs its
    // own mesh vertex, though all share frame vertex 0.
    for(int i = 0; i < 65536; i++) c.refs.push_back({ float(i), 0, 0 });
    src.commands.push_back(c);
    md2frame f;
    f.verts.push_back({ 0, 0, 0, 0 });
    src.frames.push_back(f);
    readgroup r(writemd2(src));
    EXPECT_FALSE(r.ok);
    // Dropping one reference leaves 65535 mesh vertices, the largest count that must still load.
    src.commands[0].refs.pop_back();
    readgroup fits(writemd2(src));
    EXPECT_TRUE(fits.ok);
}

struct md2model : modeltest
{
};

TEST_F(md2model, loadswithskinandparentfallback)
{
    writefile("md2crate", "tris.md2", boxmd2(1, 1));
    // Only the parent folder md2crate has a file, so this name can load only through the fallback.
    model *m = acquiremodel("md2crate/blue");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->formatcode(), 1);
    EXPECT_TRUE(printed("could not load model skin for packages/models/md2crate/blue/tris.md2"));
    // the loader scales by a quarter: 255 bytes become 63.75 units, y mirrored
    fvec3 c, r;
    m->boundingbox(c, r);
    // The mirrored box spans y from -63.75 to 0, which puts its centre at minus half of 63.75.
    EXPECT_NEAR(r.x, 31.875f, 1e-4);
    EXPECT_NEAR(c.y, -31.875f, 1e-4);
    // A second request must hand back the same object, not load another.
    EXPECT_EQ(acquiremodel("md2crate/blue"), m);
    // a skin in the folder is found, so no message
    clearconsolelines();
    writefile("md2skinned", "tris.md2", boxmd2(1, 1));
    writetext("md2skinned", "skin.png", "not really an image; the headless textures only look for the file");
    ASSERT_NE(acquiremodel("md2skinned"), nullptr);
    // The console was cleared after the first model, whose missing skin printed this text, so a
    // match could come only from the second.
    EXPECT_FALSE(printed("could not load model skin"));
}

TEST_F(md2model, fallbackanimation)
{
    writefile("md2anims", "tris.md2", boxmd2(1, 1));
    md2 *m = (md2 *)acquiremodel("md2anims");
    ASSERT_NE(m, nullptr);
    animmodel::part *p = m->parts[0];
    animselection s;
    // One selection is reused for all the calls, so each pair of expectations reads what the
    // latest call wrote.
    p->fallbackanim(s, 2, 0, nullptr);
    EXPECT_EQ(s.firstframe, 0);
    EXPECT_EQ(s.framecount, 40);
    p->fallbackanim(s, 0, 7, nullptr);
    EXPECT_EQ(s.firstframe, 189);
    EXPECT_EQ(s.framecount, 1);
    p->fallbackanim(s, 1, 5, nullptr);
    EXPECT_EQ(s.firstframe, 178);
    p->fallbackanim(s, 20, 0, nullptr);
    // The previous call left 178 here, so a 0 shows that the field was written again. A single
    // frame makes it a still pose.
    EXPECT_EQ(s.firstframe, 0);
    EXPECT_EQ(s.framecount, 1);
}
