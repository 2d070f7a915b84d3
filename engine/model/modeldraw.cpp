// Drawing animated models in GL: the model GL state shared by all model draws (beginbatchdraw,
// endbatchdraw), skin binding (bindskin, setupfixedskin, pickmeshshader), an instance's placement
// and its parts (drawposed, drawpart, links at tags, attachments) and the key-frame mesh groups'
// buffers and draw calls (drawgroup, drawvertmesh).
#include "engine/model/modeldraw.h"
#include "engine/model/animation.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modelhooks.h"
#include "engine/model/skeldraw.h"
#include "engine/model/skinchoice.h"
#include "engine/model/vertbuffers.h"
#include "engine/core/clocks.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/envmapmath.h"
#include "engine/render/geompass.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/renderframe.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texrecord.h"
#include "engine/render/texture.h"
#include "engine/render/worldpass.h"
#include <cmath>
#include <cstring>

// Draws posed models through fixed-function GL or shaders while leaving out GL calls whose state
// is already in place. modelgl is the record that makes this work: beginbatchdraw resets it, the
// draw code compares with it and updates it, and endbatchdraw uses it to undo what the batch
// switched on. One instance runs from drawanimmodel through drawparts and drawpart to a mesh
// group, where drawgroup fills and binds the vertex arrays, bindskin sets textures and shader, and
// drawmeshelements issues the call. Code that changes GL state in between must keep modelgl in
// step, or a later draw skips a call it needs.
modelglstate modelgl;
// Set by drawanimmodel for the instance in hand and read when its skins are bound. Shadow passes
// leave it alone.
fvec3 modellightcolour(1, 1, 1);
// The water plane in the frame of the part being drawn, written by drawpart on the fixed-function
// path and read by setupfixedskin for the fog coordinates.
float modelfogplane[4] = { 0, 0, 1, 0 };
// True once light 0's constant values are in the GL context. They outlive a batch, which is why
// this is kept outside modelgl.
static bool lightmodelsetup = false;
// Made on first use by nomaskstexture; 0 means there is none.
static GLuint nomaskstex = 0;

namespace
{
// the water passes' state as the model drawing reads it
bool inreflectionpass() { return reflecting; }
// Gives 0 in a reflection pass and when reflectz is 1e15 or more; otherwise it gives the side
// being refracted. bindskin starts no alpha blending while this is non-zero.
int refractionside() { return reflectz < 1e15f && !reflecting ? reflectside : 0; }
bool envmappedskin(const modelskin &s, int animcode) { return (animcode & animenvmapped) && s.envmapmax > 0; }
// Puts colour writes back after the depth-only pass. Alpha writes stay off while reflectfading is
// set, so a plain all-true mask here would be wrong.
void colourwrites() { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, reflectfading ? GL_FALSE : GL_TRUE); }

void switchcap(GLenum cap, bool on, bool &state)
{
    // state is the modelgl copy of the capability, passed by reference so that the test and the
    // update stay together.
    if(on == state) return;
    if(on) glfn.enable(cap);
    else glfn.disable(cap);
    state = on;
}

// the fixed-function masks set-up off: both units back to plain modulation, unit 1 untextured
void masksoff()
{
    // Nothing to undo unless setupfixedskin put the masks set-up in place.
    if(!modelgl.maskson) return;
    resetunitenv(0);
    setactivetexunit(1);
    resetunitenv(1);
    glfn.disable(GL_TEXTURE_2D);
    setactivetexunit(0);
    // With masks the diffuse texture sits on unit 1, without them on unit 0. Forgetting both
    // textures makes bindskin bind them again on the right unit; otherwise the same skin drawn
    // next would be taken as bound already.
    modelgl.lasttexture = modelgl.lastmasks = nullptr;
    modelgl.maskson = false;
}
void overbrightoff()
{
    if(!modelgl.overbrighton) return;
    resetunitenv(0);
    modelgl.overbrighton = false;
}
// environment texturing off on its unit (texture generation too when asked, on the fixed-function path)
void envunitoff(bool texgen)
{
    // A zero lastenvtex means that no cube map was bound since the batch began, so there is
    // nothing to switch off.
    if(!modelgl.lastenvtex || modelgl.envunit < 0) return;
    setactivetexunit(modelgl.envunit);
    if(modelgl.envmapon)
    {
        glfn.disable(GL_TEXTURE_CUBE_MAP_ARB);
        modelgl.envmapon = false;
    }
    // The shader paths need no unit combine or texture generation, so just the cube map is
    // disabled there. A shadow pass asks to keep the generation on: lastenvtex is kept too, and
    // bindskin sets the generation up again only while that is 0.
    if(renderpath == 0)
    {
        resetunitenv(modelgl.envunit);
        if(texgen)
        {
            glfn.disable(GL_TEXTURE_GEN_S);
            glfn.disable(GL_TEXTURE_GEN_T);
            glfn.disable(GL_TEXTURE_GEN_R);
        }
    }
    setactivetexunit(0);
}
void fogunitoff()
{
    // -1 marks the fog unit as not set up, and setupfixedskin compares against it to decide
    // whether to build the unit.
    if(modelgl.fogunit < 0) return;
    setactivetexunit(modelgl.fogunit);
    if(modelgl.fogtexon)
    {
        glfn.disable(GL_TEXTURE_1D);
        modelgl.fogtexon = false;
    }
    resetunitenv(modelgl.fogunit);
    glfn.disable(GL_TEXTURE_GEN_S);
    modelgl.fogunit = -1;
    setactivetexunit(0);
}
} // namespace

void beginbatchdraw()
{
    // The default values describe GL as endbatchdraw leaves it, with culling on and the other
    // features off. State left on from elsewhere would not be noticed.
    modelgl = modelglstate();
    beginskeldraw();
    // Runs once for a GL context, and not before lightmodels is on; when the setting is turned on
    // later, the next batch does it. The values are constant, while the light's colours and
    // direction change with each skin and part.
    if(renderpath == 0 && lightmodels && !lightmodelsetup)
    {
        static const float zero[4] = { 0, 0, 0, 0 };
        glfn.enable(GL_LIGHT0);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
        glMaterialfv(GL_FRONT, GL_SPECULAR, zero);
        glMaterialfv(GL_FRONT, GL_EMISSION, zero);
        lightmodelsetup = true;
    }
}

void endbatchdraw()
{
    // Until a mesh group has bound its arrays there are no client states to undo.
    if(modelgl.lastvertexsource || modelgl.lastelementbuffer)
    {
        if(glhasvbo && glfn.bindbuffer)
        {
            // With buffer 0 bound, later array pointers are read as memory addresses again and not
            // as offsets into the last model's buffer.
            glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
            glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        if(modelgl.texcoordarrayson)
        {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        // The enable belongs to the selected client texture unit, so unit 1 has to be chosen first
        // and unit 0 restored for the code that follows.
        if(modelgl.unit1texcoordarrayon && glfn.clientactivetexture)
        {
            glfn.clientactivetexture(GL_TEXTURE1_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glfn.clientactivetexture(GL_TEXTURE0_ARB);
        }
        if(modelgl.tangentarrayon && glfn.disablevertexattribarray) glfn.disablevertexattribarray(1);
        if(modelgl.bonearrayson && glfn.disablevertexattribarray)
        {
            glfn.disablevertexattribarray(6);
            glfn.disablevertexattribarray(7);
        }
        modelgl.texcoordarrayson = modelgl.unit1texcoordarrayon = modelgl.tangentarrayon = modelgl.bonearrayson = false;
        // The sources are compared by address, so stale ones could make the next draw skip setting
        // its pointers.
        modelgl.lastvertexsource = modelgl.lasttexcoordsource = modelgl.lastunit1texcoordsource = nullptr;
        modelgl.lasttangentsource = modelgl.lastboneattribsource = nullptr;
        modelgl.lastelementbuffer = 0;
    }
    if(modelgl.alphateston) glfn.disable(GL_ALPHA_TEST);
    if(modelgl.alphablendon) glfn.disable(GL_BLEND);
    modelgl.alphateston = modelgl.alphablendon = false;
    masksoff();
    overbrightoff();
    if(modelgl.lightingon) glfn.disable(GL_LIGHTING);
    modelgl.lightingon = false;
    envunitoff(true);
    // Cleared after envunitoff, which returns early when it is 0. The zero also makes the next
    // environment-mapped skin set up texture generation again.
    modelgl.lastenvtex = 0;
    // Culling is the normal state outside the batch, so this is the one feature that is switched
    // back on and not off.
    if(!modelgl.cullfaceon) glfn.enable(GL_CULL_FACE);
    modelgl.cullfaceon = true;
    fogunitoff();
}

// Called when the GL context's model resources are released. A new context starts with default
// lights, and beginbatchdraw then has to send the constants again.
void forgetmodellightsetup() { lightmodelsetup = false; }

// A skin without a masks image is drawn by the plain shaders: specular over the whole skin, no glow.
// Environment-mapped, it takes a shader that reads masks, and an env-map maximum above 0 maps it all
// at its own strength. So its masks are one texel: red (specular) and blue (env map) full, green
// (glow) none.
unsigned nomaskstexture()
{
    if(nomaskstex) return nomaskstex;
    static const uint8_t texel[3] = { 255, 0, 255 };
    glGenTextures(1, &nomaskstex);
    setupgltexture(nomaskstex, 1, 1, texel, 0, false, GL_RGB, GL_TEXTURE_2D, false, true);
    // Creating the texture changes what is bound, so the record of bound textures is dropped
    // before the caller binds anything by it.
    forgetboundtextures();
    return nomaskstex;
}

void releasenomaskstexture()
{
    if(nomaskstex) glDeleteTextures(1, &nomaskstex);
    // Back to 0, so that the next call to nomaskstexture makes a new one in the current context.
    nomaskstex = 0;
}

// Packs the render settings into a value, which keeps the skin choice functions a matter of their
// arguments. Taken afresh for each skin, since refractfogging changes between passes.
skinfacts currentskinfacts()
{
    skinfacts f;
    f.renderpath = renderpath;
    f.cubemap = glhascubemap;
    f.maxtmus = maxtmus;
    f.refractfading = refractfogging;
    return f;
}

// Turns the shader a skin asks for into the form to bind: the skinning variant for a skeletal
// mesh, a glare form in the glare pass, and the version for the chosen detail level. Null and the
// fixed-function path leave the current shader alone.
void pickmeshshader(shaderrecord *s)
{
    if(!s || renderpath == 0) return;
    // Held to 0..2 so that a setting outside the range cannot index past the detail versions in
    // fast.
    int detail = shaderdetail < 0 ? 0 : shaderdetail > 2 ? 2 : shaderdetail;
    // a skeletal mesh binding its skin takes the skinning variant
    shaderrecord *skinned = meshshadervariant ? meshshadervariant(s) : s;
    if(glaring)
    {
        // the glare form: skinned for a mesh skinned by the vertex program, else the plain one of
        // the skinning row, else the first derived form
        const growarray<shaderrecord *> &row = (s->fast[detail] ? s->fast[detail] : s)->variants[skinvariantrow];
        // A result other than s means that the mesh has a skinning variant of its own, and this
        // wins over the rows of derived forms.
        if(skinned != s) s = skinned;
        else if(row.count > modelglareindex) s = row[modelglareindex];
        else
        {
            // With no glare form in the row, the first derived form of the detail version is used.
            // A shader with no derived forms is not bound at all, and the one already bound stays.
            s = s->fast[detail] ? s->fast[detail] : s;
            if(s->variants[0].count) s = s->variants[0][0];
            else return;
        }
        if(!s) return;
    }
    else s = skinned;
    // The shader is in place already, so only the parameters queued for this skin have to be sent.
    if(s == boundshader)
    {
        applyshaderparams(s, nullptr);
        return;
    }
    // A detail version is optional; without one for this level the shader itself is bound.
    useshader(s->fast[detail] ? s->fast[detail] : s);
}

// A shader named by the skin is taken as it is and gets no envmapscale from here. Otherwise the
// name follows from the skin, the animation flags, the masks and the GL facts, and the shader is
// looked up by it.
void pickskinshader(const modelskin &s, const partpose &p, bool masks)
{
    if(s.shader)
    {
        pickmeshshader(s.shader);
        return;
    }
    const char *name = skinshadername(s, p.animcode, masks, currentskinfacts());
    pickmeshshader(modelhook.findshader(name));
    if(envmappedskin(s, p.animcode))
    {
        bool bump = s.normalmap && bumpmodels;
        // Sent as a difference and a maximum, which lets a shader blend between the two strengths
        // with one multiply and one add. A range of 0.2 to 0.6 goes out as -0.4 and 0.6: a factor
        // of 0 gives 0.6 and a factor of 1 gives 0.2.
        sendshaderlocal("envmapscale", bump, 6, s.envmapmin - s.envmapmax, s.envmapmax, 0, 0);
    }
}

// Builds on texture units what a shader would compute. Without masks, unit 0 holds the diffuse and
// fog goes on unit 1; with masks, unit 0 holds the masks and unit 1 the diffuse, and fog moves to
// unit 2. bindskin calls this before it binds textures, because maskson decides which unit each
// belongs on. It leaves unit 0 active.
void setupfixedskin(const modelskin &s, const partpose &p, bool masks)
{
    int a = p.animcode;
    bool env = envmappedskin(s, a);
    // 1. lighting
    if(s.fullbright != 0) switchcap(GL_LIGHTING, false, modelgl.lightingon);
    else if(lightmodels) switchcap(GL_LIGHTING, true, modelgl.lightingon);
    // 2. the fog unit of a faded refraction
    int fog = refractfogging ? (masks ? 2 : 1) : -1;
    // Going between a skin with masks and one without moves the fog by one unit, so the old unit
    // is cleared before another use of it.
    if(refractfogging && modelgl.fogunit >= 0 && modelgl.fogunit != fog) fogunitoff();
    // 3.
    if(modelgl.maskson != masks) modelgl.lasttexture = modelgl.lastmasks = nullptr;
    // 4.
    float fb = a & animfullbright ? fullbrightmodels / 100.0f : 0;
    const fvec3 &lc = modellightcolour;
    // fullbrightmodels sets a floor under each colour channel: at 60 a light of (0.2, 0.5, 0.9)
    // becomes (0.6, 0.6, 0.9).
    fvec3 L(fmaxf(lc.x, fb), fmaxf(lc.y, fb), fmaxf(lc.z, fb));
    float alpha = a & animtranslucent ? s.translucency : 1;
    // Sends the base colour divided by k, which the unit combine later multiplies back. It goes to
    // the current colour or, when GL lighting is on, to the material, where the light's own colour
    // is applied by light 0. A full-bright skin ignores the light.
    auto colour = [&](float k, float w)
    {
        if(s.fullbright != 0) glColor4f(s.fullbright / k, s.fullbright / k, s.fullbright / k, w);
        else if(lightmodels)
        {
            float c[4] = { 1 / k, 1 / k, 1 / k, w };
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, c);
        }
        else glColor4f(L.x / k, L.y / k, L.z / k, w);
    };
    if(!masks)
    {
        // 5. one unit; overbright doubles the texture where the light passes 1
        masksoff();
        float k = 1;
        // fb passes 1 only when fullbrightmodels is above 100. Unlit at 150, a channel of 1.5 is
        // sent as 0.75 and doubled by the unit; sent whole it would be cut to 1.
        if(fb > 1 && maxtmus >= 1)
        {
            if(!modelgl.overbrighton)
            {
                setupunitcombine(0, "C * T x 2", nullptr);
                modelgl.overbrighton = true;
            }
            k = 2;
        }
        else overbrightoff();
        colour(k, alpha);
    }
    else
    {
        // 6. unit 0 mixes the glow colour into the diffuse by the masks' alpha on unit 1
        overbrightoff();
        // Remembers whether the last skin used masks too. If so, the combines on units 0 and 1 are
        // mostly in place, and just what differs is changed.
        bool was = modelgl.maskson;
        if(!was) setupunitcombine(0, "K , C @ T", env ? "Ca * Ta" : nullptr);
        // The units can't hold a constant above 1, so the values are divided by sc (1, 2 or 4) and
        // unit 1 multiplies by it. A glow of 3 gives sc = 4 and a constant of 0.75, and 0.75 * 4
        // is 3 again.
        float g = s.glow, sc = g > 2 ? 4 : g > 1 || fb > 1 ? 2 : 1;
        setunitenvcolour(0, g / sc, g / sc, g / sc, 0);
        // The environment strength is one number for the whole skin on this path, weighted towards
        // the minimum: a range of 0 to 0.5 gives 0.1.
        float e = env ? s.envmapmin * 0.8f + s.envmapmax * 0.2f : 1;
        colour(sc, e);
        setactivetexunit(1);
        const char *x = nullptr;
        bool recompute = !was;
        if(was)
        {
            // The first environment-mapped skin after a plain one needs unit 1 to hand on the
            // previous alpha, since the environment unit mixes by it. A translucent skin needs its
            // own constant and goes through the full set-up again.
            if(!modelgl.envmapon && env) setupunitcombine(1, "P * T", "= Pa");
            else if(a & animtranslucent) recompute = true;
        }
        if(recompute)
        {
            if(env) x = "= Pa";
            else if(a & animtranslucent)
            {
                // The constant's alpha carries the translucency, and the diffuse texture's alpha
                // is multiplied by it.
                setunitenvcolour(1, 0, 0, 0, s.translucency);
                x = "Ta * Ka";
            }
            else x = "= Ta";
            // Done only on the change to masks, as the counterpart of the disable in masksoff.
            if(!was) glfn.enable(GL_TEXTURE_2D);
            setupunitcombine(1, "P * T", x);
        }
        // Set for each skin, even when the combine stayed: the next skin's glow may need another
        // scale.
        setunitcombinescale(1, int(sc), 1);
        // With an environment map unit 1's alpha is taken up by the reflection mix, so the
        // translucency goes in as the constant of the environment unit, which comes later.
        if(env && (a & animtranslucent) && modelgl.envunit >= 0)
        {
            setactivetexunit(modelgl.envunit);
            setunitenvcolour(modelgl.envunit, 0, 0, 0, s.translucency);
        }
        // When fog follows, step 7 selects its own unit and returns to unit 0 at its end.
        if(fog < 0) setactivetexunit(0);
        modelgl.maskson = true;
    }
    // 7. the fog unit fades the model towards the water colour below the plane
    if(fog >= 0)
    {
        // The combine, the water colour and the ramp texture are set once while the fog stays on
        // this unit; the plane below is sent for each skin.
        if(fog != modelgl.fogunit)
        {
            setactivetexunit(fog);
            glfn.enable(GL_TEXTURE_1D);
            modelgl.fogtexon = true;
            glfn.enable(GL_TEXTURE_GEN_S);
            // Object-linear generation takes the coordinate from the vertex position in the part's
            // own frame, so the plane has to be in that frame as well.
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            setupunitcombine(fog, "K , P @ Ta", masks && env ? "Ka , Pa @ Ta" : "= Pa");
            uint8_t rgb[3];
            liquidcolour(1, rgb);
            setunitenvcolour(fog, rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 0);
            glfn.bindtexture(GL_TEXTURE_1D, makefogramptex());
            modelgl.fogunit = fog;
        }
        else setactivetexunit(fog);
        if(!modelgl.fogtexon)
        {
            glfn.enable(GL_TEXTURE_1D);
            modelgl.fogtexon = true;
        }
        // A fog depth of 0 would divide by zero, so 1 is used.
        float w = waterfog > 0 ? waterfog : 1;
        // Negated, so that the coordinate grows with depth: with waterfog at 150, a vertex 75
        // units below the plane gets 0.5, halfway along the ramp.
        float plane[4] = { -modelfogplane[0] / w, -modelfogplane[1] / w, -modelfogplane[2] / w, -modelfogplane[3] / w };
        glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
        setactivetexunit(0);
    }
    // 8. light 0: ambient share g of the light, the rest diffuse; dim colours brightened up to 1.5 times
    if(!lightmodels || s.fullbright != 0) return;
    // A skin's ambient of 0.3 with no full-bright floor gives g = 0.225 and d = 0.775. When g
    // reaches 1 the light is all ambient and the diffuse part is 0.
    float g = fmaxf(s.ambient, fb) * 0.75f, d = 0;
    if(g < 1) d = 1 - g;
    else g = 1;
    float ambient[4] = { L.x * g, L.y * g, L.z * g, 1 }, diffuse[4] = { L.x * d, L.y * d, L.z * d, 1 };
    float *colours[2] = { ambient, diffuse };
    for(float *c : colours)
    {
        float top = fmaxf(c[0], fmaxf(c[1], c[2]));
        // Colours close to black are left alone, which also keeps the division below away from
        // zero.
        if(top > 0.001f && top < 1)
        {
            // One factor for all three channels keeps the hue. A brightest channel of 0.8 gives
            // 1.25 and ends at 1; one of 0.5 would need 2, is held to 1.5 and ends at 0.75.
            float k = fminf(1 / top, 1.5f);
            for(int i = 0; i < 3; i++) c[i] *= k;
        }
    }
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
}

// Brings textures, shader, blending and alpha test to what the skin needs, changing only what
// modelgl shows to be different. The fixed-function set-up runs first because it settles maskson,
// and the texture binds choose their unit by that.
void bindskin(const modelskin &s, const partpose &p)
{
    int a = p.animcode;
    skinfacts f = currentskinfacts();
    // A shadow or depth pass needs no skin, so everything a visible skin may have left on is
    // switched off and the function ends before the textures.
    if(a & animshadowpass)
    {
        if(modelgl.alphateston)
        {
            glfn.disable(GL_ALPHA_TEST);
            modelgl.alphateston = false;
        }
        // A draw flagged animblended keeps its blending even here, since drawanimmodel turned it
        // on for the whole instance.
        if(modelgl.alphablendon && !(a & animblended))
        {
            glfn.disable(GL_BLEND);
            modelgl.alphablendon = false;
        }
        masksoff();
        envunitoff(false);
        if(modelgl.lightingon)
        {
            glfn.disable(GL_LIGHTING);
            modelgl.lightingon = false;
        }
        fogunitoff();
        pickmeshshader(modelhook.findshader(inshadowpass ? "shadowmapcaster" : "dynshadow"));
        return;
    }
    texrecord *fallback = modelhook.fallbacktexture();
    texrecord *diffuse = skindiffuse(s, f);
    texrecord *masks = skinmasks(s, a, f);
    texrecord *normalmap = skinnormalmap(s, f);
    // skinmasks returns the fallback texture for a skin without masks, so the pointer comparison
    // is the test.
    bool hasmasks = masks != fallback;
    if(renderpath == 0) setupfixedskin(s, p, hasmasks);
    else
    {
        float colour[4], ambient;
        skinshadercolour(s, a, modellightcolour, colour, ambient);
        glColor4fv(colour);
        // The values are queued before pickskinshader, which binds the shader or, when it is bound
        // already, sends the parameters to it.
        queueshaderenv("specscale", true, 2, s.specular, s.specular, s.specular, 0);
        queueshaderenv("ambient", false, 3, ambient, ambient, ambient, 1);
        queueshaderenv("ambient", true, 3, ambient, ambient, ambient, 1);
        queueshaderenv("glowscale", true, 4, s.glow, s.glow, s.glow, 0);
        // Seconds, in spite of the parameter's name: a gametime of 2500 gives 2.5.
        float t = gametime / 1000.0f;
        queueshaderenv("millis", false, 5, t, t, t, 0);
        if(glaring) queueshaderenv("glarescale", true, 7, s.specglare * 16, s.glowglare * 4, 0, 0);
        pickskinshader(s, p, hasmasks);
    }
    if(diffuse && diffuse != modelgl.lasttexture)
    {
        // The masks set-up holds the diffuse texture on unit 1, since unit 0 needs the masks for
        // the glow mix.
        if(modelgl.maskson)
        {
            setactivetexunit(1);
            bindtexture2d(diffuse->gltex);
            setactivetexunit(0);
        }
        else bindtexture2d(diffuse->gltex);
        modelgl.lasttexture = diffuse;
    }
    // Unit 3 is left bound after a bumped skin; a skin without a normal map leaves it alone.
    if(normalmap && normalmap != modelgl.lastnormalmap)
    {
        setactivetexunit(3);
        bindtexture2d(normalmap->gltex);
        setactivetexunit(0);
        modelgl.lastnormalmap = normalmap;
    }
    // Alpha blending and the alpha test depend on the texture's alpha, so they apply just to
    // 32-bit images.
    if(diffuse && diffuse->bpp == 32)
    {
        if(s.alphablend)
        {
            // In the water's reflection and refraction passes the skin is drawn without starting
            // blending.
            if(!modelgl.alphablendon && !inreflectionpass() && !refractionside())
            {
                glfn.enable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                modelgl.alphablendon = true;
            }
        }
        else if(modelgl.alphablendon)
        {
            glfn.disable(GL_BLEND);
            modelgl.alphablendon = false;
        }
        if(s.alphatest > 0)
        {
            if(!modelgl.alphateston)
            {
                glfn.enable(GL_ALPHA_TEST);
                modelgl.alphateston = true;
            }
            // lastalphatest keeps its value while the test is off, so skins that share a threshold
            // need no new glAlphaFunc.
            if(s.alphatest != modelgl.lastalphatest)
            {
                glAlphaFunc(GL_GREATER, s.alphatest);
                modelgl.lastalphatest = s.alphatest;
            }
        }
        else if(modelgl.alphateston)
        {
            glfn.disable(GL_ALPHA_TEST);
            modelgl.alphateston = false;
        }
    }
    else
    {
        if(modelgl.alphateston)
        {
            glfn.disable(GL_ALPHA_TEST);
            modelgl.alphateston = false;
        }
        // A translucent instance had its blending turned on by drawanimmodel, and an image without
        // alpha must not end it.
        if(modelgl.alphablendon && !(a & animtranslucent))
        {
            glfn.disable(GL_BLEND);
            modelgl.alphablendon = false;
        }
    }
    if(hasmasks && masks != modelgl.lastmasks)
    {
        // In the masks set-up the masks belong on unit 0, which is the active one here. On the
        // shader paths they go to unit 1.
        if(modelgl.maskson) bindtexture2d(masks->gltex);
        else
        {
            setactivetexunit(1);
            bindtexture2d(masks->gltex);
            setactivetexunit(0);
        }
        modelgl.lastmasks = masks;
    }
    else if(!hasmasks && renderpath != 0 && envmappedskin(s, a))
    {
        // the environment-mapped shaders read masks on unit 1: never what an earlier draw left there
        setactivetexunit(1);
        bindtexture2d(nomaskstexture());
        setactivetexunit(0);
        // The one-texel image is not recorded as a skin's masks, so the next skin that has masks
        // binds its own over it.
        modelgl.lastmasks = nullptr;
    }
    // the environment unit
    if((renderpath == 0 && !hasmasks) || !envmappedskin(s, a) || modelgl.envunit < 0)
    {
        // An earlier skin of the batch may have left the cube map on; lastenvtex is kept, so the
        // texture need not be bound again when the next mapped skin uses it.
        if(modelgl.envmapon && modelgl.envunit >= 0)
        {
            setactivetexunit(modelgl.envunit);
            glfn.disable(GL_TEXTURE_CUBE_MAP_ARB);
            modelgl.envmapon = false;
            setactivetexunit(0);
        }
        return;
    }
    // The skin's own cube map goes before the one drawanimmodel picked for the instance's
    // position.
    unsigned tex = s.envmap ? s.envmap->gltex : modelgl.instanceenvmaptex;
    if(modelgl.envmapon && tex == modelgl.lastenvtex) return;
    setactivetexunit(modelgl.envunit);
    if(!modelgl.envmapon)
    {
        glfn.enable(GL_TEXTURE_CUBE_MAP_ARB);
        modelgl.envmapon = true;
        // lastenvtex is 0 until the first cube map of the batch, so texture generation is set up
        // once and stays on until endbatchdraw.
        if(renderpath == 0 && !modelgl.lastenvtex)
        {
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
            glfn.enable(GL_TEXTURE_GEN_S);
            glfn.enable(GL_TEXTURE_GEN_T);
            glfn.enable(GL_TEXTURE_GEN_R);
        }
    }
    if(tex != modelgl.lastenvtex)
    {
        glfn.bindtexture(GL_TEXTURE_CUBE_MAP_ARB, tex);
        modelgl.lastenvtex = tex;
    }
    setactivetexunit(0);
}

// ---- key-frame mesh groups ----

namespace
{
// Checks the entry points as well as the capability. Without any one of them the arrays stay in
// client memory.
bool usebuffers() { return glhasvbo && glfn.genbuffers && glfn.bindbuffer && glfn.bufferdata; }

// what the group and the slot lack: the slot's buffer or copy, the group's indices and shared arrays
void buildvertexbuffers(vertmodel::vertmeshgroup *g, bool normals, bool tangents, vertbufferslot &slot)
{
    // A group has one set of indices but several slots, each holding the vertices of one pose. The
    // first call for a group builds the lists and all shared arrays; later calls add just what a
    // new slot lacks. Whether buffers or client memory are used decides where each piece goes.
    bool vbo = usebuffers();
    if(vbo)
    {
        if(!slot.buffer) glfn.genbuffers(1, &slot.buffer);
        // With the indices there, the group is built and the new slot needed just a buffer name.
        // drawgroup fills that buffer when it interpolates the pose.
        if(g->indexbuffer) return;
    }
    else if(g->clientindices)
    {
        if(!slot.verts)
        {
            // A new client-side slot gets zeroed vertices with the texture coordinates filled in,
            // since these are the same in all frames and interpolation supplies the rest.
            size_t n = size_t(g->bufferedverts) * g->vertsize;
            // At least one byte is allocated, so an empty group still has a non-null copy and is
            // not built again.
            slot.verts = new unsigned char[n ? n : 1];
            memset(slot.verts, 0, n);
            for(int i = 0; i < g->meshes.count; i++)
            {
                vertmodel::vertmesh *m = (vertmodel::vertmesh *)g->meshes[i];
                for(int j = 0; j < m->numverts; j++)
                    memcpy(slot.verts + (m->voffset + j) * g->vertsize + verttcoffset, &m->tcverts[j], 8);
            }
        }
        return;
    }
    // Kept so that drawgroup can notice when the skins or settings call for another layout.
    g->builtnormals = normals;
    g->builttangents = tangents;
    g->vertsize = vertlayoutsize(normals, tangents);
    growarray<unsigned char> verts;
    growarray<uint16_t> indices;
    int count = 0;
    buildvertexlists(g, normals, tangents, verts, indices, count);
    g->bufferedverts = count;
    size_t bytes = size_t(count) * g->vertsize;
    // A group with one frame does not change, so its vertices go straight into the buffer and no
    // client copy is kept.
    if(g->numframes < 2 && vbo)
    {
        glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, slot.buffer);
        glfn.bufferdata(GL_ARRAY_BUFFER_ARB, bytes, verts.items, GL_STATIC_DRAW_ARB);
        glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
        // The array buffer was just unbound, so the next draw must bind its buffer and set its
        // pointers again.
        modelgl.lastvertexsource = nullptr;
    }
    else
    {
        unsigned char *copy = new unsigned char[bytes ? bytes : 1];
        if(bytes) memcpy(copy, verts.items, bytes);
        // With buffers, the slots of an animated group share one client copy: drawgroup
        // interpolates into it and then uploads to the slot's own buffer. Without buffers the copy
        // belongs to the slot and is drawn from directly.
        if(vbo && g->numframes >= 2)
        {
            delete[] g->clientverts;
            g->clientverts = copy;
        }
        else
        {
            delete[] slot.verts;
            slot.verts = copy;
        }
    }
    if(vbo)
    {
        glfn.genbuffers(1, &g->indexbuffer);
        glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, g->indexbuffer);
        // The indices are 16-bit, hence two bytes each.
        glfn.bufferdata(GL_ELEMENT_ARRAY_BUFFER_ARB, indices.count * 2, indices.items, GL_STATIC_DRAW_ARB);
        // Unlike the array buffer, the index buffer stays bound after the upload, and the record
        // says so.
        modelgl.lastelementbuffer = g->indexbuffer;
    }
    else
    {
        g->clientindices = new uint16_t[indices.count ? indices.count : 1];
        if(indices.count) memcpy(g->clientindices, indices.items, indices.count * 2);
    }
}
} // namespace

// Sets the arrays that depend on the skin and issues the draw call. base is the start of the
// vertices in client memory or null with a buffer, where base plus an offset becomes the offset
// into the buffer. The caller must have set lastvertexsource and bound the skin, as maskson is
// read here.
void drawmeshelements(const partpose &p, const modelskin &s, int vertsize, int tangentoffset, const unsigned char *base,
                      const uint16_t *indices, int minvert, int maxvert, int count, int numverts)
{
    bool scrolled = false;
    if(!(p.animcode & animshadowpass))
    {
        // the masks set-up reads the mesh's texture coordinates on unit 1 too
        if(modelgl.maskson && glfn.clientactivetexture)
        {
            // The pointer is tied to the vertex source and the enable to the unit, so either one
            // out of date is enough to come in here.
            if(!modelgl.unit1texcoordarrayon || modelgl.lastunit1texcoordsource != modelgl.lastvertexsource)
            {
                glfn.clientactivetexture(GL_TEXTURE1_ARB);
                if(!modelgl.unit1texcoordarrayon) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                if(modelgl.lastunit1texcoordsource != modelgl.lastvertexsource)
                    glTexCoordPointer(2, GL_FLOAT, vertsize, base + verttcoffset);
                glfn.clientactivetexture(GL_TEXTURE0_ARB);
                modelgl.lastunit1texcoordsource = modelgl.lastvertexsource;
                modelgl.unit1texcoordarrayon = true;
            }
        }
        else if(modelgl.unit1texcoordarrayon && glfn.clientactivetexture)
        {
            glfn.clientactivetexture(GL_TEXTURE1_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glfn.clientactivetexture(GL_TEXTURE0_ARB);
            modelgl.unit1texcoordarrayon = false;
        }
        // tangents in attribute 1 for the bump shaders
        if(renderpath != 0 && s.normalmap && bumpmodels && tangentoffset >= 0 && glfn.vertexattribpointer)
        {
            if(!modelgl.tangentarrayon) glfn.enablevertexattribarray(1);
            // The attribute keeps its pointer while disabled, so it is set again only when the
            // vertices come from another source.
            if(modelgl.lasttangentsource != modelgl.lastvertexsource)
                glfn.vertexattribpointer(1, 4, GL_FLOAT, GL_FALSE, vertsize, base + tangentoffset);
            modelgl.lasttangentsource = modelgl.lastvertexsource;
            modelgl.tangentarrayon = true;
        }
        else if(modelgl.tangentarrayon)
        {
            glfn.disablevertexattribarray(1);
            modelgl.tangentarrayon = false;
        }
        // scrolling skins move the texture matrix on the fixed-function path
        if(renderpath == 0 && (s.scrollu != 0 || s.scrollv != 0))
        {
            // gametime is in milliseconds and the scroll speed in texture widths a second: a
            // scrollu of 0.5 at 3000 gives a shift of 1.5.
            float u = gametime * s.scrollu / 1000, v = gametime * s.scrollv / 1000;
            glMatrixMode(GL_TEXTURE);
            glPushMatrix();
            glTranslatef(u, v, 0);
            // The diffuse image is on unit 1 here and the masks on unit 0, so both matrices have
            // to move together. Unit 1 stays active until the draw is done, and the clean-up below
            // counts on that.
            if(modelgl.maskson)
            {
                setactivetexunit(1);
                glPushMatrix();
                glTranslatef(u, v, 0);
            }
            scrolled = true;
        }
    }
    // An empty mesh sends nothing to GL and is left out of the statistics, though its arrays were
    // set up.
    if(count)
    {
        if(glhasdrawrange && glfn.drawrangeelements)
            glfn.drawrangeelements(GL_TRIANGLES, minvert, maxvert, count, GL_UNSIGNED_SHORT, indices);
        else glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
        renderstats.drawcalls++;
        renderstats.modelverts += numverts;
    }
    if(scrolled)
    {
        // Undone in reverse order: unit 1's matrix first, as that unit is still active, then unit
        // 0's, then back to the modelview matrix.
        if(modelgl.maskson)
        {
            glPopMatrix();
            setactivetexunit(0);
        }
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
}

namespace
{
void drawvertmesh(vertmodel::vertmesh *m, const partpose &p, const modelskin &s, int vertsize, const unsigned char *base,
                  const unsigned char *indexbase)
{
    bindskin(s, p);
    // A vertex of 48 bytes or more has the tangent in it; below that, -1 tells drawmeshelements to
    // leave the tangent array off. eoffset counts indices, so a mesh that starts at index 300
    // begins at byte 600.
    drawmeshelements(p, s, vertsize, vertsize >= 48 ? verttangentoffset : -1, base,
                     (const uint16_t *)(indexbase + m->eoffset * 2), m->minvert, m->maxvert, m->elen, m->numverts);
}
} // namespace

// Draws one part's key-frame meshes: settles the layout, finds or fills a slot with the pose's
// vertices, binds the arrays, draws mesh by mesh and last computes the tag matrices for the part's
// links. Just the first pose of the part is used.
void drawgroup(vertmodel::vertmeshgroup *g, animmodel::part *part, const partpose *poses)
{
    const partpose &fi = poses[0];
    bool normals, tangents;
    choosevertlayout(part, currentskinfacts(), normals, tangents);
    // The need for normals or tangents can change with the skins and settings. The group's buffers
    // are then dropped whole and rebuilt in the new layout.
    if(g->vertsize && (normals != g->builtnormals || tangents != g->builttangents))
    {
        g->releasegroupgl();
        // The freed memory or buffer names may be handed out again, and an old record could then
        // match new data by chance.
        modelgl.lastvertexsource = modelgl.lasttexcoordsource = nullptr;
        modelgl.lastelementbuffer = 0;
    }
    // Slots act as a cache of recent poses, chosen by the pose and the game time.
    int index = choosevertslot(g->slots, g->numframes, fi, gametime);
    vertbufferslot &slot = g->slots[index];
    if(!slot.inuse()) buildvertexbuffers(g, normals, tangents, slot);
    bool vbo = usebuffers();
    // The vertices are computed again only when the slot has not been used or holds another pose,
    // so several passes over one instance in a frame can share the work. A group with one frame
    // skips this.
    if(g->numframes >= 2 && !(slot.lastused && vertposematches(slot.pose, fi)))
    {
        slot.pose = fi;
        unsigned char *dest = vbo ? g->clientverts : slot.verts;
        for(int i = 0; i < g->meshes.count; i++)
        {
            vertmodel::vertmesh *m = (vertmodel::vertmesh *)g->meshes[i];
            interpolatemesh(m, fi, g->builtnormals, g->builttangents, dest + size_t(m->voffset) * g->vertsize);
        }
        if(vbo)
        {
            glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, slot.buffer);
            glfn.bufferdata(GL_ARRAY_BUFFER_ARB, size_t(g->bufferedverts) * g->vertsize, g->clientverts, GL_STREAM_DRAW_ARB);
            // The upload replaced the buffer's contents and left it bound. Clearing the record
            // makes the code below set the vertex pointer again.
            modelgl.lastvertexsource = nullptr;
        }
    }
    // 0 is kept for a slot that was not used yet, so a draw at time 0 is recorded as 1.
    slot.lastused = gametime ? gametime : 1;
    // Identifies the vertices for the comparisons with modelgl: with buffers base is null for all
    // groups, so the slot's address serves as the name.
    const void *source = vbo ? (const void *)&slot : (const void *)slot.verts;
    const unsigned char *base = vbo ? nullptr : slot.verts;
    const unsigned char *indexbase = vbo ? nullptr : (const unsigned char *)g->clientindices;
    if(vbo && g->indexbuffer != modelgl.lastelementbuffer)
    {
        glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, g->indexbuffer);
        modelgl.lastelementbuffer = g->indexbuffer;
    }
    if(source != modelgl.lastvertexsource)
    {
        // The buffer must be bound before glVertexPointer, which ties the pointer to whatever
        // buffer is bound at the call.
        if(vbo) glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, slot.buffer);
        if(!modelgl.lastvertexsource) glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, g->vertsize, base);
        modelgl.lastvertexsource = source;
    }
    // Shadow passes read positions alone, so the other arrays are turned off and not fetched.
    if(fi.animcode & animshadowpass)
    {
        if(modelgl.texcoordarrayson)
        {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
            if(modelgl.unit1texcoordarrayon && glfn.clientactivetexture)
            {
                glfn.clientactivetexture(GL_TEXTURE1_ARB);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                glfn.clientactivetexture(GL_TEXTURE0_ARB);
                modelgl.unit1texcoordarrayon = false;
            }
            modelgl.texcoordarrayson = false;
        }
    }
    else if(!modelgl.texcoordarrayson || modelgl.lasttexcoordsource != modelgl.lastvertexsource)
    {
        // Enabling the arrays and pointing them at this group are separate matters: after a shadow
        // pass the pointers may still be right while the arrays are off.
        bool differ = modelgl.lasttexcoordsource != modelgl.lastvertexsource;
        if(g->builtnormals)
        {
            if(!modelgl.texcoordarrayson) glEnableClientState(GL_NORMAL_ARRAY);
            if(differ) glNormalPointer(GL_FLOAT, g->vertsize, base + vertnormaloffset);
        }
        if(!modelgl.texcoordarrayson) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        if(differ) glTexCoordPointer(2, GL_FLOAT, g->vertsize, base + verttcoffset);
        modelgl.lasttexcoordsource = modelgl.lastvertexsource;
        modelgl.texcoordarrayson = true;
    }
    // Mesh i takes skin i, and meshes beyond the list of skins are not drawn.
    for(int i = 0; i < g->meshes.count && i < part->skins.count; i++)
        drawvertmesh((vertmodel::vertmesh *)g->meshes[i], fi, part->skins[i], g->vertsize, base, indexbase);
    // Runs after the draw but before drawpart visits the links, which multiply by these matrices.
    for(int i = 0; i < part->links.count; i++) interpolatetag(g, part->links[i].tag, fi, part->links[i].matrix);
}

// ---- parts and instances ----

namespace
{
// v turned by -angle degrees about z
fvec3 unturnz(const fvec3 &v, float angle)
{
    // The inverse of glRotatef(angle, 0, 0, 1), for taking world vectors into a turned model's
    // frame: at 90 degrees, (1, 0, 0) becomes (0, -1, 0).
    float a = -angle * float(M_PI) / 180, c = cosf(a), s = sinf(a);
    return fvec3(v.x * c - v.y * s, v.y * c + v.x * s, v.z);
}
// v brought into the frame turned by angle degrees about the unit axis (Rodrigues, angle -a)
fvec3 unturnaxis(const fvec3 &v, const fvec3 &k, float angle)
{
    // The axis must have length 1, or the result is scaled as well as turned.
    float a = -angle * float(M_PI) / 180, c = cosf(a), s = sinf(a);
    fvec3 cross(k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x);
    float d = k.x * v.x + k.y * v.y + k.z * v.z;
    return v * c + cross * s + k * (d * (1 - c));
}
// R transposed times v, R the rotation block of a GL column-major matrix
fvec3 untag(const float *m, const fvec3 &v)
{
    // For a pure rotation the transpose is the inverse, so this takes a direction from the
    // parent's frame into the tag's. The translation in m[12] to m[14] is left to the caller.
    return fvec3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                 m[8] * v.x + m[9] * v.y + m[10] * v.z);
}
} // namespace

// on the shader paths the environment unit's texture matrix follows the modelview's turns: true
// when it does, with that matrix current (leaveenvtexture returns to the modelview)
static bool enterenvtexture(int animcode)
{
    // Callers test this again when they pop, so the answer must be the same on both sides of a
    // draw. The flag, the path and the unit stay fixed during an instance.
    if(renderpath == 0 || !(animcode & animenvmapped) || modelgl.envunit < 0) return false;
    setactivetexunit(modelgl.envunit);
    glMatrixMode(GL_TEXTURE);
    return true;
}
static void leaveenvtexture()
{
    glMatrixMode(GL_MODELVIEW);
    setactivetexunit(0);
}

// Draws a part and, by recursion, the parts linked at its tags. GL's matrix moves the vertices
// while dir, campos and the fog plane are turned the opposite way, so lighting and fog are worked
// out in the part's own frame. The given vectors are copies, so a child's turn does not reach its
// parent or siblings.
void drawpart(animmodel::part *p, int animcode, float speed, int basetime, float pitch, const fvec3 &axis, dynbody *d, fvec3 dir,
              fvec3 campos, const float fogplane[4], partpose *poses)
{
    // Reused poses come from a part drawn earlier with the same array. When no pose can be
    // computed, the part and everything linked below it are left out.
    if(!(animcode & animreuseposes) && !computepartposes(p, animcode, speed, basetime, d, poses)) return;
    bool cull = p->owner->cullface;
    if(cull != modelgl.cullfaceon)
    {
        if(cull) glfn.enable(GL_CULL_FACE);
        else glfn.disable(GL_CULL_FACE);
        modelgl.cullfaceon = cull;
    }
    // An instance pitch of 40 with scale 0.5 and offset 5 turns the part by 25 degrees before the
    // limits apply. Two zero limits mean no limit.
    float q = pitch * p->pitchscale + p->pitchoffset;
    if(p->pitchmin != 0 || p->pitchmax != 0) q = fmaxf(fminf(q, p->pitchmax), p->pitchmin);
    float fog[4] = { fogplane[0], fogplane[1], fogplane[2], fogplane[3] };
    if(q != 0)
    {
        dir = unturnaxis(dir, axis, q);
        campos = unturnaxis(campos, axis, q);
        // A plane's normal turns like a direction. Its fourth number stays, because the turn is
        // about the part's origin.
        fvec3 n = unturnaxis(fvec3(fog[0], fog[1], fog[2]), axis, q);
        fog[0] = n.x;
        fog[1] = n.y;
        fog[2] = n.z;
        glPushMatrix();
        glRotatef(q, axis.x, axis.y, axis.z);
        if(enterenvtexture(animcode))
        {
            glPushMatrix();
            glRotatef(q, axis.x, axis.y, axis.z);
            leaveenvtexture();
        }
    }
    if(!(animcode & animshadowpass))
    {
        if(renderpath != 0)
        {
            if(refractfogging) planarfogparamsvec(fog, false);
            queueshaderenv("direction", false, 0, dir.x, dir.y, dir.z, 0);
            queueshaderenv("camera", false, 1, campos.x, campos.y, campos.z, 1);
        }
        else
        {
            if(refractfogging) memcpy(modelfogplane, fog, sizeof(fog));
            if(lightmodels)
            {
                // The light's position matters only if at least one skin is lit, so a part that is
                // full-bright throughout skips the call.
                bool lit = false;
                for(int i = 0; i < p->skins.count; i++)
                    if(p->skins[i].fullbright == 0) lit = true;
                if(lit)
                {
                    // The last value 0 makes it a directional light. GL transforms the position by
                    // the modelview matrix at the time of the call, so this has to come after the
                    // part's turn, with dir in the same frame.
                    float pos[4] = { dir.x * 1000, dir.y * 1000, dir.z * 1000, 0 };
                    glLightfv(GL_LIGHT0, GL_POSITION, pos);
                }
            }
        }
    }
    // These three formats keep their meshes in key-frame groups. Others go through the hook, which
    // installmodeldrawing points at the skeletal drawing.
    int format = p->owner->formatcode();
    if(p->meshes && (format == 1 || format == 2 || format == 4)) drawgroup((vertmodel::vertmeshgroup *)p->meshes, p, poses);
    // skeletal groups pose their pitch-following bones by the instance's pitch, not the part's turn
    else if(p->meshes && modelhook.drawmeshgroup) modelhook.drawmeshgroup(p, poses, pitch, axis);
    if(!(animcode & animreuseposes))
        for(int i = 0; i < p->links.count; i++)
        {
            partlink &l = p->links[i];
            if(!l.sub) continue;
            const float *T = l.matrix;
            fvec3 t(T[12], T[13], T[14]);
            fvec3 n(fog[0], fog[1], fog[2]);
            fvec3 ln = untag(T, n);
            // The plane moved to the tag's frame: its normal is turned and its offset grows by the
            // normal times the tag's position. For the plane (0, 0, 1, -10) and a tag at height 4
            // the new offset is -6.
            float lfog[4] = { ln.x, ln.y, ln.z, fog[3] + n.x * t.x + n.y * t.y + n.z * t.z };
            glPushMatrix();
            glMultMatrixf(T);
            if(enterenvtexture(animcode))
            {
                glPushMatrix();
                glMultMatrixf(T);
                leaveenvtexture();
            }
            int code = animcode, base = basetime;
            // A link with its own animation takes that and its start time; a negative code
            // inherits the parent's. The pass flags are carried over in both cases, so a linked
            // part follows the same shadow, translucent or environment pass.
            if(l.animcode >= 0)
            {
                code = l.animcode | (animcode & animpassflags);
                base = l.basetime;
            }
            // The child gets its own poses, as the parent's array may still be needed by
            // attachments that share its skeleton.
            partpose subposes[maxanimparts];
            // The camera is a point, so the tag's position is subtracted before the turn, while
            // the axis and the light direction are only turned. pitch goes down unchanged, and
            // each part applies its own scale and limits.
            drawpart(l.sub, code, speed, base, pitch, untag(T, axis), d, untag(T, dir), untag(T, campos - t), lfog, subposes);
            if(enterenvtexture(animcode))
            {
                glPopMatrix();
                leaveenvtexture();
            }
            glPopMatrix();
        }
    if(q != 0)
    {
        // Pops both matrices pushed for the part's turn, under the same condition as the push.
        if(enterenvtexture(animcode))
        {
            glPopMatrix();
            leaveenvtexture();
        }
        glPopMatrix();
    }
}

// the first part of an attachment's model and how it is drawn with m; none when it is not loaded
static animmodel::part *attachedpart(animmodel *m, const tagattachment &a, int &kind)
{
    // Null covers an attachment without a model, one not loaded and one without parts, and kind is
    // then not written.
    animmodel *am = (animmodel *)a.attached;
    if(!am || !am->loaded || !am->parts.count) return nullptr;
    // drawparts reads 0 as linked at a tag, 1 as drawn in the same space with its own poses, and 2
    // as drawn with the main model's poses.
    kind = m->linkkind(am);
    return am->parts[0];
}

// part 0 and every attachment: linked at tags, in the same frame space or on a shared skeleton
static void drawparts(animmodel *m, int animcode, float speed, int basetime, float P, const fvec3 &axis, dynbody *d,
                      tagattachment *attachments, const fvec3 &dir, const fvec3 &campos, const float fog[4], partpose *poses)
{
    if(!attachments)
    {
        drawpart(m->parts[0], animcode, speed, basetime, P, axis, d, dir, campos, fog, poses);
        return;
    }
    animmodel::part *last = m->parts[m->parts.count - 1];
    // The next free animation index after the model's own parts: a last part with index 1 and two
    // animation parts gives 3 for the first attachment.
    int c = last->index + last->animpartcount;
    // The list ends at the first entry without a name.
    for(tagattachment *a = attachments; a->name; a++)
    {
        int kind;
        animmodel::part *A = attachedpart(m, *a, kind);
        if(!A) continue;
        if(kind == 0)
        {
            // -1 marks a tag attachment as not placed. If no part has the tag it stays so, and the
            // second loop does not look for a link to remove.
            A->index = -1;
            for(int i = 0; i < m->parts.count; i++)
            {
                animmodel::part *p = m->parts[i];
                int tag = p->meshes && a->tag ? p->meshes->tagindex(a->tag) : -1;
                if(tag < 0) continue;
                partlink &l = p->links.add();
                // Back to default values first, so that fields not set below hold nothing from an
                // earlier use of the array element.
                l = partlink();
                l.sub = A;
                l.tag = tag;
                l.animcode = a->animcode;
                l.basetime = a->basetime;
                A->index = c;
                break;
            }
            c += A->animpartcount;
        }
        else if(kind == 1)
        {
            A->index = c;
            c += A->animpartcount;
        }
    }
    // The temporary links are in place by now, so this one call also draws the attachments at
    // tags.
    drawpart(m->parts[0], animcode, speed, basetime, P, axis, d, dir, campos, fog, poses);
    for(tagattachment *a = attachments; a->name; a++)
    {
        int kind;
        animmodel::part *A = attachedpart(m, *a, kind);
        if(!A) continue;
        if(kind == 1)
        {
            partpose own[maxanimparts];
            drawpart(A, animcode, speed, basetime, P, axis, d, dir, campos, fog, own);
        }
        else if(kind == 2) drawpart(A, animcode | animreuseposes, speed, basetime, P, axis, d, dir, campos, fog, poses);
        else if(A->index >= 0)
        {
            // The link was for this draw alone. The model's parts are kept between draws, so a
            // link left behind would draw the attachment again on the next instance. The search
            // goes from the end, where the new link was added.
            bool removed = false;
            for(int i = 0; i < m->parts.count && !removed; i++)
            {
                growarray<partlink> &links = m->parts[i]->links;
                for(int j = links.count - 1; j >= 0; j--)
                    if(links[j].sub == A)
                    {
                        for(int k = j; k + 1 < links.count; k++) links[k] = links[k + 1];
                        links.setcount(links.count - 1);
                        removed = true;
                        break;
                    }
            }
        }
        // Part 0 of a model drawn by itself counts from index 0, so the borrowed index is taken
        // back.
        A->index = 0;
    }
}

static void drawanimmodel(animmodel *m, int animcode, float speed, int basetime, const fvec3 &pos, float yaw, float pitch,
                          dynbody *d, tagattachment *attachments, const fvec3 &lightcolour, const fvec3 &lightdir)
{
    if(!m->loaded || !m->parts.count) return;
    // spin is in degrees a second: 90 at a gametime of 2000 adds 180 to the yaw.
    float Y = gametime * m->spin / 1000 + m->yawoffset + yaw, P = pitch + m->pitchoffset;
    fvec3 dir = lightdir, campos;
    // The water plane in the instance's frame: the fourth number is the height of its origin above
    // the water. The yaw leaves the normal pointing up, so this needs no turning.
    float fog[4] = { 0, 0, 1, pos.z - reflectz };
    skinfacts f = currentskinfacts();
    if(!(animcode & animshadowpass))
    {
        modellightcolour = lightcolour;
        // The model is placed with a turn of Y + 180 below, and the light and the camera are
        // brought into its frame by undoing the same angle. The two must stay equal.
        dir = unturnz(lightdir, 180 + Y);
        physbody *v = viewbody();
        // Without a view body the camera is taken to be at the instance's origin.
        fvec3 eye = v ? v->pos : pos;
        campos = unturnz(eye - pos, 180 + Y);
        // The flag covers the whole instance, so one attachment that needs an environment map is
        // enough to set it. Skins with no map of their own strength are sorted out later by
        // envmappedskin.
        bool env = modelusesenvmap(m, f);
        if(attachments)
            for(tagattachment *a = attachments; a->name && !env; a++)
            {
                animmodel *am = (animmodel *)a->attached;
                if(am && am->loaded && modelusesenvmap(am, f)) env = true;
            }
        if(env)
        {
            animcode |= animenvmapped;
            modelgl.instanceenvmaptex = envmaptexbyid(nearestenvmapid(pos));
        }
    }
    if(animcode & animenvmapped)
    {
        // On the fixed-function path masks and diffuse can take units 0 and 1 and the fog unit 2,
        // which pushes the environment map to 3.
        modelgl.envunit = renderpath == 0 && refractfogging ? 3 : 2;
        setactivetexunit(modelgl.envunit);
        glMatrixMode(GL_TEXTURE);
        if(renderpath == 0)
        {
            setupunitcombine(modelgl.envunit, "T , P @ Pa", animcode & animtranslucent ? "= Ka" : nullptr);
            // the reflection texgen gives eye-space directions: the view's turn undone brings them
            // back to the world's axes, which the zede maps follow. Only the turn: the view's
            // translation transposed would land in the q row, and a q below zero after the divide
            // reverses the direction, so that parts of a surface would reflect the opposite sky
            float mv[16], t[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
            glGetFloatv(GL_MODELVIEW_MATRIX, mv);
            for(int i = 0; i < 3; i++)
                for(int j = 0; j < 3; j++) t[i * 4 + j] = mv[j * 4 + i];
            glLoadMatrixf(t);
        }
        else
        {
            // The same placement as the modelview gets below, but without the view, so that the
            // matrix takes model coordinates to world ones. drawpart repeats each further turn on
            // it.
            glLoadIdentity();
            glTranslatef(pos.x, pos.y, pos.z);
            glRotatef(Y + 180, 0, 0, 1);
        }
        glMatrixMode(GL_MODELVIEW);
        setactivetexunit(0);
    }
    glPushMatrix();
    glTranslatef(pos.x, pos.y, pos.z);
    glRotatef(Y + 180, 0, 0, 1);
    fvec3 axis(0, -1, 0);
    partpose poses[maxanimparts];
    if(animcode & animtranslucent)
    {
        // depth first, so that only the nearest translucent surface shows
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        partpose depthposes[maxanimparts];
        // The shadow flag makes this pass skip skins and send positions alone. It uses its own
        // pose array, and the visible pass computes its poses again.
        drawparts(m, animcode | animshadowpass, speed, basetime, P, axis, d, attachments, dir, campos, fog, depthposes);
        colourwrites();
        // The second pass draws the same surfaces at the depths just written, and the usual
        // less-than test would reject them all.
        glDepthFunc(GL_LEQUAL);
    }
    // Turned on after the depth pass, because bindskin switches blending off in a shadow pass
    // unless the draw is flagged animblended.
    if(animcode & (animtranslucent | animblended) && !modelgl.alphablendon)
    {
        glfn.enable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        modelgl.alphablendon = true;
    }
    drawparts(m, animcode, speed, basetime, P, axis, d, attachments, dir, campos, fog, poses);
    if(animcode & animenvmapped)
    {
        // The texture matrix is not part of modelgl, so it is reset here for whatever uses the
        // unit next.
        setactivetexunit(modelgl.envunit);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        setactivetexunit(0);
    }
    // Back to the depth test that the rest of the drawing expects after the translucent pass.
    if(animcode & animtranslucent) glDepthFunc(GL_LESS);
    glPopMatrix();
    // Recorded for shadow draws too, and only when the call reached the drawing; a model that is
    // not loaded leaves the time as it was.
    if(d) d->lastdrawn = gametime;
}

// Called by the client's installer, and the one place that links the hooks to this GL code.
// Without this call the model code has no drawing functions from here to run.
void installmodeldrawing()
{
    modelhook.drawanimmodel = drawanimmodel;
    modelhook.beginbatch = beginbatchdraw;
    modelhook.endbatch = endbatchdraw;
    modelhook.drawmeshgroup = drawskelpart;
}
