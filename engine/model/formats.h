// Every model format: md3 and obj from their own files, and md5 with the skeletal base, whose
// reader comes later: it exists with its format code and fails to load, so acquiremodel moves on.
#pragma once
#include "engine/model/md3.h"
#include "engine/model/obj.h"

struct skelmodel : animmodel
{
    explicit skelmodel(const char *name_) : animmodel(name_) {}
};

struct md5 : skelmodel
{
    explicit md5(const char *name_) : skelmodel(name_) {}
    int formatcode() const override { return 3; }
    bool loadfromdisk() override { return false; }
};

// the md5 model whose loadfromdisk runs: the target of the md5 configuration commands
extern animmodel *loadingmd5;
