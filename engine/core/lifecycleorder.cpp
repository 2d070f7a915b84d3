// The order of the program's lifecycle events: who runs when, in one table. A part registers its
// listener by the name of its place (engine/core/lifecycle.h); a listener without a place here is
// refused. The table is constant-initialised, so registration from static initialisers finds it filled.
#include "engine/core/lifecycle.h"

lifeplace lifecycleorder[] = {
    // "init: gl: effects": the frame's tables are filled here rather than at static initialisation
    { lifeloadeffects, "sky", nullptr },          // engine/fx/skyhooks.cpp: the sky's frame slots
    { lifeloadeffects, "particles", nullptr },    // engine/fx/particlehooks.cpp: renderers and textures
    { lifeloadeffects, "surfaces", nullptr },     // engine/fx/surfacehooks.cpp: lights, materials, grass, water
    { lifeloadeffects, "decals", nullptr },       // engine/fx/decalsgl.cpp: the banks and their textures
    { lifeloadeffects, "depthfx", nullptr },      // engine/fx/depthfx.cpp: soft explosions
    { lifeloadeffects, "envmaps", nullptr },      // engine/render/envmaps.cpp
    { lifeloadeffects, "glare", nullptr },        // engine/render/glaretarget.cpp
    { lifeloadeffects, "shadowmap", nullptr },    // engine/render/shadowmap.cpp
    { lifeloadeffects, "shaders", nullptr },      // engine/render/shaderhooks.cpp: data/stdshader.cfg
    { lifeloadeffects, "editview", nullptr },     // engine/edit/editview.cpp: the editor's frame slots
    { lifeloadeffects, "gameservices", nullptr }, // engine/main/clientservices.cpp: the game module's services

    // resetgl, first half: the later parts' GL objects, then the textures, the shaders last
    { lifereleasegl, "models", nullptr }, // engine/model/modelclient.cpp
    { lifereleasegl, "shadowmap", nullptr },
    { lifereleasegl, "envmaps", nullptr },
    { lifereleasegl, "frame", nullptr }, // engine/render/renderframe.cpp: chunks, queries, lightmaps
    { lifereleasegl, "depthfx", nullptr },
    { lifereleasegl, "surfaces", nullptr }, // the water's buffers
    { lifereleasegl, "particles", nullptr },
    { lifereleasegl, "textures", nullptr }, // engine/client/video.cpp
    { lifereleasegl, "shaders", nullptr },  // every shader's GL objects, after the other releases

    // resetgl, second half: the shaders are defined and compiled anew first thing in the new context
    { liferestoregl, "shaders", nullptr },
    { liferestoregl, "frame", nullptr },    // lightmaps, lighting and the world's geometry
    { liferestoregl, "textures", nullptr }, // every texture from its file

    // a new or loaded map
    { lifemapreset, "sounds", nullptr },     // engine/client/sound.cpp: map-sound channels
    { lifemapreset, "modelnames", nullptr }, // engine/model/mapmodels.cpp: names that failed to load
    { lifemapreset, "decals", nullptr },
    { lifemapreset, "surfaces", nullptr }, // the water's buffers
    { lifemapreset, "particles", nullptr },
    { lifemapreset, "editselection", nullptr }, // engine/edit/undo.cpp: the selection and the undo lists
    { lifemapreset, "entityedit", nullptr },    // engine/edit/entedit.cpp: the entity selection

    // after quit
    { lifeshutdown, "models", nullptr },     // engine/model/modelclient.cpp: the model cache
    { lifeshutdown, "worldcells", nullptr }, // engine/client/mainloop.cpp: the world's root cells
};
const int lifecycleplaces = sizeof(lifecycleorder) / sizeof(lifecycleorder[0]);
