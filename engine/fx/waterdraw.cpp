// Drawing the upward water surfaces of the claimed slots: on the shader paths one of eleven water
// shaders with the slot's reflection and refraction textures, the water slot's layers and its
// environment map; on the fixed-function path texture-combiner passes with vertex colours and
// projective texture coordinates. The vertices are flat quads or, with vertwater, wave strips whose
// density falls with distance; lava tops use the same geometry.
#include <cmath>
#include "engine/core/clocks.h"
#include "engine/fx/materials.h"
#include "engine/fx/watergeom.h"
#include "engine/fx/watersettings.h"
#include "engine/fx/watertargets.h"
#include "engine/fx/waterslots.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/culling.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texrecord.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"

namespace
{
// how the fixed-function path's vertices carry their colour and texture coordinates
enum emitmode
{
    // The shader does the colouring, so a vertex carries only its position and x / 8, y / 8 as
    // texture coordinates.
    emitshader,
    emitlava,
    // No texture: the water colour and its alpha travel in the vertex colour.
    emitplain,
    // One projected texture on unit 0: the refraction when waterrefract is on, otherwise the
    // reflection.
    emitprojective,
    // Refraction on unit 0 and reflection on unit 1.
    emitpair,
    // Refraction on unit 0 and the environment cube map on unit 1.
    emitprojenv,
    // The environment cube map alone, on unit 0.
    emitenv
};

// State shared by the vertex emitters, so the recursive grid code need not pass it down. The
// camera must be set before any surface is drawn, since the grid step, the fixed-function mode and
// the cube map vectors depend on it.
struct emitstate
{
    int mode = emitshader;
    // Read by the plain mode only; the textured modes send white with their own alpha and take the
    // tint from the unit's constant colour.
    float r = 0, g = 0, b = 0, alpha = 1;
    fvec3 camera;
    // Lava only: texture repeats per world unit, and the offset in world units that makes the
    // texture drift.
    float sx = 0, sy = 0, scroll = 0;
    // The square whose waves are being drawn; waveheight needs its borders to bring the wave to a
    // common height there.
    wavesquare square = { 0, 0, 0, 0, 1 };
} emit;

// Compares with the drawn level, 1.1 under the top: for z 100 that is 98.9. A camera exactly on
// the level counts as above, which agrees with the "under" test of the drawing loops.
bool cameraabove(float z) { return emit.camera.z >= z - 1.1f; }

// the fixed-function mode of a water surface at height z
int fixedmode(float z)
{
    // The reflecting modes need the camera above the surface; from below only the refraction or
    // the plain colour is left. env implies that waterreflect is off, so reflection and cube map
    // never compete for a unit.
    bool env = waterenvmapmode(glhascubemap), above = cameraabove(z);
    if(nowater || watertargetsfailed() || (!waterreflect && !waterrefract && !env)) return emitplain;
    if(waterrefract)
    {
        if(waterreflect && above) return emitpair;
        if(env && above) return emitprojenv;
        return emitprojective;
    }
    if(waterreflect && above) return emitprojective;
    if(env && above) return emitenv;
    return emitplain;
}

void emitvertex(float x, float y, float z, float s, float c, int material)
{
    float zw = z;
    if(material == matlava) glTexCoord2f((x + emit.scroll) * emit.sx, (y + emit.scroll) * emit.sy);
    else switch(emit.mode)
        {
            case emitshader: glTexCoord2f(x / 8, y / 8); break;
            case emitplain: glColor4f(emit.r, emit.g, emit.b, emit.alpha + 0.1f * fabsf(s)); break;
            case emitprojective:
                glColor4f(1, 1, 1, 0.2f + 0.1f * fabsf(s));
                glTexCoord3f(x + c / 2, y + c / 2, zw);
                break;
            case emitpair:
                glColor4f(1, 1, 1, 0.2f + 0.1f * fabsf(s));
                // The two images are shifted in opposite directions along x, so refraction and
                // reflection do not ripple in step.
                glfn.multitexcoord3f(GL_TEXTURE0_ARB, x - c / 2, y + c / 2, zw);
                glfn.multitexcoord3f(GL_TEXTURE1_ARB, x + c / 2, y + c / 2, zw);
                break;
            case emitprojenv:
                glColor4f(1, 1, 1, 0.2f + 0.1f * fabsf(s));
                glfn.multitexcoord3f(GL_TEXTURE0_ARB, x - c / 2, y + c / 2, zw);
                // The vector from the camera to the vertex with its z turned round, which is the
                // view direction mirrored in the level surface: a vertex 5 along x and 10 below
                // the camera gives (5, 0, 10) before the ripple.
                glfn.multitexcoord3f(GL_TEXTURE1_ARB, x + c / 2 - emit.camera.x, y + c / 2 - emit.camera.y, emit.camera.z - zw);
                break;
            case emitenv:
                glColor4f(1, 1, 1, 0.2f + 0.1f * fabsf(s));
                glTexCoord3f(x + c / 2 - emit.camera.x, y + c / 2 - emit.camera.y, emit.camera.z - zw);
                break;
        }
    glVertex3f(x, y, zw);
}

// Covers the square with triangle strips running along y, one per column of width step. step must
// be above 0 and divide size, or the strips overshoot the border. A size of 32 with step 8 gives
// four strips of ten vertices. It opens its own glBegin, so no batch may be open on entry.
void drawwaterwaves(uint32_t step, int x, int y, int z, int size, int material)
{
    emit.square = { x, y, x + size, y + size, size };
    float t = wavetime(material, renderpath != 0, gametime);
    int st = int(step);
    for(int cx = x; cx < x + size; cx += st)
    {
        glBegin(GL_TRIANGLE_STRIP);
        int n = 0;
        // The test sits at the end of the body because the row on the far border has to be emitted
        // too.
        for(int cy = y;; cy += st)
        {
            for(int k = 0; k < 2; k++)
            {
                float px = float(cx + k * st), s, c;
                float h = waveheight(emit.square, px, float(cy), float(z), t, s, c);
                // Done for water alone; lava keeps its plain wave height.
                if(material == matwater) h = wavebesideeye(h, float(z), emit.camera.z);
                emitvertex(px, float(cy), h, s, c, material);
            }
            n += 2;
            if(cy >= y + size) break;
        }
        glEnd();
        extravertcount += n;
    }
}

// Draws the square at a density that follows distance and returns the step it wanted. A result of
// at least 2 * size means that nothing was drawn and the caller must cover the area; this lets
// distant squares merge into one coarser square. The "no subdivision" value passes the same test.
uint32_t drawwaterlod(int x, int y, int z, uint32_t size, int material)
{
    uint32_t step = watersubdivstep(x, y, z, int(size), emit.camera);
    // Smallest square that is not split further: 64 units with waterlod 1. A step of 128 there
    // leaves the square to the caller, while a step of 16 draws it as a grid of four by four
    // cells.
    if(size <= (32u << waterlod))
    {
        if(step >= 2 * size) return step;
        drawwaterwaves(std::min(step, size), x, y, z, int(size), material);
        return step;
    }
    if(step >= size)
    {
        if(step >= 2 * size) return step;
        drawwaterwaves(size, x, y, z, int(size), material);
        return step;
    }
    // The square is too near for a single cell, so its quarters decide for themselves. The
    // smallest step among them tells whether any quarter has drawn.
    uint32_t h = size / 2;
    const int qx[4] = { x, x + int(h), x + int(h), x }, qy[4] = { y, y, y + int(h), y + int(h) };
    uint32_t a[4], m = 0xFFFFFFFFu;
    for(int i = 0; i < 4; i++)
    {
        a[i] = drawwaterlod(qx[i], qy[i], z, h, material);
        m = std::min(m, a[i]);
    }
    // No quarter has drawn and all of them want something coarser than this square too, so the
    // decision goes up another level.
    if(m >= 2 * size) return m;
    // A quarter draws only when its result is under 2 * h, which equals size. Here none has, so
    // one cell covers the whole square.
    if(m >= size)
    {
        drawwaterwaves(size, x, y, z, int(size), material);
        return m;
    }
    // Mixed case: fill just the quarters that left themselves out. With size 128 and results 32,
    // 32, 64 and 256, the first three have drawn and the fourth is drawn here as one cell of 64.
    for(int i = 0; i < 4; i++)
        if(a[i] >= size) drawwaterwaves(h, qx[i], qy[i], z, int(h), material);
    return m;
}

// The still counterpart of emitvertex: the same coordinates per mode with the sine and cosine
// terms at 0. The caller must have a GL_QUADS batch open.
void drawflatwaterquad(int x, int y, int z, int w, int h, int material)
{
    const float xs[4] = { float(x), float(x + w), float(x + w), float(x) },
                ys[4] = { float(y), float(y), float(y + h), float(y + h) };
    float zw = z - 1.1f;
    for(int k = 0; k < 4; k++)
    {
        float px = xs[k], py = ys[k];
        if(material == matlava) glTexCoord2f((px + emit.scroll) * emit.sx, (py + emit.scroll) * emit.sy);
        else switch(emit.mode)
            {
                case emitshader: glTexCoord2f(px / 8, py / 8); break;
                case emitplain: glColor4f(emit.r, emit.g, emit.b, emit.alpha); break;
                case emitprojective:
                    glColor4f(1, 1, 1, 0.2f);
                    glTexCoord3f(px, py, zw);
                    break;
                case emitpair:
                    glColor4f(1, 1, 1, 0.2f);
                    glfn.multitexcoord3f(GL_TEXTURE0_ARB, px, py, zw);
                    glfn.multitexcoord3f(GL_TEXTURE1_ARB, px, py, zw);
                    break;
                case emitprojenv:
                    glColor4f(1, 1, 1, 0.2f);
                    glfn.multitexcoord3f(GL_TEXTURE0_ARB, px, py, zw);
                    glfn.multitexcoord3f(GL_TEXTURE1_ARB, px - emit.camera.x, py - emit.camera.y, emit.camera.z - zw);
                    break;
                case emitenv:
                    glColor4f(1, 1, 1, 0.2f);
                    glTexCoord3f(px - emit.camera.x, py - emit.camera.y, emit.camera.z - zw);
                    break;
            }
        glVertex3f(px, py, zw);
    }
    extravertcount += 4;
}

// a top face: x extent vsize, y extent usize
void drawsurface(const materialquad &q, int material, bool &batch)
{
    if(vertwater)
    {
        // The wave strips begin and end their own primitives, so an open quad batch has to be
        // closed first. Clearing the flag keeps the caller from ending it twice.
        if(batch)
        {
            glEnd();
            batch = false;
        }
        // The wave path takes the surface as a square with edge usize.
        uint32_t size = q.usize;
        // No larger square exists above this one to pick up a refusal, so a surface that wants a
        // coarser step is drawn here as one cell.
        if(drawwaterlod(q.o[0], q.o[1], q.o[2], size, material) >= 2 * size)
            drawwaterwaves(size, q.o[0], q.o[1], q.o[2], int(size), material);
        return;
    }
    // Consecutive flat quads share one glBegin. The batch stays open on return, and the caller has
    // to end it whenever the flag is still set.
    if(!batch)
    {
        glBegin(GL_QUADS);
        batch = true;
    }
    drawflatwaterquad(q.o[0], q.o[1], q.o[2], q.vsize, q.usize, material);
}

// Looks a shader up by name and keeps the record in a static table, so findshader runs once per
// shader found. A null name or one outside the table gives null.
shaderrecord *watershader(const char *name)
{
    struct entry
    {
        const char *name;
        shaderrecord *s;
    };
    static entry found[11] = {
        { "water", nullptr },      { "waterreflect", nullptr },      { "waterrefract", nullptr },  { "waterfade", nullptr },
        { "waterenv", nullptr },   { "waterenvrefract", nullptr },   { "waterenvfade", nullptr },  { "waterglare", nullptr },
        { "underwater", nullptr }, { "underwaterrefract", nullptr }, { "underwaterfade", nullptr }
    };
    if(!name) return nullptr;
    for(entry &e : found)
        if(!strcmp(e.name, name))
        {
            // A failed lookup leaves the entry null and is therefore tried again on the next call.
            if(!e.s) e.s = findshader(name);
            return e.s;
        }
    return nullptr;
}

// A slot counts only if its stamp equals the current realmillis, so heights and surfaces left from
// an earlier time are passed over.
bool takespart(const reflectionslot &s) { return s.height >= 0 && s.lastused == realmillis && !s.surfaces.empty(); }
void sendlight(const worldentity *light, const float defaultcolour[3])
{
    // waterspec is a percentage: 150 scales the light colour by 1.5.
    float specular = waterspec / 100.0f;
    if(light)
    {
        sendshaderlocal("lightpos", false, 2, light->position.x, light->position.y, light->position.z, 0);
        // A light with radius 0 is taken as unlimited in practice and gets eight times the world's
        // span.
        float r = light->attrib1 ? float(light->attrib1) : worldspan * 8.0f;
        sendshaderlocal("lightradius", true, 4, r, r, r, 0);
        sendshaderlocal("lightcolor", true, 3, light->attrib2 / 255.0f * specular, light->attrib3 / 255.0f * specular,
                        light->attrib4 / 255.0f * specular, 0);
    }
    else
    {
        // Without a light entity the water is lit from the middle of the world's top, in the
        // default colour and with the same wide radius.
        sendshaderlocal("lightpos", false, 2, worldspan / 2.0f, worldspan / 2.0f, float(worldspan), 0);
        sendshaderlocal("lightradius", true, 4, worldspan * 8.0f, worldspan * 8.0f, worldspan * 8.0f, 0);
        sendshaderlocal("lightcolor", true, 3, defaultcolour[0] / 255 * specular, defaultcolour[1] / 255 * specular,
                        defaultcolour[2] / 255 * specular, 0);
    }
}

// Binds layer k of the slot, or the fallback texture when the slot is too short or the layer has
// no texture. It leaves the unit active with 2D texturing enabled; shaderpath switches units 1 and
// 2 off again at its end.
void bindlayer(int unit, texslot &slot, int k)
{
    setactivetexunit(unit);
    glEnable(GL_TEXTURE_2D);
    texrecord *t = k < slot.layers.length() && slot.layers[k].texture ? slot.layers[k].texture : fallbacktexture;
    glBindTexture(GL_TEXTURE_2D, t->gltex);
}

// Sets the state common to all slots, draws each slot with the shader for the camera's side of it,
// then undoes the state. The closing part tests the same flags as the opening part, so a change to
// one needs the matching change in the other.
void shaderpath(texslot &water, const uint8_t colour[3])
{
    // without working targets (nowater, failed framebuffers) the water is drawn plain
    bool targets = !nowater && !watertargetsfailed(), reflect = waterreflect && targets, refract = waterrefract && targets;
    bool env = waterenvmapmode(glhascubemap), fade = waterfade && glhasfbo;
    glDisable(GL_CULL_FACE);
    glColor3ubv(colour);
    bindlayer(1, water, 2);
    bindlayer(2, water, 3);
    if(!glaring)
    {
        // With refraction the scene behind the water comes from a texture on unit 3, so the
        // surface can write depth, and it blends only for the fade.
        if(refract)
        {
            setactivetexunit(3);
            glEnable(GL_TEXTURE_2D);
            if(fade)
            {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
        }
        else
        {
            // Without refraction the water is laid over the scene already drawn: the source is
            // added in full and its alpha says how much of the scene remains, so alpha 0.4 keeps
            // 40 percent.
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        }
    }
    setactivetexunit(0);
    if(!glaring && env)
    {
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_CUBE_MAP_ARB);
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, slotenvmaptex(water));
    }
    queueshaderenv("camera", false, 0, emit.camera.x, emit.camera.y, emit.camera.z, 0);
    // The parameter named millis is sent in seconds: a gametime of 2500 becomes 2.5.
    float m = gametime / 1000.0f;
    queueshaderenv("millis", false, 1, m, m, m, 0);
    watershaders names = choosewatershaders(glaring, env, glhasfbo, reflect, refract);
    shaderrecord *above = watershader(names.above), *below = watershader(names.below);
    float defaultcolour[3];
    // Each channel takes the brighter of ambient and skylight, so surfaces without a light entity
    // follow the map's general lighting.
    for(int k = 0; k < 3; k++) defaultcolour[k] = std::max(worldheader.ambient, worldheader.skylight[k]);
    for(reflectionslot &s : reflectionslots)
    {
        // The occlusion result is consulted only outside the glare pass.
        if(!takespart(s) || (!glaring && occludedslot(s))) continue;
        float level = s.height - 1.1f;
        bool under = level > emit.camera.z;
        shaderrecord *sh = under ? below : above;
        // The glare pass has no shader for the underside, so surfaces seen from below are left out
        // of it.
        if(under && !sh) continue;
        if(sh) useshader(sh);
        if(!glaring)
        {
            setactivetexunit(0);
            // Unit 0 holds the reflection if there is one, else the refraction. In environment
            // mode the cube map bound before the loop stays in place.
            if(reflect) glBindTexture(GL_TEXTURE_2D, s.reflecttex);
            else if(refract && !env) glBindTexture(GL_TEXTURE_2D, s.refracttex);
            if(reflect || refract) loadslottexmatrix(s);
            if(refract)
            {
                setactivetexunit(3);
                glBindTexture(GL_TEXTURE_2D, s.refracttex);
                setactivetexunit(0);
                if(waterfade)
                {
                    // The height sent lies 2 units from the level on the camera's side: for level
                    // 98.9 it is 100.9 seen from above and 96.9 from below.
                    float h = level + (emit.camera.z < level ? -2 : 2);
                    sendshaderlocal("waterheight", false, 7, h, h, h, 0);
                }
            }
        }
        // first forces the parameters out for the slot's first surface; comparing lights alone
        // would miss a surface without one, because lastlight also starts as null.
        bool batch = false, first = true;
        const worldentity *lastlight = nullptr;
        int lastdepth = -1;
        for(materialquad *q : s.surfaces)
        {
            const worldentity *light = (const worldentity *)q->light;
            // An entity that is no longer a light would have its attributes misread as radius and
            // colour, so it counts as no light.
            if(light && light->type != entlight) light = nullptr;
            if(first || light != lastlight)
            {
                // Shader parameters may not change between glBegin and glEnd, so the batch is
                // closed before new ones are sent.
                if(batch)
                {
                    glEnd();
                    batch = false;
                }
                sendlight(light, defaultcolour);
                lastlight = light;
            }
            // The depth tint is sent only without refraction, and again only when the depth
            // changes, which keeps batches long.
            if(!glaring && !refract && (first || q->depth != lastdepth))
            {
                if(batch)
                {
                    glEnd();
                    batch = false;
                }
                float D = waterdepthtint(q->depth, !under, reflect || env);
                sendshaderlocal("depth", true, 5, D, 1 - D, 0, 0);
                lastdepth = q->depth;
            }
            first = false;
            drawsurface(*q, matwater, batch);
        }
        if(batch) glEnd();
    }
    // The slot's matrix sits on unit 0, and other drawing would have its texture coordinates
    // transformed by it.
    if(!glaring && (reflect || refract))
    {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    if(!glaring)
    {
        if(refract)
        {
            setactivetexunit(3);
            glDisable(GL_TEXTURE_2D);
            if(fade) glDisable(GL_BLEND);
        }
        else
        {
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
    }
    for(int unit = 1; unit <= 2; unit++)
    {
        setactivetexunit(unit);
        glDisable(GL_TEXTURE_2D);
    }
    setactivetexunit(0);
    if(!glaring && env)
    {
        glDisable(GL_TEXTURE_CUBE_MAP_ARB);
        glEnable(GL_TEXTURE_2D);
    }
    glEnable(GL_CULL_FACE);
}

// Same course as shaderpath, with combiners in place of shaders. Units, blending and combiners are
// chosen once from the settings; each slot then switches its textures, and each surface its mode
// and tint.
void fixedpath(texslot &water, const uint8_t colour[3])
{
    // plain repeats the first test of fixedmode; the two must agree, or vertices would be emitted
    // for textures that are not set up.
    bool env = waterenvmapmode(glhascubemap), plain = nowater || watertargetsfailed() || (!waterreflect && !waterrefract && !env);
    emit.r = colour[0] / 255.0f;
    emit.g = colour[1] / 255.0f;
    emit.b = colour[2] / 255.0f;
    glDisable(GL_CULL_FACE);
    setactivetexunit(0);
    if(plain)
    {
        glDisable(GL_TEXTURE_2D);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else if(waterrefract)
    {
        if(!refractfog) setupunitcombine(0, "K , T @ Ka", nullptr);
        if(waterreflect || env)
        {
            setactivetexunit(1);
            if(waterreflect) glEnable(GL_TEXTURE_2D);
            else
            {
                glEnable(GL_TEXTURE_CUBE_MAP_ARB);
                glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, slotenvmaptex(water));
            }
            setupunitcombine(1, "P , T @ C~a", nullptr);
            setactivetexunit(0);
        }
    }
    else
    {
        // Reflection or cube map without refraction is blended over the scene, hence no depth
        // writes and the blend that keeps the scene by source alpha.
        setupunitcombine(0, "T , K @ Ca", "Ka * P~a");
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        if(!waterreflect)
        {
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_TEXTURE_CUBE_MAP_ARB);
            glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, slotenvmaptex(water));
        }
    }
    // The reflecting texture moves to unit 1 only when refraction occupies unit 0.
    int reflectunit = waterrefract ? 1 : 0;
    GLenum reflecttarget = waterreflect ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP_ARB;
    // Remembers whether the reflecting unit is switched off, so state changes only when
    // consecutive slots lie on different sides of the camera.
    bool reflectoff = false;
    for(reflectionslot &s : reflectionslots)
    {
        if(!takespart(s)) continue;
        float level = s.height - 1.1f;
        bool under = level > emit.camera.z;
        if(!plain)
        {
            if(occludedslot(s)) continue;
            if(waterreflect || env)
            {
                setactivetexunit(reflectunit);
                // From below there is no reflection. Without refraction the surface is then just a
                // colour with alpha, which needs the ordinary alpha blend until a slot seen from
                // above restores the other one.
                if(under && !reflectoff)
                {
                    glDisable(reflecttarget);
                    if(!waterrefract) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                    reflectoff = true;
                }
                else if(!under && reflectoff)
                {
                    glEnable(reflecttarget);
                    if(!waterrefract) glBlendFunc(GL_ONE, GL_SRC_ALPHA);
                    reflectoff = false;
                }
                if(!under && waterreflect)
                {
                    glBindTexture(GL_TEXTURE_2D, s.reflecttex);
                    loadslottexmatrix(s);
                }
            }
            if(waterrefract)
            {
                setactivetexunit(0);
                glBindTexture(GL_TEXTURE_2D, s.refracttex);
                loadslottexmatrix(s);
            }
            setactivetexunit(0);
        }
        bool batch = false;
        int lastdepth = -1;
        for(materialquad *q : s.surfaces)
        {
            emit.mode = fixedmode(float(q->o[2]));
            if(q->depth != lastdepth)
            {
                // Opacity grows with depth up to 0.95: with waterfog 150, depth 100 gives 0.5. The
                // floor then keeps shallow water visible, 0.3 under a reflection and 0.6 without
                // one, while refraction needs no floor.
                float t = waterfog ? std::min(q->depth * 0.75f / waterfog, 0.95f) : 1;
                float floor = plain ? 0.6f : (waterrefract ? 0 : ((waterreflect || env) && !under ? 0.3f : 0.6f));
                emit.alpha = std::max(t, floor);
                // These cases tint through the unit's constant colour, which may not change inside
                // glBegin and glEnd. Otherwise the alpha goes out with each vertex and the batch
                // can continue.
                if(!plain && (waterrefract || ((waterreflect || env) && !under)))
                {
                    if(batch)
                    {
                        glEnd();
                        batch = false;
                    }
                    float a = emit.alpha;
                    // For the blend without refraction the colour is multiplied by a beforehand
                    // and alpha holds the scene's share: a of 0.3 stores 0.7.
                    if(waterrefract) setunitenvcolour(0, emit.r, emit.g, emit.b, a);
                    else setunitenvcolour(0, a * emit.r, a * emit.g, a * emit.b, 1 - a);
                }
                lastdepth = q->depth;
            }
            drawsurface(*q, matwater, batch);
        }
        if(batch) glEnd();
    }
    // The plain case has touched neither combiners nor texture matrices, so it can leave early.
    if(plain)
    {
        glEnable(GL_TEXTURE_2D);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        return;
    }
    // 2D texturing on unit 0 may be off here, either replaced by the cube map or switched off for
    // a last slot seen from below.
    if(!waterrefract)
    {
        setactivetexunit(0);
        if(!waterreflect)
        {
            glDisable(GL_TEXTURE_CUBE_MAP_ARB);
            glEnable(GL_TEXTURE_2D);
        }
        else if(reflectoff) glEnable(GL_TEXTURE_2D);
    }
    setactivetexunit(0);
    resetunitenv(0);
    if(waterrefract)
    {
        if(waterreflect || env)
        {
            setactivetexunit(1);
            resetunitenv(1);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glDisable(waterreflect ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP_ARB);
            setactivetexunit(0);
        }
    }
    else
    {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_CULL_FACE);
}
} // namespace

void drawwatersurfaces()
{
    // Edit mode with showmat on leaves the water out, and without a claimed slot there is nothing
    // to draw.
    if((ineditmode && showmat) || !claimedslots) return;
    physbody *v = viewbody();
    emit.camera = v ? v->pos : fvec3();
    uint8_t colour[3];
    currentwatercolour(colour);
    texslot &water = slotbyindex(-matwater, true);
    if(renderpath)
    {
        emit.mode = emitshader;
        shaderpath(water, colour);
    }
    else fixedpath(water, colour);
    // Vertex colours and direct texture binds above have changed GL state, so the colour goes back
    // to white and remembered bindings are dropped.
    glColor4f(1, 1, 1, 1);
    forgetboundtextures();
}

void drawlavasurface(const materialquad &q, texrecord *tex, float scale)
{
    physbody *v = viewbody();
    emit.camera = v ? v->pos : fvec3();
    // At scale 1 a texture 256 wide gives 1/32, one repeat every 32 units. The scroll moves one
    // unit per second.
    emit.sx = 8.0f / (scale * tex->imagewidth);
    emit.sy = 8.0f / (scale * tex->imageheight);
    emit.scroll = gametime / 1000.0f;
    // With flat surfaces the caller must already have GL_QUADS open and has to end it, since the
    // flag is dropped on return. With vertwater no primitive may be open, and false stops
    // drawsurface from ending one.
    bool batch = !vertwater;
    drawsurface(q, matlava, batch);
    extravertcount += 0;
}
