// Writes every model of the game under packages/models/ with our own md2, md3 and obj writers
// (tools/modelwriters.h), each with a palette skin and, where it needs one, its cfg:
// - players: "mrfixit" as md3 with "tag_weapon", "tag_powerup" and "tag_shield" and md3anim lines
//   for every standard animation, its /blue and /red skins; "ironsnout" (and /blue, /red) as md5 with
//   an md5anim per animation and md5tag lines for the three tags; "mrfixit/horns", "mrfixit/armor/*",
//   "quadspheres", "shield/*" (attached at those tags);
// - monsters: the ogro family ("monster/ogro", /blue, /red, /vwep) as md2 on the loader's built-in
//   frame table (198 frames, no cfg; the weapon follows the hand frame by frame), the others as md3
//   with the standard animations and "tag_weapon", and the weapons of those that carry one;
// - weapons: "hudguns/*" (with /blue and /red skins, "gun idle" and "gun shoot") and "vwep/*", and
//   the rpg player's sword ("hudguns/sword" and "vwep/sword");
// - items, projectiles, gibs, debris, capture bases, flags, the rpg's money bag, and our map models
//   (boxes, barrels, platforms, elevators, the exit; obj, md2 and md3 mixed) and "crate".
// Shapes are low-poly boxes, cylinders and spheres on a small rig (tools/meshbuilder.h). Every file
// goes through the safe-write helper, and a writer that finds something its reader would refuse
// stops the run with the reason. Run by tools/genmodels.sh; the outputs are committed.
// With --corpus it also writes the md2, md3, obj and md5mesh readers' fuzzing seeds to <folder>/tests/fuzz/corpus/<format>/.
// usage: genmodels <folder> [--corpus]   (the models go to <folder>/packages/models/)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include "tools/modelwriters.h"
#include "tools/pngwriter.h"
#include "tools/toolfiles.h"

static std::string root;
static bool failed = false;
static std::string ironsnoutmesh; // the md5mesh reader's fuzzing seed: the model cut down

static void fail(const std::string &what, const std::string &why)
{
    fprintf(stderr, "genmodels: %s: %s\n", what.c_str(), why.c_str());
    failed = true;
}
static std::string folderof(const std::string &name)
{
    std::string dir = root + "/packages/models/" + name;
    makefolders(dir);
    return dir;
}
static void putfile(const std::string &name, const std::string &file, const std::vector<uint8_t> &bytes)
{
    if(!writebytessafely(folderof(name) + "/" + file, bytes)) fail(name, "cannot write " + file);
}
static void puttext(const std::string &name, const std::string &file, const std::string &text)
{
    if(!writetextsafely(folderof(name) + "/" + file, text)) fail(name, "cannot write " + file);
}

// ---- skins ----

typedef unsigned char rgb[3];
struct colours
{
    palette p;
    int count = 0;
    int add(int r, int g, int b)
    {
        p.rgb[count][0] = (unsigned char)r;
        p.rgb[count][1] = (unsigned char)g;
        p.rgb[count][2] = (unsigned char)b;
        return count++;
    }
};
// a palette skin, each cell shaded a little from top to bottom so flat parts show some grain
static void putskin(const std::string &name, const palette &p)
{
    image img(paletteskinsize, paletteskinsize);
    for(int y = 0; y < paletteskinsize; y++)
        for(int x = 0; x < paletteskinsize; x++)
        {
            const unsigned char *c = p.rgb[(y / palettecellsize) * 4 + x / palettecellsize];
            int shade = ((x * 5 + y * 3) % 7) - 3;
            unsigned char *o = img.at(x, y);
            for(int k = 0; k < 3; k++)
            {
                int v = c[k] + shade;
                o[k] = (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
            }
            o[3] = 255;
        }
    if(!writepng((folderof(name) + "/skin.png").c_str(), img, false)) fail(name, "cannot write skin.png");
}
// the same palette with one cell (the team colour) replaced
static palette tinted(const palette &p, int cell, int r, int g, int b)
{
    palette q = p;
    q.rgb[cell][0] = (unsigned char)r;
    q.rgb[cell][1] = (unsigned char)g;
    q.rgb[cell][2] = (unsigned char)b;
    return q;
}

// ---- writing one model ----

static rig onebone()
{
    rig r;
    r.bones.push_back({ -1, v3() });
    return r;
}
static std::vector<pose> stillframes(const rig &r, int n) { return std::vector<pose>(n, pose(r.bones.size())); }

static void putmd2(const std::string &name, const mesh &m, const rig &r, const std::vector<pose> &poses,
                   const std::vector<animentry> &anims = {})
{
    md2source src = buildmd2(m, r, poses);
    std::string why;
    if(!checkmd2(src, why) || !checkanims(anims, (int)src.frames.size(), why))
    {
        fail(name, why);
        return;
    }
    putfile(name, "tris.md2", writemd2(src));
    if(!anims.empty())
        puttext(name, "md2.cfg", "// " + name + ", written by tools/genmodels.cpp\n" + animlines("md2anim", anims));
}
static void putstatic(const std::string &name, const mesh &m, const palette &p)
{
    rig r = onebone();
    putmd2(name, m, r, stillframes(r, 1));
    putskin(name, p);
}

// an md3 model and its cfg: the mesh (from this folder, or the parent's for a variant), the skin and
// the animation lines
static void putmd3(const std::string &name, const std::vector<mesh> &meshes, const rig &r, const std::vector<pose> &poses,
                   const std::vector<tagsource> &tags, const std::vector<animentry> &anims, const std::string &extra = "")
{
    md3source src = buildmd3(meshes, r, poses, tags);
    std::string why;
    if(!checkmd3(src, why) || !checkanims(anims, src.frames, why))
    {
        fail(name, why);
        return;
    }
    putfile(name, "tris.md3", writemd3(src));
    puttext(name, "md3.cfg",
            "// " + name + ", written by tools/genmodels.cpp\nmd3load tris.md3\nmd3skin \"*\" skin.png\n" +
                animlines("md3anim", anims) + extra);
}
static void putmd3variant(const std::string &name, const std::vector<animentry> &anims, const std::string &extra = "")
{
    puttext(name, "md3.cfg",
            "// " + name +
                ", written by tools/genmodels.cpp: the parent's mesh with this folder's skin\n"
                "md3load ../tris.md3\nmd3skin \"*\" skin.png\n" +
                animlines("md3anim", anims) + extra);
}
static void putobj(const std::string &name, const mesh &m, const palette &p, const char *comment)
{
    puttext(name, "tris.obj", writeobj(m, comment));
    puttext(name, "obj.cfg", "// " + name + ", written by tools/genmodels.cpp\nobjload tris.obj\nobjskin \"*\" skin.png\n");
    putskin(name, p);
}

// ---- bodies ----

// rig layouts: a biped (root at the feet, torso, head, right arm, left arm, right leg, left leg), a
// four-legged body (root, body, head, four legs) and a spider (root, body, head, eight legs)
enum
{
    biped,
    quadruped,
    arachnid
};
enum
{
    broot,
    btorso,
    bhead,
    barmr,
    barml,
    blegr,
    blegl
};

struct bodyspec
{
    int kind = biped;
    float height = 60, width = 1; // biped height in file units; width scales the bulk
    int skin = 0, cloth = 0, trousers = 0, team = 0, metal = 0, eyes = 0;
    std::function<void(mesh &, const bodyspec &)> extras; // horns, snouts, tails
};

// a body's six colours into the palette, in the order skin, cloth, trousers, team stripe, metal, eyes
static bodyspec bodycolours(colours &c, const int (&rgb)[6][3])
{
    bodyspec s;
    int *cells[6] = { &s.skin, &s.cloth, &s.trousers, &s.team, &s.metal, &s.eyes };
    for(int i = 0; i < 6; i++) *cells[i] = c.add(rgb[i][0], rgb[i][1], rgb[i][2]);
    return s;
}

struct bodyframe
{
    rig r;
    mesh m;
    v3 hand;
    float hipz = 0;
};

static bodyframe buildbody(const bodyspec &s)
{
    bodyframe b;
    mesh &m = b.m;
    float H = s.height, W = s.width;
    if(s.kind == biped)
    {
        float hip = 0.45f * H, shoulder = 0.78f * H, neck = 0.8f * H;
        b.hipz = hip;
        b.r.bones = { { -1, v3() },
                      { 0, v3(0, 0, hip) },
                      { 1, v3(0, 0, neck) },
                      { 1, v3(0, -0.2f * H * W, shoulder) },
                      { 1, v3(0, 0.2f * H * W, shoulder) },
                      { 0, v3(0, -0.09f * H * W, hip) },
                      { 0, v3(0, 0.09f * H * W, hip) } };
        addbox(m, placed(btorso, s.cloth, v3(0, 0, (hip + shoulder) / 2 + 0.02f * H)),
               v3(0.1f * H * W, 0.17f * H * W, (shoulder - hip) / 2 + 0.02f * H));
        addbox(m, placed(btorso, s.team, v3(0.1f * H * W + 0.5f, 0, (hip + shoulder) / 2 + 0.06f * H)),
               v3(0.5f, 0.09f * H * W, 0.08f * H));
        addbox(m, placed(bhead, s.skin, v3(0, 0, neck + 0.09f * H)), v3(0.09f * H, 0.08f * H, 0.09f * H));
        addbox(m, placed(bhead, s.eyes, v3(0.09f * H + 0.4f, 0, neck + 0.11f * H)), v3(0.4f, 0.06f * H, 0.02f * H));
        for(int side = 0; side < 2; side++)
        {
            float y = side ? 0.2f * H * W : -0.2f * H * W, leg = side ? 0.09f * H * W : -0.09f * H * W;
            int arm = side ? barml : barmr, legbone = side ? blegl : blegr;
            addbox(m, placed(arm, s.cloth, v3(0, y, shoulder - 0.12f * H)), v3(0.045f * H * W, 0.04f * H * W, 0.14f * H));
            addbox(m, placed(arm, s.skin, v3(0, y, shoulder - 0.32f * H)), v3(0.04f * H * W, 0.035f * H * W, 0.06f * H));
            addbox(m, placed(legbone, s.trousers, v3(0, leg, hip / 2 + 0.02f * H)), v3(0.055f * H * W, 0.05f * H * W, hip / 2));
            addbox(m, placed(legbone, s.metal, v3(0.03f * H, leg, 0.025f * H)), v3(0.08f * H, 0.055f * H * W, 0.025f * H));
        }
        b.hand = v3(0.02f * H, -0.2f * H * W, shoulder - 0.36f * H);
    }
    else
    {
        // a body along x at knee height, the head in front; legs at the four corners (or eight along the sides)
        float L = s.height, z = 0.35f * L, legs = s.kind == arachnid ? 8 : 4;
        b.hipz = z;
        b.r.bones = { { -1, v3() }, { 0, v3(0, 0, z) }, { 1, v3(0.45f * L, 0, z + 0.1f * L) } };
        addbox(m, placed(1, s.cloth, v3(0, 0, z + 0.1f * L)), v3(0.4f * L, 0.2f * L * W, 0.15f * L * W));
        addbox(m, placed(1, s.team, v3(0, 0, z + 0.25f * L * W + 0.5f)), v3(0.25f * L, 0.05f * L, 0.5f));
        addbox(m, placed(2, s.skin, v3(0.55f * L, 0, z + 0.15f * L)), v3(0.12f * L, 0.12f * L * W, 0.1f * L));
        addbox(m, placed(2, s.eyes, v3(0.67f * L + 0.4f, 0, z + 0.19f * L)), v3(0.4f, 0.09f * L, 0.02f * L));
        for(int i = 0; i < legs; i++)
        {
            float x, y;
            if(legs == 4)
            {
                x = i < 2 ? 0.3f * L : -0.3f * L;
                y = (i & 1) ? 0.15f * L * W : -0.15f * L * W;
            }
            else
            {
                x = (0.3f - 0.2f * (i / 2)) * L;
                y = (i & 1) ? 0.2f * L : -0.2f * L;
            }
            b.r.bones.push_back({ 0, v3(x, y, z) });
            int bone = (int)b.r.bones.size() - 1;
            if(legs == 4) addbox(m, placed(bone, s.trousers, v3(x, y, z / 2)), v3(0.06f * L * W, 0.06f * L * W, z / 2));
            else
            {
                // a spider's leg reaches out sideways and down
                float out = (i & 1) ? 1 : -1;
                addbox(m, placed(bone, s.trousers, v3(x, y + out * 0.15f * L, z + 0.05f * L)),
                       v3(0.025f * L, 0.15f * L, 0.025f * L));
                addbox(m, placed(bone, s.trousers, v3(x, y + out * 0.3f * L, z / 2)),
                       v3(0.025f * L, 0.025f * L, z / 2 + 0.05f * L));
            }
        }
        b.hand = v3(0.6f * L, -0.15f * L, z);
    }
    if(s.extras) s.extras(m, s);
    return b;
}

// what a pose shows, and at which phase 0..1
enum posekind
{
    pstand,
    prun,
    pattack,
    ppain,
    pjump,
    pcrouch,
    ptaunt,
    pwin,
    plag,
    plose,
    pswim,
    pdeath,
    pdead
};

static pose bodypose(const bodyframe &b, int kind, int posek, float t, int variant = 0)
{
    pose p(b.r.bones.size());
    const float pi = 3.14159265f;
    float s = sinf(2 * pi * t), w = sinf(pi * t);
    bool two = kind == biped;
    // the legs: a biped's two, a beast's every bone from the fourth on (bones a biped adds after its
    // legs, the md5 tag joints, only follow their parents)
    size_t legsend = two ? blegl + 1 : b.r.bones.size();
    auto legs = [&](float swing)
    {
        for(size_t i = two ? blegr : 3; i < legsend; i++)
        {
            float phase = two ? (i == blegr ? 1 : -1) : (((i - 3) + (i - 3) / 2) & 1 ? 1 : -1);
            p.angles[i].y = swing * phase;
        }
    };
    switch(posek)
    {
        case pstand:
            p.angles[1].y = 2 * s;
            if(two)
            {
                p.angles[barmr].x = -4 - 2 * s;
                p.angles[barml].x = 4 + 2 * s;
            }
            break;
        case prun:
        case pswim:
            legs(35 * s);
            if(two)
            {
                p.angles[barmr].y = 30 * s;
                p.angles[barml].y = -30 * s;
                p.angles[btorso].y = posek == pswim ? 60 : 8;
            }
            else p.angles[1].x = 4 * s;
            if(posek == pswim && !two) p.angles[2].y = -20;
            break;
        case pattack:
            if(two)
            {
                p.angles[barmr].y = -90 * w;
                p.angles[btorso].z = 15 * w;
            }
            else
            {
                p.angles[2].y = 25 * w;
                p.offset.x = 3 * w;
            }
            break;
        case ppain:
            p.angles[1].y = -15 * w;
            p.angles[two ? bhead : 2].y = -20 * w;
            if(two)
            {
                p.angles[barmr].x = -40 * w;
                p.angles[barml].x = 40 * w;
            }
            break;
        case pjump:
            legs(0);
            for(size_t i = two ? blegr : 3; i < legsend; i++) p.angles[i].y = -30;
            if(two) { p.angles[barmr].y = p.angles[barml].y = -120; }
            p.offset.z = 4 * w;
            break;
        case pcrouch:
            p.offset.z = -0.15f * b.hipz;
            for(size_t i = two ? blegr : 3; i < legsend; i++) p.angles[i].y = -25;
            p.angles[1].y = 20;
            break;
        case ptaunt:
            if(two)
            {
                p.angles[barmr].x = -60 - 40 * s;
                p.angles[barml].x = 60 + 40 * s;
                p.angles[bhead].z = 20 * s;
            }
            else
            {
                p.angles[2].z = 30 * s;
                p.angles[1].x = 10 * s;
            }
            break;
        case pwin:
            if(two) { p.angles[barmr].y = p.angles[barml].y = -170; }
            else p.angles[2].y = -30;
            p.offset.z = 4 * fabsf(s);
            break;
        case plag: p.angles[two ? bhead : 2].x = 25; break;
        case plose:
            p.angles[1].y = 30;
            p.angles[two ? bhead : 2].y = 30;
            break;
        case pdeath:
        case pdead:
        {
            float f = posek == pdead ? 1 : t;
            // fall backward, forward or onto the side; lie on the floor at the end
            if(variant == 0) p.angles[0].y = -90 * f;
            else if(variant == 1) p.angles[0].y = 90 * f;
            else p.angles[0].x = 90 * f;
            if(!two)
            {
                p.angles[0].y = 0;
                p.angles[0].x = 180 * f;
                p.offset.z = 0.4f * b.hipz * f;
            }
            else p.offset.z = 0.1f * b.hipz * f;
            p.angles[two ? bhead : 2].y = 20 * f;
            break;
        }
    }
    return p;
}

// the compact frame layout of the md3 bodies and the md3anim lines naming it
struct layoutrow
{
    int kind, frames, variant;
};
static const layoutrow md3layout[] = { { pstand, 2, 0 }, { pdead, 1, 0 }, { pdeath, 3, 0 },  { prun, 4, 0 }, { pattack, 3, 0 },
                                       { ppain, 2, 0 },  { pjump, 2, 0 }, { pcrouch, 1, 0 }, { plag, 1, 0 }, { ptaunt, 3, 0 },
                                       { pwin, 3, 0 },   { plose, 2, 0 }, { pswim, 2, 0 } };
// frame 0 stands: it is what a model shows where no animation is named (a map model, a preview)
static const std::vector<animentry> md3anims = {
    { "idle|sink", 0, 2, 2 },     { "dead", 2, 1, 10 },  { "dying", 3, 3, 10 }, { "forward|backward|left|right", 6, 4, 10 },
    { "punch|shoot", 10, 3, 12 }, { "pain", 13, 2, 10 }, { "jump", 15, 2, 10 }, { "edit", 17, 1, 10 },
    { "lag", 18, 1, 10 },         { "taunt", 19, 3, 8 }, { "win", 22, 3, 8 },   { "lose", 25, 2, 6 },
    { "swim", 27, 2, 8 }
};
static std::vector<pose> md3poses(const bodyframe &b, int kind)
{
    std::vector<pose> out;
    for(const layoutrow &row : md3layout)
        for(int i = 0; i < row.frames; i++)
        {
            float t = row.kind == pdeath ? (i + 1) / float(row.frames) : i / float(row.frames);
            out.push_back(bodypose(b, kind, row.kind, t, row.variant));
        }
    return out;
}

// the loader's built-in md2 frame table: which pose each of its 198 frames shows
static std::vector<pose> md2tableposes(const bodyframe &b, int kind)
{
    struct
    {
        int first, count, posek, variant;
    } rows[] = { { 0, 40, pstand, 0 }, { 40, 6, prun, 0 },     { 46, 8, pattack, 0 }, { 54, 4, ppain, 0 },
                 { 67, 1, pjump, 0 },  { 72, 12, plag, 0 },    { 84, 11, plose, 0 },  { 95, 17, ptaunt, 0 },
                 { 112, 11, pwin, 0 }, { 162, 1, pcrouch, 0 }, { 178, 6, pdeath, 0 }, { 184, 6, pdeath, 1 },
                 { 190, 8, pdeath, 2 } };
    std::vector<pose> out(198, bodypose(b, kind, pstand, 0));
    for(auto &r : rows)
        for(int i = 0; i < r.count; i++)
        {
            float t = r.posek == pdeath ? (r.count > 1 ? i / float(r.count - 1) : 1) : i / float(r.count);
            out[r.first + i] = bodypose(b, kind, r.posek, t, r.variant);
        }
    return out;
}

// the hand's tag: on the right arm, the weapon pointing forward
static tagsource handtag(const bodyframe &b, int kind)
{
    return { "tag_weapon", kind == biped ? barmr : 2, translation(b.hand) };
}

// ---- weapons ----

struct gunshape
{
    float length, radius;
    int barrels;
};
static const char *const gunnames[7] = { "fist", "shotg", "chaing", "rocket", "rifle", "gl", "pistol" };

// a weapon along +x from the origin (the grip), scaled by k
static void addgun(mesh &m, int gun, float k, int bone, int metal, int wood, int accent, int skincol, const v3 &at = v3())
{
    auto P = [&](int colour, const v3 &o, float roll = 0, float pitch = 0, float yaw = 0)
    { return placed(bone, colour, at + o * k, roll, pitch, yaw); };
    switch(gun)
    {
        case 0: // fist: a glove with knuckles
            addbox(m, P(skincol, v3(2, 0, 0)), v3(2.5f * k, 2 * k, 2 * k));
            addbox(m, P(accent, v3(-1.5f, 0, 0)), v3(1.5f * k, 2.2f * k, 2.2f * k));
            break;
        case 1: // shotgun: two barrels over a wooden stock
            addcylinder(m, P(metal, v3(0, 0.9f, 1.5f)), 14 * k, 0.8f * k, 0.8f * k, 6);
            addcylinder(m, P(metal, v3(0, -0.9f, 1.5f)), 14 * k, 0.8f * k, 0.8f * k, 6);
            addbox(m, P(wood, v3(-2, 0, 0.5f)), v3(4 * k, 1.2f * k, 1.5f * k));
            addbox(m, P(accent, v3(3, 0, 0.5f)), v3(1.5f * k, 1.3f * k, 1 * k));
            break;
        case 2: // chaingun: six barrels around a drum
            for(int i = 0; i < 6; i++)
            {
                float a = i * 3.14159265f / 3;
                addcylinder(m, P(metal, v3(2, cosf(a) * 1.4f, 1.5f + sinf(a) * 1.4f)), 12 * k, 0.45f * k, 0.45f * k, 5);
            }
            addcylinder(m, P(accent, v3(-2, 0, 1.5f)), 5 * k, 2.6f * k, 2.6f * k, 8);
            addbox(m, P(metal, v3(-1, 0, -1.5f)), v3(1 * k, 0.8f * k, 2 * k));
            break;
        case 3: // rocket launcher: a wide tube with a sight
            addcylinder(m, P(metal, v3(-4, 0, 2)), 16 * k, 2.2f * k, 2.2f * k, 8);
            addbox(m, P(accent, v3(2, 0, 4.6f)), v3(1.5f * k, 0.5f * k, 0.5f * k));
            addbox(m, P(wood, v3(0, 0, -0.5f)), v3(1 * k, 0.8f * k, 2 * k));
            break;
        case 4: // rifle: a long thin barrel with a scope
            addcylinder(m, P(metal, v3(0, 0, 1.5f)), 20 * k, 0.5f * k, 0.4f * k, 6);
            addcylinder(m, P(accent, v3(1, 0, 3)), 6 * k, 0.8f * k, 0.8f * k, 6);
            addbox(m, P(wood, v3(-3, 0, 0.5f)), v3(4 * k, 1 * k, 1.5f * k));
            break;
        case 5: // grenade launcher: a short fat tube over a drum
            addcylinder(m, P(metal, v3(0, 0, 2)), 10 * k, 1.6f * k, 1.6f * k, 8);
            addcylinder(m, P(accent, v3(-1, 0, 0), 90, 0, 0), 3 * k, 2.5f * k, 2.5f * k, 8);
            addbox(m, P(wood, v3(-2, 0, -1)), v3(1 * k, 0.8f * k, 2 * k));
            break;
        case 6: // pistol: a slide over a grip
            addbox(m, P(metal, v3(2.5f, 0, 1.5f)), v3(3.5f * k, 0.7f * k, 1 * k));
            addbox(m, P(accent, v3(0, 0, -0.5f)), v3(0.9f * k, 0.6f * k, 2 * k));
            break;
    }
}

static void makeweapons()
{
    for(int gun = 0; gun < 7; gun++)
    {
        std::string hud = std::string("hudguns/") + gunnames[gun], vwep = std::string("vwep/") + gunnames[gun];
        colours c;
        int metal = c.add(110, 115, 125), wood = c.add(120, 80, 45), accent = c.add(200, 140, 40), skincol = c.add(220, 175, 135);
        // the view weapon: in front of the eye, to the right and below, drawn in its own frames: 0 at
        // rest, 1-6 the shot (a kick back and a return)
        mesh m;
        addgun(m, gun, 1, 0, metal, wood, accent, skincol, v3(8, -5, -6));
        if(gun) addbox(m, placed(0, skincol, v3(8, -5, -7.5f)), v3(1.5f, 1.3f, 1.3f));
        rig r = onebone();
        std::vector<pose> poses(7, pose(1));
        for(int f = 1; f < 7; f++)
        {
            float kick = sinf(3.14159265f * f / 7);
            poses[f].offset = gun ? v3(-2.5f * kick, 0, 0) : v3(5 * kick, 0, 0);
            if(gun) poses[f].angles[0].y = -8 * kick;
            if(gun == 2) poses[f].angles[0].x = 60.0f * f;
        }
        putmd2(hud, m, r, poses, { { "gun idle", 0, 1, 10 }, { "gun shoot", 1, 6, 10 } });
        putskin(hud, c.p);
        putskin(hud + "/blue", tinted(c.p, accent, 60, 90, 230));
        putskin(hud + "/red", tinted(c.p, accent, 220, 50, 40));
        // the held weapon: the same shape, smaller, from the grip forward
        mesh w;
        addgun(w, gun, 0.5f, 0, metal, wood, accent, skincol);
        putstatic(vwep, w, c.p);
    }
}

// the rpg player's sword along the frame's x axis from the grip: a brass pommel and guard round a
// leather grip, a broad steel blade with its flat across the frame's y axis and a pointed tip
static void addsword(mesh &m, const xform &frame, float k, int steel, int brass, int leather)
{
    auto P = [&](int colour, const v3 &o)
    {
        place p;
        p.at = frame.then(translation(o * k));
        p.colour = colour;
        return p;
    };
    const float blade = 18;
    addbox(m, P(brass, v3(-4.6f, 0, 0)), v3(0.8f * k, 0.8f * k, 0.8f * k));
    addcylinder(m, P(leather, v3(-4, 0, 0)), 4 * k, 0.55f * k, 0.6f * k, 6);
    addbox(m, P(brass, v3(0.4f, 0, 0)), v3(0.4f * k, 3 * k, 0.6f * k));
    addbox(m, P(steel, v3(0.8f + blade / 2, 0, 0)), v3(blade / 2 * k, 1 * k, 0.25f * k));
    // the tip: a flat point on both faces of the blade and its two edges closed
    place tip = P(steel, v3(0.8f + blade, 0, 0));
    v3 a(0, -1 * k, 0.25f * k), b(0, 1 * k, 0.25f * k), c(3 * k, 0, 0), a2(0, -1 * k, -0.25f * k), b2(0, 1 * k, -0.25f * k);
    addtri(m, tip, a, c, b);
    addtri(m, tip, b2, c, a2);
    addtri(m, tip, a2, c, a);
    addtri(m, tip, b, c, b2);
}

// the rpg player's sword: "hudguns/sword" held up before the eye to the right, its grip below the HUD
// frame and its blade rising above it (frames 0 at rest, 1-6 a slash down to the left about the grip),
// and "vwep/sword", the same sword smaller from the grip forward, for the one lying in the world
static void makesword()
{
    colours c;
    int steel = c.add(200, 206, 216), brass = c.add(190, 150, 60), leather = c.add(95, 58, 32);
    const v3 grip(9, -7.5f, -6.5f);
    mesh m;
    addsword(m, translation(grip).then(rotation(0, -40, 25)), 0.45f, steel, brass, leather);
    rig r;
    r.bones.push_back({ -1, grip });
    std::vector<pose> poses(7, pose(1));
    for(int f = 1; f < 7; f++)
    {
        float swing = sinf(3.14159265f * f / 7);
        poses[f].angles[0] = v3(-45 * swing, 35 * swing, 20 * swing);
    }
    putmd2("hudguns/sword", m, r, poses, { { "gun idle", 0, 1, 10 }, { "gun shoot", 1, 6, 10 } });
    putskin("hudguns/sword", c.p);
    mesh w;
    addsword(w, xform(), 0.5f, steel, brass, leather);
    putstatic("vwep/sword", w, c.p);
}

// ---- players and monsters ----

static void makeplayers()
{
    // mrfixit: a mechanic in orange overalls with goggles; the team stripe on the chest is the tint
    colours c;
    bodyspec s = bodycolours(
        c, { { 225, 180, 140 }, { 230, 120, 30 }, { 70, 70, 90 }, { 240, 240, 240 }, { 60, 50, 40 }, { 120, 200, 230 } });
    bodyframe b = buildbody(s);
    std::vector<pose> poses = md3poses(b, biped);
    std::vector<tagsource> tags = { handtag(b, biped),
                                    { "tag_powerup", bhead, translation(v3(0, 0, 0.98f * s.height)) },
                                    { "tag_shield", btorso, translation(v3(0, 0, 0.62f * s.height)) } };
    putmd3("mrfixit", { b.m }, b.r, poses, tags, md3anims);
    putskin("mrfixit", c.p);
    putmd3variant("mrfixit/blue", md3anims);
    putskin("mrfixit/blue", tinted(c.p, s.team, 50, 80, 230));
    putmd3variant("mrfixit/red", md3anims);
    putskin("mrfixit/red", tinted(c.p, s.team, 220, 40, 30));

    // the attachments at those tags, each around its tag's origin
    colours h;
    int horn = h.add(240, 230, 200), glow = h.add(120, 60, 220);
    mesh horns;
    for(int side = -1; side <= 1; side += 2)
    {
        addcylinder(horns, placed(0, horn, v3(0, side * 4.0f, 0), 0, -60, side * 30.0f), 7, 1.5f, 0, 6);
        addsphere(horns, placed(0, glow, v3(0, side * 4.0f, 0)), v3(1.6f, 1.6f, 1.6f), 3, 6);
    }
    putstatic("mrfixit/horns", horns, h.p);
    mesh spheres;
    for(int i = 0; i < 3; i++)
    {
        float a = i * 2 * 3.14159265f / 3;
        addsphere(spheres, placed(0, glow, v3(cosf(a) * 8, sinf(a) * 8, 2)), v3(2, 2, 2), 4, 6);
    }
    putstatic("quadspheres", spheres, h.p);
    // armour: a vest around the torso (one mesh, three skins); the shield: a round plate
    colours a;
    int plate = a.add(60, 90, 220), rim = a.add(200, 200, 210);
    mesh vest;
    addbox(vest, placed(0, plate, v3(0, 0, 0)), v3(7, 11, 8));
    addbox(vest, placed(0, rim, v3(0, 0, 8.5f)), v3(7.2f, 11.2f, 0.6f));
    rig one = onebone();
    putmd2("mrfixit/armor", vest, one, stillframes(one, 1));
    mesh shield;
    addcylinder(shield, placed(0, plate, v3(4, 0, 0)), 1.5f, 9, 9, 10);
    addcylinder(shield, placed(0, rim, v3(5.5f, 0, 0)), 0.6f, 3, 3, 8);
    putmd2("shield", shield, one, stillframes(one, 1));
    const int armourtints[3][3] = { { 60, 90, 220 }, { 60, 190, 70 }, { 240, 210, 40 } };
    const char *armournames[3] = { "blue", "green", "yellow" };
    for(int i = 0; i < 3; i++)
    {
        putskin(std::string("mrfixit/armor/") + armournames[i],
                tinted(a.p, plate, armourtints[i][0], armourtints[i][1], armourtints[i][2]));
        putskin(std::string("shield/") + armournames[i],
                tinted(a.p, plate, armourtints[i][0], armourtints[i][1], armourtints[i][2]));
    }
}

// ironsnout: an armoured biped with a pig's snout, as md5: one md5mesh, an md5anim per animation of
// the md3 layout, and three joints without weights that carry the tags
static void makeironsnout()
{
    colours c;
    bodyspec s = bodycolours(
        c, { { 160, 165, 175 }, { 110, 115, 130 }, { 70, 75, 90 }, { 230, 230, 230 }, { 50, 50, 60 }, { 240, 60, 40 } });
    s.extras = [](mesh &m, const bodyspec &sp)
    {
        addbox(m, placed(bhead, sp.metal, v3(0.09f * 60 + 2, 0, 0.86f * 60)), v3(2, 3, 2.2f));
        addbox(m, placed(bhead, sp.skin, v3(0, 0, 0.98f * 60)), v3(4, 5, 0.8f));
    };
    bodyframe b = buildbody(s);
    b.r.bones.push_back({ barmr, b.hand });
    b.r.bones.push_back({ bhead, v3(0, 0, 0.98f * s.height) });
    b.r.bones.push_back({ btorso, v3(0, 0, 0.62f * s.height) });
    std::vector<md5joint> joints;
    const char *names[] = { "root", "torso", "head", "rightarm", "leftarm", "rightleg", "leftleg", "hand", "headtop", "chest" };
    for(size_t i = 0; i < b.r.bones.size(); i++) joints.push_back({ names[i], b.r.bones[i].parent });
    std::string text, why;
    if(!writemd5mesh(b.m, b.r, joints, "skin.png", text, why))
    {
        fail("ironsnout", why);
        return;
    }
    puttext("ironsnout", "ironsnout.md5mesh", text);
    // the fuzzing seed: the same skeleton with the first two triangles of each bone, so that every
    // joint still carries weights while a mutated copy stays small enough to read quickly
    mesh seed;
    std::vector<int> kept(b.r.bones.size(), 0), remap(b.m.verts.size(), -1);
    for(size_t t = 0; t + 2 < b.m.tris.size(); t += 3)
    {
        int &n = kept[b.m.verts[b.m.tris[t]].bone];
        if(n >= 2) continue;
        n++;
        for(int k = 0; k < 3; k++)
        {
            int &v = remap[b.m.tris[t + k]];
            if(v < 0)
            {
                v = int(seed.verts.size());
                seed.verts.push_back(b.m.verts[b.m.tris[t + k]]);
            }
            seed.tris.push_back(v);
        }
    }
    if(!writemd5mesh(seed, b.r, joints, "skin.png", ironsnoutmesh, why)) fail("ironsnout seed", why);
    // one md5anim per row of the layout, named by its first animation
    const char *files[] = { "idle", "dead", "dying", "run", "attack", "pain", "jump",
                            "edit", "lag",  "taunt", "win", "lose",   "swim" };
    std::string lines;
    int row = 0;
    for(const layoutrow &l : md3layout)
    {
        std::vector<pose> poses;
        for(int i = 0; i < l.frames; i++)
            poses.push_back(
                bodypose(b, biped, l.kind, l.kind == pdeath ? (i + 1) / float(l.frames) : i / float(l.frames), l.variant));
        if(!writemd5anim(b.r, joints, poses, text, why))
        {
            fail("ironsnout", why);
            return;
        }
        puttext("ironsnout", std::string(files[row]) + ".md5anim", text);
        char line[160];
        snprintf(line, sizeof(line), "md5anim \"%s\" %%s%s.md5anim %g\n", md3anims[row].pattern, files[row], md3anims[row].speed);
        lines += line;
        row++;
    }
    auto cfg = [&](const char *prefix)
    {
        std::string out = std::string("// ironsnout, written by tools/genmodels.cpp\nmd5load ") + prefix +
                          "ironsnout.md5mesh\n"
                          "md5skin \"*\" skin.png\nmd5tag hand tag_weapon\nmd5tag headtop tag_powerup\nmd5tag chest tag_shield\n";
        char line[200];
        for(size_t at = 0, next; (next = lines.find('\n', at)) != std::string::npos; at = next + 1)
        {
            snprintf(line, sizeof(line), lines.substr(at, next - at + 1).c_str(), prefix);
            out += line;
        }
        return out;
    };
    puttext("ironsnout", "md5.cfg", cfg(""));
    putskin("ironsnout", c.p);
    puttext("ironsnout/blue", "md5.cfg", cfg("../"));
    putskin("ironsnout/blue", tinted(c.p, s.team, 50, 80, 230));
    puttext("ironsnout/red", "md5.cfg", cfg("../"));
    putskin("ironsnout/red", tinted(c.p, s.team, 220, 40, 30));
}

// one monster: its body, colours and, when it carries one, its weapon model
struct monsterspec
{
    const char *name;
    int kind;
    float height, width;
    int skin[3], cloth[3], legs[3];
    int weapon; // gun shape of its weapon model, -1 none
    std::function<void(mesh &, const bodyspec &)> extras;
};

static void makemonsters()
{
    const monsterspec monsters[] = {
        { "rhino",
          quadruped,
          40,
          1.2f,
          { 150, 150, 150 },
          { 120, 120, 125 },
          { 100, 100, 105 },
          -1,
          [](mesh &m, const bodyspec &s) { addcylinder(m, placed(2, s.metal, v3(26, 0, 20)), 8, 2.5f, 0, 6); } },
        { "rat",
          biped,
          56,
          1.0f,
          { 150, 120, 110 },
          { 90, 70, 60 },
          { 70, 55, 45 },
          1,
          [](mesh &m, const bodyspec &s)
          {
              addcylinder(m, placed(btorso, s.skin, v3(-4, 0, 26), 0, 30, 180), 18, 1.2f, 0.3f, 5);
              addsphere(m, placed(bhead, s.skin, v3(0, -5, 56)), v3(1.5f, 3, 3), 3, 6);
              addsphere(m, placed(bhead, s.skin, v3(0, 5, 56)), v3(1.5f, 3, 3), 3, 6);
          } },
        { "slith",
          biped,
          64,
          0.9f,
          { 80, 150, 90 },
          { 50, 110, 70 },
          { 40, 90, 60 },
          4,
          [](mesh &m, const bodyspec &s)
          { addcylinder(m, placed(btorso, s.cloth, v3(-5, 0, 28), 0, 60, 180), 24, 4, 0.5f, 6); } },
        { "bauul",
          biped,
          80,
          1.4f,
          { 170, 60, 50 },
          { 110, 40, 35 },
          { 80, 30, 25 },
          3,
          [](mesh &m, const bodyspec &s)
          {
              for(int side = -1; side <= 1; side += 2)
                  addcylinder(m, placed(bhead, s.metal, v3(0, side * 6.0f, 76), 0, -50, side * 40.0f), 10, 2, 0, 6);
          } },
        { "hellpig",
          quadruped,
          36,
          1.0f,
          { 230, 150, 150 },
          { 200, 110, 110 },
          { 150, 80, 80 },
          -1,
          [](mesh &m, const bodyspec &s) { addcylinder(m, placed(2, s.skin, v3(24, 0, 18)), 4, 2.5f, 2.5f, 6); } },
        { "knight",
          biped,
          66,
          1.1f,
          { 190, 195, 205 },
          { 150, 155, 170 },
          { 120, 125, 140 },
          2,
          [](mesh &m, const bodyspec &s) { addcylinder(m, placed(bhead, s.team, v3(0, 0, 62), 0, -90, 0), 6, 1, 0.2f, 4); } },
        { "goblin",
          biped,
          44,
          0.9f,
          { 110, 160, 60 },
          { 120, 90, 50 },
          { 90, 70, 40 },
          5,
          [](mesh &m, const bodyspec &s)
          {
              for(int side = -1; side <= 1; side += 2)
                  addcylinder(m, placed(bhead, s.skin, v3(0, side * 3.5f, 41), 0, 0, side * 90.0f), 5, 1.5f, 0, 4);
          } },
        { "spider", arachnid, 40, 1.0f, { 50, 40, 40 }, { 70, 50, 50 }, { 40, 30, 30 }, -1, nullptr },
    };
    for(const monsterspec &ms : monsters)
    {
        colours c;
        bodyspec s = bodycolours(c, { { ms.skin[0], ms.skin[1], ms.skin[2] },
                                      { ms.cloth[0], ms.cloth[1], ms.cloth[2] },
                                      { ms.legs[0], ms.legs[1], ms.legs[2] },
                                      { 200, 60, 40 },
                                      { 225, 220, 200 },
                                      { 250, 230, 60 } });
        s.kind = ms.kind;
        s.height = ms.height;
        s.width = ms.width;
        s.extras = ms.extras;
        bodyframe b = buildbody(s);
        std::string name = std::string("monster/") + ms.name;
        std::vector<tagsource> tags;
        if(ms.weapon >= 0) tags.push_back(handtag(b, ms.kind));
        putmd3(name, { b.m }, b.r, md3poses(b, ms.kind), tags, md3anims);
        putskin(name, c.p);
        if(ms.weapon >= 0)
        {
            colours g;
            int metal = g.add(90, 90, 100), wood = g.add(100, 70, 40), accent = g.add(180, 60, 40),
                skincol = g.add(200, 160, 120);
            mesh w;
            addgun(w, ms.weapon, 0.6f * ms.height / 60, 0, metal, wood, accent, skincol);
            putstatic(name + "/vwep", w, g.p);
        }
    }

    // the ogro: broad and green with horns, on the loader's built-in md2 frames; its club follows
    // the right hand through the same frames
    colours c;
    bodyspec s =
        bodycolours(c, { { 100, 150, 70 }, { 110, 80, 50 }, { 80, 60, 40 }, { 150, 120, 60 }, { 60, 50, 40 }, { 250, 220, 60 } });
    s.height = 64;
    s.width = 1.3f;
    s.extras = [](mesh &m, const bodyspec &sp)
    {
        for(int side = -1; side <= 1; side += 2)
            addcylinder(m, placed(bhead, sp.metal + 0, v3(0, side * 5.0f, 60), 0, -70, side * 35.0f), 8, 2, 0, 6);
    };
    bodyframe b = buildbody(s);
    std::vector<pose> frames = md2tableposes(b, biped);
    putmd2("monster/ogro", b.m, b.r, frames);
    putskin("monster/ogro", c.p);
    putskin("monster/ogro/blue", tinted(tinted(c.p, s.team, 50, 80, 230), s.cloth, 40, 60, 150));
    putskin("monster/ogro/red", tinted(tinted(c.p, s.team, 220, 40, 30), s.cloth, 150, 40, 35));
    colours g;
    int wood = g.add(110, 75, 40), spike = g.add(200, 200, 200);
    mesh club;
    place grip = placed(barmr, wood, b.hand, 0, 0, 0);
    addcylinder(club, grip, 18, 1.2f, 2.8f, 6);
    addsphere(club, placed(barmr, spike, b.hand + v3(18, 0, 0)), v3(3, 3, 3), 3, 6);
    putmd2("monster/ogro/vwep", club, b.r, frames);
    putskin("monster/ogro/vwep", g.p);
}

// ---- items, projectiles, gibs, debris, bases, flags ----

static void makeitems()
{
    colours c;
    int brass = c.add(200, 160, 60), red = c.add(200, 40, 30), grey = c.add(130, 135, 145), green = c.add(60, 170, 70),
        white = c.add(240, 240, 240), yellow = c.add(240, 210, 40), blue = c.add(60, 90, 220), orange = c.add(240, 130, 30),
        dark = c.add(50, 50, 55), wood = c.add(130, 90, 50), purple = c.add(150, 70, 220), leaf = c.add(40, 150, 40),
        cloth = c.add(170, 140, 90);
    auto ammo = [&](const char *name, int colour, int count, float len, float r)
    {
        mesh m;
        addbox(m, placed(0, dark, v3(0, 0, 2)), v3(9, 6, 2));
        for(int i = 0; i < count; i++)
            addcylinder(m, placed(0, colour, v3(-6 + 12.0f * i / (count > 1 ? count - 1 : 1), 0, 4), 0, -90, 0), len, r, r * 0.7f,
                        6);
        putstatic(name, m, c.p);
    };
    ammo("ammo/shells", red, 4, 8, 1.6f);
    ammo("ammo/bullets", brass, 6, 7, 1);
    ammo("ammo/rockets", grey, 3, 12, 2);
    ammo("ammo/rrounds", brass, 4, 12, 0.8f);
    ammo("ammo/grenades", green, 3, 5, 2.5f);
    ammo("ammo/cartridges", yellow, 5, 5, 1.1f);
    { // health: a white box with a red cross
        mesh m;
        addbox(m, placed(0, white, v3(0, 0, 6)), v3(6, 6, 6));
        addbox(m, placed(0, red, v3(0, 0, 6)), v3(6.2f, 1.8f, 4.5f));
        addbox(m, placed(0, red, v3(0, 0, 6)), v3(6.2f, 4.5f, 1.8f));
        addbox(m, placed(0, red, v3(0, 0, 6)), v3(1.8f, 6.2f, 4.5f));
        putstatic("health", m, c.p);
    }
    { // health boost: a tall glowing flask
        mesh m;
        addcylinder(m, placed(0, red, v3(0, 0, 0), 0, -90, 0), 10, 5, 5, 8);
        addcylinder(m, placed(0, white, v3(0, 0, 10), 0, -90, 0), 6, 2, 2, 6);
        addsphere(m, placed(0, yellow, v3(0, 0, 17)), v3(2.5f, 2.5f, 2.5f), 3, 6);
        putstatic("boost", m, c.p);
    }
    { // armour: a vest on a stand, one mesh in two skins
        mesh m;
        addbox(m, placed(0, green, v3(0, 0, 10)), v3(4, 8, 8));
        addbox(m, placed(0, dark, v3(0, 0, 1)), v3(5, 5, 1));
        addbox(m, placed(0, grey, v3(0, 0, 1.5f)), v3(1, 1, 2));
        putstatic("armor/green", m, c.p);
        putmd2("armor/yellow", m, onebone(), stillframes(onebone(), 1));
        putskin("armor/yellow", tinted(c.p, green, 240, 210, 40));
    }
    { // quad damage: a purple cube standing on a corner inside a ring
        mesh m;
        addbox(m, placed(0, purple, v3(0, 0, 10), 45, 35, 0), v3(5, 5, 5));
        addcylinder(m, placed(0, white, v3(0, 0, 10), 0, 0, 90), 1, 9, 9, 10);
        putstatic("quad", m, c.p);
    }
    { // teleporter: a low pad with a ring of posts
        mesh m;
        addcylinder(m, placed(0, grey, v3(0, 0, 0), 0, -90, 0), 2, 16, 16, 12);
        addcylinder(m, placed(0, blue, v3(0, 0, 2), 0, -90, 0), 0.5f, 13, 13, 12);
        for(int i = 0; i < 6; i++)
        {
            float a = i * 3.14159265f / 3;
            addbox(m, placed(0, white, v3(cosf(a) * 14, sinf(a) * 14, 6)), v3(1, 1, 4));
        }
        putstatic("teleporter", m, c.p);
    }
    { // carrot: an orange cone with leaves
        mesh m;
        addcylinder(m, placed(0, orange, v3(0, 0, 14), 0, 90, 0), 14, 3, 0, 8);
        for(int i = 0; i < 3; i++) addbox(m, placed(0, leaf, v3(0, 0, 17), 0, 0, i * 60.0f), v3(0.5f, 2, 3));
        putstatic("carrot", m, c.p);
    }
    { // respawn point: a pole with a pennant
        mesh m;
        addbox(m, placed(0, grey, v3(0, 0, 12)), v3(0.8f, 0.8f, 12));
        addbox(m, placed(0, yellow, v3(0, 5, 20)), v3(0.3f, 4.5f, 3));
        addcylinder(m, placed(0, dark, v3(0, 0, 0), 0, -90, 0), 1, 5, 5, 8);
        putstatic("checkpoint", m, c.p);
    }
    { // projectiles: a grenade and a rocket along +x
        mesh g;
        addsphere(g, placed(0, green, v3()), v3(2.5f, 2.5f, 2.5f), 4, 8);
        addbox(g, placed(0, grey, v3(0, 0, 2.5f)), v3(0.8f, 0.8f, 1));
        putstatic("projectiles/grenade", g, c.p);
        mesh r;
        addcylinder(r, placed(0, grey, v3(-6, 0, 0)), 10, 1.5f, 1.5f, 8);
        addcylinder(r, placed(0, red, v3(4, 0, 0)), 4, 1.5f, 0, 8);
        for(int i = 0; i < 4; i++) addbox(r, placed(0, dark, v3(-5, 0, 0), i * 90.0f, 0, 0), v3(1.5f, 0.3f, 3));
        putstatic("projectiles/rocket", r, c.p);
    }
    { // gibs: a chunk and a bone
        mesh chunk;
        addsphere(chunk, placed(0, red, v3()), v3(2.5f, 2, 1.8f), 3, 5);
        putstatic("gibc", chunk, c.p);
        mesh bone;
        addcylinder(bone, placed(0, white, v3(-3, 0, 0)), 6, 0.7f, 0.7f, 5);
        addsphere(bone, placed(0, white, v3(-3, 0, 0)), v3(1.3f, 1.3f, 1.3f), 3, 5);
        addsphere(bone, placed(0, white, v3(3, 0, 0)), v3(1.3f, 1.3f, 1.3f), 3, 5);
        putstatic("gibh", bone, c.p);
    }
    // debris: stone shards and barrel staves, four of each
    for(int i = 1; i <= 4; i++)
    {
        mesh stone;
        addbox(stone, placed(0, grey, v3(), 15.0f * i, 25.0f * i, 40.0f * i), v3(1 + 0.4f * i, 1.5f, 0.8f + 0.3f * i));
        char name[48];
        snprintf(name, sizeof(name), "debris/debris%02d", i);
        putstatic(name, stone, c.p);
        mesh stave;
        addbox(stave, placed(0, i & 1 ? red : dark, v3(), 0, 0, 20.0f * i), v3(0.6f, 1.5f + 0.3f * i, 3 + 0.5f * i));
        snprintf(name, sizeof(name), "barreldebris/debris%02d", i);
        putstatic(name, stave, c.p);
    }
    { // capture bases: a plinth with a beacon, one mesh in three skins
        mesh m;
        addcylinder(m, placed(0, grey, v3(0, 0, 0), 0, -90, 0), 4, 14, 12, 10);
        addcylinder(m, placed(0, white, v3(0, 0, 4), 0, -90, 0), 16, 2, 1.5f, 8);
        addsphere(m, placed(0, yellow, v3(0, 0, 22)), v3(4, 4, 4), 4, 8);
        rig one = onebone();
        putmd2("base", m, one, stillframes(one, 1));
        putskin("base/neutral", c.p);
        putskin("base/red", tinted(c.p, yellow, 220, 40, 30));
        putskin("base/blue", tinted(c.p, yellow, 50, 80, 230));
        // flags: a pole with a cloth, red and blue
        mesh f;
        addcylinder(f, placed(0, grey, v3(0, 0, 0), 0, -90, 0), 36, 0.8f, 0.8f, 6);
        addbox(f, placed(0, red, v3(0, 7, 30)), v3(0.3f, 7, 5));
        addcylinder(f, placed(0, dark, v3(0, 0, 0), 0, -90, 0), 1, 4, 4, 8);
        putmd2("flags", f, one, stillframes(one, 1));
        putskin("flags/red", c.p);
        putskin("flags/blue", tinted(c.p, red, 50, 80, 230));
    }
    { // the rpg's money bag: a sack tied at the top
        mesh m;
        addsphere(m, placed(0, cloth, v3(0, 0, 6)), v3(6, 6, 6), 5, 8);
        addcylinder(m, placed(0, wood, v3(0, 0, 11), 0, -90, 0), 2, 2, 2.5f, 6);
        addsphere(m, placed(0, yellow, v3(0, 0, 14)), v3(2.5f, 2.5f, 1.5f), 3, 6);
        putstatic("pallow/moneybag", m, c.p);
    }
}

// our map models: a box (obj), a barrel (md3), a platform, an elevator and the exit (md2); and the
// crate of the test maps
static void makemapmodels()
{
    colours c;
    int wood = c.add(150, 104, 58), frame = c.add(100, 66, 34), red = c.add(180, 40, 30), steel = c.add(120, 125, 135),
        yellow = c.add(230, 190, 40), dark = c.add(50, 50, 55), green = c.add(60, 200, 90);
    {
        mesh m;
        addbox(m, placed(0, wood, v3(0, 0, 16)), v3(16, 16, 16));
        for(int i = 0; i < 4; i++) addbox(m, placed(0, frame, v3(0, 0, 16), 0, 0, i * 90.0f), v3(16.3f, 2, 16.3f));
        putobj("mapmodels/box", m, c.p, "a wooden box, 32 file units wide, standing on its origin");
    }
    {
        mesh m;
        m.name = "barrel";
        addcylinder(m, placed(0, red, v3(0, 0, 0), 0, -90, 0), 28, 9, 9, 10);
        addcylinder(m, placed(0, dark, v3(0, 0, 6), 0, -90, 0), 2, 9.3f, 9.3f, 10);
        addcylinder(m, placed(0, dark, v3(0, 0, 20), 0, -90, 0), 2, 9.3f, 9.3f, 10);
        rig one = onebone();
        putmd3("mapmodels/barrel", { m }, one, stillframes(one, 1), {}, {});
        putskin("mapmodels/barrel", c.p);
    }
    {
        mesh m;
        addbox(m, placed(0, steel, v3(0, 0, -2)), v3(32, 32, 2));
        for(int i = 0; i < 4; i++) addbox(m, placed(0, yellow, v3(0, 0, -2), 0, 0, i * 90.0f), v3(32.3f, 2, 2.3f));
        putstatic("mapmodels/platform", m, c.p);
        mesh e;
        addbox(e, placed(0, steel, v3(0, 0, -2)), v3(24, 24, 2));
        addbox(e, placed(0, dark, v3(0, 0, -4.5f)), v3(22, 22, 0.5f));
        for(int i = 0; i < 4; i++) addbox(e, placed(0, yellow, v3(22, 0, 4), 0, 0, i * 90.0f), v3(1, 24, 6));
        putstatic("mapmodels/elevator", e, c.p);
    }
    { // the exit: a door frame with a glowing panel
        mesh m;
        addbox(m, placed(0, steel, v3(0, -20, 28)), v3(4, 4, 28));
        addbox(m, placed(0, steel, v3(0, 20, 28)), v3(4, 4, 28));
        addbox(m, placed(0, steel, v3(0, 0, 58)), v3(4, 24, 4));
        addbox(m, placed(0, green, v3(0, 0, 28)), v3(1, 16, 26));
        putstatic("mapmodels/exit", m, c.p);
    }
}

// the crate of the test maps: a 16-unit box on its origin with a wooden skin of six faces
static bool writecrateskin(const std::string &path)
{
    const int face = 32;
    image img(6 * face, face);
    const unsigned char board[3] = { 150, 104, 58 }, gap[3] = { 84, 56, 30 }, frame[3] = { 112, 74, 38 };
    for(int f = 0; f < 6; f++)
        for(int y = 0; y < face; y++)
            for(int x = 0; x < face; x++)
            {
                const unsigned char *c = board;
                bool edge = x < 3 || y < 3 || x >= face - 3 || y >= face - 3;
                bool brace = abs(x - y) < 2 || abs(x - (face - 1 - y)) < 2;
                if(edge || brace) c = frame;
                else if(y % 8 == 0) c = gap;
                int grain = ((x * 7 + y * 13 + f * 5) % 11) - 5;
                unsigned char *p = img.at(f * face + x, y);
                for(int k = 0; k < 3; k++) p[k] = (unsigned char)(c[k] + grain);
                p[3] = 255;
            }
    return writepng(path.c_str(), img, false);
}

// md3 seeds: a two-frame tagged pyramid in one surface, and a two-surface file without tags
static bool writemd3seeds(const std::string &seeds)
{
    makefolders(seeds);
    md3source tagged;
    tagged.frames = 2;
    tagged.tagcount = 2;
    for(int f = 0; f < 2; f++)
    {
        md3tagsource t;
        t.name = f ? "" : "tag_weapon";
        t.origin[0] = 4.0f + f;
        tagged.tags.push_back(t);
        t.name = f ? "" : "tag_head";
        t.origin[2] = 8;
        tagged.tags.push_back(t);
    }
    md3surfacesource pyramid;
    pyramid.name = "body";
    pyramid.tris = { 0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2 };
    pyramid.texcoords = { 0.5f, 0, 0, 1, 1, 1, 0.5f, 0.5f };
    for(int f = 0; f < 2; f++)
        for(int v = 0; v < 4; v++)
            pyramid.verts.push_back({ int16_t(v * 64 - 96),
                                      int16_t((v & 1) * 128),
                                      int16_t(f * 32 + (v == 0) * 256),
                                      { uint8_t(v * 60), uint8_t(f * 100) } });
    tagged.surfaces.push_back(pyramid);
    md3source two;
    two.surfaces.push_back(pyramid);
    two.surfaces[0].verts.resize(4);
    two.surfaces.push_back(two.surfaces[0]);
    two.surfaces[1].name = "head";
    return writebytessafely(seeds + "/tagged", writemd3(tagged)) && writebytessafely(seeds + "/twosurfaces", writemd3(two));
}

// obj seeds: a textured cube in two groups, and faces with negative, empty and missing references
static bool writeobjseeds(const std::string &seeds)
{
    makefolders(seeds);
    std::string cube = "# cube\n";
    for(int i = 0; i < 8; i++)
        cube += "v " + std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i >> 2) + "\n";
    cube += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nvn 0 0 -1\n";
    cube += "g top\nf 5/1/1 6/2/1 8/3/1 7/4/1\ng bottom\nf 1/1/2 3/4/2 4/3/2 2/2/2\ns off\nusemtl none\n";
    std::string odd = "v 1 2 3\nv -1 0.5e1 x\nv 0 0 0\nvt 0.25\nf -3 -2 -1\nf 1//1 2/1/ 3/-1/-1/ 9\nf 1 2\ng\nf 0 1 2 3 -4";
    return writetextsafely(seeds + "/cube", cube) && writetextsafely(seeds + "/odd", odd);
}

int main(int argc, char **argv)
{
    root = argc > 1 ? argv[1] : ".";
    // bytes 0..255 span 64 file units; the loader's quarter scale makes that 16 world units
    const float translate[3] = { -32, -32, 0 };
    std::string crate = folderof("crate");
    if(!writebytessafely(crate + "/tris.md2", writemd2(md2box(1, 64.0f / 255, translate))) ||
       !writecrateskin(crate + "/skin.png"))
        fail("crate", "cannot write it");
    makeweapons();
    makesword();
    makeplayers();
    makeironsnout();
    makemonsters();
    makeitems();
    makemapmodels();
    if(argc > 2 && std::string(argv[2]) == "--corpus")
    {
        std::string seeds = root + "/tests/fuzz/corpus/md2";
        makefolders(seeds);
        // a two-frame box, a strip, fans and the crate
        const float none[3] = { 0, 0, 0 };
        md2source strip, fan;
        md2frame f;
        for(int i = 0; i < 5; i++)
            f.verts.push_back({ uint8_t(i * 40), uint8_t(i & 1 ? 200 : 0), uint8_t(i * 7), uint8_t(i * 30) });
        strip.frames.push_back(f);
        strip.frames.push_back(f);
        fan = strip;
        md2command c;
        for(int i = 0; i < 5; i++) c.refs.push_back({ i * 0.25f, (i & 1) * 1.0f, i });
        strip.commands.push_back(c);
        c.fan = true;
        fan.commands.push_back(c);
        fan.commands.push_back(c);
        bool ok = writebytessafely(seeds + "/box2", writemd2(md2box(2, 1, none))) &&
                  writebytessafely(seeds + "/strip", writemd2(strip)) && writebytessafely(seeds + "/fans", writemd2(fan)) &&
                  writebytessafely(seeds + "/crate", writemd2(md2box(1, 64.0f / 255, translate))) &&
                  writemd3seeds(root + "/tests/fuzz/corpus/md3") && writeobjseeds(root + "/tests/fuzz/corpus/obj") &&
                  writetextsafely(root + "/tests/fuzz/corpus/md5mesh/ironsnout", ironsnoutmesh);
        if(!ok) fail("seeds", "cannot write them");
    }
    return failed ? 1 : 0;
}
