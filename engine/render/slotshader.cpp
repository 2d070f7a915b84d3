/*
 * Gives a new texture slot its shader and the parameters that differ from that shader's defaults.
 * setslotshader filters the pending parameters through findmatch, then looks at the shader's name
 * to decide which of them also become slot properties. Those are read back with findslotparam, so
 * a value counts whether it was set for the slot or comes from the shader. The slot's first layer
 * must exist beforehand, because its path may be rewritten.
 */
#include "engine/render/slotshader.h"
#include <cstdio>
#include <cstring>
#include "common/fixedstring.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texslot.h"

// Names decide when both sides have one. Kind and index count only if no name was asked for, so a
// named request never matches an unnamed definition.
static bool matches(const shaderparamdef &p, const char *name, int kind, int index)
{
    if(name && p.name) return !strcmp(p.name, name);
    return !name && p.kind == kind && p.index == index;
}

// a pending parameter's match among the slot's overrides, then the shader's defaults; the default's
// number comes back in defaultnumber (-1 for an override)
static const shaderparamdef *findmatch(texslot &slot, const shaderparamdef &p, int &defaultnumber)
{
    defaultnumber = -1;
    for(shaderparamdef &o : slot.params)
        if(matches(o, p.name, p.kind, p.index)) return &o;
    if(slot.shader)
        for(int i = 0; i < slot.shader->defaults.count; i++)
            if(matches(slot.shader->defaults[i].def, p.name, p.kind, p.index))
            {
                defaultnumber = i;
                return &slot.shader->defaults[i].def;
            }
    return nullptr;
}

const shaderparamdef *findslotparam(texslot &slot, const char *name, int kind, int index)
{
    // A default found by name beats an override found by kind and index, because the first pass
    // covers both lists. Within one pass the override wins.
    for(int pass = 0; pass < 2; pass++)
    {
        // by name first, then by kind and index
        const char *n = pass ? nullptr : name;
        if(!n && !pass) continue;
        for(shaderparamdef &o : slot.params)
            if(n ? o.name && !strcmp(o.name, n) : o.kind == kind && o.index == index) return &o;
        if(slot.shader)
            for(shaderparamentry &d : slot.shader->defaults)
                if(n ? d.def.name && !strcmp(d.def.name, n) : d.def.kind == kind && d.def.index == index) return &d.def;
    }
    return nullptr;
}

void setslotshader(texslot &slot)
{
    slot.shader = slotshader;
    if(!slot.shader)
    {
        // With no shader set, the pending parameters are ignored altogether.
        slot.shader = stockshaderstdworld;
        return;
    }
    for(shaderparamdef &p : pendingshaderparams)
    {
        int number = -1;
        const shaderparamdef *m = findmatch(slot, p, number);
        // Drops parameters the shader does not know and those that change nothing, so the slot
        // stores differences only.
        if(!m || !memcmp(m->value, p.value, sizeof(p.value))) continue;
        shaderparamdef copy = p;
        // The name comes from the match, which fills it in for a parameter given by index, and is
        // duplicated so that the slot does not share the definition's text.
        copy.name = m->name ? duplicatetext(m->name) : nullptr;
        // For GLSL the index becomes the position among the shader's defaults, so a match with the
        // third default gets 2. A match among the slot's own overrides already carries such a
        // number.
        if(slot.shader->isglsl() && number >= 0) copy.index = number;
        else if(slot.shader->isglsl() && number < 0) copy.index = m->index;
        slot.params.append(copy);
    }
    const char *name = slot.shader->name;
    if(!strstr(name, "glowworld"))
    {
        // strcmp is non-zero for any other name, so just "colorworld" goes on.
        if(strcmp(name, "colorworld") || slot.layers.empty()) return;
        const shaderparamdef *c = findslotparam(slot, "colorscale", shaderparampixel, 0);
        if(!c || (c->value[0] == 1 && c->value[1] == 1 && c->value[2] == 1)) return;
        fixedstring path;
        // The scale is baked in as a loading command in front of the path: 1, 0.5 and 0 give
        // "<ffcolor:1.000000/0.500000/0.000000>". appendlayerpath later keeps it ahead of the
        // folder.
        fixedformat(path, "<ffcolor:%f/%f/%f>%s", c->value[0], c->value[1], c->value[2], slot.layers[0].path);
        copytext(slot.layers[0].path, path.text, sizeof(slot.layers[0].path));
        return;
    }
    const shaderparamdef *glow = findslotparam(slot, "glowscale", shaderparampixel, 0);
    if(!glow) glow = findslotparam(slot, "glowscale", shaderparamvertex, 0);
    if(glow) memcpy(slot.glowcolour, glow->value, sizeof(slot.glowcolour));
    if(!strstr(name, "pulse")) return;
    // Bump variants keep the pulse parameters under other kinds and indices, which matter when the
    // lookup by name fails.
    bool bump = strstr(name, "bump") != nullptr;
    const shaderparamdef *pulse = bump ? findslotparam(slot, "pulseglowscale", shaderparampixel, 5)
                                       : findslotparam(slot, "pulseglowscale", shaderparamvertex, 2);
    const shaderparamdef *speed = bump ? findslotparam(slot, "pulseglowspeed", shaderparamvertex, 4)
                                       : findslotparam(slot, "pulseglowspeed", shaderparamvertex, 1);
    if(pulse) memcpy(slot.pulseglowcolour, pulse->value, sizeof(slot.pulseglowcolour));
    // The parameter is in thousandths: 500 becomes 0.5. Without a match the slot keeps its present
    // speed.
    if(speed) slot.pulseglowspeed = speed->value[0] / 1000.0f;
}
