// The fps client's model slots filled with the engine's model drawing and the camera's view test
// (linked by the program only).
#include "engine/model/actormodel.h"
#include "engine/model/modelbatch.h"
#include "engine/model/modelinstance.h"
#include "engine/render/camera.h"
#include "fps/client.h"

static struct fpsmodelinstaller
{
    fpsmodelinstaller()
    {
        fpsclienthook.openmodelbatch = openmodelbatch;
        fpsclienthook.flushmodelbatches = flushmodelbatches;
        fpsclienthook.drawactormodel = drawactormodel;
        fpsclienthook.drawmodelinstance = drawmodelinstance;
        fpsclienthook.viewoutsideplayer = viewoutsideplayer;
    }
} installer;
