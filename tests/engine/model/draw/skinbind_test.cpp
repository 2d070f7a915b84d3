// Skin binding and key-frame group drawing against the recording GL shim: what reaches GL for a
// skin on each render path, the fixed-function units, the vertex layout and the tangent attribute.
#include <gtest/gtest.h>
#include "tests/support/glrecorder.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modeldraw.h"
#include "engine/model/modelhooks.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/glstate.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texrecord.h"
#include "engine/render/worldpass.h"
#include <cstring>

namespace
{
struct skinbind : testing::Test
{
    glrecording rec;
    texrecord wood, glass, masks;
    skinbind()
    {
        wood.kind = glass.kind = masks.kind = teximage;
        wood.bpp = 24;
        wood.gltex = 7;
        glass.bpp = 32;
        glass.gltex = 8;
        masks.bpp = 24;
        masks.gltex = 9;
        maxtmus = 4;
        resettexunitstates();
    }
    ~skinbind() override
    {
        renderpath = 0;
        reflecting = false;
        fullbrightmodels = 0;
        lightmodels = glowmodels = bumpmodels = 1;
        maxtmus = 1;
    }
    // calls of one entry point with a first argument
    int calls(const char *fn, unsigned arg)
    {
        int n = 0;
        for(int i = 0; i < rec.count(); i++)
            if(!strcmp(rec.at(i).fn, fn) && rec.at(i).args[0] == arg) n++;
        return n;
    }
    // whether a texenvi call set a name to a value
    bool texenvset(unsigned name, unsigned value)
    {
        for(int i = 0; i < rec.count(); i++)
            if(!strcmp(rec.at(i).fn, "texenvi") && rec.at(i).args[1] == name && rec.at(i).args[2] == value) return true;
        return false;
    }
};

partpose posewith(int animcode)
{
    partpose p;
    p.animcode = animcode;
    return p;
}
} // namespace

TEST_F(skinbind, twomeshesofonetexturebinditonceperbatch)
{
    modelskin a, b;
    a.texture = b.texture = &wood;
    partpose p;
    for(int path : { 0, 2 })
    {
        renderpath = path;
        rec.clear();
        beginbatchdraw();
        bindskin(a, p);
        bindskin(b, p);
        EXPECT_EQ(rec.count("bindtexture"), 1) << rec.describe();
        endbatchdraw();
        // a new batch has forgotten it
        beginbatchdraw();
        bindskin(b, p);
        EXPECT_EQ(rec.count("bindtexture"), 2) << rec.describe();
        endbatchdraw();
    }
}

// the shader path's values: a fullbright skin is drawn at half its level with "ambient" 2, a lit
// one in the light with its own ambient, raised to the fullbright level of a fullbright instance
TEST_F(skinbind, shaderpathcolourandambient)
{
    renderpath = 2;
    struct
    {
        float fullbright, ambient;
        int animcode;
        int level;
        float wantambient;
    } rows[] = {
        { 0.8f, 0.3f, 0, 0, 2 },
        { 0, 0.3f, 0, 0, 0.3f },
        { 0, 0.3f, animfullbright, 150, 1.5f },
    };
    for(auto &r : rows)
    {
        modelskin s;
        s.texture = &wood;
        s.fullbright = r.fullbright;
        s.ambient = r.ambient;
        fullbrightmodels = r.level;
        beginbatchdraw();
        bindskin(s, posewith(r.animcode));
        endbatchdraw();
        for(int pixel = 0; pixel < 2; pixel++)
        {
            EXPECT_FLOAT_EQ(envparams[pixel][3].value[0], r.wantambient) << r.fullbright;
            EXPECT_FLOAT_EQ(envparams[pixel][3].value[3], 1);
        }
        EXPECT_FLOAT_EQ(envparams[1][2].value[0], s.specular);
    }
}

// blending: a 24-bit skin keeps the instance's blending only when drawn translucent; 32-bit skins
// blend, but never while a water reflection is drawn, where alpha testing still works; the depth
// pass keeps blending for blended shadows
TEST_F(skinbind, blendingbytextureandpass)
{
    struct
    {
        texrecord *tex;
        int animcode;
        bool blendingbefore, inreflection;
        int enables, disables;
        bool alphatest;
    } rows[] = {
        { &wood, animtranslucent, true, false, 0, 0, false },
        { &wood, 0, true, false, 0, 1, false },
        { &glass, 0, false, false, 1, 0, true },
        { &glass, 0, false, true, 0, 0, true },
        { &glass, animshadowpass | animblended, true, false, 0, 0, false },
        { &glass, animshadowpass, true, false, 0, 1, false },
    };
    for(int path : { 0, 2 })
        for(auto &r : rows)
        {
            renderpath = path;
            modelskin s;
            s.texture = r.tex;
            beginbatchdraw();
            modelgl.alphablendon = r.blendingbefore;
            reflecting = r.inreflection;
            rec.clear();
            bindskin(s, posewith(r.animcode));
            EXPECT_EQ(calls("enable", GL_BLEND), r.enables) << path << " " << r.animcode << "\n" << rec.describe();
            EXPECT_EQ(calls("disable", GL_BLEND), r.disables) << path << " " << r.animcode << "\n" << rec.describe();
            EXPECT_EQ(calls("enable", GL_ALPHA_TEST), r.alphatest ? 1 : 0) << path;
            reflecting = false;
            endbatchdraw();
        }
}

// fixed function: masks take a second unit (diffuse on unit 1, masks on unit 0, glow through the
// constant colour) and the batch's end returns both units to plain modulation; a fullbright
// instance above level 100 doubles unit 0 ("C * T x 2")
TEST_F(skinbind, fixedfunctionmasksandoverbright)
{
    renderpath = 0;
    modelskin s;
    s.texture = &wood;
    s.masks = &masks;
    beginbatchdraw();
    rec.clear();
    bindskin(s, posewith(0));
    EXPECT_TRUE(modelgl.maskson);
    EXPECT_EQ(calls("activetexture", GL_TEXTURE1_ARB), 2) << "unit 1 set up, then the diffuse bound on it\n" << rec.describe();
    EXPECT_EQ(calls("enable", GL_TEXTURE_2D), 1);
    EXPECT_TRUE(texenvset(GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB)) << rec.describe();
    EXPECT_EQ(calls("bindtexture", GL_TEXTURE_2D), 2);
    rec.clear();
    bindskin(s, posewith(0));
    EXPECT_EQ(rec.count("bindtexture"), 0) << "nothing changes for the next mesh\n" << rec.describe();
    rec.clear();
    endbatchdraw();
    EXPECT_FALSE(modelgl.maskson);
    EXPECT_EQ(calls("disable", GL_TEXTURE_2D), 1) << rec.describe();
    EXPECT_TRUE(texenvset(GL_TEXTURE_ENV_MODE, GL_MODULATE)) << rec.describe();

    modelskin plain;
    plain.texture = &wood;
    for(int level : { 100, 150 })
    {
        fullbrightmodels = level;
        resettexunitstates();
        beginbatchdraw();
        rec.clear();
        bindskin(plain, posewith(animfullbright));
        EXPECT_EQ(modelgl.overbrighton, level > 100) << level;
        EXPECT_EQ(texenvset(GL_RGB_SCALE_ARB, 2), level > 100) << level << "\n" << rec.describe();
        endbatchdraw();
        EXPECT_FALSE(modelgl.overbrighton);
    }
}

namespace
{
// one static triangle mesh in a group of one frame, with a normal-mapped skin
struct bumpgroup
{
    vertmodel::vertmeshgroup g;
    animmodel::part part{ nullptr, 0 };
    texrecord normals;
    bumpgroup(texrecord *diffuse)
    {
        g.numframes = 1;
        vertmodel::vertmesh *m = new vertmodel::vertmesh;
        m->group = &g;
        m->numverts = 3;
        m->verts = new framevertex[3];
        m->tcverts = new meshtexcoord[3];
        m->tangents = new meshtangent[3];
        m->numtris = 1;
        m->tris = new meshtriangle[1];
        for(int k = 0; k < 3; k++)
        {
            m->tris[0].vert[k] = uint16_t(k);
            m->verts[k].pos = fvec3(float(k), float(k * k), 0);
            m->verts[k].norm = fvec3(0, 0, 1);
            m->tcverts[k] = { float(k), 0 };
            m->tangents[k] = { fvec3(1, 0, 0), 1 };
        }
        g.meshes.append(m);
        normals.kind = teximage;
        normals.gltex = 11;
        modelskin &s = part.skins.add();
        s = modelskin();
        s.texture = diffuse;
        s.normalmap = &normals;
    }
};
} // namespace

// the bump path: with bumpmodels the group is built with 48-byte vertices, the tangents go to
// attribute 1 and the normal map to unit 3; without, 32 bytes, no attribute; the depth pass
// leaves the attribute array as it is
TEST_F(skinbind, bumpskinsbindtangentsandnormalmaps)
{
    renderpath = 2;
    bumpgroup b(&wood);
    partpose p;
    for(int bump : { 1, 0, 1 })
    {
        bumpmodels = bump;
        beginbatchdraw();
        rec.clear();
        drawgroup(&b.g, &b.part, &p);
        EXPECT_EQ(b.g.vertsize, bump ? 48 : 32) << bump;
        EXPECT_EQ(rec.count("enablevertexattribarray"), bump) << rec.describe();
        EXPECT_EQ(calls("vertexattribpointer", 1), bump);
        if(bump)
        {
            for(int i = 0; i < rec.count(); i++)
                if(!strcmp(rec.at(i).fn, "vertexattribpointer"))
                {
                    EXPECT_EQ(rec.at(i).args[1], 4u) << "tangent and bitangent sign";
                    EXPECT_EQ(rec.at(i).args[2], 48u);
                }
            EXPECT_EQ(calls("activetexture", GL_TEXTURE3_ARB), 1) << rec.describe();
            EXPECT_TRUE(modelgl.tangentarrayon);
            rec.clear();
            partpose depth;
            depth.animcode = animshadowpass;
            drawgroup(&b.g, &b.part, &depth);
            EXPECT_EQ(rec.count("disablevertexattribarray"), 0) << rec.describe();
        }
        rec.clear();
        endbatchdraw();
        EXPECT_EQ(rec.count("disablevertexattribarray"), bump) << rec.describe();
        EXPECT_FALSE(modelgl.tangentarrayon);
    }
}

// the draw call of a static group counts one call and the mesh's vertices
TEST_F(skinbind, drawcallsarecounted)
{
    renderpath = 0;
    bumpgroup b(&wood);
    partpose p;
    glhasdrawrange = true;
    renderstats = renderstatistics();
    beginbatchdraw();
    drawgroup(&b.g, &b.part, &p);
    drawgroup(&b.g, &b.part, &p);
    endbatchdraw();
    EXPECT_EQ(rec.count("drawrangeelements"), 2);
    EXPECT_EQ(renderstats.drawcalls, 2);
    EXPECT_EQ(renderstats.modelverts, 6);
    glhasdrawrange = false;
}

// The shaders of environment-mapped skins read masks on unit 1 on the shader paths. A skin without
// a masks image gets the built-in masks there, never the texture an earlier draw left on that unit
// (the world's last lightmap, say); a skin with masks gets its own; a skin that is not
// environment-mapped, or the fixed-function path (which draws no env map without masks), leaves
// the unit alone.
TEST_F(skinbind, environmentmappedskinsreadtheirmasksorthebuiltinones)
{
    const unsigned stale = 42;
    struct
    {
        int path;
        bool withmasks, envmapped;
        int bindsonunit1;
        unsigned want;
    } rows[] = {
        { 2, false, true, 1, nomaskstexture() },
        { 1, false, true, 1, nomaskstexture() },
        { 2, true, true, 1, masks.gltex },
        { 2, false, false, 0, stale },
        { 0, false, true, 0, stale },
    };
    for(auto &r : rows)
    {
        renderpath = r.path;
        modelskin s;
        s.texture = &wood;
        if(r.withmasks) s.masks = &masks;
        if(r.envmapped) s.envmapmax = 0.6f;
        resettexunitstates();
        setactivetexunit(1);
        bindtexture2d(stale);
        setactivetexunit(0);
        beginbatchdraw();
        modelgl.envunit = 2;
        rec.clear();
        bindskin(s, posewith(r.envmapped ? animenvmapped : 0));
        // what unit 1 holds afterwards, by the recorded unit switches and binds
        int unit = 0, binds = 0;
        unsigned bound = stale;
        for(int i = 0; i < rec.count(); i++)
        {
            const recordedglcall &c = rec.at(i);
            if(!strcmp(c.fn, "activetexture")) unit = int(c.args[0] - GL_TEXTURE0_ARB);
            else if(!strcmp(c.fn, "bindtexture") && c.args[0] == GL_TEXTURE_2D && unit == 1)
            {
                bound = c.args[1];
                binds++;
            }
        }
        EXPECT_EQ(binds, r.bindsonunit1) << r.path << " " << r.withmasks << " " << r.envmapped << "\n" << rec.describe();
        EXPECT_EQ(bound, r.want) << r.path << " " << r.withmasks << " " << r.envmapped;
        endbatchdraw();
    }
    releasenomaskstexture();
}
