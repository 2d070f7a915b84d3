// The GL half of model drawing: the model GL state every model draw shares, skin binding, parts,
// links and attachments, and the key-frame mesh groups' buffers and draw calls.
#pragma once
#include "engine/model/animation.h"
#include "engine/model/vertmodel.h"

struct texrecord;
struct shaderrecord;

// the model GL state; valid between beginbatchdraw and endbatchdraw
struct modelglstate
{
    const void *lastvertexsource = nullptr;   // a slot (GL buffers) or a client copy
    const void *lasttexcoordsource = nullptr;
    bool texcoordarrayson = false;
    unsigned lastelementbuffer = 0;
    bool alphateston = false, alphablendon = false, lightingon = false, cullfaceon = true;
    texrecord *lasttexture = nullptr, *lastmasks = nullptr;
    float lastalphatest = -1;
    fvec3 lightcolour = fvec3(1, 1, 1);       // the instance's light (drawposed)
};
extern modelglstate modelgl;

// reset the state before a batch of instances (and set up light 0 on the fixed-function path once)
void beginbatchdraw();
// switch off what the batch switched on
void endbatchdraw();
// the light model is set up again after a GL reset
void forgetmodellightsetup();
// a model shader made current with its parameters (nothing on the fixed-function path)
void pickmeshshader(shaderrecord *s);
// a mesh's skin made current: textures, alpha, colour and light or shader values
void bindskin(const modelskin &s, const partpose &p);
void setupfixedskin(const modelskin &s, const partpose &p);
// every mesh of a key-frame group drawn with the part's skins; the part's link transforms refreshed
void drawgroup(vertmodel::vertmeshgroup *g, animmodel::part *part, const partpose *poses);
// a part at its poses, then its links at their tags (dir and campos in the part's space)
void drawpart(animmodel::part *p, int animcode, float speed, int basetime, float pitch, const fvec3 &axis, dynbody *d,
              fvec3 dir, fvec3 campos, partpose *poses);
// fills the model hooks' drawing slots
void installmodeldrawing();
