// The GL side of the camera: projection and view matrices, their read-back, the GL fog and the
// polygon offsets. The arithmetic is camera.cpp's.
#include <cmath>
#include "engine/render/camera.h"
#include "engine/core/ident.h"
#include "engine/render/glcaps.h"
#include "engine/render/shaderparams.h"
#include "engine/world/bodies.h"

// Flips and the swap are multiplied in before the perspective, so they act on finished clip
// coordinates. A swap is a quarter turn plus one mirror: with swapxy alone (x, y) becomes (x, -y)
// by the scale and then (y, x) by the rotation.
void setprojection(float fovydeg, float aspectratio, int far, bool flipx, bool flipy, bool swapxy)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if(swapxy) glRotatef(90, 0, 0, 1);
    if(flipx) glScalef(-1, swapxy == flipy ? 1 : -1, 1);
    else if(swapxy != flipy) glScalef(1, -1, 1);
    gluPerspective(fovydeg, aspectratio, 0.54f, far);
    glMatrixMode(GL_MODELVIEW);
}

void setcameramatrix()
{
    physbody *v = viewbody();
    glLoadIdentity();
    if(!v) return;
    glRotatef(v->roll, 0, 0, 1);
    glRotatef(v->pitch, -1, 0, 0);
    glRotatef(v->yaw, 0, 1, 0);
    // GL applies the last call to a point first: subtract the camera position, mirror y, then this
    // turn makes world z point up on screen. Yaw, pitch and roll follow, so at zero angles the
    // view looks along world -y.
    glRotatef(-90, 1, 0, 0);
    glScalef(1, -1, 1);
    glTranslatef(-v->pos.x, -v->pos.y, -v->pos.z);
}

void readviewmatrices()
{
    // Reading back from GL picks up whatever flips were loaded into the projection; both matrices
    // must be in before the derived ones are computed.
    glGetFloatv(GL_MODELVIEW_MATRIX, mvmatrix);
    glGetFloatv(GL_PROJECTION_MATRIX, projmatrix);
    computeviewmatrices();
}

// the shader fog slots 8 "fogselect" and 9 "fogplane" (vertex environment)
static void sendfogslots(const float select[4], const float plane[4], bool now)
{
    if(now)
    {
        sendshaderenvv("fogselect", false, 8, select);
        sendshaderenvv("fogplane", false, 9, plane);
    }
    else
    {
        queueshaderenvv("fogselect", false, 8, select);
        queueshaderenvv("fogplane", false, 9, plane);
    }
}

void planarfogparams(float a, float b, bool now, float s1, float s2)
{
    float select[4], plane[4];
    planarfogvalues(a, b, s1, s2, select, plane);
    sendfogslots(select, plane, now);
}

void planarfogparamsvec(const float plane[4], bool now)
{
    static const float select[4] = { 0, 0, 0, 0 };
    sendfogslots(select, plane, now);
}

void setfog(int fogmat, int abovemat, float blend)
{
    fogsetting f = computefog(fogmat, abovemat, blend);
    glFogf(GL_FOG_START, f.start);
    glFogf(GL_FOG_END, f.end);
    glFogfv(GL_FOG_COLOR, f.colour);
    glClearColor(f.colour[0], f.colour[1], f.colour[2], 1.0f);
    if(renderpath) planarfogparams(0, 0, false);
}

// the depth offset by projection uses the clip matrix while a water pass draws with one
static bool clipmatrixactive() { return reflectclip && reflectz < 1e15f; }

void beginpolyoffset(unsigned mode)
{
    if(!depthoffset)
    {
        glPolygonOffset(polygonoffsetfactor, polygonoffsetunits);
        glEnable(mode);
        return;
    }
    // reflectclip, reflectz and depthoffset must not change before endpolyoffset, which tests them
    // again to choose between popping and reloading.
    bool clip = clipmatrixactive();
    float m[16];
    for(int i = 0; i < 16; i++) m[i] = clip ? clipmatrix[i] : projmatrix[i];
    // Element 14 is the constant term of clip z. A perspective projection has about -1 in element
    // 10, so a positive depthoffset moves the surface towards the viewer.
    m[14] += depthoffset * projmatrix[10];
    glMatrixMode(GL_PROJECTION);
    if(!clip) glPushMatrix();
    glLoadMatrixf(m);
    glMatrixMode(GL_MODELVIEW);
}

void endpolyoffset(unsigned mode)
{
    if(!depthoffset)
    {
        glDisable(mode);
        return;
    }
    glMatrixMode(GL_PROJECTION);
    if(clipmatrixactive()) glLoadMatrixf(clipmatrix);
    else glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void resetglsetup()
{
    if(glIsEnabled(GL_MULTISAMPLE_ARB)) glDisable(GL_MULTISAMPLE_ARB);
    // nolights, nowater and nomasks are the shader system's read-only switches
    static const char *const switches[] = { "nolights", "nowater", "nomasks" };
    for(const char *name : switches)
    {
        ident *id = lookupident(name);
        // Written through the storage because these variables are read-only; an unknown name or
        // one of another kind is skipped.
        if(id && id->kind == identintvar && id->storage.intvar) *id->storage.intvar = 0;
    }
}
