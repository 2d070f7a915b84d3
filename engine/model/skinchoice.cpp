// Skin binding's decisions: textures, masks, shader names, colours and vertex layouts.
#include "engine/model/skinchoice.h"
#include "engine/model/animation.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modelhooks.h"
#include "engine/render/texrecord.h"

namespace
{
// Picks textures, masks, a shader name, colours and a vertex layout from a skin's settings, the
// animation flags and the renderer facts, without issuing drawing calls. Diffuse texture and
// shader name share one bump test, so a bump shader name goes with the bump diffuse where one is
// set. The masks answer is settled first, because the shader name takes it as an argument. The
// global model switches are read again on every call, so nothing here holds state.
bool bumped(const modelskin &s, const skinfacts &f) { return f.renderpath != 0 && s.normalmap && bumpmodels; }
bool envmapped(const modelskin &s, int animcode) { return (animcode & animenvmapped) && s.envmapmax > 0; }
float fullbrightlevel(int animcode) { return animcode & animfullbright ? fullbrightmodels / 100.0f : 0; }
float maxf(float a, float b) { return a > b ? a : b; }
} // namespace

texrecord *skindiffuse(const modelskin &s, const skinfacts &f)
{
    return bumped(s, f) && s.bumpdiffuse ? s.bumpdiffuse : s.texture;
}

texrecord *skinnormalmap(const modelskin &s, const skinfacts &f)
{
    return f.renderpath != 0 && bumpmodels ? s.normalmap : nullptr;
}

texrecord *skinmasks(const modelskin &s, int animcode, const skinfacts &f)
{
    texrecord *fallback = modelhook.fallbacktexture();
    if(!s.masks || s.masks->kind == texplaceholder) return fallback;
    bool lit = f.renderpath != 0 && lightmodels;
    // On the fixed-function path with at most two units, a fading refraction leaves no room for
    // glow: maxtmus 2 drops it, 3 keeps it.
    bool glows = glowmodels && (f.renderpath != 0 || !(f.refractfading && f.maxtmus <= 2));
    bool env = envmapmodels && envmapped(s, animcode);
    return lit || glows || env ? s.masks : fallback;
}

const char *skinshadername(const modelskin &s, int animcode, bool masks, const skinfacts &f)
{
    bool bump = bumped(s, f), lit = lightmodels && s.fullbright == 0;
    if(envmapped(s, animcode))
    {
        // Masks keep the specular variant even when s.specular is below 0.01; without lighting
        // they make no difference.
        if(!lit || (!masks && s.specular < 0.01f)) return bump ? "bumpenvmapnospecmodel" : "envmapnospecmodel";
        return bump ? "bumpenvmapmodel" : "envmapmodel";
    }
    // With masks kept but both lighting and glow off, neither return is taken and the plain nospec
    // names below apply.
    if(masks)
    {
        if(lit) return bump ? "bumpmasksmodel" : "masksmodel";
        if(glowmodels) return bump ? "bumpmasksnospecmodel" : "masksnospecmodel";
    }
    if(s.specular < 0.01f || !lit) return bump ? "bumpnospecmodel" : "nospecmodel";
    return bump ? "bumpmodel" : "stdmodel";
}

void skinshadercolour(const modelskin &s, int animcode, const fvec3 &light, float colour[4], float &ambient)
{
    float fb = fullbrightlevel(animcode);
    colour[3] = animcode & animtranslucent ? s.translucency : 1;
    if(s.fullbright == 0)
    {
        // The fullbright level is a floor per channel: light.x 0.2 with fullbrightmodels at 60
        // gives 0.6, while 0.8 stays.
        colour[0] = maxf(light.x, fb);
        colour[1] = maxf(light.y, fb);
        colour[2] = maxf(light.z, fb);
        ambient = maxf(s.ambient, fb);
    }
    else
    {
        // A skin's own fullbright replaces the light altogether: level 1 stores 0.5 in the three
        // channels, whatever light and fb are.
        colour[0] = colour[1] = colour[2] = s.fullbright * 0.5f;
        ambient = 2;
    }
}

void choosevertlayout(const animmodel::part *p, const skinfacts &f, bool &normals, bool &tangents)
{
    normals = tangents = false;
    if(f.renderpath != 0)
    {
        normals = true;
        // One normal-mapped skin is enough to give the whole part tangents, since its skins share
        // one layout.
        for(int i = 0; i < p->skins.count; i++)
            if(bumpmodels && p->skins[i].normalmap) tangents = true;
        return;
    }
    for(int i = 0; i < p->skins.count; i++)
    {
        const modelskin &s = p->skins[i];
        bool lit = lightmodels && s.fullbright == 0;
        bool env = f.cubemap && envmapmodels && s.envmapmax > 0 && f.maxtmus >= (f.refractfading ? 4 : 3);
        if(lit || env) normals = true;
    }
}

bool modelusesenvmap(animmodel *m, const skinfacts &f)
{
    if(!f.cubemap || !envmapmodels) return false;
    // The same limits as in choosevertlayout, stated the other way round: refusing 2 units means
    // needing 3.
    if(f.renderpath == 0 && f.maxtmus <= (f.refractfading ? 3 : 2)) return false;
    for(int i = 0; i < m->parts.count; i++)
        for(int j = 0; j < m->parts[i]->skins.count; j++)
            if(m->parts[i]->skins[j].envmapmax > 0) return true;
    return false;
}
