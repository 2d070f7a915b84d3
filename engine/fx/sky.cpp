/*
 * Registers the sky settings as script variables, loads textures when a texture name changes, and
 * draws the layers with immediate-mode OpenGL. The frame reaches it through two hooks:
 * skybeforeworld chooses the order, and its answer is passed to drawskylayers as first. That
 * function settles which box faces are needed and how low the sky reaches, in the shared
 * visibleskyfaces and skyclipheight, then draws sky box, cloud box and cloud layer from the back
 * forwards. Depth writes are off while the layers are drawn, and the depth test and fog are put
 * back for the passes that follow.
 */
#include "engine/fx/sky.h"
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/fx/skyrules.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/framehooks.h"
#include "engine/render/geomchunk.h"
#include "engine/render/glcaps.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/octree.h"

texrecord *cloudboxfaces[6] = {}, *cloudlayertexture = nullptr;
// The order is shared: index i is also bit i of the face masks and row i of quads in drawskybox,
// so all three must change together.
static const char *const skysides[6] = { "lf", "rt", "ft", "bk", "dn", "up" };

void loadskyfaces(const char *name, texrecord *faces[6])
{
    for(int i = 0; i < 6; i++)
    {
        char path[260];
        snprintf(path, sizeof(path), "packages/%s_%s.jpg", name, skysides[i]);
        texrecord *t = texturebyname(path, 3, true, false);
        if(t == fallbacktexture)
        {
            size_t n = strlen(path);
            // Swaps the extension in place, which fits because both have three letters. If this
            // fails too, the face keeps the fallback texture and loading goes on with the next
            // side.
            if(n >= 3) memcpy(path + n - 3, "png", 3);
            t = texturebyname(path, 3, true, false);
            if(t == fallbacktexture) consolemsg(linekinderror, "could not load sky texture packages/%s_%s", name, skysides[i]);
        }
        faces[i] = t;
    }
}

static void loadcloudlayer(const char *name)
{
    char path[260];
    snprintf(path, sizeof(path), "packages/%s.jpg", name);
    texrecord *t = texturebyname(path, 0, true, false);
    if(t == fallbacktexture)
    {
        snprintf(path, sizeof(path), "packages/%s.png", name);
        t = texturebyname(path, 0, true, false);
        if(t == fallbacktexture) consolemsg(linekinderror, "could not load sky overlay texture packages/%s", name);
    }
    cloudlayertexture = t;
}

// Clearing the name leaves the old textures in skyboxfaces; drawskylayers tests the name, not the
// textures, to decide whether to draw. The cloud box and cloud layer work the same way.
static void skyboxchanged()
{
    if(skybox && skybox[0]) loadskyfaces(skybox, skyboxfaces);
}
static void cloudboxchanged()
{
    if(cloudbox && cloudbox[0]) loadskyfaces(cloudbox, cloudboxfaces);
}
static void cloudlayerchanged()
{
    if(cloudlayer && cloudlayer[0]) loadcloudlayer(cloudlayer);
}

// The C++ name becomes the script name through #name, so renaming a variable here also renames the
// setting that maps use.
#define SKYINT(name, lo, def, hi, flags) int name = registerintvar(#name, lo, def, hi, &name, nullptr, flags)
#define SKYFLOAT(name, def) float name = registerfloatvar(#name, def, &name, nullptr, identmapsetting)
// each text is the registration's own copy, released with the script state at exit
char *skybox = registerstringvar("skybox", "", &skybox, skyboxchanged, identmapsetting);
SKYFLOAT(spinsky, 0);
SKYINT(yawsky, 0, 0, 360, identmapsetting);
char *cloudbox = registerstringvar("cloudbox", "", &cloudbox, cloudboxchanged, identmapsetting);
SKYFLOAT(spinclouds, 0);
SKYINT(yawclouds, 0, 0, 360, identmapsetting);
SKYFLOAT(cloudclip, 0.5f);
char *cloudlayer = registerstringvar("cloudlayer", "", &cloudlayer, cloudlayerchanged, identmapsetting);
SKYFLOAT(cloudscrollx, 0);
SKYFLOAT(cloudscrolly, 0);
SKYFLOAT(cloudscale, 1);
SKYFLOAT(spincloudlayer, 0);
SKYFLOAT(yawcloudlayer, 0);
SKYFLOAT(cloudheight, 0.2f);
SKYFLOAT(cloudfade, 0.2f);
SKYINT(cloudsubdiv, 4, 16, 64, identmapsetting);
SKYINT(cloudcolour, 0, 0xFFFFFF, 0xFFFFFF, identmapsetting);
SKYINT(skytexture, 0, 1, 1, identmapsetting);
SKYINT(sparklyfix, 0, 0, 1, identpersist);
SKYINT(showsky, 0, 1, 1, 0);
SKYINT(clipsky, 0, 1, 1, 0);
SKYINT(clampsky, 0, 1, 1, 0);

static bool hasskybox() { return skybox && skybox[0]; }

// without a sky box the background is the fog colour: the sky goes first and only clears to it
bool skybeforeworld()
{
    if(!hasskybox()) return true;
    return skyfirstrule(explicitskytotal, skytexture != 0, ineditmode, sparklyfix != 0, skyareatotal, worldspan);
}

static void bindface(texrecord *t)
{
    if(!t || !t->gltex) t = fallbacktexture;
    glBindTexture(GL_TEXTURE_2D, t ? t->gltex : 0);
}

// one box of half-size a clipped at fraction x; box z grows downwards
static void drawskybox(int a, float x, int mask, texrecord *const faces[6])
{
    float c = 1 - x;
    // d is the lower edge of the side faces. With a 100 and x 0.25, c is 0.75 and d is 50, so the
    // sides span -100 to 50, three quarters of the height, and show the top three quarters of the
    // image.
    float d = ceilf(2 * a * (c - 0.5f)), fa = (float)a;
    struct corner
    {
        float u, v, x, y, z;
    };
    const corner quads[6][4] = {
        { { 0, c, -fa, -fa, d }, { 1, c, -fa, fa, d }, { 1, 0, -fa, fa, -fa }, { 0, 0, -fa, -fa, -fa } },
        { { 1, 0, fa, -fa, -fa }, { 0, 0, fa, fa, -fa }, { 0, c, fa, fa, d }, { 1, c, fa, -fa, d } },
        { { 1, 0, -fa, -fa, -fa }, { 0, 0, fa, -fa, -fa }, { 0, c, fa, -fa, d }, { 1, c, -fa, -fa, d } },
        { { 1, 0, fa, fa, -fa }, { 0, 0, -fa, fa, -fa }, { 0, c, -fa, fa, d }, { 1, c, fa, fa, d } },
        { { 1, 1, -fa, -fa, fa }, { 1, 0, fa, -fa, fa }, { 0, 0, fa, fa, fa }, { 0, 1, -fa, fa, fa } },
        { { 1, 1, fa, -fa, -fa }, { 1, 0, -fa, -fa, -fa }, { 0, 0, -fa, fa, -fa }, { 0, 1, fa, fa, -fa } },
    };
    for(int i = 0; i < 6; i++)
    {
        // Bit 4 is the bottom face, which is left out as soon as the sides are cut short.
        if(!(mask & (1 << i)) || (i == 4 && x != 0)) continue;
        bindface(faces[i]);
        glBegin(GL_QUADS);
        for(const corner &v : quads[i])
        {
            glTexCoord2f(v.u, v.v);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
        extravertcount += 4;
    }
}

static void drawcloudlayerdisc(int a, float s, float t)
{
    bindface(cloudlayertexture);
    float r = ((cloudcolour >> 16) & 255) / 255.0f, g = ((cloudcolour >> 8) & 255) / 255.0f, b = (cloudcolour & 255) / 255.0f;
    int n = cloudsubdiv;
    // k / rad equals rim / a, so the texture runs on without a seam from the solid middle into the
    // fading rim. With a 100, cloudfade 0.2 and cloudscale 1, rad is 80, k 0.4 and rim 0.5.
    float z = -a * cloudheight, k = (1 - cloudfade) * 0.5f / cloudscale, rad = (1 - cloudfade) * a, rim = 0.5f / cloudscale;
    auto corner = [&](int i, float &p, float &q)
    {
        float th = -i * 2 * 3.14159265f / n;
        // The pair has length sqrt(2), not 1, so the disc reaches the corners of the box. With 4
        // subdivisions the points are (1, 1), (1, -1), (-1, -1) and (-1, 1), a full square.
        p = cosf(th) - sinf(th);
        q = sinf(th) + cosf(th);
    };
    glColor4f(r, g, b, 1);
    glBegin(GL_POLYGON);
    for(int i = 0; i < n; i++)
    {
        float p, q;
        corner(i, p, q);
        glTexCoord2f(s + p * k, t + q * k);
        glVertex3f(rad * p, rad * q, z);
    }
    glEnd();
    glBegin(GL_QUAD_STRIP);
    for(int i = 0; i <= n; i++)
    {
        float p, q;
        corner(i, p, q);
        glColor4f(r, g, b, 1);
        glTexCoord2f(s + p * k, t + q * k);
        glVertex3f(rad * p, rad * q, z);
        glColor4f(r, g, b, 0);
        glTexCoord2f(s + p * rim, t + q * rim);
        glVertex3f(a * p, a * q, z);
    }
    glEnd();
    // The polygon has n vertices and the strip 2 * (n + 1).
    extravertcount += 3 * n + 2;
    glColor4f(1, 1, 1, 1);
}

// the camera's rotation with the layer's own spin and yaw
static void pushskymatrix(float spin, float yaw)
{
    physbody *v = viewbody();
    glPushMatrix();
    // Starting from identity leaves out the camera's position, so the sky turns with the view but
    // never comes closer. The caller must pop the matrix.
    glLoadIdentity();
    if(v)
    {
        glRotatef(v->roll, 0, 0, 1);
        glRotatef(v->pitch, -1, 0, 0);
        // spin is in degrees per second: a spin of 2 has turned the layer by 60 degrees at
        // gametime 30000.
        glRotatef(gametime * spin / 1000.0f + v->yaw + yaw, 0, 1, 0);
    }
    else glRotatef(gametime * spin / 1000.0f + yaw, 0, 1, 0);
    glRotatef(90, 1, 0, 0);
    if(reflecting) glScalef(1, 1, -1);
}

// A turned box no longer lines its sides up with the world's, so one visible side brings in all
// four: 0x21 becomes 0x2F, while 0x20, the top alone, stays as it is.
static int spunmask(int mask, float spin, float yaw) { return (spin != 0 || yaw != 0) && (mask & 0x0F) ? mask | 0x0F : mask; }

void drawskylayers(int size, bool first)
{
    if(!hasskybox())
    {
        if(first) glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    physbody *v = viewbody();
    fvec3 eye = v ? v->pos : fvec3();
    bool all =
        ineditmode || eye.x < 0 || eye.y < 0 || eye.z < 0 || eye.x >= worldspan || eye.y >= worldspan || eye.z >= worldspan;
    if(!all) all = reflecting;
    bool nodepth;
    if(first)
    {
        nodepth = all || !sparklyfix || reflectside;
        useshader(stockshadernocolor);
        glDisable(GL_TEXTURE_2D);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        bool found = drawskygeometry(nodepth);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_TEXTURE_2D);
        if(!found || all)
        {
            if(!all) return;
            visibleskyfaces = 0x3F;
            skyclipheight = 0;
        }
        else if(!visibleskyfaces && !ati_skybox_bug) nodepth = false;
    }
    else if(all)
    {
        nodepth = false;
        visibleskyfaces = 0x3F;
        skyclipheight = 0;
    }
    else
    {
        int mask = 0, clip = INT_MAX;
        for(geomchunk *c = visiblechunks; c; c = c->nextvisible)
        {
            if(c->occlusion > 1 && (c->skyfaces & 0x80)) continue;
            mask |= c->skyfaces & 0x3F;
            // A chunk with side or bottom sky faces whose skyclip is not above the eye forces the
            // height to 0, because sky may then be seen below eye level. Otherwise the lowest
            // skyclip of the counted chunks wins.
            int h = (c->skyfaces & 0x1F) && c->skyclip <= eye.z ? 0 : c->skyclip;
            if(c->skyfaces & 0x3F) clip = clip < h ? clip : h;
        }
        visibleskyfaces = mask;
        skyclipheight = clip;
        if(!mask) return;
        nodepth = false;
    }

    int h = clipsky ? (skyclipheight - 1 > 0 ? skyclipheight - 1 : 0) : 0;
    if(reflectz < worldspan && reflectz > h) h = (int)reflectz;

    static shaderrecord *glareshader = nullptr;
    if(glaring && !glareshader) glareshader = findshader("skyboxglare");
    useshader(glaring && glareshader ? glareshader : stockshaderdefault);
    bool fogged = glIsEnabled(GL_FOG);
    if(fogged) glDisable(GL_FOG);
    // After the world, this test lets the sky through only where nothing nearer has been written.
    if(!first) glDepthFunc(GL_LEQUAL);
    else if(nodepth) glDisable(GL_DEPTH_TEST);
    else glDepthFunc(GL_GEQUAL);
    glDepthMask(GL_FALSE);
    // Puts each sky fragment at the far depth whatever the size of the box. The range must be
    // reset before other geometry is drawn.
    if(clampsky) glDepthRange(1, 1);
    glColor3f(1, 1, 1);

    float clip = skyclipfraction(h, eye.z, worldspan);
    pushskymatrix(spinsky, yawsky);
    // Half of size as half-edge keeps the box corners inside the far plane: for size 1000 they lie
    // 500 * sqrt(3), about 866, from the eye.
    drawskybox(size / 2, clip, spunmask(visibleskyfaces, spinsky, yawsky), skyboxfaces);
    glPopMatrix();

    if(!glaring)
    {
        if(cloudbox && cloudbox[0])
        {
            visibleskyfaces = spunmask(visibleskyfaces, spinclouds, yawclouds);
            if(reflectfading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            pushskymatrix(spinclouds, yawclouds);
            // The world's clip height takes precedence; cloudclip cuts the cloud box only when h
            // is 0.
            drawskybox(size / 2, h ? clip : cloudclip, spunmask(visibleskyfaces, spinclouds, yawclouds), cloudboxfaces);
            glPopMatrix();
            glDisable(GL_BLEND);
        }
        // A layer above the eye can show through the sides or the top (0x2F), one below through
        // the sides or the bottom (0x1F). With none of those faces visible it is skipped.
        if(cloudlayer && cloudlayer[0] && cloudheight != 0 && (visibleskyfaces & (cloudheight < 0 ? 0x1F : 0x2F)))
        {
            if(reflectfading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            glDisable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            pushskymatrix(spincloudlayer, yawcloudlayer);
            // Scroll speeds are texture repeats per second: 0.05 shifts the layer by one whole
            // repeat in 20 seconds.
            drawcloudlayerdisc(size / 2, gametime * cloudscrollx / 1000.0f, gametime * cloudscrolly / 1000.0f);
            glPopMatrix();
            glDisable(GL_BLEND);
            glEnable(GL_CULL_FACE);
        }
    }

    if(clampsky) glDepthRange(0, 1);
    glDepthMask(GL_TRUE);
    if(first)
    {
        if(nodepth) glEnable(GL_DEPTH_TEST);
        else glDepthFunc(GL_LESS);
        // In edit mode the sky surfaces are outlined in purple over the finished sky, but not in
        // reflections or environment maps, where the outlines would end up in the image.
        if(!reflecting && !reflectside && !envmapping && ineditmode && showsky)
        {
            useshader(stockshadernotexture);
            glDisable(GL_TEXTURE_2D);
            glDepthMask(GL_FALSE);
            if(!wireframe)
            {
                beginpolyoffset(GL_POLYGON_OFFSET_LINE);
                glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            }
            glColor3f(0.5f, 0, 0.5f);
            drawskygeometry(true);
            if(!wireframe)
            {
                glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
                endpolyoffset(GL_POLYGON_OFFSET_LINE);
            }
            glDepthMask(GL_TRUE);
            glEnable(GL_TEXTURE_2D);
            if(!glaring) useshader(stockshaderdefault);
        }
    }
    else glDepthFunc(GL_LESS);
    if(fogged) glEnable(GL_FOG);
}

void installsky()
{
    framehook.skybeforeworld = skybeforeworld;
    framehook.drawskylayers = drawskylayers;
}
