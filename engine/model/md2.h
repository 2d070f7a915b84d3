// The md2 format ("IDP2" version 8): one mesh per file built from the file's GL command list,
// key-frame animation, and a built-in table of frame ranges for the standard animations, so that
// an md2 model animates without a configuration script.
#pragma once
#include <cstddef>
#include "engine/model/vertmodel.h"

struct md2 : vertmodel
{
    struct md2part : part
    {
        md2part(animmodel *owner_, int index_) : part(owner_, index_) {}
        void fallbackanim(animselection &out, int animcode, uint32_t seed, dynbody *d) override;
    };
    struct md2meshgroup : vertmeshgroup
    {
    };

    explicit md2(const char *name_) : vertmodel(name_) {}
    int formatcode() const override { return 1; }
    int linkkind(model *) override { return 1; }
    bool loadfromdisk() override;
    meshgroup *loadmeshgroupfile(const char *path, const char *extra) override;
    void widenforattachment(int frame, fvec3 &centre, fvec3 &radius, tagattachment &a) override;
};

// the md2 model whose loadfromdisk runs (target of md2anim and md2pitch), else none
extern animmodel *loadingmd2;

// the built-in frame ranges: 18 rows of (first frame, frame count) and the row of each animation 0..19
extern const int md2animtable[18][2];
extern const int md2animrow[20];

// fills an empty group from an md2 file; false (group left to be destroyed) for anything the format
// does not allow: wrong magic or version, counts or offsets outside the file, a command longer than
// the list, a normal or frame-vertex index out of range, more than 65535 mesh vertices
bool readmd2(vertmodel::vertmeshgroup *g, const char *filename);
// the same from bytes in memory (name: the group's name)
bool parsemd2(vertmodel::vertmeshgroup *g, const unsigned char *data, size_t length, const char *name);
