// The water slots' GL side: their textures behind one shared framebuffer and depth renderbuffer (or
// the window's top-right corner without framebuffer objects), the per-frame gathering with its
// occlusion queries, the depth mask that keeps a pass to the water's area, the reflection and
// refraction passes, and the projective texture matrices the surfaces are drawn with.
#include <cmath>
#include <cstring>
#include "engine/client/videosettings.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/fx/materialdraw.h"
#include "engine/fx/materials.h"
#include "engine/fx/watergeom.h"
#include "engine/fx/watersettings.h"
#include "engine/fx/watertargets.h"
#include "engine/fx/waterslots.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/culling.h"
#include "engine/render/geomchunk.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/renderframe.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texture.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/octree.h"
#include "engine/world/pvs.h"

// test switch: every framebuffer counts as incomplete
int waterfbofail = registerintvar("waterfbofail", 0, 0, 1, &waterfbofail, nullptr, 0);

namespace
{
GLuint waterfb = 0, waterdb = 0;
GLenum reflectformat = 0, refractformat = 0, depthformat = 0, stencilformat = 0;
bool refractalphastate = false;
int lastsize = 0, rotation = -1;
bool targetsfailed = false, failwarned = false;

int texturesize() { return watertexturesize(glhasfbo, scr_w, scr_h); }

bool complete() { return !waterfbofail && glfn.checkframebufferstatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT; }

void targetfailure()
{
    targetsfailed = true;
    if(!failwarned)
    {
        consolemsg(linekindwarning, "water render targets are incomplete: water is drawn without reflections");
        failwarned = true;
    }
}

unsigned allocwatertarget(bool refraction)
{
    int size = texturesize();
    while(size > hwtexsize && hwtexsize > 0) size /= 2;
    bool alpha = refraction && glhasfbo && renderpath && waterrefract && waterfade;
    GLenum &remembered = refraction ? refractformat : reflectformat;
    if(refraction && alpha != refractalphastate)
    {
        refractformat = 0;
        refractalphastate = alpha;
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    static const GLenum colours[] = { GL_RGBA, GL_RGBA8, GL_RGB, GL_RGB8 };
    int first = alpha ? 0 : 2;
    bool direct = remembered && (!glhasfbo || (waterfb && waterdb));
    if(glhasfbo && !direct)
    {
        if(!waterfb) glfn.genframebuffers(1, &waterfb);
        glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, waterfb);
    }
    int k = first;
    for(;;)
    {
        GLenum format = remembered ? remembered : colours[k];
        setupgltexture(tex, size, size, nullptr, 3, false, format, GL_TEXTURE_2D, false, true);
        if(!glhasfbo || direct) break;
        glfn.framebuffertexture2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex, 0);
        if(complete() || remembered) break;
        if(++k >= 4)
        {
            k = -1;
            break;
        }
    }
    if(!remembered && !direct) remembered = k >= 0 ? colours[k] : 0;
    if(glhasfbo && !direct)
    {
        if(!waterdb)
        {
            glfn.genrenderbuffers(1, &waterdb);
            depthformat = stencilformat = 0;
        }
        glfn.bindrenderbuffer(GL_RENDERBUFFER_EXT, waterdb);
        static const GLenum depths[] = { GL_DEPTH_STENCIL_EXT, GL_DEPTH24_STENCIL8_EXT, GL_DEPTH_COMPONENT24,
                                         GL_DEPTH_COMPONENT,   GL_DEPTH_COMPONENT16,    GL_DEPTH_COMPONENT32 };
        bool packed = glhasstencil && glhasdepthstencil;
        int used = -1;
        for(int d = packed ? 0 : 2; d < 6 && !depthformat; d++)
        {
            glfn.renderbufferstorage(GL_RENDERBUFFER_EXT, depths[d], size, size);
            glfn.framebufferrenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, waterdb);
            if(d < 2) glfn.framebufferrenderbuffer(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, waterdb);
            if(complete())
            {
                used = d;
                break;
            }
            if(d < 2) glfn.framebufferrenderbuffer(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
        }
        if(!depthformat)
        {
            glfn.bindrenderbuffer(GL_RENDERBUFFER_EXT, 0);
            depthformat = used >= 0 ? depths[used] : 0;
            stencilformat = used >= 0 && used < 2 ? depths[used] : 0;
        }
        // every colour or depth format incomplete: the water goes without targets
        if(!remembered || !depthformat) targetfailure();
        glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, 0);
    }
    return tex;
}

bool targetsavailable() { return !nowater && !targetsfailed; }

void deletetexture(unsigned &tex)
{
    if(tex) glDeleteTextures(1, &tex);
    tex = 0;
}

fvec3 camerapos()
{
    physbody *v = viewbody();
    return v ? v->pos : fvec3();
}

float querytopoffset(const materialquad &q)
{
    if(!vertwater) return 1.1f;
    physbody *v = viewbody();
    float pitch = v ? v->pitch : 0;
    float offset = pitch > 0 || q.depth < 1.3f ? 0.3f : 1.9f;
    if(fabsf(q.o[2] - offset - camerapos().z) < 0.5f && q.depth > 2.3f) offset += pitch > 0 ? -1 : 1;
    return offset;
}

void queryreflectionslot(reflectionslot &s, bool first)
{
    if(first)
    {
        if(renderpath) useshader(stockshadernocolor);
        glDepthMask(GL_FALSE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDisable(GL_CULL_FACE);
    }
    glfn.beginquery(GL_SAMPLES_PASSED_ARB, s.query->glquery);
    glBegin(GL_QUADS);
    for(materialquad *q : s.surfaces)
        emitmaterialface(q->orient, q->o[0], q->o[1], q->o[2], q->usize, q->vsize, q->orient == 5 ? querytopoffset(*q) : 0.1f);
    glEnd();
    glfn.endquery(GL_SAMPLES_PASSED_ARB);
    if(ati_oq_bug) glFlush();
}

// limits the next pass to the water's area: far depth over the surfaces (grown by maskreflect), near
// depth elsewhere. Wave tops are drawn up to waveamplitude above and below their level and look the
// texture up where the wave falls on the screen; seen at a low angle, a crest along the far edge
// lies beyond the grown level quad, and with the eye at the level the level quad is seen edge on
// and covers nothing of the troughs below it. So with waves the mask also covers the quads raised
// to the crest and lowered to the trough (as the real camera sees them: mirrored before the mirror).
// With the shore fade the troughs are left to it: texels no pass wrote keep alpha 0 there, and the
// water shows the scene behind it, as it did before the eye came down to the level
void maskreflection(reflectionslot &s, float offset, bool mirrored)
{
    bool stencil = glhasstencil && glhasdepthstencil;
    if(!maskreflect)
    {
        glClear(GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0));
        return;
    }
    glClearDepth(0);
    glClear(GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0));
    glClearDepth(1);
    glDepthRange(1, 1);
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    if(renderpath) useshader(stockshadernocolor);
    int h = s.height == waterfallheight ? 0 : s.height;
    if(mirrored)
    {
        glPushMatrix();
        glTranslatef(0, 0, 2 * (h + offset));
        glScalef(1, 1, -1);
    }
    int m = maskreflect;
    // a face drawn at wave - offset is seen at the crest for this sign, the mirror turning it round
    float crest = mirrored ? waveamplitude : -waveamplitude;
    bool troughs = !(renderpath && waterrefract && waterfade && glhasfbo);
    glBegin(GL_QUADS);
    for(materialquad *q : s.surfaces)
    {
        int d = q->orient >> 1, u = axiscol[d], v = axisrow[d];
        int o[3] = { q->o[0], q->o[1], q->o[2] };
        o[u] -= m;
        o[v] -= m;
        emitmaterialface(q->orient, o[0], o[1], o[2], q->usize + 2 * m, q->vsize + 2 * m, -offset);
        if(vertwater && q->orient == 5)
            for(float wave : { crest, -crest })
                if(wave == crest || troughs)
                    emitmaterialface(q->orient, o[0], o[1], o[2], q->usize + 2 * m, q->vsize + 2 * m, wave - offset);
    }
    glEnd();
    if(mirrored) glPopMatrix();
    if(renderpath) useshader(stockshaderdefault);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_LESS);
    glDepthRange(0, 1);
}

void settexmatrix(reflectionslot &s)
{
    if(s.lastrendered == realmillis)
    {
        memcpy(s.texmatrix, mvpmatrix, sizeof(s.texmatrix));
        for(int c = 0; c < 4; c++)
            for(int r = 0; r < 2; r++) s.texmatrix[r + 4 * c] = (s.texmatrix[r + 4 * c] + s.texmatrix[3 + 4 * c]) / 2;
    }
}

// the area of one slot's passes: the scissor rectangle (when scissoring) and the culling's view angles
struct slotarea
{
    bool scissor = false;
    int rect[4] = { 0, 0, 0, 0 };
    float angles[4] = { -3.14159265f, 3.14159265f, -3.14159265f, 3.14159265f };
};

slotarea areaofslot(const reflectionslot &s, int size)
{
    slotarea a;
    a.rect[0] = glhasfbo ? 0 : scr_w - size;
    a.rect[1] = glhasfbo ? 0 : scr_h - size;
    a.rect[2] = a.rect[3] = size;
    slotarea limited = a;
    // the water shaders ripple their lookups by up to 0.02 of the texture, the waterfall's by 0.03
    float reach = !renderpath ? 0 : (s.height == waterfallheight ? 0.03f : 0.02f);
    if(reflectscissor &&
       reflectionscissor(s, size, mvpmatrix, projmatrix, glhasfbo, scr_w, scr_h, reach, limited.rect, limited.angles))
    {
        limited.scissor = true;
        return limited;
    }
    return a;
}

// the shore fade: the refraction's alpha becomes the depth of what it shows below the water, in
// steps of a layer per half unit up to full at 8 units. Each layer is the slot's surfaces lowered by
// its depth, adding to alpha wherever the refracted scene lies deeper (the depth test against the
// pass's own depth buffer, under the same clipped projection the scene was drawn with)
void writerefractiondepth(const reflectionslot &s, float height)
{
    enum
    {
        layers = 16
    };
    const float step = 0.5f;
    if(reflectclip)
    {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadMatrixf(clipmatrix);
        glMatrixMode(GL_MODELVIEW);
    }
    GLfloat clearcolour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearcolour);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearcolour[0], clearcolour[1], clearcolour[2], clearcolour[3]);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LESS);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    if(renderpath) useshader(stockshadernotexture);
    glColor4f(0, 0, 0, 1.0f / layers);
    glBegin(GL_QUADS);
    for(int k = 1; k <= layers; k++)
        for(const materialquad *q : s.surfaces)
        {
            float z = height - k * step, x0 = float(q->o[0]), y0 = float(q->o[1]);
            // a top face: usize along y, vsize along x
            float x1 = x0 + q->vsize, y1 = y0 + q->usize;
            glVertex3f(x0, y0, z);
            glVertex3f(x1, y0, z);
            glVertex3f(x1, y1, z);
            glVertex3f(x0, y1, z);
        }
    glEnd();
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if(renderpath) useshader(stockshaderdefault);
    if(reflectclip)
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
}

// one pass into a slot's texture: the viewport is set, the texture attached (or copied afterwards)
void renderslotpass(reflectionslot &s, unsigned tex, int size, float height, bool refract, bool mirrored, float maskoffset,
                    bool deep, const slotarea &area)
{
    if(glhasfbo) glfn.framebuffertexture2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex, 0);
    if(area.scissor)
    {
        glScissor(area.rect[0], area.rect[1], area.rect[2], area.rect[3]);
        if(!nvidia_scissor_bug) glEnable(GL_SCISSOR_TEST);
    }
    maskreflection(s, maskoffset, mirrored);
    if(area.scissor && nvidia_scissor_bug) glEnable(GL_SCISSOR_TEST);
    mirrorfrustumplanes(mirrored ? height : -1, area.angles[0], area.angles[1], area.angles[2], area.angles[3]);
    renderreflectscene(height, refract, deep);
    restorefrustumplanes();
    physbody *v = viewbody();
    if(refract && s.height != waterfallheight && renderpath && waterfade && glhasfbo && v && v->pos.z >= height)
        writerefractiondepth(s, height);
    glDisable(GL_SCISSOR_TEST);
    if(!glhasfbo)
    {
        glBindTexture(GL_TEXTURE_2D, tex);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, area.rect[0] - (scr_w - size), area.rect[1] - (scr_h - size), area.rect[0],
                            area.rect[1], area.rect[2], area.rect[3]);
        forgetboundtextures();
    }
}
} // namespace

bool occludedslot(reflectionslot &s)
{
    // the query was asked this frame: one not answered yet counts as seen, so the frame never waits for
    // the driver, and its later checks in the frame give the same answer once it is there
    return occlusionqueries && oqfrags && oqwater && s.query && s.query->owner == &s && queryoccluded(s.query, true);
}

void freewaterbuffers()
{
    for(reflectionslot &s : reflectionslots)
    {
        deletetexture(s.reflecttex);
        deletetexture(s.refracttex);
    }
    deletetexture(waterfallslot.reflecttex);
    deletetexture(waterfallslot.refracttex);
    clearreflectionslots();
    if(waterfb && glfn.deleteframebuffers) glfn.deleteframebuffers(1, &waterfb);
    if(waterdb && glfn.deleterenderbuffers) glfn.deleterenderbuffers(1, &waterdb);
    waterfb = waterdb = 0;
    targetsfailed = false;
}

bool watertargetsfailed() { return targetsfailed; }

void gatherwatersurfaces()
{
    claimedslots = 0;
    int size = texturesize();
    if(size != lastsize && lastsize) freewaterbuffers();
    lastsize = size;
    int now = realmillis;
    bool falls = waterfallrefract && renderpath;
    for(geomchunk *c = visiblechunks; c; c = c->nextvisible)
    {
        if(!c->matsurfacecount || c->cullstate > cullcrossing || c->occlusion > 1) continue;
        for(int i = 0; i < c->matsurfacecount; i++)
        {
            materialquad &q = c->matsurfaces[i];
            if(q.material != matwater) continue;
            if(q.orient == 5) assignreflectionslot(&q, now);
            else if(falls && q.orient != 4) addwaterfallsurface(&q, now);
        }
    }
    for(reflectionslot &s : reflectionslots)
        if(s.height >= 0 && s.lastused == now && !s.surfaces.empty() && waterplaneoccluded(s.height)) s.surfaces.clear();
    if(falls && waterfallslot.lastused == now && waterplaneoccluded(-1)) waterfallslot.surfaces.clear();
    gatherstamp = now;
    if((ineditmode && showmat) || !occlusionqueries || !oqfrags || !oqwater || nowater) return;
    bool first = true;
    if(waterreflect || waterrefract)
        for(reflectionslot &s : reflectionslots)
        {
            s.query = nullptr;
            if(s.height < 0 || s.lastused != now || s.surfaces.empty()) continue;
            s.query = acquirequery(&s);
            if(s.query)
            {
                queryreflectionslot(s, first);
                first = false;
            }
        }
    if(falls)
    {
        reflectionslot &s = waterfallslot;
        s.query = nullptr;
        if(s.height >= 0 && s.lastused == now && !s.surfaces.empty())
        {
            s.query = acquirequery(&s);
            if(s.query)
            {
                queryreflectionslot(s, first);
                first = false;
            }
        }
    }
    if(!first)
    {
        if(renderpath) useshader(stockshaderdefault);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_CULL_FACE);
    }
}

void drawreflectiontargets()
{
    if((ineditmode && showmat) || !targetsavailable()) return;
    int size = texturesize(), rendered = 0;
    fvec3 cam = camerapos();
    auto begin = [&]()
    {
        if(rendered++) return;
        if(glhasfbo)
        {
            glViewport(0, 0, size, size);
            glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, waterfb);
        }
        else glViewport(scr_w - size, scr_h - size, size, size);
    };
    if(waterreflect || waterrefract)
        for(int k = 1; k <= reflectionslotcount && rendered < maxreflect; k++)
        {
            int index = (rotation + k + reflectionslotcount) % reflectionslotcount;
            reflectionslot &s = reflectionslots[index];
            if(s.height < 0 || s.lastused < gatherstamp || s.surfaces.empty() || occludedslot(s)) continue;
            begin();
            s.lastrendered = realmillis;
            rotation = index;
            float h = s.height - 1.1f;
            slotarea area = areaofslot(s, size);
            if(waterreflect && s.reflecttex && cam.z >= h)
                renderslotpass(s, s.reflecttex, size, h, false, true, -1.1f, false, area);
            if(waterrefract && s.refracttex) renderslotpass(s, s.refracttex, size, h, true, false, -1.1f, s.depth > 9999, area);
        }
    reflectionslot &f = waterfallslot;
    if(renderpath && waterfallrefract && f.refracttex && f.height >= 0 && f.lastused >= gatherstamp && !f.surfaces.empty() &&
       !occludedslot(f))
    {
        begin();
        f.lastrendered = realmillis;
        renderslotpass(f, f.refracttex, size, -1, true, false, -0.1f, false, areaofslot(f, size));
    }
    if(!rendered) return;
    glViewport(0, 0, scr_w, scr_h);
    if(glhasfbo) glfn.bindframebuffer(GL_FRAMEBUFFER_EXT, 0);
    if(renderpath) useshader(stockshaderdefault);
}

void loadslottexmatrix(reflectionslot &s)
{
    settexmatrix(s);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(s.texmatrix);
    glMatrixMode(GL_MODELVIEW);
}

void bindwaterfallrefraction(int unit, int matrixunit)
{
    setactivetexunit(unit);
    glBindTexture(GL_TEXTURE_2D, waterfallslot.refracttex ? waterfallslot.refracttex : fallbacktexture->gltex);
    setactivetexunit(matrixunit);
    loadslottexmatrix(waterfallslot);
    forgetboundtextures();
}

void installwatertargets()
{
    waterslothook.alloctexture = allocwatertarget;
    waterslothook.targets = targetsavailable;
    freewaterbuffershook = freewaterbuffers;
    bindwaterfallrefractionhook = bindwaterfallrefraction;
}
