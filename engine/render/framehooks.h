// The one table through which the frame and the world passes call the parts drawn by others: effects
// (dynamic lights, sky, water, decals, grass, material surfaces, particles, depth effect), the shadow
// map, environment maps, render targets (glare), the post-process, models, the GUI and the editor.
// Every default does nothing (and answers "nothing there"), so the frame runs before those parts exist; each part installs its slots at start-up and a test may install recording ones.
#pragma once
#include "engine/core/wiring.h"
#include "common/geom.h"

struct queryslot;
struct worldentity;
struct geomchunk;

struct framehooks
{
    // ---- effects ----
    // right after the camera: expire dynamic lights, let the game add its own
    void (*agedynlights)();
    // before the world: whether the sky is drawn first (explicit sky faces, edit mode, small sky area)
    bool (*skybeforeworld)();
    // the sky box, cloud box and cloud layer; first is true when drawn before the world
    void (*drawskylayers)(int farplane, bool first);
    // after the world geometry: this frame's visible water surfaces into reflection slots
    void (*gatherwatersurfaces)();
    // renders each used reflection slot (through renderreflectscene)
    void (*drawreflectiontargets)();
    // the transparent passes after the game objects, in this order
    void (*drawdecals)(int time);
    void (*drawwatersurfaces)();
    void (*drawgrasspass)();
    void (*drawmaterialquads)();
    void (*drawparticles)();
    // the depth-effect target (soft particles) and its debug view
    void (*updatedepthfx)();
    void (*showdepthfxdebug)();
    // water reflection slots filled this frame (statistics "rp")
    int (*reflectionslots)();
    // the chunk's dynamic-light mask for this frame, and the lights' shader parameters for the chunk
    void (*assignvalights)(geomchunk *chunk);
    int (*bindvalights)(geomchunk *chunk, const int origin[3]);
    // the list of lights worth drawing this frame, before the first chunk of a world pass
    void (*collectvisiblelights)();

    // ---- shadow map ----
    // renders the shadow-map target (before the view without framebuffer objects)
    void (*shadowmappass)();
    void (*showshadowmapdebug)();
    // whether a chunk receives the shadow this frame; the receiver state of the texture units
    bool (*isshadowmapreceiver)(geomchunk *chunk);
    void (*pushshadowmap)();
    void (*adjustshadowmaporigin)(const int origin[3], float scale);
    void (*popshadowmap)();

    // ---- environment maps ----
    // the GL zede-map texture of an environment-map id (0 none)
    unsigned (*envmaptexture)(int id);

    // ---- render targets ----
    // fits, creates and renders the glare target (its content is drawglarescene) and blurs it
    void (*updateglaretarget)(int size, int blurradius, float blursigma);
    // the glare target's render texture (0 none), its view size and whether it is a rectangle texture
    unsigned (*glaretexture)(int &width, int &height, bool &rectangle);
    // releases the glare target's GL objects (GL reset, glaresize change)
    void (*releaseglaretarget)();
    // the full-screen post-process shader over the finished view
    void (*fullscreenshaderpass)(int width, int height);

    // ---- models ----
    // the map-model pass: open batching, the query the next instances belong to, its end, the draw
    void (*openmodelbatch)();
    void (*attachmodelquery)(queryslot *query);
    void (*flushmodelquery)();
    void (*flushmodelbatches)();
    // one map-model instance of the map-model table row index (drawmodelinstance of the model layer)
    void (*drawmapmodel)(worldentity *e, int index, int animcode, const fvec3 &pos, float yaw, float pitch, int flags,
                         int basetime);

    // ---- GUI ----
    // the 3D and 2D GUI windows after the view ("default" shader bound, 2D texturing on)
    void (*renderguiwindows)();
    // whether a 2D window takes the pointer this frame, and the pointer in 0..1 screen units
    bool (*guipointerhit)();
    void (*readguicursor)(float &x, float &y);
    // how far below the screen centre 2D windows may reach
    void (*setgui2dextent)(float fraction);

    // ---- editor ----
    // the edit cursor and selection (wireframe, depth writes off), in edit mode unless hidehud
    void (*updateeditcursor)();
    // the recent-texture strip, every frame
    void (*drawtexturestrip)(int width, int height);
    // leaf cells inside the selection (-n: inside one cell n times the grid size)
    int (*selectioncellcount)();
};
extern framehooks framehook;
// which programs fill the table and which of its slots may stay at their defaults (engine/core/wiring.h)
inline constexpr wiringneeds framehookwiring = { wiredclient, nullptr, "" };
// every slot back to its default (tests)
void resetframehooks();
// whether a sky part has installed its layers (without one the frame clears to the fog colour)
bool skyinstalled();
