// Zede (cube) maps loaded from six images: a name with '*' stands for the six suffixes "lf" .. "up" of
// the zede-face table, a name without it puts one image on every face. Loaded maps are records of the
// texture table (kind texcubemap) and reload through texturehook.loadcubemap after a GL reset.
#pragma once
#include "engine/render/texrecord.h"

// loads (or, with t and no name, reloads) a zede map; null when a face is missing or the faces differ
texrecord *loadcubemaptexture(texrecord *t, const char *name, bool mipmap, bool msg);
// "packages/<name>" with '*', else "<name>_*.jpg" then ".png"; "could not load envmap" with msg
texrecord *loadenvcubemap(const char *name, bool mipmap, bool msg);
