// Drawing animated models in GL: the model GL state shared by all model draws (beginbatchdraw,
// endbatchdraw), skin binding (bindskin, setupfixedskin, pickmeshshader), an instance's placement
// and its parts (drawposed, drawpart, links at tags, attachments) and the key-frame mesh groups'
// buffers and draw calls (drawgroup, drawvertmesh).
#include "engine/model/modeldraw.h"
#include "engine/model/animation.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modelhooks.h"
#include "engine/model/skinchoice.h"
#include "engine/model/vertbuffers.h"
#include "engine/core/clocks.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/renderframe.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texrecord.h"
#include <cmath>
#include <cstring>

modelglstate modelgl;
static bool lightmodelsetup = false;

void beginbatchdraw()
{
    modelgl = modelglstate();
    if(renderpath == 0 && lightmodels && !lightmodelsetup)
    {
        static const float zero[4] = {0, 0, 0, 0};
        glEnable(GL_LIGHT0);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
        glMaterialfv(GL_FRONT, GL_SPECULAR, zero);
        glMaterialfv(GL_FRONT, GL_EMISSION, zero);
        lightmodelsetup = true;
    }
}

void endbatchdraw()
{
    if(modelgl.lastvertexsource || modelgl.lastelementbuffer)
    {
        if(glhasvbo && glfn.bindbuffer)
        {
            glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
            glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        if(modelgl.texcoordarrayson)
        {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        modelgl.texcoordarrayson = false;
        modelgl.lastvertexsource = modelgl.lasttexcoordsource = nullptr;
        modelgl.lastelementbuffer = 0;
    }
    if(modelgl.alphateston) glfn.disable(GL_ALPHA_TEST);
    if(modelgl.alphablendon) glfn.disable(GL_BLEND);
    if(modelgl.lightingon) glfn.disable(GL_LIGHTING);
    if(!modelgl.cullfaceon) glfn.enable(GL_CULL_FACE);
    modelgl.alphateston = modelgl.alphablendon = modelgl.lightingon = false;
    modelgl.cullfaceon = true;
}

void forgetmodellightsetup() { lightmodelsetup = false; }

static skinfacts currentfacts()
{
    skinfacts f;
    f.renderpath = renderpath;
    f.cubemap = glhascubemap;
    f.maxtmus = maxtmus;
    return f;
}

void pickmeshshader(shaderrecord *s)
{
    if(!s || renderpath == 0) return;
    useshader(s);
}

// the fixed-function colour and light of a skin without masks
void setupfixedskin(const modelskin &s, const partpose &p)
{
    bool lit = lightmodels && s.fullbright == 0;
    if(lit != modelgl.lightingon)
    {
        if(lit) glfn.enable(GL_LIGHTING); else glfn.disable(GL_LIGHTING);
        modelgl.lightingon = lit;
    }
    float fb = p.animcode & animfullbright ? fullbrightmodels / 100.0f : 0;
    fvec3 L(fmaxf(modelgl.lightcolour.x, fb), fmaxf(modelgl.lightcolour.y, fb), fmaxf(modelgl.lightcolour.z, fb));
    float alpha = p.animcode & animtranslucent ? s.translucency : 1;
    if(s.fullbright != 0) glColor4f(s.fullbright, s.fullbright, s.fullbright, alpha);
    else if(lightmodels)
    {
        float c[4] = {1, 1, 1, alpha};
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, c);
    }
    else glColor4f(L.x, L.y, L.z, alpha);
    if(!lit) return;
    // ambient share g of the light, the rest diffuse; dim colours are brightened up to 1.5 times
    float g = fmaxf(s.ambient, fb) * 0.75f, d = 0;
    if(g < 1) d = 1 - g; else g = 1;
    float ambient[4] = {L.x * g, L.y * g, L.z * g, 1}, diffuse[4] = {L.x * d, L.y * d, L.z * d, 1};
    float *colours[2] = {ambient, diffuse};
    for(float *c : colours)
    {
        float top = fmaxf(c[0], fmaxf(c[1], c[2]));
        if(top > 0.001f && top < 1)
        {
            float k = fminf(1 / top, 1.5f);
            for(int i = 0; i < 3; i++) c[i] *= k;
        }
    }
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
}

void bindskin(const modelskin &s, const partpose &p)
{
    int a = p.animcode;
    skinfacts f = currentfacts();
    if(a & animshadowpass)
    {
        if(modelgl.alphateston) { glfn.disable(GL_ALPHA_TEST); modelgl.alphateston = false; }
        if(modelgl.alphablendon && !(a & animblended)) { glfn.disable(GL_BLEND); modelgl.alphablendon = false; }
        if(modelgl.lightingon) { glfn.disable(GL_LIGHTING); modelgl.lightingon = false; }
        pickmeshshader(modelhook.findshader(inshadowpass ? "shadowmapcaster" : "dynshadow"));
        return;
    }
    texrecord *diffuse = skindiffuse(s, f);
    texrecord *masks = skinmasks(s, a, f);
    bool hasmasks = masks != modelhook.fallbacktexture();
    if(renderpath == 0) setupfixedskin(s, p);
    else
    {
        float colour[4], ambient;
        skinshadercolour(s, a, modelgl.lightcolour, colour, ambient);
        glColor4fv(colour);
        queueshaderenv("specscale", true, 2, s.specular, s.specular, s.specular, 0);
        queueshaderenv("ambient", false, 3, ambient, ambient, ambient, 1);
        queueshaderenv("ambient", true, 3, ambient, ambient, ambient, 1);
        queueshaderenv("glowscale", true, 4, s.glow, s.glow, s.glow, 0);
        float t = gametime / 1000.0f;
        queueshaderenv("millis", false, 5, t, t, t, 0);
        shaderrecord *sh = s.shader ? s.shader : modelhook.findshader(skinshadername(s, a, hasmasks, f));
        pickmeshshader(sh);
    }
    if(diffuse && diffuse != modelgl.lasttexture)
    {
        bindtexture2d(diffuse->gltex);
        modelgl.lasttexture = diffuse;
    }
    if(hasmasks && masks != modelgl.lastmasks && renderpath != 0)
    {
        setactivetexunit(1);
        bindtexture2d(masks->gltex);
        setactivetexunit(0);
        modelgl.lastmasks = masks;
    }
    if(diffuse && diffuse->bpp == 32)
    {
        if(s.alphablend)
        {
            if(!modelgl.alphablendon)
            {
                glfn.enable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                modelgl.alphablendon = true;
            }
        }
        else if(modelgl.alphablendon) { glfn.disable(GL_BLEND); modelgl.alphablendon = false; }
        if(s.alphatest > 0)
        {
            if(!modelgl.alphateston) { glfn.enable(GL_ALPHA_TEST); modelgl.alphateston = true; }
            if(s.alphatest != modelgl.lastalphatest)
            {
                glAlphaFunc(GL_GREATER, s.alphatest);
                modelgl.lastalphatest = s.alphatest;
            }
        }
        else if(modelgl.alphateston) { glfn.disable(GL_ALPHA_TEST); modelgl.alphateston = false; }
    }
    else
    {
        if(modelgl.alphateston) { glfn.disable(GL_ALPHA_TEST); modelgl.alphateston = false; }
        if(modelgl.alphablendon && !(a & animtranslucent)) { glfn.disable(GL_BLEND); modelgl.alphablendon = false; }
    }
}

// ---- key-frame mesh groups ----

namespace
{
bool usebuffers() { return glhasvbo && glfn.genbuffers && glfn.bindbuffer && glfn.bufferdata; }

// what the group and the slot lack: the slot's buffer or copy, the group's indices and shared arrays
void buildvertexbuffers(vertmodel::vertmeshgroup *g, bool normals, bool tangents, vertbufferslot &slot)
{
    bool vbo = usebuffers();
    if(vbo)
    {
        if(!slot.buffer) glfn.genbuffers(1, &slot.buffer);
        if(g->indexbuffer) return;
    }
    else if(g->clientindices)
    {
        if(!slot.verts)
        {
            size_t n = size_t(g->bufferedverts) * g->vertsize;
            slot.verts = new unsigned char[n ? n : 1];
            memset(slot.verts, 0, n);
            for(int i = 0; i < g->meshes.count; i++)
            {
                vertmodel::vertmesh *m = (vertmodel::vertmesh *)g->meshes[i];
                for(int j = 0; j < m->numverts; j++) memcpy(slot.verts + (m->voffset + j) * g->vertsize + verttcoffset, &m->tcverts[j], 8);
            }
        }
        return;
    }
    g->builtnormals = normals;
    g->builttangents = tangents;
    g->vertsize = vertlayoutsize(normals, tangents);
    growarray<unsigned char> verts;
    growarray<uint16_t> indices;
    int count = 0;
    buildvertexlists(g, normals, tangents, verts, indices, count);
    g->bufferedverts = count;
    size_t bytes = size_t(count) * g->vertsize;
    if(g->numframes < 2 && vbo)
    {
        glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, slot.buffer);
        glfn.bufferdata(GL_ARRAY_BUFFER_ARB, bytes, verts.items, GL_STATIC_DRAW_ARB);
        glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
        modelgl.lastvertexsource = nullptr;
    }
    else
    {
        unsigned char *copy = new unsigned char[bytes ? bytes : 1];
        if(bytes) memcpy(copy, verts.items, bytes);
        if(vbo && g->numframes >= 2) { delete[] g->clientverts; g->clientverts = copy; }
        else { delete[] slot.verts; slot.verts = copy; }
    }
    if(vbo)
    {
        glfn.genbuffers(1, &g->indexbuffer);
        glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, g->indexbuffer);
        glfn.bufferdata(GL_ELEMENT_ARRAY_BUFFER_ARB, indices.count * 2, indices.items, GL_STATIC_DRAW_ARB);
        modelgl.lastelementbuffer = g->indexbuffer;
    }
    else
    {
        g->clientindices = new uint16_t[indices.count ? indices.count : 1];
        if(indices.count) memcpy(g->clientindices, indices.items, indices.count * 2);
    }
}

void drawvertmesh(vertmodel::vertmesh *m, const partpose &p, const modelskin &s, const unsigned char *indexbase)
{
    bindskin(s, p);
    if(!m->elen) return;
    const uint16_t *start = (const uint16_t *)(indexbase + m->eoffset * 2);
    if(glhasdrawrange && glfn.drawrangeelements) glfn.drawrangeelements(GL_TRIANGLES, m->minvert, m->maxvert, m->elen, GL_UNSIGNED_SHORT, start);
    else glDrawElements(GL_TRIANGLES, m->elen, GL_UNSIGNED_SHORT, start);
}
}

void drawgroup(vertmodel::vertmeshgroup *g, animmodel::part *part, const partpose *poses)
{
    const partpose &fi = poses[0];
    bool normals, tangents;
    choosevertlayout(part, currentfacts(), normals, tangents);
    if(g->vertsize && (normals != g->builtnormals || tangents != g->builttangents))
    {
        g->releasegroupgl();
        modelgl.lastvertexsource = modelgl.lasttexcoordsource = nullptr;
        modelgl.lastelementbuffer = 0;
    }
    int index = choosevertslot(g->slots, g->numframes, fi, gametime);
    vertbufferslot &slot = g->slots[index];
    if(!slot.inuse()) buildvertexbuffers(g, normals, tangents, slot);
    bool vbo = usebuffers();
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
            modelgl.lastvertexsource = nullptr;
        }
    }
    slot.lastused = gametime ? gametime : 1;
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
        if(vbo) glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, slot.buffer);
        if(!modelgl.lastvertexsource) glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, g->vertsize, base);
        modelgl.lastvertexsource = source;
    }
    if(fi.animcode & animshadowpass)
    {
        if(modelgl.texcoordarrayson)
        {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
            modelgl.texcoordarrayson = false;
        }
    }
    else if(!modelgl.texcoordarrayson || modelgl.lasttexcoordsource != modelgl.lastvertexsource)
    {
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
    for(int i = 0; i < g->meshes.count && i < part->skins.count; i++)
        drawvertmesh((vertmodel::vertmesh *)g->meshes[i], fi, part->skins[i], indexbase);
    for(int i = 0; i < part->links.count; i++) interpolatetag(g, part->links[i].tag, fi, part->links[i].matrix);
}

// ---- parts and instances ----

namespace
{
// v turned by -angle degrees about z
fvec3 unturnz(const fvec3 &v, float angle)
{
    float a = -angle * float(M_PI) / 180, c = cosf(a), s = sinf(a);
    return fvec3(v.x * c - v.y * s, v.y * c + v.x * s, v.z);
}
// v brought into the frame turned by angle degrees about the unit axis (Rodrigues, angle -a)
fvec3 unturnaxis(const fvec3 &v, const fvec3 &k, float angle)
{
    float a = -angle * float(M_PI) / 180, c = cosf(a), s = sinf(a);
    fvec3 cross(k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x);
    float d = k.x * v.x + k.y * v.y + k.z * v.z;
    return v * c + cross * s + k * (d * (1 - c));
}
// R transposed times v, R the rotation block of a GL column-major matrix
fvec3 untag(const float *m, const fvec3 &v)
{
    return fvec3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z, m[8] * v.x + m[9] * v.y + m[10] * v.z);
}
}

void drawpart(animmodel::part *p, int animcode, float speed, int basetime, float pitch, const fvec3 &axis, dynbody *d,
              fvec3 dir, fvec3 campos, partpose *poses)
{
    if(!(animcode & animreuseposes) && !computepartposes(p, animcode, speed, basetime, d, poses)) return;
    bool cull = p->owner->cullface;
    if(cull != modelgl.cullfaceon)
    {
        if(cull) glfn.enable(GL_CULL_FACE); else glfn.disable(GL_CULL_FACE);
        modelgl.cullfaceon = cull;
    }
    float q = pitch * p->pitchscale + p->pitchoffset;
    if(p->pitchmin != 0 || p->pitchmax != 0) q = fmaxf(fminf(q, p->pitchmax), p->pitchmin);
    if(q != 0)
    {
        dir = unturnaxis(dir, axis, q);
        campos = unturnaxis(campos, axis, q);
        glPushMatrix();
        glRotatef(q, axis.x, axis.y, axis.z);
    }
    if(!(animcode & animshadowpass))
    {
        if(renderpath != 0)
        {
            queueshaderenv("direction", false, 0, dir.x, dir.y, dir.z, 0);
            queueshaderenv("camera", false, 1, campos.x, campos.y, campos.z, 1);
        }
        else if(lightmodels)
        {
            bool lit = false;
            for(int i = 0; i < p->skins.count; i++) if(p->skins[i].fullbright == 0) lit = true;
            if(lit)
            {
                float pos[4] = {dir.x * 1000, dir.y * 1000, dir.z * 1000, 0};
                glLightfv(GL_LIGHT0, GL_POSITION, pos);
            }
        }
    }
    int format = p->owner->formatcode();
    if(p->meshes && (format == 1 || format == 2 || format == 4)) drawgroup((vertmodel::vertmeshgroup *)p->meshes, p, poses);
    if(!(animcode & animreuseposes))
        for(int i = 0; i < p->links.count; i++)
        {
            partlink &l = p->links[i];
            if(!l.sub) continue;
            const float *T = l.matrix;
            fvec3 t(T[12], T[13], T[14]);
            glPushMatrix();
            glMultMatrixf(T);
            int code = animcode, base = basetime;
            if(l.animcode >= 0) { code = l.animcode | (animcode & animpassflags); base = l.basetime; }
            partpose subposes[maxanimparts];
            drawpart(l.sub, code, speed, base, pitch, untag(T, axis), d, untag(T, dir), untag(T, campos - t), subposes);
            glPopMatrix();
        }
    if(q != 0) glPopMatrix();
}

// the first part of an attachment's model and how it is drawn with m; none when it is not loaded
static animmodel::part *attachedpart(animmodel *m, const tagattachment &a, int &kind)
{
    animmodel *am = (animmodel *)a.attached;
    if(!am || !am->loaded || !am->parts.count) return nullptr;
    kind = m->linkkind(am);
    return am->parts[0];
}

static void drawanimmodel(animmodel *m, int animcode, float speed, int basetime, const fvec3 &pos, float yaw, float pitch,
                          dynbody *d, tagattachment *attachments, const fvec3 &lightcolour, const fvec3 &lightdir)
{
    if(!m->loaded || !m->parts.count) return;
    float Y = gametime * m->spin / 1000 + m->yawoffset + yaw, P = pitch + m->pitchoffset;
    fvec3 dir = lightdir, campos;
    if(!(animcode & animshadowpass))
    {
        modelgl.lightcolour = lightcolour;
        dir = unturnz(lightdir, 180 + Y);
        physbody *v = viewbody();
        fvec3 eye = v ? v->pos : pos;
        campos = unturnz(eye - pos, 180 + Y);
    }
    glPushMatrix();
    glTranslatef(pos.x, pos.y, pos.z);
    glRotatef(Y + 180, 0, 0, 1);
    fvec3 axis(0, -1, 0);
    if(animcode & (animtranslucent | animblended) && !modelgl.alphablendon)
    {
        glfn.enable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        modelgl.alphablendon = true;
    }
    partpose poses[maxanimparts];
    if(!attachments) drawpart(m->parts[0], animcode, speed, basetime, P, axis, d, dir, campos, poses);
    else
    {
        animmodel::part *last = m->parts[m->parts.count - 1];
        int c = last->index + last->animpartcount;
        for(tagattachment *a = attachments; a->name; a++)
        {
            int kind;
            animmodel::part *A = attachedpart(m, *a, kind);
            if(!A) continue;
            if(kind == 0)
            {
                A->index = -1;
                for(int i = 0; i < m->parts.count; i++)
                {
                    animmodel::part *p = m->parts[i];
                    int tag = p->meshes && a->tag ? p->meshes->tagindex(a->tag) : -1;
                    if(tag < 0) continue;
                    partlink &l = p->links.add();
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
            else if(kind == 1) { A->index = c; c += A->animpartcount; }
        }
        drawpart(m->parts[0], animcode, speed, basetime, P, axis, d, dir, campos, poses);
        for(tagattachment *a = attachments; a->name; a++)
        {
            int kind;
            animmodel::part *A = attachedpart(m, *a, kind);
            if(!A) continue;
            if(kind == 1)
            {
                partpose own[maxanimparts];
                drawpart(A, animcode, speed, basetime, P, axis, d, dir, campos, own);
            }
            else if(kind == 2) drawpart(A, animcode | animreuseposes, speed, basetime, P, axis, d, dir, campos, poses);
            else if(A->index >= 0)
            {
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
            A->index = 0;
        }
    }
    glPopMatrix();
    if(d) d->lastdrawn = gametime;
}

void installmodeldrawing()
{
    modelhook.drawanimmodel = drawanimmodel;
    modelhook.beginbatch = beginbatchdraw;
    modelhook.endbatch = endbatchdraw;
}
