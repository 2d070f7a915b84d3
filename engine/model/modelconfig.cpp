// Model configuration commands and model settings. The mdl commands act on the model being loaded;
// the per-format commands on the last part of that format's loading model.
#include "engine/model/modelconfig.h"
#include "engine/model/md2.h"
#include "engine/model/formats.h"
#include "engine/model/modelhooks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "common/files.h"
#include <cstdio>
#include <cstring>

// Registers the model settings and the console commands that write a loading model's fields, all
// from static initialisers. The commands find their target through shared pointers: the mdl ones
// through modelbeingloaded, the per-format ones through a formattarget that points at that
// format's loading model, so both refuse to act when no load is under way. A per-format skin
// command goes through lastpart and selectedskins, which means that a script must have loaded a
// part before it names skins for it. linkmodelparts then joins parts that exist already, and
// clearmodel works on a loaded model by name.
int oqdynent = registerintvar("oqdynent", 0, 1, 1, &oqdynent, nullptr, identpersist);
int animationinterpolationtime =
    registerintvar("animationinterpolationtime", 0, 150, 1000, &animationinterpolationtime, nullptr, identpersist);
int lightmodels = registerintvar("lightmodels", 0, 1, 1, &lightmodels, nullptr, identpersist);
int envmapmodels = registerintvar("envmapmodels", 0, 1, 1, &envmapmodels, nullptr, identpersist);
int glowmodels = registerintvar("glowmodels", 0, 1, 1, &glowmodels, nullptr, identpersist);
int bumpmodels = registerintvar("bumpmodels", 0, 1, 1, &bumpmodels, nullptr, identpersist);
int fullbrightmodels = registerintvar("fullbrightmodels", 0, 0, 200, &fullbrightmodels, nullptr, identpersist);
int gpuskel = registerintvar("gpuskel", 0, 1, 1, &gpuskel, nullptr, identpersist);
int matskel = registerintvar("matskel", 0, 1, 1, &matskel, nullptr, identpersist);
int showboundingbox = registerintvar("showboundingbox", 0, 0, 2, &showboundingbox, nullptr, 0);
int bounddynshadows = registerintvar("bounddynshadows", 0, 1, 1, &bounddynshadows, nullptr, identpersist);
int dynshadow = registerintvar("dynshadow", 0, 60, 100, &dynshadow, nullptr, identpersist);
int maxmodelradiusdistance =
    registerintvar("maxmodelradiusdistance", 10, 200, 1000, &maxmodelradiusdistance, nullptr, identpersist);
int animoverride = registerintvar("animoverride", -1, 0, 24, &animoverride, nullptr, 0);
int testanims = registerintvar("testanims", 0, 0, 1, &testanims, nullptr, 0);
int testpitch = registerintvar("testpitch", -90, 0, 90, &testpitch, nullptr, 0);

// Because 0 picks the fallback, a script needs a negative number to switch a setting off: mdlglow
// 150 gives 1.5, mdlglow 0 gives 3.0 and mdlglow -1 gives 0.
float percentsetting(int p, float fallback) { return p > 0 ? p / 100.0f : (p == 0 ? fallback : 0.0f); }

static float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// ---- skins ----

static texrecord *skinimage(const char *folder, const char *file, const char *prefix = nullptr)
{
    // The last argument keeps the texture lookup quiet. loadmodelskin probes for files that may
    // well be absent, and a message for each miss would flood the console. The prefix, when there
    // is one, becomes part of the path that is looked up.
    return modelhook.texture(joinpath(folder, file, prefix), 0, true, false);
}

// Tries the candidates in a fixed order and takes the fallback texture's pointer as the sign of a
// miss. Both outputs are set in all cases, so a caller can tell a failed search by comparing with
// modelhook.fallbacktexture().
void loadmodelskin(const char *name, const char *fallbackfolder, texrecord *&skin, texrecord *&masks)
{
    fixedstring folders[2];
    fixedformat(folders[0], "packages/models/%s", name);
    fixedformat(folders[1], "packages/models/%s", fallbackfolder);
    texrecord *fallback = modelhook.fallbacktexture();
    // Both loops below run while the result still equals the fallback, so this assignment is what
    // starts them.
    skin = masks = fallback;
    static const char *const skins[] = { "skin.jpg", "skin.png" }, *const maskfiles[] = { "masks.jpg", "masks.png" };
    // i / 2 picks the folder and i % 2 the file type, so the order is own jpg, own png, fallback
    // folder jpg, fallback folder png. With i = 2 the path is the fallback folder's skin.jpg.
    for(int i = 0; i < 4 && skin == fallback; i++) skin = skinimage(folders[i / 2], skins[i % 2]);
    // Without a skin the masks are not looked for, and they stay the fallback texture, which
    // bindskin reads as no masks.
    if(skin == fallback) return;
    // The masks search starts again at the model's own folder, so a skin from one folder can be
    // paired with masks from the other.
    for(int i = 0; i < 4 && masks == fallback; i++) masks = skinimage(folders[i / 2], maskfiles[i % 2], "<ffmask:25>");
}

// ---- generic commands ----

static model *generictarget()
{
    // The message is printed here, so a command only has to test the pointer and do nothing on
    // null.
    if(!modelbeingloaded) consolemsg(linekinderror, "not loading a model");
    return modelbeingloaded;
}

static void mdlname()
{
    // Hands the name to the script as the command's value; outside a load the script gets the
    // message and no result from here.
    if(model *m = generictarget()) result(m->namestring());
}
static void mdlbb(float *radius, float *height, float *eye)
{
    if(model *m = generictarget())
    {
        // The three values are stored as given, with no range check.
        m->collideradius = *radius;
        m->collideheight = *height;
        m->eyeheightfraction = *eye;
    }
}
static void mdlshadow(int *v)
{
    if(model *m = generictarget()) m->castsshadow = *v != 0;
}
static void mdlcollide(int *v)
{
    if(model *m = generictarget()) m->collide = *v != 0;
}
static void mdlellipsecollide(int *v)
{
    if(model *m = generictarget()) m->ellipsecollide = *v != 0;
}
static void mdlcullface(int *v)
{
    if(model *m = generictarget()) m->cullface = *v != 0;
}
static void mdlpitch(float *v)
{
    if(model *m = generictarget()) m->pitchoffset = *v;
}
static void mdlyaw(float *v)
{
    if(model *m = generictarget()) m->yawoffset = *v;
}
static void mdlspin(float *v)
{
    if(model *m = generictarget()) m->spin = *v;
}
static void mdlscale(int *p)
{
    // A percentage: 50 gives 0.5, and 0 or a left-out number that arrives as 0 gives 0.3.
    if(model *m = generictarget()) m->modelscale = percentsetting(*p, 0.3f);
}
static void mdltrans(float *x, float *y, float *z)
{
    if(model *m = generictarget()) m->modeltranslate = fvec3(*x, *y, *z);
}
static void mdlshader(char *s)
{
    // The shader is looked up only when there is a model to give it to, unlike in shadercmd, which
    // looks it up first.
    if(model *m = generictarget()) m->assignshader(modelhook.findshader(s));
}
static void mdlspec(int *p)
{
    if(model *m = generictarget()) m->assignspecular(percentsetting(*p, 1.0f));
}
static void mdlambient(int *p)
{
    if(model *m = generictarget()) m->assignambient(percentsetting(*p, 0.3f));
}
static void mdlglow(int *p)
{
    if(model *m = generictarget()) m->assignglow(percentsetting(*p, 3.0f));
}
static void mdlglare(float *specular, float *glow)
{
    if(model *m = generictarget()) m->assignglare(*specular, *glow);
}
static void mdlalphatest(float *v)
{
    // Clamped to 0..1, the range of an alpha reference value. bindskin treats 0 as no alpha test
    // at all.
    if(model *m = generictarget()) m->assignalphatest(clamp01(*v));
}
static void mdlalphablend(int *v)
{
    if(model *m = generictarget()) m->assignalphablend(*v != 0);
}
static void mdltranslucent(float *v)
{
    if(model *m = generictarget()) m->assigntranslucency(*v);
}
static void mdlfullbright(float *v)
{
    if(model *m = generictarget()) m->assignfullbright(*v);
}
// The script gives the maximum first and the minimum second, while assignenvmap takes them the
// other way round, so the order of the two in the call below matters.
static void mdlenvmap(float *maximum, float *minimum, char *cubemap)
{
    model *m = generictarget();
    if(!m) return;
    // An empty name loads nothing and passes null. At draw time bindskin gives a skin without a
    // cube map the one chosen for the instance.
    texrecord *t = cubemap[0] ? modelhook.envmap(cubemap) : nullptr;
    m->assignenvmap(*minimum, *maximum, t);
}

// The array exists so that its initialisers run the registrations. Each string gives the argument
// types in order, f for float, i for int and s for string, and must agree with the function's
// parameters, which take the numbers by pointer.
static int genericregs[] = {
    registercommand("mdlname", mdlname, ""),
    registercommand("mdlbb", mdlbb, "fff"),
    registercommand("mdlshadow", mdlshadow, "i"),
    registercommand("mdlcollide", mdlcollide, "i"),
    registercommand("mdlellipsecollide", mdlellipsecollide, "i"),
    registercommand("mdlcullface", mdlcullface, "i"),
    registercommand("mdlpitch", mdlpitch, "f"),
    registercommand("mdlyaw", mdlyaw, "f"),
    registercommand("mdlspin", mdlspin, "f"),
    registercommand("mdlscale", mdlscale, "i"),
    registercommand("mdltrans", mdltrans, "fff"),
    registercommand("mdlshader", mdlshader, "s"),
    registercommand("mdlspec", mdlspec, "i"),
    registercommand("mdlambient", mdlambient, "i"),
    registercommand("mdlglow", mdlglow, "i"),
    registercommand("mdlglare", mdlglare, "ff"),
    registercommand("mdlalphatest", mdlalphatest, "f"),
    registercommand("mdlalphablend", mdlalphablend, "i"),
    registercommand("mdltranslucent", mdltranslucent, "f"),
    registercommand("mdlfullbright", mdlfullbright, "f"),
    registercommand("mdlenvmap", mdlenvmap, "ffs"),
};

// ---- per-format commands ----

namespace
{
// one format's command target: its loading model and its refusal
struct formattarget
{
    // Put in front of the command names by registerformat, as in "md3" + "skin".
    const char *prefix;
    // Points at the format's global and not at a model, because the loading model changes after
    // registration and has to be read when the command runs.
    animmodel **loading;
    // The console text for a command used while this format has no loading model or no part.
    const char *refusal;
};
formattarget md2format = { "md2", &loadingmd2, "not loading an md2" };
formattarget md3format = { "md3", &loadingmd3, "not loading an md3" };
formattarget md5format = { "md5", &loadingmd5, "not loading an md5" };
formattarget objformat = { "obj", &loadingobj, "not loading an obj" };

// Reads the global afresh on each call, so null comes back whenever the format is not loading.
animmodel *loadingof(formattarget *f) { return *f->loading; }

// the last part of the format's loading model, none (with the refusal) when there is none
animmodel::part *lastpart(formattarget *f)
{
    // A model whose first part has not been added yet is refused in the same way as no model at
    // all.
    animmodel *m = loadingof(f);
    if(!m || !m->parts.count)
    {
        consoleinfo("%s", f->refusal);
        return nullptr;
    }
    return m->parts.last();
}

// visits the skins of the last part's meshes that the mesh name selects
template <class F> void selectedskins(formattarget *f, const char *meshname, F apply)
{
    // Mesh i is paired with skin i, and the loop stops at the shorter of the two lists. A part
    // without a mesh group is passed over silently, since lastpart prints its refusal just for a
    // missing model or part.
    animmodel::part *p = lastpart(f);
    if(!p || !p->meshes) return;
    growarray<animmodel::mesh *> &meshes = p->meshes->meshes;
    // "*" selects all meshes, including those without a name, which no other argument can match.
    bool all = !strcmp(meshname, "*");
    for(int i = 0; i < meshes.count && i < p->skins.count; i++)
        if(all || (meshes[i]->name && !strcmp(meshes[i]->name, meshname))) apply(p->skins[i], *meshes[i]);
}

// the folder of the model being loaded, which skin images are looked up in
const char *modelfolder(formattarget *f)
{
    // One buffer serves all formats, so the returned text holds until the next call. skincmd uses
    // it up at once in building the image path.
    static fixedstring folder;
    animmodel *m = loadingof(f);
    fixedformat(folder, "packages/models/%s", m ? m->name : "");
    return folder;
}

void skincmd(formattarget *f, char *meshname, char *tex, char *masks, float *envmapmax, float *envmapmin)
{
    selectedskins(f, meshname,
                  [&](modelskin &s, animmodel::mesh &)
                  {
                      // The lookup is quiet, so a wrong file name shows up as the fallback texture
                      // and not as a message.
                      s.texture = skinimage(modelfolder(f), tex);
                      // The environment-map range is taken along with the masks: when the masks
                      // name is empty, the two numbers are ignored and the skin keeps its earlier
                      // masks and range.
                      if(masks[0])
                      {
                          s.masks = skinimage(modelfolder(f), masks, "<ffmask:25>");
                          s.envmapmax = *envmapmax;
                          s.envmapmin = *envmapmin;
                      }
                  });
}
void shadercmd(formattarget *f, char *meshname, char *shader)
{
    // Looked up once, before the meshes are selected, so that all selected skins share the same
    // record.
    shaderrecord *s = modelhook.findshader(shader);
    selectedskins(f, meshname, [&](modelskin &k, animmodel::mesh &) { k.shader = s; });
}
void speccmd(formattarget *f, char *meshname, int *p)
{
    selectedskins(f, meshname, [&](modelskin &k, animmodel::mesh &) { k.specular = percentsetting(*p, 1.0f); });
}
void ambientcmd(formattarget *f, char *meshname, int *p)
{
    selectedskins(f, meshname, [&](modelskin &k, animmodel::mesh &) { k.ambient = percentsetting(*p, 0.3f); });
}
void glowcmd(formattarget *f, char *meshname, int *p)
{
    selectedskins(f, meshname, [&](modelskin &k, animmodel::mesh &) { k.glow = percentsetting(*p, 3.0f); });
}
void glarecmd(formattarget *f, char *meshname, float *specular, float *glow)
{
    selectedskins(f, meshname,
                  [&](modelskin &k, animmodel::mesh &)
                  {
                      k.specglare = *specular;
                      k.glowglare = *glow;
                  });
}
void alphatestcmd(formattarget *f, char *meshname, float *v)
{
    // Same range rule as mdlalphatest, but for the named meshes of one part.
    selectedskins(f, meshname, [&](modelskin &k, animmodel::mesh &) { k.alphatest = clamp01(*v); });
}
void alphablendcmd(formattarget *f, char *meshname, int *v)
{
    selectedskins(f, meshname, [&](modelskin &k, animmodel::mesh &) { k.alphablend = *v != 0; });
}
void translucentcmd(formattarget *f, char *meshname, float *v)
{
    selectedskins(f, meshname, [&](modelskin &k, animmodel::mesh &) { k.translucency = *v; });
}
void fullbrightcmd(formattarget *f, char *meshname, float *v)
{
    selectedskins(f, meshname, [&](modelskin &k, animmodel::mesh &) { k.fullbright = *v; });
}
void envmapcmd(formattarget *f, char *meshname, char *cubemap)
{
    // loaded before anything else, even when the command is then refused
    texrecord *t = modelhook.envmap(cubemap);
    selectedskins(f, meshname, [&](modelskin &k, animmodel::mesh &) { k.envmap = t; });
}
void scrollcmd(formattarget *f, char *meshname, float *u, float *v)
{
    selectedskins(f, meshname,
                  [&](modelskin &k, animmodel::mesh &)
                  {
                      k.scrollu = *u;
                      k.scrollv = *v;
                  });
}
void noclipcmd(formattarget *f, char *meshname, int *v)
{
    // The flag belongs to the mesh and not to its skin, so this is the one skin command that
    // changes the mesh itself.
    selectedskins(f, meshname, [&](modelskin &, animmodel::mesh &m) { m.noclip = *v != 0; });
}

// pitch of the last part: scale, offset and range; no range means a full turn either way
void setpartpitch(animmodel::part *p, float scale, float offset, float minimum, float maximum)
{
    // drawpart turns the part by pitch * scale + offset, held between the two limits. With scale
    // 0.5 and no range given the limits become -180 and 180. With scale 0 they stay 0, which
    // drawpart reads as no limit, and the part keeps the offset as its fixed turn.
    p->pitchscale = scale;
    p->pitchoffset = offset;
    if(minimum == 0 && maximum == 0)
    {
        minimum = -360 * scale;
        maximum = 360 * scale;
    }
    p->pitchmin = minimum;
    p->pitchmax = maximum;
}
void pitchcmd(formattarget *f, float *scale, float *offset, float *minimum, float *maximum)
{
    if(animmodel::part *p = lastpart(f)) setpartpitch(p, *scale, *offset, *minimum, *maximum);
}
void md5pitchcmd(formattarget *f, char *bone, float *scale, float *offset, float *minimum, float *maximum)
{
    animmodel::part *p = lastpart(f);
    if(!p) return;
    // An empty bone name pitches the whole part as the other formats do; a named bone gets the
    // values itself, and the part's own pitch stays as it was.
    if(!bone[0]) setpartpitch(p, *scale, *offset, *minimum, *maximum);
    else if(!setbonepitch(p, bone, *scale, *offset, *minimum, *maximum)) consoleinfo("could not find bone %s to pitch", bone);
}

void registerformat(formattarget *f, bool skins)
{
    // the command names live as long as the program (the table keys on them): in static storage, since
    // the script state freed at exit leaves its keys to their owners; at most 14 names a format
    static char names[64][32];
    // Counts over all calls, so the formats share the table: one name for md2 and 14 each for md3,
    // md5 and obj make 43 of the 64 rows.
    static int named = 0;
    // pattern holds one %s for the format's prefix ("md3", "obj", ...)
    auto name = [&](const char *pattern)
    {
        // The index stops at 63, so that names beyond the table would overwrite the last row and
        // not memory past it. A raised number of formats or commands needs a larger table, because
        // the registered keys point into these rows.
        char *n = names[named < 63 ? named++ : 63];
        // Cuts a name to 31 characters and its end mark; the longest now, such as md3translucent,
        // has 14.
        snprintf(n, sizeof(names[0]), pattern, f->prefix);
        return n;
    };
    if(skins)
    {
        registercontextcommand(name("%sskin"), skincmd, "sssff", f);
        registercontextcommand(name("%sshader"), shadercmd, "ss", f);
        registercontextcommand(name("%sspec"), speccmd, "si", f);
        registercontextcommand(name("%sambient"), ambientcmd, "si", f);
        registercontextcommand(name("%sglow"), glowcmd, "si", f);
        registercontextcommand(name("%sglare"), glarecmd, "sff", f);
        registercontextcommand(name("%salphatest"), alphatestcmd, "sf", f);
        registercontextcommand(name("%salphablend"), alphablendcmd, "si", f);
        registercontextcommand(name("%stranslucent"), translucentcmd, "sf", f);
        registercontextcommand(name("%sfullbright"), fullbrightcmd, "sf", f);
        registercontextcommand(name("%senvmap"), envmapcmd, "ss", f);
        registercontextcommand(name("%sscroll"), scrollcmd, "sff", f);
        registercontextcommand(name("%snoclip"), noclipcmd, "si", f);
    }
    // md5 takes a bone name before the four numbers, so it needs its own function and type string.
    if(f == &md5format) registercontextcommand(name("%spitch"), md5pitchcmd, "sffff", f);
    else registercontextcommand(name("%spitch"), pitchcmd, "ffff", f);
}

// The comma expression runs the four registrations in order and leaves 0 as the value. md2 passes
// false and so gets just md2pitch.
int formatregs = (registerformat(&md2format, false), registerformat(&md3format, true), registerformat(&md5format, true),
                  registerformat(&objformat, true), 0);

// ---- links and clearing ----

void md3link(int *parent, int *child, char *tag) { linkmodelparts(loadingmd3, *parent, *child, tag); }
} // namespace

// Checks everything before it adds the link, so a refused call leaves the parent's links
// unchanged.
void linkmodelparts(animmodel *m, int parent, int child, const char *tag)
{
    if(!m || !m->parts.inrange(parent) || !m->parts.inrange(child))
    {
        consoleinfo("no models loaded to link");
        return;
    }
    animmodel::part *p = m->parts[parent], *c = m->parts[child];
    // a parent without a mesh group (its file failed) is like one without the tag
    int index = p->meshes ? p->meshes->tagindex(tag) : -1;
    if(index < 0)
    {
        consoleinfo("could not link model %s", m->name);
        return;
    }
    // a child that is the parent or one of its ancestors would make drawing and bounds recurse forever
    if(partreaches(c, p))
    {
        consolemsg(linekinderror, "cannot link part %d below part %d of model %s: it would link to itself", child, parent,
                   m->name);
        return;
    }
    // The link holds a plain pointer to the child part. drawpart follows it after the parent is
    // drawn, placing the child by the matrix that the parent's mesh group wrote for this tag.
    partlink &l = p->links.add();
    l.sub = c;
    l.tag = index;
}

namespace
{
void clearmodel(char *name)
{
    // unloadmodel reports whether the name was loaded, and that picks the message.
    if(unloadmodel(name)) consoleinfo("cleared model %s", name);
    else consoleinfo("model %s is not loaded", name);
}

// Same use of an array for its initialisers as genericregs above. md3link takes two part numbers
// and a tag name.
int linkregs[] = {
    registercommand("md3link", md3link, "iis"),
    registercommand("clearmodel", clearmodel, "s"),
};
} // namespace
