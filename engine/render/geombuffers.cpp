// The GL side of the world geometry: shared buffers become GL buffer objects when the driver has
// them, the builder's layout follows the render path the probe chose and its slot facts come from the
// texture slots. (The frame's GL reset drops the chunks with their buffers and builds them again.)
#include "engine/render/geomchunk.h"
#include "engine/render/geomhooks.h"
#include "engine/render/glcaps.h"
#include "engine/render/texslot.h"

namespace
{
GLenum buffertarget(int kind) { return kind == buffervertices ? GL_ARRAY_BUFFER_ARB : GL_ELEMENT_ARRAY_BUFFER_ARB; }

bool usebuffers() { return glhasvbo && glfn.genbuffers && glfn.bindbuffer && glfn.bufferdata; }

uint32_t createglbuffer(int kind, const void *data, int length)
{
    GLuint id = 0;
    glfn.genbuffers(1, &id);
    glfn.bindbuffer(buffertarget(kind), id);
    glfn.bufferdata(buffertarget(kind), length, data, GL_STATIC_DRAW_ARB);
    glfn.bindbuffer(buffertarget(kind), 0);
    return id;
}

void deleteglbuffer(uint32_t id)
{
    GLuint b = id;
    if(glfn.deletebuffers) glfn.deletebuffers(1, &b);
}

bool readglbuffer(uint32_t id, int kind, uintptr_t offset, int length, void *out)
{
    if(!glfn.getbuffersubdata) return false;
    glfn.bindbuffer(buffertarget(kind), id);
    glfn.getbuffersubdata(buffertarget(kind), GLintptrARB(offset), length, out);
    glfn.bindbuffer(buffertarget(kind), 0);
    return true;
}

int currentrenderpath() { return renderpath; }

geomslotinfo slotfacts(int index)
{
    texslot &slot = slotbyindex(index, false);
    geomslotinfo info;
    info.shader = slot.shader;
    info.shaderflags = slot.shader && slot.shader->type > 0 ? slot.shader->type : 0;
    info.paramcount = slot.params.length();
    info.layermask = slot.kindmask;
    for(const texslotlayer &l : slot.layers) info.layermask |= 1 << (l.kind & 31);
    info.autograss = slot.autograss && slot.autograss[0];
    return info;
}

void loadslot(int index) { slotbyindex(index, true); }

int installed = (geombufferhook.usebuffers = usebuffers, geombufferhook.createbuffer = createglbuffer,
                 geombufferhook.deletebuffer = deleteglbuffer, geombufferhook.readbuffer = readglbuffer,
                 geomhook.renderpath = currentrenderpath, geomhook.slotinfo = slotfacts, geomhook.loadslot = loadslot, 0);
} // namespace
