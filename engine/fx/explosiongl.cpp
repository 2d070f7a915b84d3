// Drawing the explosions: the fireball renderers' pass set-up (the explosion shader, the falloff
// textures, the sphere or dome mesh in vertex buffers), one growing, spinning ball per particle with
// its shader parameters (the soft ones when the depth effect is on), and the release of those GL objects.
#include <algorithm>
#include <cmath>
#include "engine/core/clocks.h"
#include "engine/fx/depthfx.h"
#include "engine/fx/explosionmesh.h"
#include "engine/fx/particles.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/culling.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/renderframe.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texture.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"

namespace
{
// Entry 0 serves a ball seen from outside, entry 1 a ball around the camera. lastfalloff is the
// one now on unit 1, so drawfireball binds again only when the choice changes.
GLuint falloff[2] = {}, lastfalloff = 0;
// the sphere (shaders) and the dome (no shaders or explosion2d): client copies until uploaded
float *spheredata = nullptr;
uint16_t *sphereindices = nullptr;
fvec3 *domedata = nullptr;
uint16_t *domeindices = nullptr;
float *animdome = nullptr;
// lastanimtime is the gametime animdome was computed for; -1 forces a new computation.
int domeverts = 0, lastanimtime = -1;
GLuint spherevbo = 0, sphereibo = 0, domevbo = 0, domeibo = 0, animvbo = 0;
// Set by beginexplosions and read by drawmesh and endexplosions, so the three agree on the mesh
// and on the arrays enabled for it.
bool usedsphere = false;
shaderrecord *explosionshader = nullptr;

// The answer has to stay the same while a mesh exists: once the sphere is uploaded its client copy
// is gone, and a later false would hand GL a null array.
bool usebuffers() { return glhasvbo && glfn.bindbuffer; }

void makefalloffs()
{
    if(falloff[0]) return;
    uint8_t a[64 * 64], b[64 * 64];
    buildfallofftextures(a, b);
    glGenTextures(2, falloff);
    setupgltexture(falloff[0], 64, 64, a, 3, true, GL_ALPHA, GL_TEXTURE_2D, false, true);
    setupgltexture(falloff[1], 64, 64, b, 3, true, GL_ALPHA, GL_TEXTURE_2D, false, true);
}

// Names are compared by address, not by text, so callers pass string literals. A failed lookup is
// kept too and not repeated. chooseshader can ask for twelve names; once the ten slots are taken,
// the remaining ones go through findshader on each call.
shaderrecord *namedshader(const char *name)
{
    // each name looked up once and kept
    static struct
    {
        const char *name;
        shaderrecord *s;
    } found[10] = {};
    for(auto &f : found)
    {
        if(f.name == name) return f.s;
        if(!f.name)
        {
            f.name = name;
            f.s = findshader(name);
            return f.s;
        }
    }
    return findshader(name);
}

// Glare comes first, then the soft variants outside water views, then the plain shader.
// drawfireball repeats the soft condition to decide whether to send the depth parameters, so the
// two tests must be changed together.
void chooseshader()
{
    bool flat = explosion2d != 0;
    const char *name;
    if(glaring) name = flat ? "explosion2dglare" : "explosion3dglare";
    else if(!inwaterview() && softexplosions())
    {
        bool rect = depthfxrectangle(), wide = depthfxhighprecision();
        if(rect)
            name = flat ? (wide ? "explosion2dsoftrect" : "explosion2dsoft8rect")
                        : (wide ? "explosion3dsoftrect" : "explosion3dsoft8rect");
        else name = flat ? (wide ? "explosion2dsoft" : "explosion2dsoft8") : (wide ? "explosion3dsoft" : "explosion3dsoft8");
        float sx, sy;
        depthfxviewscale(sx, sy);
        queueshaderenv("depthfxview", false, 6, sx, sy, 0, 0);
        // Unit 1 belongs to the falloff texture, so the depth texture goes to unit 2. Unit 0 is
        // made active again because later binds expect it.
        setactivetexunit(2);
        glBindTexture(rect ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D, depthfxtex());
        setactivetexunit(0);
    }
    else name = flat ? "explosion2d" : "explosion3d";
    explosionshader = namedshader(name);
    // Without the shader the one already in use stays current.
    if(explosionshader) useshader(explosionshader);
}

// Leaves the mesh's arrays enabled and its buffers bound for the drawfireball calls that follow,
// until endexplosions undoes them. Meshes are built on first use and kept across passes.
void beginexplosions()
{
    explosiondraws = 0;
    if(renderpath || maxtmus > 1)
    {
        makefalloffs();
        // Other drawing may have changed unit 1 since the last pass, so the first ball has to bind
        // its falloff again.
        lastfalloff = 0;
    }
    if(renderpath) chooseshader();
    usedsphere = renderpath && !explosion2d;
    if(usedsphere)
    {
        if(!spheredata && !spherevbo)
        {
            // 7 rings of 13 vertices make 91, with 5 floats each; 6 bands of 12 quads with 6
            // indices each make 432.
            spheredata = new float[91 * 5];
            sphereindices = new uint16_t[432];
            buildlatlongsphere(spheredata, sphereindices);
            if(usebuffers())
            {
                glfn.genbuffers(1, &spherevbo);
                glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, spherevbo);
                glfn.bufferdata(GL_ARRAY_BUFFER_ARB, 91 * 5 * sizeof(float), spheredata, GL_STATIC_DRAW_ARB);
                glfn.genbuffers(1, &sphereibo);
                glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, sphereibo);
                glfn.bufferdata(GL_ELEMENT_ARRAY_BUFFER_ARB, 432 * sizeof(uint16_t), sphereindices, GL_STATIC_DRAW_ARB);
                // GL has its own copy now, and the non-zero spherevbo keeps the sphere from being
                // built again.
                delete[] spheredata;
                delete[] sphereindices;
                spheredata = nullptr;
                sphereindices = nullptr;
            }
        }
        if(usebuffers())
        {
            glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, spherevbo);
            glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, sphereibo);
        }
        // With a buffer bound, GL reads the pointers as byte offsets, hence the null base. A
        // vertex takes 20 bytes: the position at 0 and the texture coordinates at 12.
        const char *base = usebuffers() ? nullptr : (const char *)spheredata;
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 20, base);
        glTexCoordPointer(2, GL_FLOAT, 20, base + 12);
        return;
    }
    if(!domedata && !domeibo)
    {
        domedata = new fvec3[81];
        domeindices = new uint16_t[240];
        domeverts = buildfireballdome(domedata, domeindices);
        if(usebuffers())
        {
            glfn.genbuffers(1, &domeibo);
            glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, domeibo);
            glfn.bufferdata(GL_ELEMENT_ARRAY_BUFFER_ARB, 240 * sizeof(uint16_t), domeindices, GL_STATIC_DRAW_ARB);
            glfn.genbuffers(1, &domevbo);
            glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, domevbo);
            glfn.bufferdata(GL_ARRAY_BUFFER_ARB, 81 * sizeof(fvec3), domedata, GL_STATIC_DRAW_ARB);
            // Only the indices are dropped after the upload: domedata stays because
            // animatefireballdome reads the unmoved dome from it.
            delete[] domeindices;
            domeindices = nullptr;
        }
    }
    if(!renderpath)
    {
        if(!animdome) animdome = new float[81 * 7];
        // Balls are animated together once per gametime; further passes at the same time reuse the
        // result, and so does a paused game.
        if(lastanimtime != gametime)
        {
            lastanimtime = gametime;
            animatefireballdome(domedata, animdome, gametime);
            if(usebuffers())
            {
                if(!animvbo) glfn.genbuffers(1, &animvbo);
                glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, animvbo);
                glfn.bufferdata(GL_ARRAY_BUFFER_ARB, 81 * 7 * sizeof(float), animdome, GL_STREAM_DRAW_ARB);
            }
        }
    }
    if(usebuffers())
    {
        // Shaders get the plain dome, 12 bytes per vertex; the fixed-function path gets the
        // animated one, 28 bytes per vertex with two sets of texture coordinates.
        glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, renderpath ? domevbo : animvbo);
        glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, domeibo);
    }
    const char *base = usebuffers() ? nullptr : renderpath ? (const char *)domedata : (const char *)animdome;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, renderpath ? 12 : 28, base);
    if(renderpath) return;
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 28, base + 12);
    if(maxtmus > 1)
    {
        // Unit 0 multiplies the texture by the vertex colour and passes on the vertex alpha; unit
        // 1 then multiplies colour and alpha by the falloff's alpha times four.
        setupunitcombine(0, "C * T", "= Ca");
        setactivetexunit(1);
        glEnable(GL_TEXTURE_2D);
        setupunitcombine(1, "P * Ta x 4", "Pa * Ta x 4");
        // Array pointers follow the client's active unit, which is separate from the one
        // setactivetexunit selects. Byte 20 is where animatefireballdome puts the unit 1
        // coordinates.
        if(glfn.clientactivetexture) glfn.clientactivetexture(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 28, base + 20);
        if(glfn.clientactivetexture) glfn.clientactivetexture(GL_TEXTURE0_ARB);
        setactivetexunit(0);
    }
}

void endexplosions()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    if(renderpath)
    {
        // The dome's shader path never enabled this array.
        if(usedsphere) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        // drawfireball sets the fog plane relative to each ball's centre; this gives the plane's
        // world height again for what is drawn next.
        if(refractfogging && reflectz < 1e15f) planarfogparams(1, reflectz, false);
    }
    else
    {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if(maxtmus > 1)
        {
            resetunitenv(0);
            setactivetexunit(1);
            resetunitenv(1);
            glDisable(GL_TEXTURE_2D);
            if(glfn.clientactivetexture) glfn.clientactivetexture(GL_TEXTURE1_ARB);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            if(glfn.clientactivetexture) glfn.clientactivetexture(GL_TEXTURE0_ARB);
            setactivetexunit(0);
        }
    }
    if(usebuffers())
    {
        // A buffer left bound would turn the client pointers of later drawing into offsets.
        glfn.bindbuffer(GL_ARRAY_BUFFER_ARB, 0);
        glfn.bindbuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    if(renderpath) useshader(findshader("particle"));
    forgetboundtextures();
}

// Draws one copy of the mesh beginexplosions bound, under the current matrix, colour, culling and
// depth state. With buffers the index pointer is offset 0.
void drawmesh()
{
    bool sphere = usedsphere;
    int count = sphere ? 432 : 240, verts = sphere ? 91 : domeverts;
    const void *indices = usebuffers() ? nullptr : (sphere ? (const void *)sphereindices : (const void *)domeindices);
    // The range is inclusive: 0 to 90 for the sphere, 0 to 80 for the dome.
    if(glhasdrawrange && glfn.drawrangeelements)
        glfn.drawrangeelements(GL_TRIANGLES, 0, verts - 1, count, GL_UNSIGNED_SHORT, indices);
    else glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
    renderstats.drawcalls++;
    explosiondraws++;
}

// v rotated by degrees about a unit axis, as glRotatef turns it
fvec3 rotated(const fvec3 &v, float degrees, const fvec3 &a)
{
    // Degrees become radians, then Rodrigues' rotation formula is applied; an axis that isn't of
    // unit length would also scale the result.
    float r = degrees * 0.017453292f, c = cosf(r), s = sinf(r);
    return v * c + a.cross(v) * s + a * (a.dot(v) * (1 - c));
}

// Works out size and direction first, then stacks translation, turn, spin and scale, and draws the
// mesh once or several times depending on whether the camera is inside the ball. Needs the state
// set by beginexplosions.
void drawfireball(partrecord *p, const fvec3 &o, int blend, int age)
{
    // f runs from 0 to 1 over the particle's life and stays at 1 afterwards; a fademillis of 0
    // gives the full size at once.
    float f = p->fademillis > 0 ? std::min(1.0f, float(age) / p->fademillis) : 1.0f;
    // With size 4, growth 20 and half the life gone, r is 14 and cull 17.5. The factor 1.25 is
    // also the largest stretch animatefireballdome gives a vertex, so cull covers the animated
    // dome.
    float growth = p->payload.f, r = p->size + f * growth, cull = 1.25f * r;
    // Leaves before glPushMatrix, so the matrix stack stays balanced.
    if(spherevisibility(cull, o) > 1) return;
    glPushMatrix();
    glTranslatef(o.x, o.y, o.z);
    bool fading = refractfogging && reflectz < 1e15f;
    if(fading)
    {
        // Shaders get the plane's height above the ball's centre. The fixed-function path fades
        // the whole ball by its depth instead: 40 units under the plane with waterfog 80 halves
        // blend, and a ball above the plane keeps it in full.
        if(renderpath) planarfogparams(0, reflectz - o.z, true);
        else blend = (int)(blend * std::clamp(1 - (reflectz - o.z) / float(waterfog ? waterfog : 1), 0.0f, 1.0f));
    }
    fvec3 cam = viewcamera ? viewcamera->pos : fvec3(), v = o - cam;
    // Measured with the larger cull radius, so the switch to the inside view comes slightly before
    // the camera crosses the surface.
    bool inside = cull >= v.magnitude();
    // inside is already decided from the real camera position, so this affects just the yaw and
    // pitch below.
    if(reflecting && !refractfogging) v.z = o.z - reflectz;
    float yaw, pitch;
    // Near the centre v shrinks towards zero and gives no steady direction, so the ball is turned
    // by the camera's own angles.
    if(inside && viewcamera)
    {
        yaw = viewcamera->yaw - 180;
        pitch = viewcamera->pitch - 90;
    }
    else
    {
        float m = v.magnitude();
        yaw = atan2f(v.y, v.x) / 0.017453292f - 90;
        // The clamp keeps rounding from pushing the ratio outside asinf's domain, and a zero v
        // counts as level. A ball level with the camera along +y gets yaw 0 and pitch -90.
        pitch = (m > 0 ? asinf(std::clamp(v.z / m, -1.0f, 1.0f)) : 0) / 0.017453292f - 90;
    }
    fvec3 spin(0, 0, 1);
    bool flat = !renderpath || explosion2d;
    if(flat)
    {
        // The dome is only half a ball, so the matrix turns it to the viewer.
        glRotatef(yaw, 0, 0, 1);
        glRotatef(pitch, 1, 0, 0);
    }
    else
    {
        // 0.577 is 1 / sqrt(3), which makes the diagonal axis a unit vector as rotated needs. The
        // sphere itself isn't turned to the viewer; the texture axes s and t are.
        const float k = 0.57735027f;
        spin = fvec3(-k, k, -k);
        fvec3 s(1, 0, 0), t(0, 1, 0);
        // The last turn, by -gametime / 7 about spin, cancels the mesh's own spin set by glRotatef
        // below, so the projection holds its direction while the sphere turns under it.
        // Multiplying by 0.5 and adding 0.5 maps dot products of -1..1 to 0..1.
        s = rotated(rotated(rotated(s, pitch, fvec3(-1, 0, 0)), yaw, fvec3(0, 0, -1)), -gametime / 7.0f, spin);
        t = rotated(rotated(rotated(t, pitch, fvec3(-1, 0, 0)), yaw, fvec3(0, 0, -1)), -gametime / 7.0f, spin);
        sendshaderlocal("texgenS", false, 2, 0.5f * s.x, 0.5f * s.y, 0.5f * s.z, 0.5f);
        sendshaderlocal("texgenT", false, 3, 0.5f * t.x, 0.5f * t.y, 0.5f * t.z, 0.5f);
    }
    if(renderpath)
    {
        sendshaderlocal("center", false, 0, o.x, o.y, o.z, 0);
        sendshaderlocal("animstate", false, 1, f, r, growth, (float)gametime);
        if(!glaring && !inwaterview() && softexplosions())
        {
            // 2.5 times the full-grown radius is the diameter of the cull sphere at the end of the
            // growth.
            softparams sp = softexplosionparams(p, 2.5f * (p->size + growth));
            if(!depthfxhighprecision())
                sendshaderlocal("depthfxselect", true, 6, sp.select[0], sp.select[1], sp.select[2], sp.select[3]);
            // Half of blend on a scale of 0 to 1: 255 gives 0.5. It is 0 while the camera is
            // outside.
            float w = inside ? blend / 510.0f : 0;
            sendshaderlocal("depthfxparams", false, 5, sp.scale, sp.offset, sp.zscale, w);
            sendshaderlocal("depthfxparams", true, 5, sp.scale, sp.offset, sp.zscale, w);
        }
    }
    // x and z of the axis are negated because the scale that follows flips both.
    glRotatef(gametime / 7.0f, -spin.x, spin.y, -spin.z);
    // Two negative factors amount to a half turn about y, so the winding is kept; the single flips
    // in z further down do reverse it.
    glScalef(-r, r, -r);
    if(renderpath || maxtmus > 1)
    {
        // The second falloff never drops below a quarter, so a ball around the camera keeps some
        // alpha out to its rim.
        GLuint want = falloff[inside ? 1 : 0];
        if(want != lastfalloff)
        {
            setactivetexunit(1);
            glBindTexture(GL_TEXTURE_2D, want);
            setactivetexunit(0);
            lastfalloff = want;
        }
    }
    // From inside, a second pass at half alpha with the depth test reversed tints what lies in
    // front of the ball's far shell. Water views do without it.
    int passes = inside && !inwaterview() ? 2 : 1;
    const uint8_t *c = p->colour;
    if(flat)
        for(int j = 0; j < passes; j++)
        {
            if(j == 0) glColor4ub(c[0], c[1], c[2], (uint8_t)blend);
            else
            {
                glColor4ub(c[0], c[1], c[2], (uint8_t)(blend / 2));
                // Undoes the mirroring the first pass left in the matrix, so this pass starts from
                // the original half again.
                glScalef(1, 1, -1);
                glDepthFunc(GL_GEQUAL);
            }
            if(inside)
            {
                if(passes == 2)
                {
                    // From inside, both halves of the ball are needed. The dome as it stands shows
                    // its inner faces with back culling; its mirrored copy has the opposite
                    // winding and needs GL_FRONT, which is also the state left for later drawing.
                    glCullFace(GL_BACK);
                    drawmesh();
                    glCullFace(GL_FRONT);
                }
                glScalef(1, 1, -1);
            }
            drawmesh();
            // Later draws expect the ordinary depth test.
            if(j == 1) glDepthFunc(GL_LESS);
        }
    else
    {
        // One flip reverses the winding, so the sphere's inner faces are the ones drawn. It is
        // applied once, ahead of the loop, because both passes share it.
        if(inside) glScalef(1, 1, -1);
        for(int j = 0; j < passes; j++)
        {
            if(j == 0) glColor4ub(c[0], c[1], c[2], (uint8_t)blend);
            else
            {
                glColor4ub(c[0], c[1], c[2], (uint8_t)(blend / 2));
                glDepthFunc(GL_GEQUAL);
            }
            drawmesh();
            if(j == 1) glDepthFunc(GL_LESS);
        }
    }
    glPopMatrix();
}

// Brings back the start state that beginexplosions tests for, null pointers and zero names, so the
// next pass builds everything anew. Needs the GL context that owns the objects.
void freeexplosiongl()
{
    if(falloff[0]) glDeleteTextures(2, falloff);
    falloff[0] = falloff[1] = lastfalloff = 0;
    GLuint *buffers[] = { &spherevbo, &sphereibo, &domevbo, &domeibo, &animvbo };
    for(GLuint *b : buffers)
        if(*b && glfn.deletebuffers)
        {
            glfn.deletebuffers(1, b);
            *b = 0;
        }
    delete[] spheredata;
    spheredata = nullptr;
    delete[] sphereindices;
    sphereindices = nullptr;
    delete[] domedata;
    domedata = nullptr;
    delete[] domeindices;
    domeindices = nullptr;
    delete[] animdome;
    animdome = nullptr;
    // The animated dome is gone, so it must be computed again even if gametime hasn't moved.
    lastanimtime = -1;
}
} // namespace

int explosiondraws = 0;

void installexplosiondrawing() { fireballdraw = { beginexplosions, endexplosions, drawfireball, freeexplosiongl }; }
