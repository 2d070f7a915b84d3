// Dynamic model shadows: the floor ray, the stencil-bounded box and the planar projection.
#include "engine/model/dynshadow.h"
#include "engine/model/animation.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modelinstance.h"
#include "engine/core/clocks.h"
#include "engine/render/camera.h"
#include "engine/render/glcaps.h"
#include "engine/render/shader.h"
#include "engine/render/shadowmath.h"
#include "engine/world/raycast.h"
#include <cmath>

// Darkens the floor under a model by flattening the model onto the floor's plane, with the stencil
// buffer choosing the pixels. drawdynshadow finds the floor, takes a light direction, and uses
// planarprojection first for a box that flags floor pixels (when bounddynshadows is set), then for
// the model, with dynshadowintensity as alpha. The matrix maps p to p - L (n . p + w) / (n . L),
// so L must not lie in the plane: with L = n = (0, 0, 1) and w = -8, (3, 4, 20) lands on (3, 4,
// 8).
void planarprojection(const fvec3 &L, const fvec3 &n, float w, float out[16])
{
    float m = n.dot(L);
    const float c[16] = {
        m - L.x * n.x, -L.y * n.x, -L.z * n.x,    0, -L.x * n.y, m - L.y * n.y, -L.z * n.y, 0,
        -L.x * n.z,    -L.y * n.z, m - L.z * n.z, 0, -L.x * w,   -L.y * w,      -L.z * w,   m,
    };
    for(int i = 0; i < 16; i++) out[i] = c[i];
}

fvec3 dynshadowdirection(const fvec3 &d)
{
    // For a unit d the height lies between 0.75 and 2.25, so the result points up even for light
    // from below: d = (0.6, 0, 0.8) gives (1, 0, 2.1) before normalizing.
    fvec3 L(0, 0, (d.z * 0.5f + 1) * 1.5f);
    if(d.x != 0 || d.y != 0)
    {
        float h = sqrtf(d.x * d.x + d.y * d.y);
        L.x = d.x / h;
        L.y = d.y / h;
    }
    return L.normalize();
}

float dynshadowintensity(int animcode, int basetime, float floorz)
{
    float intensity = dynshadow / 100.0f;
    if(refractfogging && renderpath == 0)
    {
        // A floor 30 below the surface with waterfog 120 gives f = 0.25 and keeps three quarters
        // of the darkness; above the surface nothing fades.
        float f = (reflectz - floorz) / (waterfog > 0 ? waterfog : 1);
        if(f > 1) intensity = 0;
        else if(f >= 0) intensity *= 1 - f;
    }
    if((animcode & animnumbermask) == 1)
    {
        float f = 1 - (gametime - basetime) / 1000.0f;
        intensity = f > 0 ? intensity * f : 0;
    }
    return intensity;
}

namespace
{
// corner k of the shadow box, low or high per axis
fvec3 boxcorner(int k, const fvec3 &lo, const fvec3 &hi)
{
    static const bool highx[8] = { 1, 0, 0, 1, 1, 0, 0, 1 }, highy[8] = { 1, 1, 1, 1, 0, 0, 0, 0 },
                      highz[8] = { 0, 0, 1, 1, 1, 1, 0, 0 };
    return fvec3(highx[k] ? hi.x : lo.x, highy[k] ? hi.y : lo.y, highz[k] ? hi.z : lo.z);
}
} // namespace

void drawdynshadow(const fvec3 &lightdir, model *m, int animcode, const fvec3 &pos, const fvec3 &centre, float radius, float yaw,
                   float pitch, float speed, int basetime, dynbody *d, int flags, tagattachment *attachments)
{
    // 1. the floor below
    fvec3 n;
    float dist = floordistance(centre, n, 0, centre.z);
    if(!(dist > 0) || !(dist < centre.z)) return;
    fvec3 floor(centre.x, centre.y, centre.z - dist);
    // 2., 3.
    if((flags & mdlcullfrustum) && refractionside() == -1 && floor.z >= reflectz) return;
    physbody *v = viewbody();
    fvec3 eye = v ? v->pos : fvec3();
    // An eye behind the floor's plane would see the shadow from underneath.
    if((floor - eye).dot(n) > 0) return;
    // 4.
    fvec3 L = flags & mdldynshadow ? shadowmaplightdir : dynshadowdirection(lightdir);
    // 5.
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    // with two stencil bits a bounded shadow marks its pixels in the second bit, so that a later
    // shadow's box flagging the same floor again does not darken it twice; one bit cannot hold both
    GLint stencilbits = 0;
    if(bounddynshadows) glGetIntegerv(GL_STENCIL_BITS, &stencilbits);
    bool keepshadowed = stencilbits >= 2;
    float proj[16];
    if(bounddynshadows)
    {
        // 6. flag the floor the box's shadow can fall on
        if(stockshadernotexture && renderpath != 0) useshader(stockshadernotexture);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilFunc(GL_ALWAYS, 1, 1);
        // The box is flattened one unit below the floor, so where floor covers it the depth test
        // fails and writes 1. Where it is visible, as past a ledge, the pixel is zeroed and no
        // shadow hangs in the air.
        glStencilOp(GL_KEEP, GL_REPLACE, GL_ZERO);
        if(keepshadowed) glStencilMask(1);
        fvec3 low = floor - n;
        planarprojection(L, n, -n.dot(low), proj);
        glPushMatrix();
        glMultMatrixf(proj);
        fvec3 lo(centre.x - 1.5f * radius, centre.y - 1.5f * radius, floor.z - 1),
            hi(centre.x + 1.5f * radius, centre.y + 1.5f * radius, centre.z + radius);
        static const int faces[6][4] = { { 2, 1, 6, 5 }, { 3, 4, 7, 0 }, { 4, 5, 6, 7 },
                                         { 1, 2, 3, 0 }, { 6, 1, 0, 7 }, { 5, 4, 3, 2 } };
        const float l[3] = { L.x, L.y, L.z };
        glBegin(GL_QUADS);
        for(int f = 0; f < 6; f++)
        {
            bool positive = f & 1;
            // Faces come in low, high pairs per axis, and one of each pair passes: the one turned
            // toward L. Those three already cover the box's whole outline along L.
            if(positive ? !(l[f / 2] > 0) : !(l[f / 2] <= 0)) continue;
            for(int k : faces[f])
            {
                fvec3 c = boxcorner(k, lo, hi);
                glVertex3f(c.x, c.y, c.z);
                extravertcount += 4;
            }
        }
        glEnd();
        glPopMatrix();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, reflectfading ? GL_FALSE : GL_TRUE);
    }
    // 7.-10.
    float intensity = dynshadowintensity(animcode, basetime, floor.z);
    if(refractfogging && renderpath != 0)
    {
        float depth = reflectz - floor.z;
        planarfogparams(0, depth > 0.1f ? depth : 0.1f, false);
    }
    glColor4f(0, 0, 0, intensity);
    // 11.
    if(keepshadowed)
    {
        // flagged by this box (1) and not yet shadowed (the second bit clear); a shadowed pixel
        // becomes 2
        glStencilMask(3);
        // A box drawn later turns a shadowed 2 into 3, which still fails the test for 1.
        glStencilFunc(GL_EQUAL, 1, 3);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    }
    else
    {
        // Bounded, a flagged 1 passes once and is replaced by 0; unbounded, whatever is not 1
        // passes once and becomes 1. Either way overlapping triangles darken a pixel a single
        // time.
        glStencilFunc(GL_NOTEQUAL, bounddynshadows ? 0 : 1, 1);
        glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    }
    // 12. the model flattened a little above the floor
    fvec3 raised = floor + n * 0.25f;
    planarprojection(L, n, -n.dot(raised), proj);
    glPushMatrix();
    glMultMatrixf(proj);
    m->drawposed(animcode | animshadowpass | animblended, speed, basetime, pos, yaw, pitch, d, attachments, fvec3(), fvec3());
    glPopMatrix();
    // 13.
    glEnable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    // glClear obeys the stencil mask, so a narrow one left behind would keep later clears from
    // reaching the other bits.
    if(keepshadowed) glStencilMask(~0u);
    glDisable(GL_STENCIL_TEST);
}
