// Drawing the decal banks after the world geometry, and the decals' place in the program: the banks
// and their textures at "init: gl: effects", the frame's decal pass, the particles' floor decals and
// the world reset.
#include "engine/core/lifecycle.h"
#include "engine/fx/decals.h"
#include "engine/fx/particles.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/framehooks.h"
#include "engine/render/glcaps.h"
#include "engine/render/glheaders.h"
#include "engine/render/renderframe.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"

// Blending decides everything here: the bank's flags and the card's abilities select a blend mode,
// a fog colour to suit it and a shader or combiner, then the vertex ring is drawn straight from
// client memory. The caller must already have enabled the client arrays, blending and polygon
// offset.
static void drawdecalbank(decalbank &b)
{
    // Equal ends mean an empty ring, so endvert must not be allowed to catch up with startvert on
    // a full one.
    if(b.startvert == b.endvert) return;
    bool overbright = b.flags & decaloverbright, combined = renderpath || glhascombine;
    GLfloat fogcolour[4];
    bool setfogcolour = b.flags & (decalmultiply | decaloverbright | decaladditive);
    // These blends use the source colour as a factor, so ordinary fog would tint the wall behind a
    // distant decal. The fog colour is replaced by the one that leaves the wall unchanged, and the
    // old one is put back at the end.
    if(setfogcolour)
    {
        glGetFloatv(GL_FOG_COLOR, fogcolour);
        static const GLfloat grey[4] = { 0.5f, 0.5f, 0.5f, 1 }, black[4] = { 0, 0, 0, 1 };
        // With the overbright blend the result is 2 x source x wall, so grey 0.5 is neutral: 2 x
        // 0.5 x wall = wall. For the multiply and additive blends black is neutral.
        glFogfv(GL_FOG_COLOR, overbright && combined ? grey : black);
    }
    if(!overbright)
    {
        if(b.flags & decalmultiply) glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        else if(b.flags & decaladditive) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if(renderpath) useshader(stockshaderfogged);
    }
    else if(renderpath)
    {
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        static shaderrecord *overbrightshader = nullptr;
        if(!overbrightshader) overbrightshader = findshader("overbrightdecal");
        if(overbrightshader) useshader(overbrightshader);
    }
    else if(glhascombine)
    {
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        setupunitcombine(0, "T , C @ Ca", nullptr);
    }
    else glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, b.tex ? b.tex->gltex : 0);
    const char *base = (const char *)b.verts;
    // The offsets fix the layout of decalvertex: three position floats at 0, two texture floats at
    // 12, four colour bytes at 20. Reordering its fields breaks drawing without a compile error.
    glVertexPointer(3, GL_FLOAT, sizeof(decalvertex), base);
    glTexCoordPointer(2, GL_FLOAT, sizeof(decalvertex), base + 12);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(decalvertex), base + 20);
    if(b.startvert < b.endvert)
    {
        glDrawArrays(GL_TRIANGLES, b.startvert, b.endvert - b.startvert);
        renderstats.drawcalls++;
        decaldrawcalls++;
    }
    else
    {
        // a wrapped ring: its two pieces
        glDrawArrays(GL_TRIANGLES, b.startvert, b.maxverts - b.startvert);
        renderstats.drawcalls++;
        decaldrawcalls++;
        // With maxverts 3000, startvert 2700 and endvert 300, the pieces are 2700..2999 and
        // 0..299. An endvert of 0 means the ring ends exactly at the buffer's end, so there is no
        // second piece to draw or count.
        if(b.endvert > 0)
        {
            glDrawArrays(GL_TRIANGLES, 0, b.endvert);
            renderstats.drawcalls++;
            decaldrawcalls++;
        }
    }
    extravertcount += decaltriangles(b) * 3;
    if(setfogcolour) glFogfv(GL_FOG_COLOR, fogcolour);
    // Undoes the combiner set for this bank, which would otherwise stay on texture unit 0 for
    // later draws.
    if(overbright && !renderpath && glhascombine) resetunitenv(0);
}

// Ages and draws each bank in turn. The shared GL state is set up on meeting the first bank with
// something to draw, so a frame without decals changes no GL state.
static void drawdecals(int step)
{
    decalgreyfade = !renderpath && !glhascombine;
    decaldrawcalls = 0;
    bool begun = false;
    for(decalbank &b : decalbanks)
    {
        // Ageing comes before the visibility test, so decals go on expiring while drawing is
        // switched off. A step of 0 draws without ageing.
        if(step) agedecals(b);
        if(!decals || b.startdecal == b.enddecal) continue;
        if(!begun)
        {
            begun = true;
            beginpolyoffset(GL_POLYGON_OFFSET_FILL);
            // Decals lie on surfaces already in the depth buffer: the offset keeps them from
            // flickering against these, and they write no depth of their own.
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
        }
        drawdecalbank(b);
    }
    if(!begun) return;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    endpolyoffset(GL_POLYGON_OFFSET_FILL);
    // After drawing with a colour array the current colour is undefined in GL, so it is set again
    // for whatever draws next.
    glColor4f(1, 1, 1, 1);
}

// the banks' rings and textures
static void setupdecals()
{
    setupdecalbanks();
    for(decalbank &b : decalbanks) b.tex = texturebyname(b.texpath, 0, true, true);
}

namespace
{
fvec3 cameraposition()
{
    physbody *v = viewbody();
    return v ? v->pos : fvec3();
}
void installdecals()
{
    decalcamera = cameraposition;
    framehook.drawdecals = drawdecals;
    particlehook.placedecal = placedecal;
    setupdecals();
}
void resetdecals() { wipedecals(); }
struct installer
{
    // Runs during static initialisation, so it merely registers the listeners; GL work waits for
    // the effects stage.
    installer()
    {
        addlistener(lifeloadeffects, "decals", installdecals);
        addlistener(lifemapreset, "decals", resetdecals);
    }
} installed;
} // namespace
