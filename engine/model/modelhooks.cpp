// The model code's renderer slots and their headless answers.
#include "engine/model/modelhooks.h"
#include "engine/render/texrecord.h"
#include "common/files.h"
#include "common/fixedstring.h"
#include "common/keyedtable.h"

namespace
{
// Answers the renderer questions of the model code without a GL context. The modelhook table
// starts out equal to defaulthooks, is registered with wiretable during static initialization, and
// gets the same defaults back from resetmodelhooks. Image requests share one record per cleaned
// path, and files that do not exist share the single fallback record.
texrecord headlessfallback;

// cleaned path to record; made once and kept to the end with every record in it
keyedtable<texrecord *> &headlesstextures()
{
    static keyedtable<texrecord *> *table = new keyedtable<texrecord *>(256);
    return *table;
}

texrecord *noenvmap(const char *) { return nullptr; }
shaderrecord *noshader(const char *) { return nullptr; }
void nobatch() {}
void nobuffers(int, const unsigned *) {}
void nodraw(animmodel *, int, float, int, const fvec3 &, float, float, dynbody *, tagattachment *, const fvec3 &, const fvec3 &)
{
}

// until a light source answers, models are lit white from above
void whitefromabove(const fvec3 &, fvec3 &colour, fvec3 &direction, float)
{
    colour = fvec3(1, 1, 1);
    direction = fvec3(0, 0, 1);
}
// The slot adds to light already summed, so adding nothing leaves both values as they came.
void nodynlights(const fvec3 &, fvec3 &, fvec3 &) {}

// Positional: the entries must follow the member order of modelhooks. The nullptr is
// drawmeshgroup, which a caller has to test before calling.
constexpr modelhooks defaulthooks = {
    headlesstexture, headlessfallbacktexture, noenvmap,   noshader, nobatch, nobuffers, nodraw, nobatch, nobatch,
    nullptr,         whitefromabove,          nodynlights
};
} // namespace

modelhooks modelhook = defaulthooks;
static int modelhookwired = wiretable(
    "modelhook", &modelhook, &defaulthooks, sizeof(modelhook), modelhookwiring,
    { WIRINGSLOT(modelhooks, texture), WIRINGSLOT(modelhooks, fallbacktexture), WIRINGSLOT(modelhooks, envmap),
      WIRINGSLOT(modelhooks, findshader), WIRINGSLOT(modelhooks, flushbatch), WIRINGSLOT(modelhooks, deletebuffers),
      WIRINGSLOT(modelhooks, drawanimmodel), WIRINGSLOT(modelhooks, beginbatch), WIRINGSLOT(modelhooks, endbatch),
      WIRINGSLOT(modelhooks, drawmeshgroup), WIRINGSLOT(modelhooks, sumlightat), WIRINGSLOT(modelhooks, sumdynlightsat) });
void resetmodelhooks() { modelhook = defaulthooks; }

texrecord *headlessfallbacktexture()
{
    if(!headlessfallback.name) headlessfallback.name = duplicatetext("data/notexture.png");
    return &headlessfallback;
}

texrecord *headlesstexture(const char *path, int clamp, bool mipmap, bool)
{
    fixedstring name(path);
    cleanpath(name.text);
    // The key includes any angle-bracket options, and a hit keeps the clamp and mipmap of the
    // first request.
    if(texrecord **t = headlesstextures().find(name.text)) return *t;
    // the file is what matters here, not its loading options
    const char *file = name.text;
    if(file[0] == '<')
    {
        const char *end = strchr(file, '>');
        file = end ? end + 1 : file;
    }
    // A miss is not stored, so a file that appears later is found by the next request.
    if(!pathexists(locatefile(file, "rb"), "rb")) return headlessfallbacktexture();
    texrecord *t = new texrecord;
    t->name = duplicatetext(name.text);
    t->kind = teximage;
    t->clamp = clamp;
    t->mipmap = mipmap;
    // Keyed by the record's own name, since the local buffer ends with this call.
    headlesstextures().store(t->name, t);
    return t;
}
