// The model formats whose readers come later (md3, md5, obj) and the skeletal base: each class
// exists with its format code and fails to load, so acquiremodel moves on to the next format.
#pragma once
#include "engine/model/vertmodel.h"

struct skelmodel : animmodel
{
    explicit skelmodel(const char *name_) : animmodel(name_) {}
};

struct md3 : vertmodel
{
    explicit md3(const char *name_) : vertmodel(name_) {}
    int formatcode() const override { return 2; }
    bool loadfromdisk() override { return false; }
};

struct md5 : skelmodel
{
    explicit md5(const char *name_) : skelmodel(name_) {}
    int formatcode() const override { return 3; }
    bool loadfromdisk() override { return false; }
};

struct obj : vertmodel
{
    explicit obj(const char *name_) : vertmodel(name_) {}
    int formatcode() const override { return 4; }
    bool loadfromdisk() override { return false; }
};

// each format's model whose loadfromdisk runs: the target of that format's configuration commands
extern animmodel *loadingmd3, *loadingmd5, *loadingobj;
