// Model configuration: the commands a model's configuration script runs while the model loads
// (mdl*, the per-format skin and pitch commands, md3link, clearmodel) and the model settings.
#pragma once

struct texrecord;

// settings of the model drawing code, registered here with the other model settings
extern int oqdynent, lightmodels, envmapmodels, glowmodels, bumpmodels, fullbrightmodels, gpuskel, matskel, showboundingbox,
    bounddynshadows, dynshadow, maxmodelradiusdistance, animoverride, testanims, testpitch;

// a model's skin and masks images from its folder, else from the fallback folder
// ("packages/models/" + each); the fallback texture when none is found
void loadmodelskin(const char *name, const char *fallbackfolder, texrecord *&skin, texrecord *&masks);
// the percent rule of the mdl and skin commands: p > 0 gives p / 100, 0 the default, below 0 gives 0
float percentsetting(int p, float fallback);
// links part child below part parent at a tag of the parent's group ("no models loaded to link",
// "could not link model %s" and a link that would loop refused)
struct animmodel;
void linkmodelparts(animmodel *m, int parent, int child, const char *tag);
