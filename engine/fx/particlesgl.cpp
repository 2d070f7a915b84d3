// Drawing the particles: the pass over the twenty renderers with its blend and fog switching and the
// debug listing, and each renderer's own drawing (quads, text, bars, bolts, flares).
#include <cmath>
#include <cstring>
#include "engine/core/clocks.h"
#include "engine/fx/particles.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/renderframe.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/world/bodies.h"

// Draws what the particle renderers hold, using fixed-function GL plus shaders when renderpath is
// set. pointparticleview fills the partdraw and partview tables first, because the renderers reach
// this code only through those pointers. drawparticles then steps the renderers and calls
// drawparts on those that hold particles, which comes back here as quads, flares or one call per
// listed particle between beginlist and endlist. The routines share GL state: each one puts back
// the shader, fog, blending or culling it changed, since the next renderer relies on it.
static shaderrecord *particleshader = nullptr, *particlenotexshader = nullptr;

static void findparticleshaders()
{
    // A lookup that returned null is tried again on the next call, while a found shader is kept.
    if(!particleshader) particleshader = findshader("particle");
    if(!particlenotexshader) particlenotexshader = findshader("particlenotexture");
}

static void bindparttexture(partrenderer &r)
{
    if(!r.texpath) return;
    // The texture is loaded on first use and kept in the renderer, so later frames only bind it.
    if(!r.loadedtexture) r.loadedtexture = texturebyname(r.texpath, 0, true, true);
    glBindTexture(GL_TEXTURE_2D, r.loadedtexture->gltex);
    forgetboundtextures();
}

static void drawquads(varendererbase &r)
{
    bindparttexture(r);
    // The three pointers step through one interleaved partvertex array, four vertices per slot.
    // They only take effect while drawparticles has the client arrays enabled.
    glVertexPointer(3, GL_FLOAT, sizeof(partvertex), &r.verts->pos);
    glTexCoordPointer(2, GL_FLOAT, sizeof(partvertex), &r.verts->s);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(partvertex), r.verts->colour);
    glDrawArrays(GL_QUADS, 0, 4 * r.numparts);
    extravertcount += 4 * r.numparts;
}

// text and meters stand in a small frame turned to the camera: one font unit is size / 80
static void beginpartframe(const fvec3 &pos, float size)
{
    // The matrix pushed here stays on the stack. The caller must pop it, so its early returns have
    // to come before this call.
    glPushMatrix();
    glTranslatef(pos.x, pos.y, pos.z);
    if(viewcamera)
    {
        glRotatef(viewcamera->yaw - 180, 0, 0, 1);
        glRotatef(viewcamera->pitch - 90, 1, 0, 0);
    }
    glScalef(-size / 80.0f, size / 80.0f, -size / 80.0f);
}

// A reflectz of 1e15 or more counts as having no water plane to fade against.
static bool depthfading() { return refractfogging && reflectz < 1e15f; }

static void restorewaterfog()
{
    if(depthfading() && renderpath) planarfogparams(1, reflectz, false);
}

static void drawtext(listrenderer &r, partrecord *p, const fvec3 &pos, int blend)
{
    const uint8_t *colour = p->colour;
    const char *text = (const char *)p->payload.p;
    // Text shows only with bit 0 of vertexflags set. These checks stand before the matrix push, so
    // leaving here unbalances nothing.
    if(!(p->vertexflags & 1) || !text || !activefont) return;
    // A leading '@' is a marker and is not printed.
    if(text[0] == '@') text++;
    if(depthfading())
    {
        if(renderpath) planarfogparams(0, reflectz - pos.z, true);
        else
        {
            // Without shaders the fog is imitated by lowering alpha with depth below the plane.
            // With waterfog 100 and a text 25 units down, f is 0.75 and a blend of 200 becomes
            // 150. A zero waterfog divides by 1 instead.
            float f = 1 - (reflectz - pos.z) / (waterfog ? waterfog : 1);
            blend = (int)(blend * (f < 0 ? 0 : (f > 1 ? 1 : f)));
        }
    }
    beginpartframe(pos, p->size);
    int x = -(measuretextwidth(text) / 2), y = 0;
    if(r.style() == partstyletextup)
    {
        // Hashing the identity gives each label a fixed scatter, -50 to 49 across and 0 to -100 in
        // y, so it does not jump about from frame to frame.
        uint32_t h = (p->identity * 1103515245u + 12345u) >> 16;
        x += (int)(h % 100) - 50;
        y = -(int)(h % 101);
    }
    glTranslatef((float)x, (float)y, 50);
    painttext(text, 0, 0, colour[0], colour[1], colour[2], blend < 0 ? 0 : (blend > 255 ? 255 : blend));
    glPopMatrix();
}

static void beginmeters()
{
    // Meters are drawn opaque and untextured, so their blend level has no effect. endmeters must
    // follow to bring back the state that the other renderers expect.
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    if(renderpath && particlenotexshader) useshader(particlenotexshader);
}

static void endmeters()
{
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    restorewaterfog();
    if(renderpath && particleshader) useshader(particleshader);
}

static void drawmeter(listrenderer &m, partrecord *p, const fvec3 &pos)
{
    const uint8_t *colour = p->colour;
    if(!activefont) return;
    if(depthfading() && renderpath) planarfogparams(0, reflectz - pos.z, true);
    beginpartframe(pos, p->size);
    // All sizes follow from the font height. With h 64 the bar is 512 long, a payload of 0.25 puts
    // the split f at 128, and the end caps have radius 32. The payload is not clamped here, so a
    // value above 1 runs past the bar.
    float h = activefont->defaultheight, w = 8 * h, f = w * p->payload.f, r = h / 2;
    glTranslatef(-w / 2, 0, 0);
    glColor3ub(colour[0], colour[1], colour[2]);
    // The filled part has round ends at 0 and f, bulging outwards by r on both sides.
    glBegin(GL_TRIANGLE_STRIP);
    for(int i = 0; i < 10; i++)
    {
        float a = i / 9.0f * (float)M_PI, s = sinf(a), c = cosf(a);
        glVertex2f(f + r * s, r + r * c);
        glVertex2f(-r * s, r + r * c);
    }
    glEnd();
    // The versus style paints the remainder with red and blue swapped, so 255,25,25 faces
    // 25,25,255; the plain style leaves it black.
    if(m.style() == partstylemetervs) glColor3ub(colour[2], colour[1], colour[0]);
    else glColor3ub(0, 0, 0);
    glBegin(GL_TRIANGLE_STRIP);
    for(int i = 0; i < 10; i++)
    {
        float a = i / 9.0f * (float)M_PI, s = sinf(a), c = cosf(a);
        // The left edge repeats the curve that ends the filled part, so the two pieces meet
        // without gap or overlap.
        glVertex2f(f + r * s, r - r * c);
        glVertex2f(w + r * s, r - r * c);
    }
    glEnd();
    if(outlinemeters)
    {
        glColor3f(0, 0.8f, 0);
        glBegin(GL_LINE_LOOP);
        for(int i = 0; i < 10; i++)
        {
            float a = i / 9.0f * (float)M_PI;
            glVertex2f(-r * sinf(a), r + r * cosf(a));
        }
        for(int i = 0; i < 10; i++)
        {
            float a = i / 9.0f * (float)M_PI;
            glVertex2f(w + r * sinf(a), r - r * cosf(a));
        }
        glEnd();
        // This line marks the split between the filled part and the remainder.
        glBegin(GL_LINE_STRIP);
        for(int i = 0; i < 10; i++)
        {
            float a = i / 9.0f * (float)M_PI;
            glVertex2f(f + r * sinf(a), r - r * cosf(a));
        }
        glEnd();
    }
    // Counts the two strips of 20 vertices; the outline is left out.
    extravertcount += 40;
    glPopMatrix();
}

static void drawbolt(listrenderer &r, partrecord *p, const fvec3 &pos, const fvec3 &target, int blend)
{
    const uint8_t *colour = p->colour;
    // A bolt keeps full strength until its blend falls below 64, then fades quickly: 50 gives 200.
    int level = 4 * blend > 255 ? 255 : 4 * blend;
    // The multiply blend function ignores source alpha, so the fade has to be worked into the
    // colour itself.
    if(r.rendertype & partmultiply) glColor4ub((colour[0] * level) >> 8, (colour[1] * level) >> 8, (colour[2] * level) >> 8, 255);
    else glColor4ub(colour[0], colour[1], colour[2], level);
    float s0 = 0, t0 = 0, e = 1;
    if(r.rendertype & partquarter)
    {
        // The low two bits of the hash choose one quarter of the texture, the same one for the
        // particle's whole life. A value of 2 gives s0 0 and t0 0.5.
        uint32_t h = (p->identity * 1103515245u + 12345u) >> 16;
        s0 = 0.5f * (h & 1);
        t0 = 0.5f * ((h & 3) >> 1);
        e = 0.5f;
    }
    // lightningpoints writes at most 65 points, indexes 0 to n, so this array must not shrink.
    fvec3 points[65];
    int n = lightningpoints(pos, target, p->size, points);
    fvec3 cam = partcamera(), o;
    float sn = s0;
    glBegin(GL_QUAD_STRIP);
    for(int i = 1; i <= n; i++)
    {
        // The cross product is at right angles to both the segment and the line of sight, which
        // turns the ribbon's width towards the camera.
        o = (points[i] - cam).cross(points[i] - points[i - 1]);
        o.normalize();
        o *= p->size;
        // The coordinate swings between the two texture edges, so each segment shows the image
        // mirrored against its neighbour.
        sn = i & 1 ? s0 : s0 + e;
        glTexCoord2f(sn, t0 + e);
        glVertex3f(points[i - 1].x - o.x, points[i - 1].y - o.y, points[i - 1].z - o.z);
        glTexCoord2f(sn, t0);
        glVertex3f(points[i - 1].x + o.x, points[i - 1].y + o.y, points[i - 1].z + o.z);
    }
    // The loop emits only the start of each segment. This last pair closes the strip at the
    // target, on the opposite texture edge and with the last side vector.
    float last = sn == s0 ? s0 + e : s0;
    glTexCoord2f(last, t0 + e);
    glVertex3f(target.x - o.x, target.y - o.y, target.z - o.z);
    glTexCoord2f(last, t0);
    glVertex3f(target.x + o.x, target.y + o.y, target.z + o.z);
    glEnd();
    extravertcount += 2 * (n + 1);
}

static void drawflares(flarerenderer &r)
{
    bool fog = glIsEnabled(GL_FOG);
    if(fog) glDisable(GL_FOG);
    if(renderpath) useshader(stockshaderdefault);
    // With the depth test off, flares are drawn over the scene even where geometry stands in front
    // of them.
    glDisable(GL_DEPTH_TEST);
    bindparttexture(r);
    glBegin(GL_QUADS);
    for(int i = 0; i < r.numflares; i++)
    {
        flaresprite sprites[12];
        int n = r.flaresprites(r.flares[i], sprites);
        for(int j = 0; j < n; j++)
        {
            const flaresprite &s = sprites[j];
            // The texture is a grid of four by four images: subimage 6 is column 2, row 1, so tx
            // is 0.5 and ty 0.25.
            float tx = 0.25f * (s.subimage & 3), ty = 0.25f * ((s.subimage >> 2) & 3);
            fvec3 a = s.pos + (camup - camright) * s.size, b = s.pos + (camright + camup) * s.size,
                  c = s.pos + (camright - camup) * s.size, d = s.pos - (camright + camup) * s.size;
            glColor4ubv(s.colour);
            glTexCoord2f(tx, ty + 0.25f);
            glVertex3f(a.x, a.y, a.z);
            glTexCoord2f(tx + 0.25f, ty + 0.25f);
            glVertex3f(b.x, b.y, b.z);
            glTexCoord2f(tx + 0.25f, ty);
            glVertex3f(c.x, c.y, c.z);
            glTexCoord2f(tx, ty);
            glVertex3f(d.x, d.y, d.z);
            extravertcount += 4;
        }
    }
    glEnd();
    glEnable(GL_DEPTH_TEST);
    if(fog) glEnable(GL_FOG);
    if(renderpath && particleshader) useshader(particleshader);
}

static void beginlist(listrenderer &r)
{
    if(r.style() == partstylemeter || r.style() == partstylemetervs) beginmeters();
    else if(r.style() == partstylelightning) glDisable(GL_CULL_FACE);
}

static void endlist(listrenderer &r)
{
    if(r.style() == partstylemeter || r.style() == partstylemetervs) endmeters();
    else if(r.style() == partstylelightning) glEnable(GL_CULL_FACE);
    else if(r.style() == partstyletext || r.style() == partstyletextup) restorewaterfog();
}

static void drawonepart(listrenderer &r, partrecord *p, const fvec3 &pos, const fvec3 &target, int blend)
{
    switch(r.style())
    {
        case partstyletext:
        case partstyletextup: drawtext(r, p, pos, blend); break;
        case partstylemeter:
        case partstylemetervs: drawmeter(r, p, pos); break;
        case partstylelightning: drawbolt(r, p, pos, target, blend); break;
    }
}

void pointparticleview()
{
    // Both tables are filled by position, so these entries must keep the order of the struct
    // fields. partview takes addresses, so later changes to the variables are seen without another
    // call.
    partview = { &viewcamera,     &camright,    &camup,      &inshadowpass, &gameobjectsdrawn, &reflecting,     &glaring,
                 &refractfogging, &reflectside, &renderpath, &waterfog,     &reflectz,         spherevisibility };
    partdraw = { findparticleshaders, bindparttexture, drawquads, beginlist, endlist, drawonepart, drawflares };
}

static void drawdebuglisting()
{
    if(!activefont) return;
    int line = activefont->defaultheight;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 40 * line, 40 * line, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    if(renderpath) useshader(stockshaderdefault);
    for(int i = 0; i < numpartrenderers; i++)
    {
        char text[128];
        debugparticleline(i, text, sizeof(text));
        painttext(text, line, (10 + i) * line);
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

static void setclientarrays(bool on)
{
    if(on)
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
    }
    else
    {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
}

void drawparticles()
{
    if(debugparticles && !glaring && !inwaterview()) drawdebuglisting();
    if(glaring && !particleglare) return;
    // In the glare pass only the renderers that will be drawn are stepped. Stepping comes before
    // the hasparts test below.
    for(int i = 0; i < numpartrenderers; i++)
        if(!glaring || (partrenderers[i]->rendertype & partglare)) partrenderers[i]->stepparts();

    // the stage may have set the particles up before the standard shaders existed
    findparticleshaders();
    bool started = false;
    // This must describe the GL state set up when started becomes true: alpha blending, the
    // scene's fog colour and client arrays off.
    int state = partblend;
    GLfloat fogcolour[4];
    static const GLfloat black[4] = { 0, 0, 0, 1 };
    for(int i = 0; i < numpartrenderers; i++)
    {
        partrenderer &r = *partrenderers[i];
        if((glaring && !(r.rendertype & partglare)) || !r.hasparts()) continue;
        if(!started)
        {
            started = true;
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            float s = glaring ? (float)particleglare : 1.0f;
            queueshaderenv("colorscale", false, 4, s, s, s, 1);
            if(renderpath && particleshader) useshader(particleshader);
            glGetFloatv(GL_FOG_COLOR, fogcolour);
        }
        // The mask drops the style from the low byte, which frees bit 0 to mean that client arrays
        // are needed.
        int wanted = (r.rendertype & (partmultiply | partblend)) | (r.needsvertexarrays() ? 1 : 0);
        if(wanted != state)
        {
            // Only what differs is switched. Going from partblend to plain quads, 0x400 to 1,
            // gives 0x401: arrays on, black fog and additive blending.
            int change = wanted ^ state;
            if(change & 1) setclientarrays(wanted & 1);
            // Additive and multiply particles fade into black fog, because black changes nothing
            // under either blend function; the scene's colour would tint the background.
            if(change & partblend) glFogfv(GL_FOG_COLOR, wanted & partblend ? fogcolour : black);
            state = wanted;
            if(change & (partmultiply | partblend))
            {
                if(wanted & partblend) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                else if(wanted & partmultiply) glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
                else glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            }
        }
        r.drawparts();
    }
    // Nothing was drawn, so no state was changed and fogcolour was never read.
    if(!started) return;
    if(state & (partmultiply | partblend)) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if(!(state & partblend)) glFogfv(GL_FOG_COLOR, fogcolour);
    if(state & 1) setclientarrays(false);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}
