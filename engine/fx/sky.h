// The sky: a textured sky box, an optional blended cloud box and an optional cloud layer (a flat disc
// fading at its rim), drawn around the camera before or after the world and clipped at the lowest
// visible sky face. The textures come from the map's sky settings ("skybox", "cloudbox", "cloudlayer").
#pragma once
#include "engine/render/envmapmath.h"

struct texrecord;

// the six faces in the side order "lf", "rt", "ft", "bk", "dn", "up"; null draws the fallback texture
// (the sky box's own, skyboxfaces, are the environment maps', which build the sky's map from them)
extern texrecord *cloudboxfaces[6], *cloudlayertexture;
extern char *skybox, *cloudbox, *cloudlayer;
extern int yawsky, yawclouds, cloudsubdiv, cloudcolour, skytexture, sparklyfix, showsky, clipsky, clampsky;
extern float spinsky, spinclouds, cloudclip, cloudscrollx, cloudscrolly, cloudscale, spincloudlayer, yawcloudlayer, cloudheight,
    cloudfade;

// the sky before the world: explicit sky faces drawn as sky (or edit mode), or with sparklyfix a small sky
bool skybeforeworld();
// the three layers; size is the far-plane distance, first the answer of skybeforeworld
void drawskylayers(int size, bool first);
// the six faces of base name n ("packages/<n>_<side>.jpg", then ".png") into faces
void loadskyfaces(const char *name, texrecord *faces[6]);
// puts the sky into the frame's hook table
void installsky();
