// Drawing skeletal mesh groups: the skeleton's skinning choice kept in step with the settings, pose
// buffers built and skinned once per pose, the arrays and bone transforms handed to GL, and each
// mesh drawn with the skinning variant of its shader.
#include "engine/model/skeldraw.h"
#include "engine/model/modeldraw.h"
#include "engine/model/modelconfig.h"
#include "engine/model/skinchoice.h"
#include "engine/core/clocks.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

// Draws a part's skeletal group by choosing its vertex layout, finding or computing the pose,
// filling buffers, binding arrays and then drawing mesh by mesh. Skinning on the GPU keeps one
// static vertex buffer and uploads bones, while skinning on the CPU keeps a buffer per cached pose
// and rewrites it when its owner changes. The modelgl and skelgl records remember what GL already
// holds so that repeated binds and uploads are skipped; code that rebinds or deletes a buffer must
// clear the matching record. Each mesh's skin is bound before its bones are uploaded, because the
// bound shader decides where they go.
shaderrecord *(*meshshadervariant)(shaderrecord *s) = nullptr;

namespace
{
// the bones last loaded: the version of their transforms, the program they went to and the count of
// other writes to their parameters since (the arrays' state is the shared model GL state's)
struct skelglstate
{
    // Zero versions stand for nothing loaded, and the -1 differs from any non-negative write
    // count, so the first upload after a reset starts from a clean record.
    int lastboneversion = 0, lastsetversion = 0, bonewrites = -1;
    shaderrecord *boneprogram = nullptr;
};
skelglstate skelgl;

// Both the capability flag and the three entry points are needed; otherwise vertices and indices
// stay in client memory.
bool usebuffers() { return glhasvbo && glfn.genbuffers && glfn.bindbuffer && glfn.bufferdata; }

void forgetbones()
{
    skelgl.lastboneversion = skelgl.lastsetversion = 0;
    skelgl.boneprogram = nullptr;
}

// the group and mesh whose skin is being bound (the shader variant depends on them)
skelmodel::skelmeshgroup *variantgroup = nullptr;
skelmodel::skelmesh *variantmesh = nullptr;

// Gives back the shader unchanged when there is no GPU-skinned mesh being bound or the wanted form
// is absent, so the caller always has something to bind.
shaderrecord *skinningvariant(shaderrecord *s)
{
    skeleton *k = variantgroup ? variantgroup->skel : nullptr;
    if(!s || !renderpath || !k || !k->usegpuskel || !variantmesh) return s;
    // The row of the fast shader for the current detail level is used when there is one, otherwise
    // the shader's own row.
    shaderrecord *rows = shaderdetail < shaderfastlevels && s->fast[shaderdetail] ? s->fast[shaderdetail] : s;
    int weights = std::max(variantmesh->maxweights, 1);
    // the skinning row: matrices by weights per vertex first, then dual quaternions; the glare
    // pass's skinned forms the same way after the plain glare form
    int index = k->usematskel ? std::min(weights, variantgroup->gpuweights) - 1 : skinvariantsperkind + weights - 1;
    // The range is checked before the glare shift. A mesh with 3 weights and dual quaternions gets
    // 4 + 3 - 1 = 6, and in the glare pass 6 + 8 + 1 = 15; with matrices and enough gpuweights it
    // gets 2, or 11 for glare.
    int limit = k->usematskel ? skinvariantsperkind : 2 * skinvariantsperkind;
    if(index < 0 || index >= limit) return s;
    if(glaring) index += modelglareindex + 1;
    const growarray<shaderrecord *> &row = rows->variants[skinvariantrow];
    if(index >= row.count) return s;
    return row[index];
}

// the group's layout and indices when they do not exist, and the buffer's storage
void buildskinnedbuffers(skelmodel::skelmeshgroup *g, bool normals, bool tangents, posebuffer &b)
{
    bool vbo = usebuffers();
    if(vbo)
    {
        if(!b.buffer) glfn.genbuffers(1, &b.buffer);
        // An existing element buffer means the layout is built already, so a further pose slot
        // needs just a buffer name here; CPU skinning fills its contents later.
        if(g->elementbuffer) return;
    }
    else if(g->clientindices)
    {
        // Another pose slot in client memory needs its own full vertex array. It starts zeroed
        // with its texture coordinates written, and drawskelpart then has the pose skinned into
        // it.
        if(!b.verts)
        {
            size_t n = size_t(g->vertexcount) * g->vertexsize;
            b.verts = new unsigned char[n ? n : 1];
            memset(b.verts, 0, n);
            writeskeltexcoords(g, b.verts);
        }
        return;
    }
    skinlimits lim = currentskinlimits();
    assignsetindices(g, skinbonecapacity(lim.vpparams, g->skel->usematskel));
    growarray<unsigned char> verts;
    growarray<uint16_t> indices;
    buildskelvertexlists(g, normals, tangents, verts, indices);
    size_t bytes = size_t(g->vertexcount) * g->vertexsize;
    // An unanimated group counts as not CPU-skinned: its vertices do not change, so they can go
    // straight into a static buffer.
    bool cpu = g->skel->numframes > 0 && !g->skel->usegpuskel;
    if(vbo && !cpu)
    {
        glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, b.buffer);
        glfn.bufferdata(GL_ARRAY_BUFFER_ARB, bytes, verts.items, GL_STATIC_DRAW_ARB);
        // The array buffer binding has just changed, so the record is cleared to make
        // bindskinnedarrays set its pointers again.
        modelgl.lastvertexsource = nullptr;
    }
    else
    {
        unsigned char *copy = new unsigned char[bytes ? bytes : 1];
        if(bytes) memcpy(copy, verts.items, bytes);
        if(vbo)
        {
            delete[] g->sharedvertices;
            // With buffers and CPU skinning, this one copy serves the group's pose slots as the
            // place where vertices are skinned before each upload. Without buffers every slot
            // keeps its own array.
            g->sharedvertices = copy;
        }
        else
        {
            delete[] b.verts;
            b.verts = copy;
        }
    }
    if(vbo)
    {
        glfn.genbuffers(1, &g->elementbuffer);
        glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, g->elementbuffer);
        glfn.bufferdata(GL_ELEMENT_ARRAY_BUFFER_ARB, indices.count * 2, indices.items, GL_STATIC_DRAW_ARB);
        modelgl.lastelementbuffer = g->elementbuffer;
    }
    else
    {
        g->clientindices = new uint16_t[indices.count ? indices.count : 1];
        if(indices.count) memcpy(g->clientindices, indices.items, indices.count * 2);
    }
}

void bindskinnedarrays(skelmodel::skelmeshgroup *g, const partpose &pose, posebuffer &b, const poseentry *pe)
{
    bool vbo = usebuffers();
    // With buffer objects the base pointer is null for every pose, so the posebuffer's address
    // identifies the source instead.
    const void *source = vbo ? (const void *)&b : (const void *)b.verts;
    const unsigned char *base = vbo ? nullptr : b.verts;
    if(vbo && modelgl.lastelementbuffer != g->elementbuffer)
    {
        glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, g->elementbuffer);
        modelgl.lastelementbuffer = g->elementbuffer;
    }
    if(modelgl.lastvertexsource != source)
    {
        if(vbo) glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, b.buffer);
        if(!modelgl.lastvertexsource) glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, g->vertexsize, base);
        modelgl.lastvertexsource = source;
    }
    // The shadow pass needs positions alone, so texture coordinates and normals are switched off.
    // Clearing the flag makes the next ordinary pass enable them and set their pointers again.
    if(pose.animcode & animshadowpass)
    {
        if(modelgl.texcoordarrayson)
        {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        modelgl.texcoordarrayson = false;
    }
    else if(!modelgl.texcoordarrayson || modelgl.lasttexcoordsource != modelgl.lastvertexsource)
    {
        // the normal array follows the layout, also after a group without normals switched the
        // texture coordinates on
        if(g->builtnormals || g->builttangents)
        {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, g->vertexsize, base + 20);
        }
        else glDisableClientState(GL_NORMAL_ARRAY);
        if(!modelgl.texcoordarrayson) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Positions take bytes 0 to 11 of a vertex, texture coordinates 12 to 19 and normals 20 to
        // 31.
        glTexCoordPointer(2, GL_FLOAT, g->vertexsize, base + 12);
        modelgl.texcoordarrayson = true;
        modelgl.lasttexcoordsource = modelgl.lastvertexsource;
    }
    // The bone attributes are needed just for GPU skinning; an unanimated group comes with a null
    // pose and stops here.
    if(!pe || !g->skel->usegpuskel || !glfn.vertexattribpointer) return;
    if(!modelgl.bonearrayson)
    {
        glfn.enablevertexattribarray(6);
        glfn.enablevertexattribarray(7);
        modelgl.bonearrayson = true;
    }
    if(modelgl.lastboneattribsource != modelgl.lastvertexsource)
    {
        // Attribute 6 is normalised, so byte 255 reaches the program as 1.0. Attribute 7 is not,
        // so its bytes arrive as the whole numbers 0 to 255.
        glfn.vertexattribpointer(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, g->vertexsize, base + 32);
        glfn.vertexattribpointer(7, 4, GL_UNSIGNED_BYTE, GL_FALSE, g->vertexsize, base + 36);
        modelgl.lastboneattribsource = modelgl.lastvertexsource;
    }
}

// vec4 parameters from index at (counted from the first bone parameter) of the bound program
void loadboneparams(int at, int count, const float *data)
{
    if(count <= 0) return;
    if(boundshader && boundshader->isglsl())
    {
        char name[32];
        snprintf(name, sizeof(name), "bonedata[%d]", at);
        GLint loc = glfn.getuniformlocation(boundshader->glslprogram, name);
        // A location of -1 means the program has no such active uniform, and the upload is
        // skipped.
        if(loc != -1) glfn.uniform4fv(loc, count, data);
        return;
    }
    if(glhasprogparams && glfn.programenvparameters4fv) glfn.programenvparameters4fv(GL_VERTEX_PROGRAM_ARB, 10 + at, count, data);
    else if(glfn.programenvparameter4fv)
        for(int i = 0; i < count; i++) glfn.programenvparameter4fv(GL_VERTEX_PROGRAM_ARB, 10 + at + i, data + 4 * i);
    // the environment slots there no longer hold what was queued into them
    invalidateshaderenv(false, 10 + at, count);
}

// the pose's bones and set transforms into the bound program, unless they are there already
void uploadbones(skelmodel::skelmeshgroup *g, const poseentry *pe, const blendsetpose *bp)
{
    skeleton *s = g->skel;
    if(!pe || !s->usegpuskel || !renderpath) return;
    bool glsl = boundshader && boundshader->isglsl();
    // GLSL uniforms belong to one program, so a change of program loses the bones. Environment
    // parameters are shared between programs, so there it takes a write by other code to force a
    // reload.
    if((glsl && boundshader != skelgl.boneprogram) || skinslotwrites != skelgl.bonewrites) forgetbones();
    // Three vec4 hold a bone as a matrix, two as a dual quaternion.
    int per = s->usematskel ? 3 : 2;
    if(pe->version != skelgl.lastboneversion)
    {
        const float *data = s->usematskel ? (const float *)pe->bonematrices : (const float *)pe->bonequats;
        loadboneparams(0, s->numblendedbones * per, data);
        skelgl.lastboneversion = pe->version;
    }
    if(bp && g->interpsetcount && bp->version != skelgl.lastsetversion)
    {
        const float *data = s->usematskel ? (const float *)bp->matrices : (const float *)bp->quats;
        // Set transforms follow the blended bones directly. With 20 blended bones as matrices, the
        // bones fill parameters 0 to 59 and the sets start at 60.
        if(data) loadboneparams(s->numblendedbones * per, g->interpsetcount * per, data);
        skelgl.lastsetversion = bp->version;
    }
    skelgl.boneprogram = boundshader;
    // The count is taken after the loads, so writes made up to here do not force a reload for the
    // next mesh.
    skelgl.bonewrites = skinslotwrites;
}

void drawskelmesh(skelmodel::skelmeshgroup *g, skelmodel::skelmesh *m, const partpose &pose, const modelskin &skin,
                  const posebuffer &b, const poseentry *pe, const blendsetpose *bp)
{
    variantgroup = g;
    variantmesh = m;
    // The hook is set just around bindskin, so shaders bound for other models are not turned into
    // skinned forms.
    meshshadervariant = skinningvariant;
    bindskin(skin, pose);
    meshshadervariant = nullptr;
    uploadbones(g, pe, bp);
    bool vbo = usebuffers();
    const unsigned char *base = vbo ? nullptr : b.verts;
    const unsigned char *indexbase = vbo ? nullptr : (const unsigned char *)g->clientindices;
    // A 56-byte vertex holds 8 bytes of bone attributes after the normal, which moves the tangent
    // from offset 32 to 40.
    int tangentoffset = g->builttangents ? (g->vertexsize == 56 ? 40 : 32) : -1;
    // eoffset counts 16-bit indices, hence the factor of 2. With buffers the base is null and the
    // sum is an offset into the element buffer.
    drawmeshelements(pose, skin, g->vertexsize, tangentoffset, base, (const uint16_t *)(indexbase + size_t(m->eoffset) * 2),
                     m->minvert, m->maxvert, m->elen, m->numverts);
}

bool freeslot(const posebuffer &b) { return !b.hasstorage(usebuffers()); }
// Set transforms have no storage to test, so no slot is reported free and the choice rests on the
// keys and owners.
bool freesetslot(const blendsetpose &b)
{
    (void)b;
    return false;
}

// drops everything the skeleton's groups built and the pose cache
void resetskeleton(skeleton *s)
{
    clearposecache(s);
    forgetbones();
    for(skelmodel::skelmeshgroup *u : s->users) u->releasegroupgl();
    modelgl.lastvertexsource = modelgl.lasttexcoordsource = nullptr;
    modelgl.lastelementbuffer = 0;
    modelgl.lastboneattribsource = modelgl.lasttangentsource = nullptr;
}
} // namespace

skinlimits currentskinlimits()
{
    skinlimits l;
    l.renderpath = renderpath;
    l.vpparams = maxvpenvparams - reservevpparams;
    return l;
}

void beginskeldraw() { skelgl = skelglstate(); }

void drawskelpart(animmodel::part *part, const partpose *poses, float pitch, const fvec3 &axis)
{
    if(part->owner->formatcode() != 3) return;
    skelmodel::skelmeshgroup *g = (skelmodel::skelmeshgroup *)part->meshes;
    skeleton *s = g->skel;
    if(!s) return;
    bool normals, tangents;
    choosevertlayout(part, currentskinfacts(), normals, tangents);
    bool animated = s->numframes > 0;
    skinlimits lim = currentskinlimits();
    // An empty pose cache or a changed skinning choice affects all users of the skeleton. A
    // changed normal or tangent layout concerns this group alone, and a vertexsize of 0 means that
    // nothing is built yet.
    if(animated && (!s->posecache.count || gpuskinningpossible(s, lim) != s->usegpuskel || (matskel != 0) != s->usematskel))
        resetskeleton(s);
    else if(g->vertexsize && (normals != g->builtnormals || tangents != g->builttangents))
    {
        g->releasegroupgl();
        modelgl.lastvertexsource = modelgl.lasttexcoordsource = nullptr;
        modelgl.lastelementbuffer = 0;
    }
    bool vbo = usebuffers();
    int count = std::min(g->meshes.count, part->skins.count);
    if(!animated)
    {
        posebuffer &b = g->posebuffers[0];
        if(!b.hasstorage(vbo)) buildskinnedbuffers(g, normals, tangents, b);
        bindskinnedarrays(g, poses[0], b, nullptr);
        for(int i = 0; i < count; i++) drawskelmesh(g, g->skelmeshat(i), poses[0], part->skins[i], b, nullptr, nullptr);
        for(partlink &l : part->links) skeltagmatrix(g, l.tag, nullptr, l.matrix);
        return;
    }
    int k = posebones(s, poses, pitch, axis, lim);
    poseentry &pe = s->posecache[k];
    // GPU-skinned vertices are the same in every pose, so slot 0 is enough. CPU skinning picks a
    // slot by pose, so a pose already skinned can be drawn again without work.
    int bi = s->usegpuskel ? 0 : chooseposeslot(g->posebuffers, k, pe.key, gametime, freeslot);
    posebuffer &b = g->posebuffers[bi];
    b.key.lastused = gametime;
    if(!b.hasstorage(vbo)) buildskinnedbuffers(g, normals, tangents, b);
    blendsetpose *bp = nullptr;
    if(g->interpsetcount)
    {
        bp = &g->blendsetposes[chooseposeslot(g->blendsetposes, k, pe.key, gametime, freesetslot)];
        // Set transforms are computed again when the slot last served another pose.
        if(bp->owner != k)
        {
            bp->owner = k;
            int used = bp->key.lastused;
            bp->key = pe.key;
            bp->key.lastused = used;
            computesettransforms(g, *bp, pe);
        }
        bp->key.lastused = gametime;
    }
    // Skinning runs after the set transforms because it reads them through bp. Other parts that
    // draw this group in the same pose reuse the result while the slot keeps its owner.
    if(!s->usegpuskel && b.owner != k)
    {
        b.owner = k;
        b.key = pe.key;
        b.key.lastused = gametime;
        skinvertices(g, vbo ? g->sharedvertices : b.verts, pe, bp, g->builtnormals, g->builttangents);
        if(vbo)
        {
            glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, b.buffer);
            glfn.bufferdata(GL_ARRAY_BUFFER_ARB, size_t(g->vertexcount) * g->vertexsize, g->sharedvertices, GL_STREAM_DRAW_ARB);
            // The upload left another array buffer bound, so the vertex pointers must be set again
            // below.
            modelgl.lastvertexsource = nullptr;
        }
    }
    bindskinnedarrays(g, poses[0], b, &pe);
    for(int i = 0; i < count; i++) drawskelmesh(g, g->skelmeshat(i), poses[0], part->skins[i], b, &pe, bp);
    for(partlink &l : part->links) skeltagmatrix(g, l.tag, &pe, l.matrix);
}
