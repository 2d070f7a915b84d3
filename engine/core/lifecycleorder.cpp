// The order of the program's lifecycle events: who runs when, in one table. A part registers its
// listener by the name of its place (engine/core/lifecycle.h); a listener without a place here is
// refused. The table is constant-initialised, so registration from static initialisers finds it filled.
// Every event runs only in the client (the dedicated server has no window, no effects and no map of
// its own), so every place is needed there and nowhere else.
#include "engine/core/lifecycle.h"

lifeplace lifecycleorder[] = {
    // "init: gl: effects": the frame's tables are filled here rather than at static initialisation
    { lifeloadeffects, "sky", wiredclient },          // engine/fx/skyhooks.cpp: the sky's frame slots
    { lifeloadeffects, "particles", wiredclient },    // engine/fx/particlehooks.cpp: renderers and textures
    { lifeloadeffects, "surfaces", wiredclient },     // engine/fx/surfacehooks.cpp: lights, materials, grass, water
    { lifeloadeffects, "decals", wiredclient },       // engine/fx/decalsgl.cpp: the banks and their textures
    { lifeloadeffects, "depthfx", wiredclient },      // engine/fx/depthfx.cpp: soft explosions
    { lifeloadeffects, "envmaps", wiredclient },      // engine/render/envmaps.cpp
    { lifeloadeffects, "glare", wiredclient },        // engine/render/glaretarget.cpp
    { lifeloadeffects, "shadowmap", wiredclient },    // engine/render/shadowmap.cpp
    { lifeloadeffects, "shaders", wiredclient },      // engine/render/shaderhooks.cpp: data/stdshader.cfg
    { lifeloadeffects, "editview", wiredclient },     // engine/edit/editview.cpp: the editor's frame slots
    { lifeloadeffects, "gameservices", wiredclient }, // engine/main/clientservices.cpp: the game module's services

    // resetgl, first half: the later parts' GL objects, then the textures, the shaders last
    { lifereleasegl, "models", wiredclient }, // engine/model/modelclient.cpp
    { lifereleasegl, "shadowmap", wiredclient },
    { lifereleasegl, "envmaps", wiredclient },
    { lifereleasegl, "frame", wiredclient }, // engine/render/renderframe.cpp: chunks, queries, lightmaps
    { lifereleasegl, "depthfx", wiredclient },
    { lifereleasegl, "surfaces", wiredclient }, // the water's buffers
    { lifereleasegl, "particles", wiredclient },
    { lifereleasegl, "textures", wiredclient }, // engine/client/video.cpp
    { lifereleasegl, "shaders", wiredclient },  // every shader's GL objects, after the other releases

    // resetgl, second half, in the new GL context: the shaders are compiled anew, every texture comes back
    // from its file, and only then the lighting and the world's geometry, rebuilt as for a loaded map so
    // that the environment maps are made again from the sky's textures and the world
    { liferestoregl, "shaders", wiredclient },
    { liferestoregl, "textures", wiredclient },
    { liferestoregl, "frame", wiredclient }, // lightmaps, lighting and the world's geometry

    // a new or loaded map
    { lifemapreset, "sounds", wiredclient },     // engine/client/sound.cpp: map-sound channels
    { lifemapreset, "modelnames", wiredclient }, // engine/model/mapmodels.cpp: names that failed to load
    { lifemapreset, "decals", wiredclient },
    { lifemapreset, "surfaces", wiredclient }, // the water's buffers
    { lifemapreset, "particles", wiredclient },
    { lifemapreset, "editselection", wiredclient }, // engine/edit/undo.cpp: the selection and the undo lists
    { lifemapreset, "entityedit", wiredclient },    // engine/edit/entedit.cpp: the entity selection

    // after quit
    { lifeshutdown, "models", wiredclient },     // engine/model/modelclient.cpp: the model cache
    { lifeshutdown, "worldcells", wiredclient }, // engine/client/mainloop.cpp: the world's root cells
};
const int lifecycleplaces = sizeof(lifecycleorder) / sizeof(lifecycleorder[0]);
