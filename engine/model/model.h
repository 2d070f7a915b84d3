// The model class every drawn thing is an object of, and the cache that owns all loaded models.
// Models are obtained by name through acquiremodel, which tries the formats md2, md3, md5 and obj
// in turn; each format's loader runs the model's configuration script while it loads.
#pragma once
#include "common/geom.h"

struct bihtree;
struct dynbody;
struct shaderrecord;
struct texrecord;
struct model;

// one model attached to a named tag of a drawn model; lists end with a record whose name is none
struct tagattachment
{
    const char *name = nullptr; // attached model's name
    const char *tag = nullptr;
    int animcode = -1;
    int basetime = 0;
    model *attached = nullptr; // filled by the drawing front end; none or not loaded: skipped
};

struct model
{
    float spin = 0;              // degrees per second of extra yaw (mdlspin)
    float yawoffset = 0;         // degrees added to every instance's yaw (mdlyaw)
    float pitchoffset = 0;       // degrees added to every instance's pitch (mdlpitch)
    bool collide = true;         // map-model instances block bodies (mdlcollide)
    bool ellipsecollide = false; // bodies meet it as an upright ellipse (mdlellipsecollide)
    bool cullface = true;        // back faces culled (mdlcullface)
    bool castsshadow = true;     // stops the light baker's shadow rays (mdlshadow)
    float modelscale = 1;        // applied by the format loaders (mdlscale)
    fvec3 modeltranslate;        // applied by the format loaders (mdltrans)
    bihtree *tree = nullptr;     // collision tree, built on first request
    fvec3 bboxcentre;            // frame-0 box with the yaw and pitch offsets; all-zero radius: not yet
    fvec3 bboxradius;
    float eyeheightfraction = 0.9f; // share of a body's height below its eye (mdlbb)
    float collideradius = 0;        // not 0: replaces the box's x and y extents (mdlbb)
    float collideheight = 0;        // not 0: replaces the box's height (mdlbb)
    int batchindex = -1;            // this model's list in the open model batch

    model() {}
    model(const model &) = delete;
    model &operator=(const model &) = delete;
    virtual ~model();

    virtual void framebounds(int frame, fvec3 &centre, fvec3 &radius) = 0;
    // culling and shadow boxes of instances with an attachment
    virtual void widenforattachment(int frame, fvec3 &centre, fvec3 &radius, tagattachment &a)
    {
        (void)frame;
        (void)centre;
        (void)radius;
        (void)a;
    }
    virtual void drawposed(int animcode, float speed, int basetime, const fvec3 &pos, float yaw, float pitch, dynbody *d,
                           tagattachment *attachments, const fvec3 &lightcolour, const fvec3 &lightdir) = 0;
    virtual bool loadfromdisk() = 0;
    virtual const char *namestring() const = 0;
    // 1 md2, 2 md3, 3 md5, 4 obj
    virtual int formatcode() const = 0;
    virtual bihtree *collisiontree() { return nullptr; }
    virtual bool usesenvmap() const { return false; }
    virtual void assignshader(shaderrecord *s) { (void)s; }
    virtual void assignenvmap(float minimum, float maximum, texrecord *cubemap)
    {
        (void)minimum;
        (void)maximum;
        (void)cubemap;
    }
    virtual void assignspecular(float v) { (void)v; }
    virtual void assignambient(float v) { (void)v; }
    virtual void assignglow(float v) { (void)v; }
    virtual void assignglare(float specular, float glow)
    {
        (void)specular;
        (void)glow;
    }
    virtual void assignalphatest(float v) { (void)v; }
    virtual void assignalphablend(bool v) { (void)v; }
    virtual void assigntranslucency(float v) { (void)v; }
    virtual void assignfullbright(float v) { (void)v; }
    virtual void releasegldata() {}
    virtual void beginbatchdraw() {}
    virtual void endbatchdraw() {}

    // the frame-0 box, computed on first need
    void boundingbox(fvec3 &centre, fvec3 &radius);
};

// the model whose loadfromdisk runs (target of the mdl commands), else none
extern model *modelbeingloaded;

// the model of a name (or, with no name, of a map-model table row); loads and caches it on first
// request and fills the row given by index; none when no format can load it. A name that failed is
// remembered and refused at once until the next map or clearmodel; the first failure is reported,
// unless the caller is the map-model preloader (showprogress), which reports its own.
model *acquiremodel(const char *name, int mapmodelindex = -1, bool showprogress = false);
// the cached model of a name without loading; none when not loaded
model *findloadedmodel(const char *name);
// a model made outside the formats (a test's recording model) joins the cache under its name
void addloadedmodel(model *m);
// removes a model from the cache and destroys it, after every row pointing at it was cleared; false
// when no model of that name is loaded
bool unloadmodel(const char *name);
// forgets the names that could not be loaded (world reset, clearmodel)
void forgetunloadablemodels();
// destroys every cached model (quit)
void freeallmodels();
// releasegldata on every cached model (GL reset)
void resetmodelgl();
// fits a body's collision shape and eye height to a model's box
void fitbboxtomodel(dynbody *d, const char *name);
// raises a position to the top of a model's box; returns the model (none: unchanged)
model *raisetomodeltop(fvec3 &pos, const char *name);
