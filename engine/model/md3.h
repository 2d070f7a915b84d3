// The md3 format ("IDP3" version 15): several meshes (surfaces) per file, key-frame animation and
// named tags, so that a model is assembled from parts linked at tags by its configuration script.
#pragma once
#include <cstddef>
#include "engine/model/vertmodel.h"

struct md3 : vertmodel
{
    struct md3meshgroup : vertmeshgroup
    {
    };

    explicit md3(const char *name_) : vertmodel(name_) {}
    int formatcode() const override { return 2; }
    bool loadfromdisk() override;
    bool setupdefaultparts() override;
    meshgroup *loadmeshgroupfile(const char *path, const char *extra) override;
    void widenforattachment(int frame, fvec3 &centre, fvec3 &radius, tagattachment &a) override;
};

// the md3 model whose loadfromdisk runs (target of the md3 configuration commands), else none
extern animmodel *loadingmd3;

// fills an empty group from an md3 file; false (group left to be destroyed) on a bad header
// ("md3: corrupted header") and, silently, on counts, offsets or indices the file cannot hold
bool readmd3(vertmodel::vertmeshgroup *g, const char *filename);
// the same from bytes in memory (name: the group's name)
bool parsemd3(vertmodel::vertmeshgroup *g, const unsigned char *data, size_t length, const char *name);
