// The base of every model format: a model is a list of parts; each part shows one mesh group (the
// meshes and tags of one model file), carries one skin per mesh, links sub-parts at tags and owns
// its animation tables. Mesh groups are shared through one program-wide cache; a copy is made only
// when two models need the same file at different scales.
#pragma once
#include <cstdint>
#include "common/growarray.h"
#include "engine/model/model.h"
#include "engine/model/modelmath.h"
#include "engine/world/bih.h"

struct animselection;
struct modelskin;
struct partlink;

// one playable frame range of an animation number
struct animvariant
{
    int firstframe = 0;
    int framecount = 1;
    float speed = 0;  // frames per second; 0 or less: unspecified
    int priority = 0; // against the second animation of an animcode
};
enum
{
    animnumbers = 25,
    maxanimparts = 2
};

// the two triangle lists the collision tree is built from (the second: meshes that take no collision)
struct collisionlists
{
    growarray<bihtriangle> lists[2];
};

struct animmodel : model
{
    struct meshgroup;

    struct part
    {
        animmodel *owner;
        int index;                   // position in the owner's parts; while attached, its blend-slot base
        meshgroup *meshes = nullptr; // shared, not owned
        growarray<partlink> links;
        growarray<modelskin> skins;                                         // skin i belongs to mesh i
        growarray<animvariant> *anims[maxanimparts] = { nullptr, nullptr }; // animnumbers lists each
        int animpartcount = 1;
        float pitchscale = 1, pitchoffset = 0, pitchmin = 0, pitchmax = 0;

        part(animmodel *owner_, int index_) : owner(owner_), index(index_) {}
        part(const part &) = delete;
        part &operator=(const part &) = delete;
        virtual ~part();
        virtual void releasepartgl();
        // the frame range of an animation the part has no table or no variant for
        virtual void fallbackanim(animselection &out, int animcode, uint32_t seed, dynbody *d);

        // appends a variant to an animation number's list of an animation part's table
        void addanimvariant(int animpart, int number, const animvariant &v);
        // one skin per mesh of the group, with the defaults and these textures
        void initskins(texrecord *texture, texrecord *masks);
    };

    struct mesh
    {
        meshgroup *group = nullptr;
        char *name = nullptr;
        bool noclip = false; // its triangles go to the collision tree's second list

        mesh() {}
        mesh(const mesh &) = delete;
        mesh &operator=(const mesh &) = delete;
        virtual ~mesh();
        virtual mesh *newemptymesh() = 0;
        virtual mesh *clonemesh();
        virtual void rescalemesh(const fvec3 &offset, float scale)
        {
            (void)offset;
            (void)scale;
        }
        virtual void meshbounds(int frame, fvec3 &bbmin, fvec3 &bbmax, const fmatrix3x4 &m)
        {
            (void)frame;
            (void)bbmin;
            (void)bbmax;
            (void)m;
        }
        virtual void collecttris(int frame, texrecord *skin, collisionlists &out, const fmatrix3x4 &m)
        {
            (void)frame;
            (void)skin;
            (void)out;
            (void)m;
        }
    };

    struct meshgroup
    {
        meshgroup *next = nullptr; // the next copy of the same file at another scale (owned)
        int usecount = 0;          // parts drawing this group
        char *name = nullptr;      // the path it was loaded from: the cache key
        growarray<mesh *> meshes;
        float scale = 1;
        fvec3 translate;

        meshgroup() {}
        meshgroup(const meshgroup &) = delete;
        meshgroup &operator=(const meshgroup &) = delete;
        virtual ~meshgroup();
        virtual int tagindex(const char *tag)
        {
            (void)tag;
            return -1;
        }
        virtual void composetagmatrix(int frame, int tag, const fmatrix3x4 &in, fmatrix3x4 &out)
        {
            (void)frame;
            (void)tag;
            (void)in;
            (void)out;
        }
        virtual int framecount() { return 1; }
        virtual meshgroup *newemptygroup() = 0;
        virtual meshgroup *clonegroup();
        virtual void rescaletags(const fvec3 &offset, float scale)
        {
            (void)offset;
            (void)scale;
        }
        virtual void releasegroupgl() {}
    };

    bool loaded = false;
    char *name;
    growarray<part *> parts;

    explicit animmodel(const char *name_);
    ~animmodel() override;

    void framebounds(int frame, fvec3 &centre, fvec3 &radius) override;
    // drawing lives with the model drawing code, reached through modelhook
    void drawposed(int animcode, float speed, int basetime, const fvec3 &pos, float yaw, float pitch, dynbody *d,
                   tagattachment *attachments, const fvec3 &lightcolour, const fvec3 &lightdir) override;
    void beginbatchdraw() override;
    void endbatchdraw() override;
    const char *namestring() const override { return name; }
    bihtree *collisiontree() override;
    void assignshader(shaderrecord *s) override;
    void assignenvmap(float minimum, float maximum, texrecord *cubemap) override;
    void assignspecular(float v) override;
    void assignambient(float v) override;
    void assignglow(float v) override;
    void assignglare(float specular, float glow) override;
    void assignalphatest(float v) override;
    void assignalphablend(bool v) override;
    void assigntranslucency(float v) override;
    void assignfullbright(float v) override;
    void releasegldata() override;

    // loads one file of this format as a mesh group named by the exact path; none on failure
    virtual meshgroup *loadmeshgroupfile(const char *path, const char *extra)
    {
        (void)path;
        (void)extra;
        return nullptr;
    }
    // how an attached model is drawn with this one: 0 at a tag, 1 in the same frame space, 2 on a shared skeleton
    virtual int linkkind(model *other)
    {
        (void)other;
        return 0;
    }
    // the parts a model without a configuration script needs; false when they cannot be made
    virtual bool setupdefaultparts() { return true; }

    // the rotation by the pitch and yaw offsets that bounds and collision trees are computed in
    fmatrix3x4 baserotation() const;
    // every skin of every part (parts made first when there are none)
    template <class F> void forallskins(F f);
};

// a link from a part to a sub-part drawn at a tag of the part's mesh group
struct partlink
{
    animmodel::part *sub = nullptr;
    int tag = -1;
    int animcode = -1; // -1: drawn with the parent's animcode
    int basetime = 0;
    float matrix[16] = {}; // tag transform, written while the parent is drawn
};

// the skin of one mesh
struct modelskin
{
    animmodel::part *owner = nullptr;
    texrecord *texture = nullptr; // diffuse; its alpha drives alpha test and blend
    texrecord *masks = nullptr;
    texrecord *envmap = nullptr; // none: the environment map nearest to the instance
    texrecord *bumpdiffuse = nullptr;
    texrecord *normalmap = nullptr;
    shaderrecord *shader = nullptr; // none: chosen automatically
    float specular = 1, ambient = 0.3f, glow = 3, specglare = 1, glowglare = 1, fullbright = 0;
    float envmapmin = 0, envmapmax = 0, translucency = 0.5f, scrollu = 0, scrollv = 0, alphatest = 0.9f;
    bool alphablend = true;
};

template <class F> void animmodel::forallskins(F f)
{
    if(!parts.count) setupdefaultparts();
    for(int i = 0; i < parts.count; i++)
        for(int j = 0; j < parts[i]->skins.count; j++) f(parts[i]->skins[j]);
}

// the cached mesh group of a cleaned path, loaded through the model's format on first request
animmodel::meshgroup *findmeshgroup(animmodel *m, const char *path, const char *extra);
// the copy of a group at that scale and translation: the group itself, rescaled in place while no one
// uses it, or a copy in its chain; its use count grows by one
animmodel::meshgroup *scaledmeshgroup(animmodel::meshgroup *g, float scale, const fvec3 &translate);
// widens the box by a part's meshes at a frame and by everything linked from it
void gatherpartbounds(animmodel::part *p, int frame, fvec3 &bbmin, fvec3 &bbmax, const fmatrix3x4 &m);
// adds a part's triangles at a frame and everything linked from it
void gatherparttris(animmodel::part *p, int frame, collisionlists &out, const fmatrix3x4 &m);
// grows the x and y half-extents by twice the attached model's largest half-extent (its frame-0 box
// for frame 0, else its box at that frame)
void widenbyattachment(int frame, fvec3 &radius, tagattachment &a);
// whether part sub is part p or links (directly or through its sub-parts) to p
bool partreaches(animmodel::part *sub, animmodel::part *p);
