// The order of the program's lifecycle events: who runs when, in one table. A part registers its
// listener by the name of its place (engine/core/lifecycle.h); a listener without a place here is
// refused. The table is constant-initialised, so registration from static initialisers finds it filled.
// Every event runs only in the client (the dedicated server has no window, no effects and no map of
// its own), so every place is needed there and nowhere else.
#include "engine/core/lifecycle.h"

lifeplace lifecycleorder[] = {
    // "init: gl: effects": first the parts' frame slots, whose tables are filled here rather than at static
    // initialisation (the shadow map's also switches on the settings the shaders are made with); then the
    // standard shaders; then the particles and the decals, which look their shaders up when they are set up
    { lifeloadeffects, "sky", wiredclient },          // engine/fx/skyhooks.cpp: the sky's frame slots
    { lifeloadeffects, "surfaces", wiredclient },     // engine/fx/surfacehooks.cpp: lights, materials, grass, water
    { lifeloadeffects, "depthfx", wiredclient },      // engine/fx/depthfx.cpp: soft explosions
    { lifeloadeffects, "envmaps", wiredclient },      // engine/render/envmaps.cpp
    { lifeloadeffects, "glare", wiredclient },        // engine/render/glaretarget.cpp
    { lifeloadeffects, "shadowmap", wiredclient },    // engine/render/shadowmap.cpp
    { lifeloadeffects, "shaders", wiredclient },      // engine/render/shaderhooks.cpp: data/stdshader.cfg
    { lifeloadeffects, "particles", wiredclient },    // engine/fx/particlehooks.cpp: renderers and textures
    { lifeloadeffects, "decals", wiredclient },       // engine/fx/decalsgl.cpp: the banks and their textures
    { lifeloadeffects, "editview", wiredclient },     // engine/edit/editview.cpp: the editor's frame slots
    { lifeloadeffects, "gameservices", wiredclient }, // engine/main/clientservices.cpp: the game module's services

    // resetgl, first half: every GL object goes while its context still exists, the tables that own them
    // stay; the shaders last, then the frame's temporary switches
    { lifereleasegl, "frame", wiredclient },     // engine/render/renderframe.cpp: the world's chunks and queries
    { lifereleasegl, "particles", wiredclient }, // the particle renderers' GL objects
    { lifereleasegl, "models", wiredclient },    // engine/model/modelclient.cpp
    { lifereleasegl, "textures", wiredclient },  // engine/client/video.cpp: textures and texture slots
    { lifereleasegl, "envmaps", wiredclient },   // the sky's environment map and every capture, with the textures
    { lifereleasegl, "lightmaps", wiredclient }, // engine/render/renderframe.cpp: the lightmap textures
    { lifereleasegl, "shadowmap", wiredclient }, // the shadow map's target
    { lifereleasegl, "surfaces", wiredclient },  // the water's reflection buffers
    { lifereleasegl, "glare", wiredclient },     // the glare target
    { lifereleasegl, "depthfx", wiredclient },   // the depth effect's target
    { lifereleasegl, "shaders", wiredclient },   // every shader's GL objects, after the other releases
    { lifereleasegl, "switches", wiredclient },  // engine/render/renderframe.cpp: the frame's temporary switches

    // resetgl, second half, in the new GL context: the shaders are compiled anew, every texture comes back
    // from its file, and only then the lighting and the world's geometry, rebuilt as for a loaded map so
    // that the environment maps are made again from the sky's textures and the world
    { liferestoregl, "shaders", wiredclient },
    { liferestoregl, "textures", wiredclient },
    { liferestoregl, "frame", wiredclient }, // lightmaps, lighting and the world's geometry

    // a new or loaded map, after the map settings went back to their defaults
    { lifemapreset, "sounds", wiredclient },        // engine/client/sound.cpp: map-sound channels
    { lifemapreset, "surfaces", wiredclient },      // the water's buffers
    { lifemapreset, "lightmaps", wiredclient },     // engine/world/mapfile.cpp: the lightmap pages
    { lifemapreset, "pvs", wiredclient },           // engine/world/mapfile.cpp: the visibility data
    { lifemapreset, "particles", wiredclient },     // every live particle
    { lifemapreset, "decals", wiredclient },        // every decal
    { lifemapreset, "sleeps", wiredclient },        // engine/world/mapfile.cpp: the sleeps the map set up
    { lifemapreset, "editselection", wiredclient }, // engine/edit/undo.cpp: the selection and the undo lists
    { lifemapreset, "entityedit", wiredclient },    // engine/edit/entedit.cpp: the entity hover and drag
    { lifemapreset, "modelnames", wiredclient },    // engine/model/mapmodels.cpp: names that failed to load

    // after quit, once the server's host is gone: the world, the script state, the models, then sound
    { lifeshutdown, "worldcells", wiredclient }, // engine/client/mainloop.cpp: the world's root cells
    { lifeshutdown, "idents", wiredclient },     // engine/client/mainloop.cpp: the script identifiers
    { lifeshutdown, "bindings", wiredclient },   // engine/client/mainloop.cpp: the key bindings
    { lifeshutdown, "models", wiredclient },     // engine/model/modelclient.cpp: the model cache
    { lifeshutdown, "sound", wiredclient },      // engine/client/mainloop.cpp: the Mumble link and sound
};
const int lifecycleplaces = sizeof(lifecycleorder) / sizeof(lifecycleorder[0]);
