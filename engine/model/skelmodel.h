// Skeletal models: meshes whose vertices follow up to four weighted bones of a shared skeleton. The
// skeleton holds the bones with their bind pose, the frames of every animation file loaded for it,
// tags and a cache of computed poses; its mesh groups hold the meshes, the distinct bone-weight sets
// (blend sets) of their vertices and the vertex buffers and per-pose caches drawing builds. Poses,
// set transforms and CPU skinning are plain arithmetic here; the GL side lives with the drawing.
#pragma once
#include <cstdint>
#include "engine/model/animation.h"
#include "engine/model/dualquat.h"
#include "engine/model/vertmodel.h"

struct skeleton;

// bones of a skeleton
struct skelbone
{
    char *name = nullptr;
    int parent = -1, firstchild = -1, nextsibling = -1;
    int interpindex = -1;  // slot in the per-draw transform arrays; -1: not computed at draw time
    int interpparent = -1; // interpolation index of the nearest computed ancestor
    int blendgroup = 0;    // after preparation: interpolation index of a lower bone sharing a blend set, else -1
    float pitchscale = 0, pitchoffset = 0, pitchmin = 0, pitchmax = 0;
    fdualquat base; // bind pose in model space
};

// the frames of one animation file within the skeleton's frames
struct animrange
{
    char *name;
    int firstframe, framecount;
};

struct skeltag
{
    char *name;
    int bone;
};

// the leading fields of a pose entry, which the group's caches copy to know what they hold
struct posekey
{
    partpose poses[maxanimparts];
    float pitch = 0;
    int lastused = 0;
    const unsigned char *mask = nullptr;
    posekey() { poses[0].frame1 = poses[1].frame1 = poses[0].prevframe1 = poses[1].prevframe1 = -1; }
};

// one computed pose: a transform per interpolated bone
struct poseentry
{
    posekey key;
    int version = 0; // new for every computation (drawing knows which bones it uploaded)
    fdualquat *bonequats = nullptr;
    fmatrix3x4 *bonematrices = nullptr;
};

// the bone-weight set of vertices: weights falling, summing to 1, unused slots 0
struct blendset
{
    int uses = 0;
    int index = 0; // while reading: position before sorting; then its own interpolation index or -1
    float weights[4] = { 0, 0, 0, 0 };
    uint8_t bones[4] = { 0, 0, 0, 0 };
    uint8_t interpbones[4] = { 0, 0, 0, 0 };
    // weights counted from the first until a zero
    int count() const
    {
        int n = 0;
        while(n < 4 && weights[n] != 0) n++;
        return n;
    }
};
// 4 weights first, then 3, 2, 1: negative when a comes first
int blendsetcmp(const blendset &a, const blendset &b);

struct skelvertex
{
    fvec3 pos, norm;
    float u = 0, v = 0;
    int blend = 0;     // blend set index in the group's list
    int skinindex = 0; // CPU skinning: the interpolation index of its one transform
};

// a vertex array cached for a pose
struct posebuffer
{
    posekey key;
    unsigned char *verts = nullptr; // client array without vertex buffer objects
    unsigned buffer = 0;            // GL buffer with them
    int owner = -1;                 // pose entry index
    bool hasstorage(bool vbo) const { return vbo ? buffer != 0 : verts != nullptr; }
};
// blend-set transforms cached for a pose
struct blendsetpose
{
    posekey key;
    fdualquat *quats = nullptr;
    fmatrix3x4 *matrices = nullptr;
    int owner = -1;
    int version = 0;
};
// a number never handed out before (versions of computed transforms)
int newskelversion();

// an animation-part mask: one byte per bone naming the animation part that moves it
struct animpartmask
{
    animpartmask *next = nullptr;
    int numbones = 0;
    unsigned char *bones = nullptr;
};

enum
{
    skelcacheslots = 16,
    maxskelvertices = 65535,
    maxblendedbones = 256
};

struct skelmodel : animmodel
{
    struct skelpart : part
    {
        const unsigned char *partmask = nullptr;
        skelpart(animmodel *owner_, int index_) : part(owner_, index_) {}
        ~skelpart() override;
    };

    struct skelmesh : mesh
    {
        skelvertex *verts = nullptr;
        meshtangent *tangents = nullptr;
        meshtriangle *tris = nullptr;
        int numverts = 0, numtris = 0;
        int maxweights = 0; // most non-zero weights of a vertex (1..4)
        int voffset = 0, eoffset = 0, elen = 0;
        uint16_t minvert = 0, maxvert = 0;

        ~skelmesh() override;
        mesh *newemptymesh() override { return new skelmesh; }
        mesh *clonemesh() override;
        void rescalemesh(const fvec3 &offset, float scale) override;
        void meshbounds(int frame, fvec3 &bbmin, fvec3 &bbmax, const fmatrix3x4 &m) override;
        void collecttris(int frame, texrecord *skin, collisionlists &out, const fmatrix3x4 &m) override;
        // tangents of the bind pose from the texture-coordinate gradients
        void buildtangents();
    };

    struct skelmeshgroup : meshgroup
    {
        skeleton *skel = nullptr;
        growarray<blendset> blendsets;
        int blendcounts[4] = { 0, 0, 0, 0 };
        blendsetpose blendsetposes[skelcacheslots];
        posebuffer posebuffers[skelcacheslots];
        uint16_t *clientindices = nullptr;
        unsigned elementbuffer = 0;
        bool builtnormals = false, builttangents = false;
        int vertexcount = 0, vertexsize = 0, interpsetcount = 0, gpuweights = 0;
        unsigned char *sharedvertices = nullptr;

        ~skelmeshgroup() override;
        int tagindex(const char *tag) override;
        void composetagmatrix(int frame, int tag, const fmatrix3x4 &in, fmatrix3x4 &out) override;
        int framecount() override;
        meshgroup *newemptygroup() override { return new skelmeshgroup; }
        meshgroup *clonegroup() override;
        void rescaletags(const fvec3 &offset, float scale) override;
        void releasegroupgl() override;
        skelmesh *skelmeshat(int i) { return (skelmesh *)meshes[i]; }
    };

    explicit skelmodel(const char *name_) : animmodel(name_) {}
    int linkkind(model *other) override;
};

struct skeleton
{
    char *name = nullptr;
    int sharedcount = 0;
    growarray<skelmodel::skelmeshgroup *> users;
    skelbone *bones = nullptr;
    int numbones = 0, numinterpbones = 0, numblendedbones = 0, numframes = 0;
    // the frames as read (bone poses relative to their parents) and as prepared for blending,
    // frame-major; room for framecapacity frames
    fdualquat *rawframes = nullptr, *framebones = nullptr;
    int framecapacity = 0;
    // made on first need for the interpolated bones and frames of that moment
    fdualquat *invbones = nullptr;
    fmatrix3x4 *invmatrices = nullptr, *framematrices = nullptr;
    int derivedbones = 0, derivedframes = 0;
    growarray<animrange> ranges;
    growarray<skeltag> tags;
    bool usegpuskel = false, usematskel = false;
    growarray<poseentry> posecache;
};

// the table of named skeletons (kept for the program's life)
skeleton *findnamedskeleton(const char *name);
// joins a new group to the skeleton of the name (a new unnamed one without a name)
void attachskeleton(skelmodel::skelmeshgroup *g, const char *name);
// frees what a skeleton owns
void destroyskeleton(skeleton *s);
// the skeleton's bone of a name, -1 when none
int findbone(const skeleton *s, const char *name);
// links children and siblings (after the first group read the bones)
void linkbones(skeleton *s);
// grows the frame arrays to hold n frames (existing frames kept)
void reserveframes(skeleton *s, int n);
// chooses the interpolated bones and folds the frames for blending; false when more than 256 bones
// would be interpolated (the byte-sized indices cannot address them)
bool prepareskeleton(skeleton *s);
// frees the inverse base poses and the matrix arrays (remade on next need)
void dropderivedarrays(skeleton *s);
// empties the pose cache
void clearposecache(skeleton *s);
// a bone and all its descendants set to the value in the mask
void fillbonesubtree(const skeleton *s, unsigned char *mask, int bone, unsigned char value);
// the shared copy of a finished mask (the record is taken over)
const unsigned char *shareanimpartmask(animpartmask *m);
// the mask of the part added last while an md5 model loads
extern animpartmask *buildingmask;
extern skelmodel::skelpart *buildingmaskpart;
// finishes the building mask: it becomes its part's mask
void finishbuildingmask();
// starts a new building mask of the group's bone count for the part
void startbuildingmask(skelmodel::skelpart *p);
// applies a sorted bone list (0x8000 marks exclusions) to the building mask as animation part number
void applyanimpartlist(const skeleton *s, const growarray<uint16_t> &list, int animpart);

// what the renderer tells the skinning choices
struct skinlimits
{
    int renderpath = 0; // 0 fixed function, 1 assembly, 2 GLSL
    int vpparams = 0;   // maxvpenvparams - reservevpparams
};
// bones the vertex program can take: (min(vpparams, 256) - 10) / (3 for matrices, else 2)
int skinbonecapacity(int vpparams, bool matrices);
// whether the skeleton can be skinned on the GPU now
bool gpuskinningpossible(const skeleton *s, const skinlimits &lim);

// the cache entry for a pose (computed when new); the poses array holds the owning part's
// animation parts, mask its mask
int posebones(skeleton *s, const partpose *poses, float pitch, const fvec3 &axis, const skinlimits &lim);
// whether a stored key matches a pose (owner part and animcode are not compared)
bool posekeymatches(const posekey &k, const partpose *poses, int animparts, float pitch, const unsigned char *mask);

// the cache slot for pose entry k with key: the one owned by k when its key matches, else the first
// of slots 0..14 that is free (storage as asked, owner -1 or last use before now), else slot 15; a
// slot owned by k whose key no longer matches loses its owner
template <class T> int chooseposeslot(T *slots, int k, const posekey &key, int now, bool (*free)(const T &))
{
    for(int i = 0; i < skelcacheslots; i++)
        if(slots[i].owner == k)
        {
            if(posekeymatches(slots[i].key, key.poses, maxanimparts, key.pitch, key.mask)) return i;
            slots[i].owner = -1;
            break;
        }
    for(int i = 0; i < skelcacheslots - 1; i++)
        if(free(slots[i]) || slots[i].owner < 0 || slots[i].key.lastused < now) return i;
    return skelcacheslots - 1;
}

// the set transforms of the blend sets with their own interpolation index, for a pose entry
void computesettransforms(skelmodel::skelmeshgroup *g, blendsetpose &bp, const poseentry &pe);
// every vertex of the group transformed on the CPU into dest (the CPU-skinned layout)
void skinvertices(skelmodel::skelmeshgroup *g, unsigned char *dest, const poseentry &pe, const blendsetpose *bp, bool normals,
                  bool tangents);

// the layouts: 20/32/48 CPU-skinned or unanimated, 40/56 GPU-skinned
int skellayoutsize(bool animated, bool gpu, bool normals, bool tangents);
// gives blend sets interpolation indices and chooses gpuweights for the skeleton's current flags
// (capacity: bones the vertex program can take)
void assignsetindices(skelmodel::skelmeshgroup *g, int capacity);
// the vertex and index lists of the layout for the group (placement fields of every mesh set; the
// CPU-skinned layout holds texture coordinates and bitangent signs only); false beyond 65535 vertices
bool buildskelvertexlists(skelmodel::skelmeshgroup *g, bool normals, bool tangents, growarray<unsigned char> &verts,
                          growarray<uint16_t> &indices);
// the texture coordinates and bitangent signs of every vertex written into a CPU-skinned array
void writeskeltexcoords(skelmodel::skelmeshgroup *g, unsigned char *dest);
// the link matrix of a tag for a pose entry (none: the bind pose), GL column order
void skeltagmatrix(skelmodel::skelmeshgroup *g, int tag, const poseentry *pe, float out[16]);

// the md5 model whose loadfromdisk runs: the target of the md5 configuration commands
extern animmodel *loadingmd5;
