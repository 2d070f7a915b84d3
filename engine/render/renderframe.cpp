/*
 * Draws the client's 3D frame and the extra scenes that feed it: the glare source, water
 * reflections and refractions, and environment-map faces. renderframe sets up camera, fog and
 * projection, draws the world, then objects, blended layers and weapon, and ends with the
 * overlays. The passes talk through shared globals such as reflecting, reflectside, glaring,
 * envmapping and viewcamera, so each scene sets its own and puts them back before returning.
 * installframe hooks all this into the client and the GL reset at program start.
 */
#include "engine/render/renderframe.h"
#include "engine/core/lifecycle.h"
#include <cmath>
#include "engine/client/clientstages.h"
#include "engine/client/mainloop.h"
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/framehooks.h"
#include "engine/render/glare.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/glcaps.h"
#include "engine/render/hudoverlay.h"
#include "engine/render/shader.h"
#include "engine/render/worldpass.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/lightmaps.h"
#include "engine/world/maphooks.h"
#include "engine/world/octree.h"
#include "engine/ui/gui.h"

// Read only when there are no framebuffer objects: the first frame after a reset sets it and skips
// the offscreen passes.
bool offscreenfxready = false;
bool inshadowpass = false;

void resetoffscreenfx() { offscreenfxready = false; }

// the shadow map's own setting (its part registers it)
static bool shadowmapon() { return intvarvalue("shadowmap") != 0; }
static bool editwireframe() { return ineditmode && wireframe; }

static void usedefaultshader() { useshader(stockshaderdefault); }
static void usenotextureshader() { useshader(stockshadernotexture); }

// Shared by the main view and the offscreen scenes. Draws made for a shadow map do not count as
// the objects having been drawn.
void gameobjectspass()
{
    if(activegameclient) activegameclient->drawgameobjects();
    if(!inshadowpass) gameobjectsdrawn = true;
}

void cameraliquid(const fvec3 &pos, int &fogmat, int &abovemat, float &blend, float &liquidtop)
{
    const float p[3] = { pos.x, pos.y, pos.z };
    fogmat = materialat(p) & matvolume;
    abovemat = matair;
    blend = 1;
    liquidtop = pos.z;
    if(fogmat != matwater && fogmat != matlava) return;
    int x = (int)pos.x, y = (int)pos.y, z = (int)pos.z;
    while(z < worldspan)
    {
        octcube &c = findcube(x, y, z, 0);
        int m = cellmaterial(c) & matvolume;
        if(m != fogmat)
        {
            abovemat = m == matwater || m == matlava ? m : matair;
            break;
        }
        // Jumps to the top of the cell just found, so a large cell costs one step. A column that
        // is liquid up to the world's edge ends the loop with air above.
        z = lastfoundcube[2] + lastfoundcube[3];
    }
    liquidtop = (float)z;
    if(pos.z < z - 0.1f) blend = std::min(1.0f, z - 0.1f - pos.z);
    else
    {
        // Within 0.1 of the surface the position already counts as being in what lies above.
        fogmat = abovemat;
        blend = 1;
    }
}

// the first-person weapon with its own field of view
static void drawweapon()
{
    physbody *player = camerasubject();
    // Only the player's own first-person view shows the weapon; a detached camera, another body's
    // view or a mirror image does not.
    if(!activegameclient || viewbody() != player || cameradetached || reflecting) return;
    setprojection(curhudgunfov, aspect, farplane);
    activegameclient->drawviewweapon();
    // The 3D GUI windows come later and lie over the weapon, but their frames test the depth buffer to
    // show faintly where the world stands in front of them: the weapon, held at arm's length, would
    // count as such a wall. So the weapon is drawn once more into depth alone, at the far plane, and
    // leaves no depth of its own behind.
    GLboolean colourmask[4];
    // The caller's colour mask is saved, since this pass needs colour off and must put back
    // whatever was set.
    glGetBooleanv(GL_COLOR_WRITEMASK, colourmask);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Every fragment now has depth 1, which a normal test would reject against the nearer depth
    // the weapon just wrote.
    glDepthFunc(GL_ALWAYS);
    glDepthRange(1, 1);
    activegameclient->drawviewweapon();
    glDepthRange(0, 1);
    glDepthFunc(GL_LESS);
    glColorMask(colourmask[0], colourmask[1], colourmask[2], colourmask[3]);
    // Later passes rely on the view's projection, so fovy and aspect must still hold the values of
    // this frame.
    setprojection(fovy, aspect, farplane);
}

static void resetframestatistics()
{
    extravertcount = 0;
    renderstats.extrachunkverts = 0;
    renderstats.modelverts = 0;
    renderstats.drawcalls = 0;
    renderstats.texbatches = 0;
}

void renderframe(int w, int h)
{
    // Queries need both the capability and the loaded function; the test is repeated each frame.
    occlusionqueries = glhasocclusion && glfn.genqueries;
    usedefaultshader();
    recomputecamera();
    framehook.agedynlights();

    aspect = (float)w / h;
    // curfov is horizontal, and the vertical angle follows from the aspect: 90 degrees at 4:3
    // gives about 73.7.
    fovy = 2 * atan2f(tanf(curfov / 2 * 0.017453292f), aspect) / 0.017453292f;

    physbody *v = viewbody();
    fvec3 eye = v ? v->pos : fvec3();
    int fogmat, abovemat;
    float fogblend, liquidtop, causticsblend = 0;
    cameraliquid(eye, fogmat, abovemat, fogblend, liquidtop);
    if(fogmat == matwater || fogmat == matlava)
    {
        // Under water, caustics start 1.1 below the surface. With shaders they fade in over one
        // unit: a surface at 100 and an eye at 98.4 give 0.5. The fixed-function path shows them
        // at full strength at once.
        if(caustics && fogmat == matwater && eye.z < liquidtop - 1.1f)
            causticsblend = renderpath ? std::min(1.0f, liquidtop - 1.1f - eye.z) : 1;
        setfog(fogmat, abovemat, fogblend);
        // The view sways under liquid, field of view and aspect in opposite phase. Below air the
        // sway shrinks with fogblend, so the view does not jump as the eye comes out.
        float amp = abovemat == matair ? fogblend : 1, s = gametime / 1000.0f;
        fovy += 2 * amp * sinf(s);
        aspect += 0.1f * amp * sinf(s + 3.14159265f);
    }
    else setfog(matair);

    farplane = 2 * worldspan;
    setprojection(fovy, aspect, farplane);
    setcameramatrix();
    readviewmatrices();

    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, editwireframe() ? GL_LINE : GL_FILL);
    resetframestatistics();

    // Without framebuffer objects these passes run before the clear below, so what they leave in
    // the window does not reach the main view.
    if(!glhasfbo)
    {
        if(offscreenfxready)
        {
            glaretexturepass();
            framehook.updatedepthfx();
            framehook.drawreflectiontargets();
        }
        else offscreenfxready = true;
    }

    cullgeomchunks(curfov, fovy);
    if(shadowmapon() && !glhasfbo) framehook.shadowmappass();

    // without a sky the fog colour is the background
    bool clearcolour = editwireframe() || !skyinstalled();
    // A sky covers the whole background, so colour is normally left uncleared. Wireframe leaves
    // gaps between its lines, where the last frame would show through.
    glClear(GL_DEPTH_BUFFER_BIT | (glhasstencil ? GL_STENCIL_BUFFER_BIT : 0) | (clearcolour ? GL_COLOR_BUFFER_BIT : 0));

    // Exactly one of the two sky calls runs: behind the world before it is drawn, or after it into
    // what the world left open.
    bool skyfirst = framehook.skybeforeworld();
    if(skyfirst) framehook.drawskylayers(farplane, true);
    worldgeometrypass(causticsblend, false);
    if(ineditmode && !wireframe && outline) editoutlinepass();
    framehook.gatherwatersurfaces();
    if(!skyfirst) framehook.drawskylayers(farplane, false);
    mapmodelpass();
    gameobjectspass();

    // With framebuffer objects the offscreen passes can wait until the world and objects are
    // drawn, but must precede the water surfaces and the glare overlay.
    if(glhasfbo)
    {
        glaretexturepass();
        framehook.updatedepthfx();
        framehook.drawreflectiontargets();
    }

    framehook.drawdecals(gamestep);
    framehook.drawwatersurfaces();
    framehook.drawgrasspass();
    framehook.drawmaterialquads();
    framehook.drawparticles();

    drawweapon();

    // The overlays are flat screen quads that neither fog nor face culling may touch; both are
    // switched on again at the end.
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);

    glareoverlaypass();
    framehook.fullscreenshaderpass(w, h);

    usedefaultshader();
    framehook.renderguiwindows();

    glDisable(GL_TEXTURE_2D);
    usenotextureshader();

    drawhudoverlay(w, h, fogmat, fogblend, abovemat);

    glEnable(GL_CULL_FACE);
    glEnable(GL_FOG);
    // gameobjectspass set this during the frame, so it is cleared for the next one.
    gameobjectsdrawn = false;
}

// Draws the scene again with glaring set, as the source of the glare texture. Fog is turned black
// so that distant surfaces fade out instead of adding light. The old fog values are read first and
// put back at the end, because the main view continues with them.
void drawglarescene()
{
    reflectside = -1;
    glaring = true;
    GLfloat start, end, colour[4];
    glGetFloatv(GL_FOG_START, &start);
    glGetFloatv(GL_FOG_END, &end);
    glGetFloatv(GL_FOG_COLOR, colour);
    // Fog starts at about an eighth of its end distance: a fog of 4000 gives (4000 + 64) / 8 =
    // 508.
    glFogf(GL_FOG_START, (float)((fog + 64) / 8));
    glFogf(GL_FOG_END, (float)fog);
    static const GLfloat black[4] = { 0, 0, 0, 1 };
    glFogfv(GL_FOG_COLOR, black);

    glClearColor(0, 0, 0, 1);
    // When the sky takes part in the glare it covers the background, so only depth needs clearing.
    glClear(GL_DEPTH_BUFFER_BIT | (skyboxglare ? 0 : GL_COLOR_BUFFER_BIT));

    worldgeometrypass(0, false);
    if(skyboxglare) framehook.drawskylayers(farplane, false);
    renderreflectedmapmodels();
    gameobjectspass();
    framehook.drawwatersurfaces();
    framehook.drawmaterialquads();
    framehook.drawparticles();
    drawweapon();

    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogfv(GL_FOG_COLOR, colour);
    reflectside = 0;
    glaring = false;
}

// Draws what the water at height z shows: the mirrored world, or with refract the world seen
// through the surface. A negative z means there is no plane, so nothing is clipped. The globals
// set here steer the passes called below and must be reset before returning.
void renderreflectscene(float z, bool refract, bool clear)
{
    uint8_t rgb[3];
    liquidcolour(matwater, rgb);
    float colour[4] = { rgb[0] / 256.0f, rgb[1] / 256.0f, rgb[2] / 256.0f, 1 };
    // Without water fog there is nothing to see through, so the target is just filled with the
    // water's colour.
    if(refract && !waterfog)
    {
        glClearColor(colour[0], colour[1], colour[2], colour[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    physbody *v = viewbody();
    float camz = v ? v->pos.z : 0;
    reflectz = z < 0 ? 1e16f : z;
    reflecting = !refract;
    // The sign names the side to keep when refracting: with water at 512 and the camera at 600 it
    // is -1, the part below; from under water it is 1, the part above. Reflections use 0.
    reflectside = !refract ? 0 : (z < 0 || camz >= z ? -1 : 1);
    // In this mode the alpha channel carries the fade, which is why the colour masks further down
    // guard it.
    reflectfading = renderpath && intvarvalue("waterrefract") && intvarvalue("waterfade") && glhasfbo && z >= 0;
    bool fogoff = false;
    // Water fog applies only when looking down through a surface. Shaders compute it themselves;
    // the fixed-function path does so by setting, with GL fog off meanwhile.
    if(reflectside < 0 && z >= 0)
    {
        if(renderpath) refractfogging = true;
        else if(intvarvalue("refractfog"))
        {
            refractfogging = true;
            fogoff = true;
            glDisable(GL_FOG);
        }
    }

    GLfloat start, end, oldcolour[4];
    glGetFloatv(GL_FOG_START, &start);
    glGetFloatv(GL_FOG_END, &end);
    glGetFloatv(GL_FOG_COLOR, oldcolour);
    if(!fogoff)
    {
        if(refractfogging)
        {
            glFogf(GL_FOG_START, 0);
            glFogf(GL_FOG_END, (float)waterfog);
            glFogfv(GL_FOG_COLOR, colour);
        }
        else
        {
            glFogf(GL_FOG_START, (float)((fog + 64) / 8));
            glFogf(GL_FOG_END, (float)fog);
            float air[4] = { ((fogcolour >> 16) & 0xFF) / 255.0f, ((fogcolour >> 8) & 0xFF) / 255.0f, (fogcolour & 0xFF) / 255.0f,
                             1 };
            glFogfv(GL_FOG_COLOR, air);
        }
    }

    if(clear)
    {
        glClearColor(colour[0], colour[1], colour[2], colour[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Mirrors heights about the plane: with z = 100, a point at 130 is drawn at 70. The negative
    // scale reverses the winding of every face, so the culled side must change as well.
    if(reflecting)
    {
        glPushMatrix();
        glTranslatef(0, 0, 2 * z);
        glScalef(1, 1, -1);
        glCullFace(GL_BACK);
    }
    bool clipped = false;
    if(reflectclip && z >= 0)
    {
        // reflectclip counts quarter units, so 6 moves the clip plane by 1.5. The shift keeps a
        // strip beyond the surface, which hides gaps along the water's edge.
        float d = reflectclip / 4.0f, c;
        float plane[4];
        if(reflectside < 0)
        {
            // Keeps what lies below c. The shift is dropped when the camera is so close that the
            // plane would reach it.
            c = z + d < camz ? z + d : z;
            plane[0] = 0;
            plane[1] = 0;
            plane[2] = -1;
            plane[3] = c;
        }
        else
        {
            c = z - d;
            if(camz >= c && camz <= z + 4) c = z;
            // The plane acts on heights already mirrored: with z = 100 and c = 98.5 it becomes
            // 101.5, and what was above the water is now below it.
            if(reflecting) c = 2 * z - c;
            if(reflectside > 0)
            {
                plane[0] = 0;
                plane[1] = 0;
                plane[2] = 1;
                plane[3] = -c;
            }
            else
            {
                plane[0] = 0;
                plane[1] = 0;
                plane[2] = -1;
                plane[3] = c;
            }
        }
        // The clip plane is built into a projection matrix, which replaces the normal one. The
        // pushed matrix must be popped once for each push, on the same matrix stack.
        setclipmatrix(plane[0], plane[1], plane[2], plane[3], clipmatrix);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadMatrixf(clipmatrix);
        glMatrixMode(GL_MODELVIEW);
        clipped = true;
    }

    reflectedgeometrypass(reflectside < 0 && z >= 0 && caustics, refractfogging);

    // Sky is skipped only when looking down into water. It is drawn with the normal projection,
    // since the clip plane could cut it away, and the clipped one is then loaded again.
    if(reflecting || reflectside > 0 || z < 0)
    {
        if(reflectfading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if(clipped)
        {
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
        }
        framehook.drawskylayers(farplane, false);
        if(clipped)
        {
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadMatrixf(clipmatrix);
            glMatrixMode(GL_MODELVIEW);
        }
    }
    // From here on alpha is locked, so objects and particles do not overwrite the fade left by the
    // geometry.
    if(reflectfading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    if(reflectmms) renderreflectedmapmodels();
    gameobjectspass();
    if(refractfogging) planarfogparams(1, z, false);
    // Reflections have side 0 and so go without grass.
    if(reflectside) framehook.drawgrasspass();
    // The main view passes gamestep here; a step of 0 keeps this extra pass from counting the
    // frame's time again.
    framehook.drawdecals(0);
    framehook.drawmaterialquads();
    framehook.drawparticles();
    if(reflectfading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if(refractfogging) planarfogparams(0, 0, false);

    if(clipped)
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    if(reflecting)
    {
        glPopMatrix();
        glCullFace(GL_FRONT);
    }
    // The other case is fixed-function water fog, where GL fog was only switched off and its
    // values were left alone, so enabling it is enough.
    if(renderpath || !refractfogging)
    {
        glFogf(GL_FOG_START, start);
        glFogf(GL_FOG_END, end);
        glFogfv(GL_FOG_COLOR, oldcolour);
    }
    else glEnable(GL_FOG);

    // Back to the values of a plain view; a leftover flag would make the main view draw as a
    // reflection.
    reflectz = 1e16f;
    reflectside = 0;
    refractfogging = reflectfading = reflecting = false;
}

// Draws one square face of an environment map as seen from origin. Only sky, world geometry and
// map models take part, without game objects, water surfaces or particles. The view moves by
// pointing viewcamera at a private body, and the caller's camera is put back at the end.
void renderenvcubeface(int size, const fvec3 &origin, float yaw, float pitch, const envcubeface &face)
{
    (void)size;
    physbody *saved = viewcamera;
    envmapping = true;
    static physbody *envcamera = nullptr;
    if(!envcamera) envcamera = new physbody;
    // One body is allocated on first use and kept. Copying the player, when there is one, fills
    // the fields not set below; the motion is then removed so that the camera stands still.
    if(physbody *player = camerasubject()) *envcamera = *player;
    envcamera->velocity = envcamera->fallvelocity = fvec3();
    envcamera->forwardmove = envcamera->sidemove = 0;
    envcamera->bodyrole = bodycamera;
    envcamera->pos = origin;
    envcamera->yaw = yaw;
    envcamera->pitch = pitch;
    envcamera->roll = 0;
    viewcamera = envcamera;

    usedefaultshader();
    const float p[3] = { origin.x, origin.y, origin.z };
    int m = materialat(p) & matvolume;
    setfog(m == matwater || m == matlava ? m : matair, 0, 1);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Six faces of 90 degrees and aspect 1 cover all directions. Flips and swaps go into the
    // projection, so the image comes out already turned the way the face needs it.
    setprojection(90, 1, 2 * worldspan, face.flipx != 0, face.flipy != 0, face.swapxy != 0);
    setcameramatrix();

    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    resetframestatistics();
    cullgeomchunks(90, 90);
    bool skyfirst = framehook.skybeforeworld();
    if(skyfirst) framehook.drawskylayers(farplane, true);
    worldgeometrypass(0, false);
    if(!skyfirst) framehook.drawskylayers(farplane, false);
    mapmodelpass();

    glDisable(GL_TEXTURE_2D);
    envmapping = false;
    viewcamera = saved;
}

// the frame of the client: the view follows the local player
static physbody *localsubject() { return localplayer; }
// The hooks take a function, so this wraps the variable and hands out its value at the time of the
// call.
static fvec3 crosshairworldpoint() { return worldpos; }

// the GL reset: the world's chunks, queries and lightmap textures go, and come back built for the new
// context once the textures are back
static void restoreframegl()
{
    uploadlightmaps();
    // the lighting comes back as it was: entities shaded, a map without lightmaps drawn bright
    maphook.refreshlighting();
    // as for a loaded map: the reset deleted the sky's environment map and every capture, and only the
    // load flag makes them again (from the sky's textures, just uploaded, and from the new chunks)
    rebuildgeometry(true);
}

// Runs while statics are initialised; the returned 0 serves only to give the static below a value.
// On a GL reset three listeners release chunks, lightmaps and GL switches, and one restores the
// frame's share.
static int installframe()
{
    addlistener(lifereleasegl, "frame", releasechunkresources);
    addlistener(lifereleasegl, "lightmaps", freelightmaptextures);
    addlistener(lifereleasegl, "switches", resetglsetup);
    addlistener(liferestoregl, "frame", restoreframegl);
    camerasubject = localsubject;
    clientstage.renderframe = renderframe;
    clientstage.computeviewaim = computeviewaim;
    clientstage.crosshairpoint = crosshairworldpoint;
    guienv.crosshairpoint = crosshairworldpoint;
    return 0;
}
static int frameinstalled = installframe();
