// Models assembled from part files by a configuration script (md3, obj): the load they share, the
// default part of a model without a script, and the part load and bump-map commands
// (md3load, objload, md3bumpmap, objbumpmap).
#pragma once
#include "engine/model/animmodel.h"

// runs "packages/models/<name>/<script>" with the model as the format's loading model; a model whose
// script made no part gets its default parts; then scales every part's group. False when a part has
// no mesh group or the default parts cannot be made.
bool loadscriptedparts(animmodel *m, animmodel *&loading, const char *script);
// one part from "packages/models/<name>/<file>", else from the parent folder's file, with the
// model's skin on every mesh; false without a group
bool setupdefaultfilepart(animmodel *m, const char *file);
