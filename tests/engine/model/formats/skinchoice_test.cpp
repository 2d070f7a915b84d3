// Skin binding's decisions: diffuse and normal maps, masks that stay or go, shader names, the shader
// path's colour and ambient, and the vertex layout a part's skins need.
#include "tests/engine/model/formats/modeltesting.h"
#include "engine/model/skinchoice.h"
#include "engine/model/formats.h"
#include "engine/model/modelhooks.h"
#include "engine/model/animation.h"
#include "engine/model/modelconfig.h"
#include "engine/render/texrecord.h"

namespace
{
// Keeps the four model switches as they were when the object was made and puts them back at scope
// exit, so a test may set them freely and a failed ASSERT that returns early still restores them.
// The indexes in the destructor must follow the order of the initialiser.
struct settings
{
    int saved[4] = { lightmodels, glowmodels, envmapmodels, bumpmodels };
    ~settings()
    {
        lightmodels = saved[0];
        glowmodels = saved[1];
        envmapmodels = saved[2];
        bumpmodels = saved[3];
    }
};
// Render facts for path r with cube maps and four texture units. Tests that need fewer units or
// refraction fading change the returned copy.
skinfacts path(int r)
{
    skinfacts f;
    f.renderpath = r;
    f.cubemap = true;
    f.maxtmus = 4;
    return f;
}
} // namespace

TEST(skinchoice, texturesandmasks)
{
    settings keep;
    texrecord diffuse, bump, normal, masks, placeholder;
    // Only this record gets a kind; placeholder keeps the default one, which is what makes
    // skinmasks turn it down at the end.
    masks.kind = teximage;
    modelskin s;
    s.texture = &diffuse;
    s.masks = &masks;
    EXPECT_EQ(skindiffuse(s, path(2)), &diffuse);
    s.normalmap = &normal;
    s.bumpdiffuse = &bump;
    EXPECT_EQ(skindiffuse(s, path(2)), &bump);
    EXPECT_EQ(skinnormalmap(s, path(2)), &normal);
    // The fixed-function path passes over both the bump diffuse and the normal map, although the
    // skin still has them.
    EXPECT_EQ(skindiffuse(s, path(0)), &diffuse);
    EXPECT_EQ(skinnormalmap(s, path(0)), nullptr);
    bumpmodels = 0;
    EXPECT_EQ(skindiffuse(s, path(2)), &diffuse);
    EXPECT_EQ(skinnormalmap(s, path(1)), nullptr);

    texrecord *fallback = modelhook.fallbacktexture();
    EXPECT_EQ(skinmasks(s, 0, path(2)), &masks);
    // With neither lighting nor glow the masks have no use, so the fallback stands in until
    // environment mapping needs them again.
    lightmodels = glowmodels = 0;
    EXPECT_EQ(skinmasks(s, 0, path(2)), fallback);
    s.envmapmax = 0.5f;
    EXPECT_EQ(skinmasks(s, animenvmapped, path(2)), &masks);
    // lightmodels is still 0 here, hence the nospec form of the name.
    EXPECT_EQ(skinshadername(s, animenvmapped, true, path(2)), std::string("envmapnospecmodel"));
    glowmodels = 1;
    skinfacts fixedwater = path(0);
    fixedwater.refractfading = true;
    fixedwater.maxtmus = 2;
    // Glow alone keeps the masks on path 0 with four units, but not with two units and refraction
    // fading.
    EXPECT_EQ(skinmasks(s, 0, fixedwater), fallback);
    EXPECT_EQ(skinmasks(s, 0, path(0)), &masks);
    s.masks = &placeholder;
    EXPECT_EQ(skinmasks(s, animenvmapped, path(2)), fallback);
}

TEST(skinchoice, shadernames)
{
    settings keep;
    texrecord normal;
    modelskin plain, bumped;
    bumped.normalmap = &normal;
    struct
    {
        const modelskin *skin;
        int animcode;
        bool masks;
        float specular, fullbright, envmax;
        int light, glow;
        const char *name;
    } cases[] = {
        { &plain, 0, false, 1, 0, 0, 1, 1, "stdmodel" },
        { &plain, 0, false, 0.005f, 0, 0, 1, 1, "nospecmodel" },
        { &plain, 0, false, 1, 0.5f, 0, 1, 1, "nospecmodel" },
        { &plain, 0, true, 1, 0, 0, 1, 1, "masksmodel" },
        { &plain, 0, true, 1, 0, 0, 0, 1, "masksnospecmodel" },
        { &plain, 0, true, 1, 0, 0, 0, 0, "nospecmodel" },
        { &plain, animenvmapped, true, 1, 0, 1, 1, 1, "envmapmodel" },
        { &plain, animenvmapped, false, 0, 0, 1, 1, 1, "envmapnospecmodel" },
        { &plain, 0, false, 1, 0, 1, 1, 1, "stdmodel" }, // no envmap bit: not environment-mapped
        { &bumped, 0, false, 1, 0, 0, 1, 1, "bumpmodel" },
        { &bumped, 0, false, 0, 0, 0, 1, 1, "bumpnospecmodel" },
        { &bumped, 0, true, 1, 0, 0, 1, 1, "bumpmasksmodel" },
        { &bumped, 0, true, 1, 0, 0, 0, 1, "bumpmasksnospecmodel" },
        { &bumped, animenvmapped, true, 1, 0, 1, 1, 1, "bumpenvmapmodel" },
        { &bumped, animenvmapped, true, 1, 0, 1, 0, 1, "bumpenvmapnospecmodel" },
    };
    for(auto &c : cases)
    {
        // Works on a copy so that one row's values don't reach the next; the normal map pointer
        // comes along with it.
        modelskin s = *c.skin;
        s.specular = c.specular;
        s.fullbright = c.fullbright;
        s.envmapmax = c.envmax;
        lightmodels = c.light;
        glowmodels = c.glow;
        EXPECT_EQ(skinshadername(s, c.animcode, c.masks, path(2)), std::string(c.name)) << c.name;
    }
    // the fixed-function path has no bump forms
    lightmodels = 1;
    // The last row left lightmodels at 0, which picks nospec names, so it had to go back to 1 for
    // this call.
    EXPECT_EQ(skinshadername(bumped, 0, false, path(0)), std::string("stdmodel"));
}

TEST(skinchoice, colourandambient)
{
    // The settings guard doesn't cover this variable, so it is restored by hand at the end.
    int savedfb = fullbrightmodels;
    modelskin s;
    s.ambient = 0.3f;
    s.translucency = 0.25f;
    float c[4], a;
    // Without animation bits the light passes through unclamped (1.2 stays 1.2) and translucency
    // is ignored, giving alpha 1.
    skinshadercolour(s, 0, fvec3(0.2f, 0.6f, 1.2f), c, a);
    EXPECT_FLOAT_EQ(c[0], 0.2f);
    EXPECT_FLOAT_EQ(c[2], 1.2f);
    EXPECT_FLOAT_EQ(c[3], 1);
    EXPECT_FLOAT_EQ(a, 0.3f);
    fullbrightmodels = 50;
    // 50 percent acts as a floor of 0.5: red rises from 0.2 to 0.5, green stays at 0.6, and
    // ambient rises from 0.3 to 0.5.
    skinshadercolour(s, animfullbright | animtranslucent, fvec3(0.2f, 0.6f, 1.2f), c, a);
    EXPECT_FLOAT_EQ(c[0], 0.5f);
    EXPECT_FLOAT_EQ(c[1], 0.6f);
    EXPECT_FLOAT_EQ(c[3], 0.25f);
    EXPECT_FLOAT_EQ(a, 0.5f);
    s.fullbright = 0.8f;
    // A fullbright skin ignores the light: colour 0.4 is half of 0.8, and ambient 2 brings the
    // product back to 0.8.
    skinshadercolour(s, 0, fvec3(1, 1, 1), c, a);
    for(int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(c[k], 0.4f);
    EXPECT_FLOAT_EQ(a, 2);
    fullbrightmodels = savedfb;
}

TEST(skinchoice, vertexlayouts)
{
    settings keep;
    md3 m("layouts");
    animmodel::part p(&m, 0);
    texrecord normal;
    // Only the second skin has a normal map, yet it decides the layout for the whole part.
    p.skins.add();
    p.skins.add().normalmap = &normal;
    bool n, t;
    choosevertlayout(&p, path(2), n, t);
    EXPECT_TRUE(n);
    EXPECT_TRUE(t);
    // Without bump mapping the tangents go, while lighting still asks for normals.
    bumpmodels = 0;
    choosevertlayout(&p, path(1), n, t);
    EXPECT_TRUE(n);
    EXPECT_FALSE(t);
    choosevertlayout(&p, path(0), n, t);
    EXPECT_TRUE(n);
    lightmodels = 0;
    choosevertlayout(&p, path(0), n, t);
    EXPECT_FALSE(n);
    // an environment-mapped skin needs normals when three units are there (four with refraction fog)
    p.skins[0].envmapmax = 1;
    // lightmodels is still 0, so normals can now come only from skin 0's environment map.
    skinfacts f = path(0);
    f.maxtmus = 3;
    choosevertlayout(&p, f, n, t);
    EXPECT_TRUE(n);
    f.refractfading = true;
    choosevertlayout(&p, f, n, t);
    EXPECT_FALSE(n);
}
