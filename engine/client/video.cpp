#include "engine/client/video.h"
#include "engine/core/lifecycle.h"
#include <algorithm>
#include <cstring>
#include "common/files.h"
#include "common/safewrite.h"
#include "engine/client/loadscreen.h"
#include "engine/client/options.h"
#include "engine/client/videosettings.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/fatal.h"
#include "engine/core/ident.h"
#include "engine/render/glcaps.h"
#include "engine/render/restartnotice.h"
#include "engine/render/texture.h"
#include "engine/world/mapfile.h"
#include "engine/ui/font.h"
#include "engine/platform/inputgrab.h"
#include <SDL_syswm.h>

SDL_Surface *screensurface = nullptr;
int obtainedcolourbits = 0, obtaineddepthbits = 0, obtainedfsaa = 0;

// SDL waits without end inside its grab (and a full-screen mode grabs) while another program holds
// the grab, so it is tried first: without it the window opens windowed and ungrabbed, says so once,
// and takes the grab when it gets the focus
static bool grabwaiting = false;
// the X display and windows, or false for another window system (which does not wait)
static bool x11window(SDL_SysWMinfo &info)
{
    SDL_VERSION(&info.version);
    return SDL_GetWMInfo(&info) > 0 && info.subsystem == SDL_SYSWM_X11;
}
static bool grabavailable()
{
    SDL_SysWMinfo info;
    if(!x11window(info)) return true;
    info.info.x11.lock_func();
    bool available = takepointergrab(info.info.x11.display);
    info.info.x11.unlock_func();
    return available;
}

void takewaitinggrab()
{
    if(!grabwaiting) return;
    SDL_SysWMinfo info;
    if(!x11window(info)) return;
    info.info.x11.lock_func();
    bool focused = windowfocused(info.info.x11.display, info.info.x11.window, info.info.x11.wmwindow);
    info.info.x11.unlock_func();
    if(!focused || !grabavailable()) return;
    grabwaiting = false;
    SDL_WM_GrabInput(SDL_GRAB_ON);
}

// A full-screen size that falls back to a window would cover the desktop and the program holding it: the
// window gets three quarters of the desktop instead, in the requested shape
static void fitbesidedesktop(int &w, int &h)
{
    SDL_SysWMinfo info;
    if(!x11window(info)) return;
    int dw = 0, dh = 0;
    info.info.x11.lock_func();
    bool known = desktopsize(info.info.x11.display, dw, dh);
    info.info.x11.unlock_func();
    if(!known || (w < dw && h < dh)) return;
    float f = std::min(0.75f * dw / w, 0.75f * dh / h);
    w = std::max(320, int(w * f));
    h = std::max(200, int(h * f));
}

// the size the player chose while the window has a smaller one beside the program holding the grab
// (0 when the window has the chosen size): that size is the one saved, not the stand-in
static int chosenw = 0, chosenh = 0;

void setupvideomode(int &colourbits, int &depthbitsout, int &fsaasamples)
{
    bool grab = grabavailable();
    int flags = SDL_OPENGL;
    if(fullscreen && grab) flags |= SDL_FULLSCREEN;
    if(fullscreen && !grab)
    {
        if(!chosenw)
        {
            chosenw = scr_w;
            chosenh = scr_h;
        }
        fitbesidedesktop(scr_w, scr_h);
    }
    else if(chosenw)
    {
        // the grab is free again or the window is no longer full screen: a new window (a GL reset)
        // opens at the chosen size
        scr_w = chosenw;
        scr_h = chosenh;
        chosenw = chosenh = 0;
    }
    SDL_Rect **modes = SDL_ListModes(nullptr, flags);
    bool anysize = modes == (SDL_Rect **)-1, hasmodes = modes && !anysize;
    if(hasmodes)
    {
        bool fits = false;
        for(int i = 0; modes[i]; i++)
            if(modes[i]->w >= scr_w && modes[i]->h >= scr_h)
            {
                fits = true;
                break;
            }
        if(!fits)
        {
            scr_w = modes[0]->w;
            scr_h = modes[0]->h;
        }
    }
    bool colourok = false;
    if(colorbits && (hasmodes || anysize))
    {
        int w = hasmodes ? modes[0]->w : scr_w, h = hasmodes ? modes[0]->h : scr_h;
        colourok = SDL_VideoModeOK(w, h, colorbits, SDL_OPENGL | flags) == colorbits;
    }

    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if(vsync >= 0) SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, vsync);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    if(!depthbits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    if(!fsaa)
    {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    }

    static const int order[8] = { 7, 6, 5, 3, 4, 2, 1, 0 };
    int config = -1;
    for(int i = 0; i < 8; i++)
    {
        int c = order[i];
        if((c & 1 && !depthbits) || (c & 2 && !stencilbits) || (c & 4 && fsaa <= 0)) continue;
        if(depthbits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, c & 1 ? depthbits : 16);
        if(stencilbits)
        {
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, c & 2 ? 1 : 0);
            glhasstencil = (c & 2) != 0;
        }
        if(fsaa > 0)
        {
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, c & 4 ? 1 : 0);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, c & 4 ? fsaa : 0);
        }
        screensurface = SDL_SetVideoMode(scr_w, scr_h, colourok ? colorbits : 0, flags);
        if(screensurface)
        {
            config = c;
            break;
        }
    }
    if(!screensurface) fatalerror("Unable to create OpenGL screen: %s", SDL_GetError());

    if(colorbits && !colourok) consolemsg(linekindwarning, "%d bit color buffer not supported - disabling", colorbits);
    if(depthbits && !(config & 1)) consolemsg(linekindwarning, "%d bit z-buffer not supported - disabling", depthbits);
    if(stencilbits && !(config & 2)) consolemsg(linekindwarning, "Stencil buffer not supported - disabling");
    if(fsaa > 0 && !(config & 4)) consolemsg(linekindwarning, "%dx anti-aliasing not supported - disabling", fsaa);

    scr_w = screensurface->w;
    scr_h = screensurface->h;
    if(!grab)
    {
        static bool said = false;
        if(!said)
            consolemsg(linekindwarning,
                       "another program holds the keyboard and mouse: running in a %dx%d window without the grab until this "
                       "window gets the focus",
                       scr_w, scr_h);
        said = true;
    }
    if(grab) SDL_WM_GrabInput(SDL_GRAB_ON);
    grabwaiting = !grab;
    colourbits = colourok ? colorbits : 0;
    depthbitsout = config & 1 ? depthbits : 0;
    fsaasamples = config & 4 ? fsaa : 0;
    windowexists = true;
}

void setgamma(int g)
{
    float f = g / 100.0f;
    if(SDL_SetGamma(f, f, f) == -1)
    {
        consolemsg(linekinderror, "Could not set gamma (card/driver doesn't support it?)");
        consolemsg(linekinderror, "sdl: %s", SDL_GetError());
    }
}
static void applygamma(int g)
{
    if(screensurface) setgamma(g);
}
static int gammahookinstalled = (gammahook = applygamma, 0);

static void screenres(int *w, int *h)
{
    scr_w = *w < 320 ? 320 : (*w > 10000 ? 10000 : *w);
    scr_h = *h < 200 ? 200 : (*h > 10000 ? 10000 : *h);
    chosenw = chosenh = 0;
    queuerestartnotice("screen resolution", 2, changegraphics);
}
static int screenresreg = registercommand("screenres", screenres, "ii");

void takescreenshot(const char *name)
{
    if(!screensurface) return;
    fixedstring file;
    if(name && name[0])
    {
        file.copy(name);
        cleanpath(file.text);
    }
    else fixedformat(file, "screenshot_%d.bmp", gametime);
    // a script's name must not reach outside the home folder
    if(!safewritepath(file.text, "screenshot")) return;
    int w = screensurface->w, h = screensurface->h;
    SDL_Surface *image = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x0000ff, 0x00ff00, 0xff0000, 0);
    if(!image) return;
    unsigned char *rows = new unsigned char[(size_t)w * h * 3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows);
    for(int y = 0; y < h; y++)
        memcpy((unsigned char *)image->pixels + (size_t)y * image->pitch, rows + (size_t)(h - 1 - y) * w * 3, (size_t)w * 3);
    delete[] rows;
    fixedstring path(locatefile(file.text, "wb"));
    if(SDL_SaveBMP(image, path.text) != 0)
        consolemsg(linekinderror, "could not write screenshot %s: %s", path.text, SDL_GetError());
    else consoleinfo("screenshot written: %s", path.text);
    SDL_FreeSurface(image);
}
// the back buffer holds the picture only between drawing and the swap: a script's requests wait for
// the next picture drawn (a frame or a loading screen), each one kept in order
static growarray<char *> pendingshots;
bool screenshotspending() { return pendingshots.count > 0; }
void takependingscreenshots()
{
    for(int i = 0; i < pendingshots.count; i++) takescreenshot(pendingshots[i]);
    pendingshots.deletearrays();
}
static void screenshotcmd(char *name) { pendingshots.append(duplicatetext(name ? name : "")); }
static int screenshotreg = registercommand("screenshot", screenshotcmd, "s");

void resetgl()
{
    restartnoticehook.clearpendingchanges(changegraphics);
    drawloadingscreen("resetting OpenGL", 0, nullptr);

    runlifecycle(lifereleasegl);
    glDisable(GL_MULTISAMPLE_ARB);

    // SDL would take its grab again with the new window and wait should another program hold it by then
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    SDL_SetVideoMode(0, 0, 0, 0);
    int colourbits = 0, depth = 0, samples = 0;
    setupvideomode(colourbits, depth, samples);
    obtainedcolourbits = colourbits;
    obtaineddepthbits = depth;
    obtainedfsaa = samples;
    SDL_WM_SetCaption("quillmarrow engine", nullptr);
    SDL_ShowCursor(SDL_DISABLE);
    initglstate(scr_w, scr_h, colourbits, depth, samples);

    progressallowed = false;
    if(!fallbacktexture || !reuploadtexture(fallbacktexture) || !reuploadtexbyname(loadinglogo))
        fatalerror("failed to reload core texture");
    reloadfonttextures();
    progressallowed = true;
    drawloadingscreen("initializing...", 0, nullptr);
    if(screengamma != 100)
    {
        setgamma(100);
        setgamma(screengamma);
    }

    runlifecycle(liferestoregl);
}
// the textures come back before the world is rebuilt: its environment maps are made from them
// (engine/core/lifecycleorder.cpp)
static bool texturesreleased = addlistener(lifereleasegl, "textures", releasetextures);
static bool texturesrestored = addlistener(liferestoregl, "textures", reuploadalltextures);
static void resetglcmd() { resetgl(); }
static int resetglreg = registercommand("resetgl", resetglcmd, "");

void writeinitconfig()
{
    if(!startoption.writeinitconfig) return;
    safefile out;
    if(!beginsafewrite(out, locatefile("init.cfg", "w"))) return;
    safeputs(out, "// automatically written on exit, DO NOT MODIFY\n// modify settings in game\n");
    safeprintf(out, "fullscreen %d\n", fullscreen);
    safeprintf(out, "scr_w %d\n", chosenw ? chosenw : scr_w);
    safeprintf(out, "scr_h %d\n", chosenw ? chosenh : scr_h);
    safeprintf(out, "colorbits %d\n", colorbits);
    safeprintf(out, "depthbits %d\n", depthbits);
    safeprintf(out, "stencilbits %d\n", stencilbits);
    safeprintf(out, "fsaa %d\n", fsaa);
    safeprintf(out, "vsync %d\n", vsync);
    safeprintf(out, "shaders %d\n", shaders);
    safeprintf(out, "shaderprecision %d\n", shaderprecision);
    safeprintf(out, "soundchans %d\n", intvarvalue("soundchans"));
    safeprintf(out, "soundfreq %d\n", intvarvalue("soundfreq"));
    safeprintf(out, "soundbufferlen %d\n", intvarvalue("soundbufferlen"));
    finishsafewrite(out);
}
