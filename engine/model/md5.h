// The md5 format: md5mesh files (the joints of a skeleton in bind pose and meshes whose vertices
// are placed by weighted joints) and md5anim files (frames of the joints), read as text with the y
// axis mirrored. A model folder holds them and optionally "md5.cfg", whose md5load, md5anim, md5tag,
// md5link, md5animpart and md5pitch commands build the model's parts.
#pragma once
#include <cstddef>
#include "engine/model/skelmodel.h"

struct md5 : skelmodel
{
    explicit md5(const char *name_) : skelmodel(name_) {}
    int formatcode() const override { return 3; }
    bool loadfromdisk() override;
    bool setupdefaultparts() override;
    meshgroup *loadmeshgroupfile(const char *path, const char *extra) override;
    void widenforattachment(int frame, fvec3 &centre, fvec3 &radius, tagattachment &a) override;
};

// the most joints a skeleton holds (bone lists mark exclusions with bit 15)
enum
{
    maxmd5joints = 0x7FFF
};

// fills a group (already joined to its skeleton) from md5mesh text; false when the file is damaged,
// with a console line saying why (name: the file's name in messages)
bool parsemd5mesh(skelmodel::skelmeshgroup *g, const char *text, size_t length, const char *name);
// the md5mesh file of the path into the group; false when it cannot be read or is damaged
bool loadmd5mesh(skelmodel::skelmeshgroup *g, const char *path);
// appends an md5anim text's frames to the group's skeleton; the range of a file of that name read
// before is returned at once; none when the text is damaged (its frames are then forgotten)
const animrange *parsemd5anim(skelmodel::skelmeshgroup *g, const char *text, size_t length, const char *name);
const animrange *loadmd5anim(skelmodel::skelmeshgroup *g, const char *path);

// the md5anim command's read of a file of the loading model's folder into its last part's group;
// none, with "could not load md5anim file %s", when it cannot be read
const animrange *loadpartmd5anim(animmodel *m, const char *file);
// the four pitch values of a bone of the part's skeleton; false when it has no such bone
bool setbonepitch(animmodel::part *p, const char *bone, float scale, float offset, float minimum, float maximum);
