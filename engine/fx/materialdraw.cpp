// Drawing the material surfaces of the visible chunks, back to front: lava tops and falls with their
// pulse, waterfalls (refracting, mirrored or plain), glass with or without an environment map, and in
// edit mode the tint and outline of every material face. Immediate-mode quads; every GL state changed
// here is put back before the pass returns.
#include <cmath>
#include "engine/core/wiring.h"
#include <cstring>
#include "engine/core/clocks.h"
#include "engine/fx/materialdraw.h"
#include "engine/fx/materials.h"
#include "engine/fx/watersettings.h"
#include "engine/render/camera.h"
#include "engine/render/combiners.h"
#include "engine/render/culling.h"
#include "engine/render/envmapmath.h"
#include "engine/render/geomchunk.h"
#include "engine/render/glare.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "engine/render/texrecord.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/octree.h"

namespace
{
void nodrawlavatop(const materialquad &q, texrecord *tex, float scale);
void nobindrefraction(int unit, int next);
} // namespace
void (*drawlavatophook)(const materialquad &, texrecord *, float) = nodrawlavatop;
static int drawlavatophookwired = wirepointer("drawlavatophook", &drawlavatophook, nodrawlavatop, wiredclient);
void (*bindwaterfallrefractionhook)(int, int) = nobindrefraction;
static int bindwaterfallrefractionhookwired =
    wirepointer("bindwaterfallrefractionhook", &bindwaterfallrefractionhook, nobindrefraction, wiredclient);

namespace
{
growarray<materialquad *> gathered;

// Mirrors GL state for one pass. The defaults must match what GL holds on entry: depth writes on,
// blending off, 2D texturing enabled on unit 0. The setters skip a call when the mirror already
// agrees, so a change that goes round them can leave a later one undone.
struct passstate
{
    bool batch = false, depthmask = true, blend = false, combine = false, camerasent = false, fallbound = false;
    GLenum target = GL_TEXTURE_2D;
    int envmap = 0, glassmode = -1;
    // -1 marks that nothing has been drawn yet.
    int lastmat = -1, lastorient = -1;
    bool blackfog = false;
    float fogcolour[4] = { 0, 0, 0, 1 };
};

// the shaders of the materials, looked up again while missing
shaderrecord *lavashader, *lavaglareshader, *glassshader, *fallenvshader, *fallrefractshader, *fallenvrefractshader;
shaderrecord *lookup(shaderrecord *&s, const char *name)
{
    if(!s) s = findshader(name);
    return s;
}

fvec3 camerapos()
{
    physbody *v = viewbody();
    return v ? v->pos : fvec3();
}

// Falls back to a shared texture when the slot has too few layers or the layer is empty, so
// callers can use the result without a null test.
texrecord *layertexture(texslot &slot, int k)
{
    if(k < slot.layers.length() && slot.layers[k].texture) return slot.layers[k].texture;
    return fallbacktexture;
}

// GL allows no binds, enables or blend changes between glBegin and glEnd. The setters below don't
// close the batch themselves, so callers have to do it first.
void endbatch(passstate &s)
{
    if(s.batch)
    {
        glEnd();
        s.batch = false;
    }
}
void beginbatch(passstate &s)
{
    if(!s.batch)
    {
        glBegin(GL_QUADS);
        s.batch = true;
    }
}
void depthwrites(passstate &s, bool on)
{
    if(s.depthmask != on)
    {
        glDepthMask(on ? GL_TRUE : GL_FALSE);
        s.depthmask = on;
    }
}
void blending(passstate &s, bool on)
{
    if(s.blend == on) return;
    if(on) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    s.blend = on;
}
void resetcombine(passstate &s)
{
    if(!s.combine) return;
    setactivetexunit(0);
    resetunitenv(0);
    s.combine = false;
}
// A target of 0 means texturing is off.
void usetarget(passstate &s, GLenum target)
{
    if(s.target == target) return;
    if(s.target) glDisable(s.target);
    if(target) glEnable(target);
    s.target = target;
}
// Used with blends that add to or darken the background. Fog then fades the source to black, which
// leaves the background as it is, where coloured fog would be blended in a second time.
void blackfog(passstate &s, bool black)
{
    if(s.blackfog == black) return;
    static const float black4[4] = { 0, 0, 0, 1 };
    glFogfv(GL_FOG_COLOR, black ? black4 : s.fogcolour);
    s.blackfog = black;
}
// Sent at most once per pass, and only when shaders are in use.
void sendcamera(passstate &s)
{
    if(s.camerasent || !renderpath) return;
    fvec3 c = camerapos();
    queueshaderenv("camera", false, 0, c.x, c.y, c.z, 0);
    s.camerasent = true;
}
void bindshader(shaderrecord *sh)
{
    if(renderpath && sh) useshader(sh);
}

void nodrawlavatop(const materialquad &q, texrecord *tex, float scale)
{
    // a flat surface 1.1 below the top until the wave geometry draws it
    float su = 8.0f / (tex->imagewidth * scale), sv = 8.0f / (tex->imageheight * scale);
    // With vertex waves on, the caller leaves the batch closed, so the drawing function opens its
    // own. Otherwise the caller's batch is already open and a second glBegin would be an error.
    bool own = vertwater != 0;
    if(own) glBegin(GL_QUADS);
    for(int k = 0; k < 4; k++)
    {
        float p[3];
        materialquadcorner(q, k, 1.1f, p);
        glTexCoord2f(p[0] * su, p[1] * sv);
        glVertex3fv(p);
    }
    if(own) glEnd();
    extravertcount += 4;
}

// Leaves unit `next` active, which the caller relies on for its following bind.
void nobindrefraction(int unit, int next)
{
    setactivetexunit(unit);
    glBindTexture(GL_TEXTURE_2D, fallbacktexture->gltex);
    setactivetexunit(next);
}

// Indexed by orient: orient >> 1 is the axis and the low bit is the positive side, so 5 faces up.
const float quadnormals[6][3] = { { -1, 0, 0 }, { 1, 0, 0 }, { 0, -1, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, { 0, 0, 1 } };

void overlaycolour(int code, bool outline)
{
    struct entry
    {
        int code;
        uint8_t tint[3], line[3];
    };
    // Under the blend used for the fill, a tint says how much of the background is removed: code 1
    // takes out all red and half of the green and keeps the blue. The outlines are drawn
    // unblended, so their values are the colours seen. A code not in the table keeps the current
    // colour.
    static const entry table[] = { { 1, { 255, 128, 0 }, { 0, 0, 85 } },     { 2, { 0, 128, 255 }, { 85, 40, 0 } },
                                   { 3, { 255, 0, 0 }, { 0, 85, 85 } },      { 8, { 255, 0, 255 }, { 0, 85, 0 } },
                                   { 16, { 0, 255, 255 }, { 85, 0, 0 } },    { 24, { 0, 0, 255 }, { 85, 85, 0 } },
                                   { 32, { 192, 192, 192 }, { 40, 40, 40 } } };
    for(const entry &e : table)
        if(e.code == code)
        {
            glColor3ubv(outline ? e.line : e.tint);
            return;
        }
}

void drawcorners(const materialquad &q, float offset)
{
    for(int k = 0; k < 4; k++)
    {
        float p[3];
        materialquadcorner(q, k, offset, p);
        glVertex3fv(p);
    }
    extravertcount += 4;
}

void drawshowmatoverlay(materialquad **list, int n)
{
    // The offset shifts the lines in depth against the filled faces drawn just before on the same
    // planes, which would otherwise break them up.
    beginpolyoffset(GL_POLYGON_OFFSET_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_QUADS);
    int last = -1;
    for(int i = 0; i < n; i++)
    {
        const materialquad &q = *list[i];
        int code = q.material & 0x7f;
        if(code != last)
        {
            overlaycolour(code, true);
            last = code;
        }
        drawcorners(q, -0.1f);
    }
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    endpolyoffset(GL_POLYGON_OFFSET_LINE);
}

// Off while a reflection is being rendered; mirrored() can then take over if environment maps are
// available.
bool refracting() { return renderpath && waterfallrefract && !reflecting && !reflectside; }
bool mirrored() { return renderpath && !refracting() && glhascubemap && waterfallenv; }

void setupwaterfall(passstate &s, texslot &water, const uint8_t colour[4])
{
    endbatch(s);
    resetcombine(s);
    bool refract = refracting(), mirror = mirrored();
    if(refract || mirror)
    {
        glColor4ubv(colour);
        sendcamera(s);
        if(refract)
            bindshader(glhascubemap && waterfallenv ? lookup(fallenvrefractshader, "waterfallenvrefract")
                                                    : lookup(fallrefractshader, "waterfallrefract"));
        else bindshader(lookup(fallenvshader, "waterfallenv"));
        if(refract)
        {
            // The refracting surface is drawn opaque and writes depth. The other two kinds blend
            // over what is behind them and leave depth alone.
            blending(s, false);
            depthwrites(s, true);
        }
        else
        {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            blending(s, true);
            depthwrites(s, false);
        }
        blackfog(s, false);
        // Units 1 to 4 are filled once per pass, as the glass and lava set-ups leave those units
        // alone. Later waterfalls only rebind unit 0.
        if(!s.fallbound)
        {
            texrecord *dudv = layertexture(water, 5);
            // The same speed as the scroll in drawfallquad, so the distortion moves along with the
            // surface: a height of 256 at scale 1 gives 8 / 256 * 16, half a texture per second.
            queueshaderenv("dudvoffset", true, 1, 0, 8.0f / (dudv->imageheight * water.texscale) * 16 * gametime / 1000.0f, 0, 0);
            setactivetexunit(1);
            glBindTexture(GL_TEXTURE_2D, layertexture(water, 4)->gltex);
            setactivetexunit(2);
            glBindTexture(GL_TEXTURE_2D, dudv->gltex);
            if(glhascubemap && waterfallenv)
            {
                setactivetexunit(3);
                glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, slotenvmaptex(water));
            }
            if(waterfallrefract) bindwaterfallrefractionhook(4, 0);
            else setactivetexunit(0);
            s.fallbound = true;
        }
        if(renderpath && boundshader) applyshaderparams(boundshader, nullptr);
    }
    else
    {
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        glColor4ubv(colour);
        bindshader(stockshaderfogged);
        blending(s, true);
        depthwrites(s, false);
        blackfog(s, true);
    }
    // Unit 0 has to be active again, because usetarget and the bind below act on the active unit.
    setactivetexunit(0);
    usetarget(s, GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, layertexture(water, 1)->gltex);
}

void setuplava(passstate &s)
{
    endbatch(s);
    depthwrites(s, true);
    blending(s, false);
    if(!renderpath && !s.combine)
    {
        setactivetexunit(0);
        // The factor of two means a colour of 0.5 shows the texture at its own brightness.
        setupunitcombine(0, "C * T x 2", nullptr);
        s.combine = true;
    }
    // A triangle wave with a period of two seconds, 0 at the ends and 1 in the middle. At 500 ms,
    // t is 0.25 and p is 0.5, which gives a brightness of 0.75, or 0.6625 with shaders and glare,
    // where the swing is kept small.
    float t = gametime / 2000.0f, p = 1 - 2 * fabsf(t - floorf(t) - 0.5f);
    float c = renderpath && glare ? 0.625f + 0.075f * p : 0.5f + 0.5f * p;
    glColor3f(c, c, c);
    bindshader(glaring ? lookup(lavaglareshader, "lavaglare") : lookup(lavashader, "lava"));
    blackfog(s, false);
}

void lavatexture(passstate &s, texslot &lava, bool topface)
{
    endbatch(s);
    usetarget(s, GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, layertexture(lava, topface ? 0 : 1)->gltex);
}

// the glass set-up for environment map e (0 none)
void setupglass(passstate &s, int e)
{
    // GL keeps the cube map bound while another target is in use, so coming back to the same map
    // only needs the target enabled again.
    if(e && (e != s.envmap || s.target != GL_TEXTURE_CUBE_MAP_ARB))
    {
        endbatch(s);
        usetarget(s, GL_TEXTURE_CUBE_MAP_ARB);
        if(e != s.envmap)
        {
            glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, envmaptexbyid(e));
            s.envmap = e;
        }
        sendcamera(s);
    }
    int mode = !e ? 0 : (renderpath ? 1 : 2);
    // Neighbouring glass quads of the same mode share their set-up and, if the map is also
    // unchanged, their batch.
    if(s.lastmat == matglass && s.glassmode == mode) return;
    endbatch(s);
    blending(s, true);
    resetcombine(s);
    depthwrites(s, false);
    if(mode == 1)
    {
        glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        glColor3f(0, 0.5f, 1);
        bindshader(lookup(glassshader, "glass"));
    }
    else if(mode == 2)
    {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0.8f, 0.9f, 1, 0.25f);
        blackfog(s, false);
    }
    else
    {
        // Plain glass has no texture and only darkens: the background keeps 70% of its red, 85% of
        // its green and all of its blue.
        usetarget(s, 0);
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        glColor3f(0.3f, 0.15f, 0);
        bindshader(stockshaderfoggednotex);
        blackfog(s, true);
    }
    if(renderpath && boundshader) applyshaderparams(boundshader, nullptr);
    s.glassmode = mode;
}

void drawglassquad(const materialquad &q, float offset)
{
    fvec3 cam = camerapos();
    int d = q.orient >> 1;
    for(int k = 0; k < 4; k++)
    {
        float p[3];
        materialquadcorner(q, k, offset, p);
        float t[3] = { p[0] - cam.x, p[1] - cam.y, p[2] - cam.z };
        // Flipping the component along the face's normal turns the ray from the camera into its
        // mirror image. For a horizontal pane 10 below the camera, z goes from -10 to 10, so the
        // lookup points upwards.
        t[d] = -t[d];
        glTexCoord3fv(t);
        glVertex3fv(p);
    }
    extravertcount += 4;
}
} // namespace

// For side faces only, orient 0 to 3: h is the other horizontal axis, and an orient of 4 or 5
// would make it 3, past the end of p. Any kind other than matwater moves at the lava speed.
void drawfallquad(const materialquad &q, texrecord *tex, float scale, float offset, int kind)
{
    float su = 8.0f / (tex->imagewidth * scale), sv = 8.0f / (tex->imageheight * scale);
    float scroll = 16.0f * gametime, phase;
    if(kind == matwater)
    {
        phase = gametime / (renderpath ? 600.0f : 300.0f);
        // Water falls 16 units per second, lava 16 units in three seconds. The scroll is added to
        // z in the texture coordinate, so as it grows the pattern moves down.
        scroll /= 1000;
    }
    else
    {
        phase = gametime / 2000.0f;
        scroll /= 3000;
    }
    // An exposed top follows the waves, between 1.9 and 0.3 below the edge, or stays at 1.1 below
    // without them. A fall that continues reaches 1.9 further down, the wave's lowest point, so no
    // gap opens there.
    float topext = q.flags & fallhasexposedtop ? (vertwater ? 0.8f * sinf(phase) - 1.1f : -1.1f) : 0;
    float bottomext = q.flags & fallcontinuesbelow ? -1.9f : 0;
    int o = q.orient, d = o >> 1, h = d ^ 1;
    // The two sizes swap roles with the axis: on x faces usize is the height, on y faces it is the
    // width.
    int w = d == 0 ? q.vsize : q.usize, t = d == 0 ? q.usize : q.vsize;
    float top = q.o[2] + t + topext, bottom = q.o[2] + bottomext;
    // A positive offset moves the face into the material, against its normal, which keeps it off
    // the plane of the neighbouring surface.
    float inside = float(q.o[d]) + (o & 1 ? -offset : offset);
    const float hs[4] = { float(q.o[h]), float(q.o[h] + w), float(q.o[h] + w), float(q.o[h]) };
    const float zs[4] = { top, top, bottom, bottom };
    for(int k = 0; k < 4; k++)
    {
        float p[3];
        p[d] = inside;
        p[h] = hs[k];
        p[2] = zs[k];
        glTexCoord2f(su * hs[k], sv * (scroll + zs[k]));
        glVertex3fv(p);
    }
    extravertcount += 4;
}

// Sends only four vertices, so the caller must have a quad batch open and its colour set. Sizes
// are stored in 16 bits and would wrap above 65535.
void emitmaterialface(int orient, int x, int y, int z, int usize, int vsize, float offset)
{
    materialquad q;
    memset((void *)&q, 0, sizeof(q));
    q.o[0] = x;
    q.o[1] = y;
    q.o[2] = z;
    q.usize = uint16_t(usize);
    q.vsize = uint16_t(vsize);
    q.orient = uint8_t(orient);
    for(int k = 0; k < 4; k++)
    {
        float p[3];
        materialquadcorner(q, k, offset, p);
        glVertex3fv(p);
    }
    extravertcount += 4;
}

void drawmaterialquads()
{
    int n = gathermaterialquads(gathered);
    // Leaves before any GL state is touched.
    if(!n) return;
    glDisable(GL_CULL_FACE);
    texslot &water = slotbyindex(-matwater, true), &lava = slotbyindex(-matlava, true);
    uint8_t fallcolour[4];
    currentwaterfallcolour(fallcolour);
    fallcolour[3] = 192;
    passstate s;
    // Has to be read before the first switch to black fog, since blackfog restores this copy.
    glGetFloatv(GL_FOG_COLOR, s.fogcolour);
    bool overlay = ineditmode && showmat;
    for(int i = 0; i < n; i++)
    {
        // The overlay reads the back-to-front list in reverse. Near faces come first and write
        // depth, so under the depth test the ones behind them don't add a second tint.
        const materialquad &q = *gathered[overlay ? n - 1 - i : i];
        // Setting bit 7 sends every quad to the tint branch below, whatever its material.
        int m = overlay ? q.material | 0x80 : q.material, orient = q.orient;
        bool same = m == s.lastmat, sameorient = same && orient == s.lastorient;
        (void)sameorient;
        int e = glassenv ? q.envmap : 0;
        if(m & 0x80)
        {
            // The start value -1 has bit 7 set as well, so the sign test is needed for the first
            // quad to get its set-up.
            if(!(s.lastmat & 0x80) || s.lastmat < 0)
            {
                endbatch(s);
                depthwrites(s, true);
                blending(s, true);
                resetcombine(s);
                glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
                usetarget(s, 0);
                bindshader(stockshaderfoggednotex);
                blackfog(s, true);
            }
            // A colour may change inside an open batch, so overlay quads of different materials
            // share one.
            if(!same) overlaycolour(m & 0x7f, false);
            beginbatch(s);
            drawcorners(q, -0.1f);
        }
        else if(m == matlava)
        {
            if(!same) setuplava(s);
            // The texture depends only on top or side. Going from orient 1 to 3 keeps the binding
            // and the batch, while 3 to 5 needs the other layer.
            if(!sameorient && (!same || s.lastorient == 5 || orient == 5 || s.lastorient < 0)) lavatexture(s, lava, orient == 5);
            if(orient == 5)
            {
                if(!vertwater) beginbatch(s);
                if(lava.layers.length() > 0) drawlavatophook(q, layertexture(lava, 0), lava.texscale);
            }
            else
            {
                beginbatch(s);
                if(lava.layers.length() > 1) drawfallquad(q, layertexture(lava, 1), lava.texscale, 0.1f, matlava);
            }
        }
        else if(m == matglass)
        {
            setupglass(s, e);
            beginbatch(s);
            if(e)
            {
                if(renderpath) glNormal3fv(quadnormals[orient]);
                drawglassquad(q, 0.1f);
            }
            else drawcorners(q, 0.1f);
        }
        else if(m == matwater)
        {
            if(!same) setupwaterfall(s, water, fallcolour);
            beginbatch(s);
            if(renderpath && glhascubemap && waterfallenv) glNormal3fv(quadnormals[orient]);
            if(water.layers.length() > 1) drawfallquad(q, layertexture(water, 1), water.texscale, 0.1f, matwater);
        }
        // Updated only after drawing, because the set-ups above compare with the previous quad.
        s.lastmat = m;
        s.lastorient = orient;
    }
    // The batch must be closed first, as the state calls that follow are not allowed inside it.
    endbatch(s);
    depthwrites(s, true);
    blending(s, false);
    resetcombine(s);
    blackfog(s, false);
    if(overlay)
    {
        if(renderpath) useshader(stockshaderfoggednotex);
        usetarget(s, 0);
        drawshowmatoverlay(gathered.items, n);
    }
    glEnable(GL_CULL_FACE);
    usetarget(s, GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    // The pass binds textures with direct GL calls, so bindings remembered from before it no
    // longer hold.
    forgetboundtextures();
}
