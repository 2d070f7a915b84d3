// The light baker's answers about texture slots, from the renderer's slot records: the slot's
// rotation and its shader's type (a slot without a shader is drawn with the standard one).
#include "engine/edit/lightbake.h"
#include "engine/render/texslot.h"

namespace
{
bakeslotinfo rendererslot(int index)
{
    texslot &slot = slotbyindex(index, false);
    const shaderrecord *shader = slot.shader ? slot.shader : stockshaderdefault;
    int type = shader && shader->type != shaderinvalid ? shader->type & (shadernormallm | shaderenvmapped) : 0;
    return { slot.texrotate, type };
}
int installed = (bakehook.slotinfo = rendererslot, 0);
} // namespace
