// The shader of a new texture slot: the texture command hands each new slot the current setshader
// shader with the pending parameters the shader knows, and a few named parameters become slot
// properties (glow colours, pulse speed, the colour scale of "colorworld").
#pragma once

struct texslot;
struct shaderrecord;
struct shaderparamdef;

// once per primary texture command, after the layer is added
void setslotshader(texslot &slot);
// the slot's override or, failing that, the shader's default: by name, else by kind and index
const shaderparamdef *findslotparam(texslot &slot, const char *name, int kind, int index);
