// The Wavefront OBJ reader and model: static meshes from text, one mesh per named group of faces.
#pragma once
#include <cstddef>
#include "engine/model/vertmodel.h"

struct obj : vertmodel
{
    struct objmeshgroup : vertmeshgroup
    {
    };

    explicit obj(const char *name_) : vertmodel(name_) {}
    int formatcode() const override { return 4; }
    bool loadfromdisk() override;
    bool setupdefaultparts() override;
    meshgroup *loadmeshgroupfile(const char *path, const char *extra) override;
};

// the obj model whose loadfromdisk runs (target of the obj configuration commands), else none
extern animmodel *loadingobj;

// fills an empty group from a ".obj" file (any letter case); false for another name, a missing file
// or a mesh of more than 65535 distinct vertex references
bool readobj(vertmodel::vertmeshgroup *g, const char *filename);
// the same from text in memory (name: the group's name)
bool parseobj(vertmodel::vertmeshgroup *g, const char *text, size_t length, const char *name);
