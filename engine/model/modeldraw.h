// The GL half of model drawing: the model GL state every model draw shares, skin binding, parts,
// links and attachments, and the key-frame mesh groups' buffers and draw calls.
#pragma once
#include "engine/model/animation.h"
#include "engine/model/skinchoice.h"
#include "engine/model/vertmodel.h"

struct texrecord;
struct shaderrecord;

// the model GL state; valid between beginbatchdraw and endbatchdraw (beginbatchdraw resets it)
struct modelglstate
{
    // vertex arrays: their sources (a slot's GL buffer or a client copy) and what is enabled;
    // texcoordarrayson covers the texture-coordinate and normal arrays, tangentarrayon attribute 1,
    // bonearrayson attributes 6 and 7 (skeletal meshes)
    const void *lastvertexsource = nullptr, *lasttexcoordsource = nullptr, *lastunit1texcoordsource = nullptr;
    const void *lasttangentsource = nullptr, *lastboneattribsource = nullptr;
    const void *lastbonedata = nullptr, *lastsettransformdata = nullptr; // kept by endbatchdraw
    bool texcoordarrayson = false, unit1texcoordarrayon = false, tangentarrayon = false, bonearrayson = false;
    unsigned lastelementbuffer = 0;
    bool alphateston = false, alphablendon = false;
    bool envmapon = false;     // environment texturing enabled on the environment unit
    bool maskson = false;      // the fixed-function two-unit masks set-up
    bool overbrighton = false; // fixed-function unit 0 combines "C * T x 2"
    bool lightingon = false;
    bool fogtexon = false; // the fixed-function 1D fog texture
    bool cullfaceon = true;
    texrecord *lasttexture = nullptr, *lastmasks = nullptr, *lastnormalmap = nullptr;
    unsigned lastenvtex = 0;        // GL name; 0 also: the environment unit was not set up in this batch
    unsigned instanceenvmaptex = 0; // the instance's nearest environment map (drawposed)
    float lastalphatest = -1;
    int envunit = -1; // 2, or 3 on the fixed-function path while a faded refraction is drawn
    int fogunit = -1; // 1, or 2 with the masks set-up (fixed function)
};
extern modelglstate modelgl;
// the instance's light colour (drawposed) and the part's fog plane (drawpart); kept across batches
extern fvec3 modellightcolour;
extern float modelfogplane[4];

// reset the state before a batch of instances (and set up light 0 on the fixed-function path once)
void beginbatchdraw();
// switch off what the batch switched on
void endbatchdraw();
// the light model is set up again after a GL reset
void forgetmodellightsetup();
// the masks the shader paths bind for an environment-mapped skin without a masks image (its shaders
// read masks whatever): made on first use, deleted by releasenomaskstexture (the GL reset)
unsigned nomaskstexture();
void releasenomaskstexture();
// a model shader made current with its parameters (nothing on the fixed-function path); the glare
// pass takes the shader's first variant of row 0
void pickmeshshader(shaderrecord *s);
// the model shader of a skin on the shader paths (masks: whether the masks stay)
void pickskinshader(const modelskin &s, const partpose &p, bool masks);
// a mesh's skin made current: textures, alpha, colour and light or shader values, environment unit
void bindskin(const modelskin &s, const partpose &p);
// the fixed-function colour, light, masks units, overbright and fog unit of a skin
void setupfixedskin(const modelskin &s, const partpose &p, bool masks);
// every mesh of a key-frame group drawn with the part's skins; the part's link transforms refreshed
// after a mesh's skin is bound: its second-unit texture coordinates, tangents (attribute 1, at
// tangentoffset; -1: the layout has none) and texture scrolling, then its triangles from the indices
void drawmeshelements(const partpose &p, const modelskin &s, int vertsize, int tangentoffset, const unsigned char *base,
                      const uint16_t *indices, int minvert, int maxvert, int count, int numverts);
void drawgroup(vertmodel::vertmeshgroup *g, animmodel::part *part, const partpose *poses);
// a part at its poses, then its links at their tags (dir, campos and fogplane in the part's space)
void drawpart(animmodel::part *p, int animcode, float speed, int basetime, float pitch, const fvec3 &axis, dynbody *d, fvec3 dir,
              fvec3 campos, const float fogplane[4], partpose *poses);
// the skin facts of the running renderer
skinfacts currentskinfacts();
// fills the model hooks' drawing slots
void installmodeldrawing();
