/*
 * Registers the video and shader settings as script variables, each with its limits, its start
 * value and a callback for changes. The callbacks don't touch the window: they queue a restart
 * notice that leads to changegraphics, and only gamma takes effect at once, through gammahook.
 * That pointer lets the window layer supply the real function without this code including it.
 */
#include "engine/client/videosettings.h"
#include "engine/core/wiring.h"
#include "engine/core/ident.h"
#include "engine/render/restartnotice.h"

bool windowexists = false;

// Standing in until the client installs its own function, this lets gammachanged call the hook
// without a null test, even before there is a window.
static void nogamma(int) {}
void (*gammahook)(int gamma) = nogamma;
static int gammahookwired = wirepointer("gammahook", &gammahook, nogamma, wiredclient);

// values read from "init.cfg" through -r arrive while loadstage is 2 and raise nothing
static void resolutionchanged() { queuerestartnotice("screen resolution", 2, changegraphics); }
static void colourchanged() { queuerestartnotice("color depth", 2, changegraphics); }
static void depthchanged() { queuerestartnotice("depth-buffer precision", 2, changegraphics); }
static void stencilchanged() { queuerestartnotice("stencil-buffer precision", 2, changegraphics); }
static void fsaachanged() { queuerestartnotice("anti-aliasing", 2, changegraphics); }
static void vsyncchanged() { queuerestartnotice("vertical sync", 2, changegraphics); }
static void fullscreenchanged()
{
    // The text names the mode just chosen: 1 queues "fullscreen", 0 queues "windowed".
    if(windowexists) queuerestartnotice(fullscreen ? "fullscreen" : "windowed", 2, changegraphics);
}
static void shaderschanged() { queuerestartnotice("shaders", 2, changegraphics); }
static void precisionchanged() { queuerestartnotice("shader quality", 2, changegraphics); }
static void gammachanged() { gammahook(screengamma); }

int scr_w = registerintvar("scr_w", 320, 1024, 10000, &scr_w, resolutionchanged, 0);
int scr_h = registerintvar("scr_h", 200, 768, 10000, &scr_h, resolutionchanged, 0);
int colorbits = registerintvar("colorbits", 0, 0, 32, &colorbits, colourchanged, 0);
int depthbits = registerintvar("depthbits", 0, 0, 32, &depthbits, depthchanged, 0);
int stencilbits = registerintvar("stencilbits", 0, 1, 32, &stencilbits, stencilchanged, 0);
int fsaa = registerintvar("fsaa", -1, -1, 16, &fsaa, fsaachanged, 0);
int vsync = registerintvar("vsync", -1, -1, 1, &vsync, vsyncchanged, 0);
int fullscreen = registerintvar("fullscreen", 0, 1, 1, &fullscreen, fullscreenchanged, 0);
// The one setting here registered with identpersist; the others pass 0 and travel in "init.cfg"
// instead.
int screengamma = registerintvar("gamma", 30, 100, 300, &screengamma, gammachanged, identpersist);
int shaders = registerintvar("shaders", -1, -1, 1, &shaders, shaderschanged, 0);
int shaderprecision = registerintvar("shaderprecision", 0, 0, 2, &shaderprecision, precisionchanged, 0);
