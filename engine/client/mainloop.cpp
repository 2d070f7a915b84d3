#include "engine/client/mainloop.h"
#include "engine/core/lifecycle.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <enet/enet.h>
#include "common/files.h"
#include "common/fixedstring.h"
#include "engine/client/clientstages.h"
#include "engine/client/framestep.h"
#include "engine/client/loadscreen.h"
#include "engine/client/mumble.h"
#include "engine/client/options.h"
#include "engine/client/programstart.h"
#include "engine/client/sound.h"
#include "engine/client/video.h"
#include "engine/client/viewcamera.h"
#include "engine/client/videosettings.h"
#include "engine/core/clocks.h"
#include "engine/core/commandline.h"
#include "engine/core/config.h"
#include "engine/core/console.h"
#include "engine/core/fatal.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/core/keys.h"
#include "engine/core/wiring.h"
#include "engine/core/script.h"
#include "engine/platform/messagebox.h"
#include "engine/world/bodies.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/world/maphooks.h"
#include "engine/render/glcaps.h"
#include "engine/render/restartnotice.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/menus.h"
#include "engine/net/clientconnect.h"
#include "engine/net/serverbrowser.h"
#include "engine/net/serverhost.h"

dynbody *localplayer = nullptr;

// ---- hooks of later parts ----

static void nostage() {}
static fvec3 origin() { return fvec3(); }

// the frame drawn until the renderer's frame exists: the clear colour and the console in the overlay
static void plainframe(int w, int h)
{
    glClearColor(0.5f, 0.6f, 0.7f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int vw = w, vh = h;
    scaletextscreen(vw, vh);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, vw * 3, vh * 3, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    int used = drawconsole(vw, vh);
    drawcommandline(2 * (activefont ? activefont->defaultheight / 3 : 0), used,
                    vw * 3 - 4 * (activefont ? activefont->defaultheight / 3 : 0));
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_FOG);
}

// the world's empty start map (freshworld builds its geometry through the world hooks)
static void emptystartworld() { freshworld(0, true, ""); }
// at shutdown: the world's root cells, the script state and sound, around the models
// (engine/core/lifecycleorder.cpp)
static void freeworldcells()
{
    freecubearray(octroot);
    octroot = nullptr;
}
static bool shutdowninstalled =
    addlistener(lifeshutdown, "worldcells", freeworldcells) && addlistener(lifeshutdown, "idents", clearidents) &&
    addlistener(lifeshutdown, "bindings", clearbindings) && addlistener(lifeshutdown, "sound", shutdownsound);

static constexpr clientstagehooks clientstagedefaults = { emptystartworld, nostage,          nostage,           plainframe,
                                                          origin,          viewcameraangles, syncplayertocamera };
clientstagehooks clientstage = clientstagedefaults;
static int clientstagewired =
    wiretable("clientstage", &clientstage, &clientstagedefaults, sizeof(clientstage), clientstagewiring,
              { WIRINGSLOT(clientstagehooks, makeemptyworld), WIRINGSLOT(clientstagehooks, computeviewaim),
                WIRINGSLOT(clientstagehooks, tickmapeffects), WIRINGSLOT(clientstagehooks, renderframe),
                WIRINGSLOT(clientstagehooks, crosshairpoint), WIRINGSLOT(clientstagehooks, cameraangles),
                WIRINGSLOT(clientstagehooks, camerasync) });

static void restartclock() { restartframeclock(mainclock, (int)SDL_GetTicks(), realmillis); }

// ---- fatal errors ----

static void fatalwindow(const char *message)
{
    SDL_ShowCursor(SDL_ENABLE);
    showerrorbox("quillmarrow fatal error", message);
    SDL_Quit();
}

// ---- events ----

static growarray<SDL_Event> pendingevents;
static int motionskip = 5;

bool pollforkey(int code)
{
    SDL_Event e;
    while(SDL_PollEvent(&e))
    {
        if(e.type == SDL_KEYDOWN && (int)e.key.keysym.sym == code) return true;
        pendingevents.append(e);
    }
    return false;
}

void togglekeyrepeat(bool on) { SDL_EnableKeyRepeat(on ? 500 : 0, 30); }

void applymousemotion(int dx, int dy)
{
    float *yaw = nullptr, *pitch = nullptr;
    if(!clientstage.cameraangles(yaw, pitch) || !yaw || !pitch) return;
    float s = sensitivity;
    if(zoom) s = zoomautosens ? sensitivity * (float)zoomfov / fov : zoomsens;
    s /= sensitivityscale * 33.0f;
    if(invmouse) dy = -dy;
    *yaw += dx * s;
    *pitch -= dy * s;
    if(*pitch > 90) *pitch = 90;
    if(*pitch < -90) *pitch = -90;
    while(*yaw < 0) *yaw += 360;
    while(*yaw >= 360) *yaw -= 360;
    clientstage.camerasync();
}

// SIGINT and SIGTERM end the client as quit does, from the event pump like a closed window; the
// handlers go in before SDL starts, so that SDL keeps them instead of installing its own
static volatile sig_atomic_t quitsignalled = 0;
static void onquitsignal(int) { quitsignalled = 1; }

// A fatal signal (a crash) gives back the display mode and the grab, then the program dies of the
// signal itself, so that a crash leaves a core and its true status. SDL's own handler would shut SDL
// down inside the signal, freeing memory: after a fault inside malloc that waits forever on malloc's
// lock. Should giving back the display hang all the same, an alarm ends the program with the signal.
static const int fatalsignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
static struct sigaction chainedfatal[sizeof(fatalsignals) / sizeof(fatalsignals[0])];
static volatile sig_atomic_t fatalsignal = 0;

static void dieofsignal(int sig)
{
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

static void onfatalwatchdog(int) { dieofsignal(fatalsignal); }

static void onfatalsignal(int sig, siginfo_t *info, void *context)
{
    if(fatalsignal) dieofsignal(sig);
    fatalsignal = sig;
    signal(SIGALRM, onfatalwatchdog);
    alarm(2);
    if(screensurface)
    {
        SDL_WM_GrabInput(SDL_GRAB_OFF);
        if(screensurface->flags & SDL_FULLSCREEN) SDL_WM_ToggleFullScreen(screensurface);
    }
    // a handler that was there first (a sanitizer's report) still sees the crash
    for(size_t i = 0; i < sizeof(fatalsignals) / sizeof(fatalsignals[0]); i++)
    {
        if(fatalsignals[i] != sig) continue;
        const struct sigaction &a = chainedfatal[i];
        if(a.sa_flags & SA_SIGINFO)
        {
            if(a.sa_sigaction) a.sa_sigaction(sig, info, context);
        }
        else if(a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN) a.sa_handler(sig);
    }
    dieofsignal(sig);
}

static void ownfatalsignals()
{
    struct sigaction a = {};
    a.sa_sigaction = onfatalsignal;
    a.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&a.sa_mask);
    for(size_t i = 0; i < sizeof(fatalsignals) / sizeof(fatalsignals[0]); i++) sigaction(fatalsignals[i], &a, &chainedfatal[i]);
}

void processevents()
{
    if(quitsignalled) quitprogram();
    takewaitinggrab();
    int lastbuttontype = -1, lastbutton = -1;
    for(;;)
    {
        SDL_Event e;
        if(pendingevents.count) e = pendingevents.remove(0);
        else if(!SDL_PollEvent(&e)) break;
        switch(e.type)
        {
            case SDL_QUIT: quitprogram();
            case SDL_KEYDOWN:
            case SDL_KEYUP: dispatchkey(e.key.keysym.sym, e.key.state == SDL_PRESSED, e.key.keysym.unicode); break;
            case SDL_MOUSEMOTION:
                if(motionskip > 0)
                {
                    motionskip--;
                    break;
                }
                if(!shiftguicursor(e.motion.xrel, e.motion.yrel)) applymousemotion(e.motion.xrel, e.motion.yrel);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if(lastbuttontype == e.type && lastbutton == e.button.button) break;
                lastbuttontype = e.type;
                lastbutton = e.button.button;
                dispatchkey(-e.button.button, e.button.state != 0, 0);
                break;
            default: break;
        }
    }
}

// ---- quit and shutdown ----

static void shutdownprogram()
{
    shutdownserver();
    SDL_ShowCursor(SDL_ENABLE);
    runlifecycle(lifeshutdown);
    deferredoptions.deletearrays();
    SDL_Quit();
}

void quitprogram()
{
    // screenshots asked for just before quitting are drawn and written now rather than lost
    if(screenshotspending() && screensurface)
    {
        progressallowed = false;
        clientstage.renderframe(screensurface->w, screensurface->h);
        takependingscreenshots();
        progressallowed = true;
    }
    writeinitconfig();
    writeservers();
    cancelconnect();
    closeconnection(true, false);
    writecfg();
    shutdownprogram();
    exit(EXIT_SUCCESS);
}
static void quitcmd() { quitprogram(); }
static int quitreg = registercommand("quit", quitcmd, "");

// ---- what the lower layers ask of the window ----

// a preview that cannot be loaded comes back as the fall-back texture: the screen then shows none
static void maploadingscreen(const char *caption, const char *preview, const char *mapname)
{
    texrecord *image = preview ? texturebyname(preview, 0, true, false) : nullptr;
    drawloadingscreen(caption, image && image != fallbacktexture ? image->gltex : 0, mapname);
}
static void unicodekeys(bool on) { SDL_EnableUNICODE(on ? 1 : 0); }
static bool controlheld() { return (SDL_GetModState() & KMOD_CTRL) != 0; }

static void installwindowhooks()
{
    fatalhook = fatalwindow;
    clockrestarthook = restartclock;
    multiplayerhook = multiplayerguard;
    maphook.multiplayer = multiplayerguard;
    maphook.loadingscreen = maploadingscreen;
    commandlinehook.unicode = unicodekeys;
    commandlinehook.keyrepeat = togglekeyrepeat;
    keyhook.controlheld = controlheld;
    // a spectating player's keys run their specbind actions
    keyhook.spectating = []() { return localplayer && localplayer->lifestate == bodyspectator; };
    // a new empty map puts the player's eye at the floor: lifted so that it stands on it
    maphook.liftplayer = []()
    {
        if(localplayer) localplayer->pos.z += localplayer->eyelevel + 1;
    };
    installviewcamerahooks();
}

// ---- start-up ----

static void stage(const char *name) { startstage(name); }

static void runconfiguration()
{
    execfile("data/keymap.cfg");
    execfile("data/stdedit.cfg");
    execfile("data/menus.cfg");
    execfile("data/sounds.cfg");
    execfile("data/brush.cfg");
    runscriptfile("mybrushes.cfg");
    if(const char *servers = activegameclient->serverlistfilename()) runscriptfile(servers);
    loadstage = 1;
    aliaspersist = true;
    if(!runscriptfile(activegameclient->configfilename())) execfile(activegameclient->defaultsfilename());
    runscriptfile(activegameclient->autoexecfilename());
    loadstage = 0;
    aliaspersist = false;
    fixedstring gamecfg("data/game_");
    gamecfg.append(activegameclient->gamelabel());
    gamecfg.append(".cfg");
    execfile(gamecfg.text);
    aliaspersist = true;
}

static void runframe(int &frames)
{
    int ticks = (int)SDL_GetTicks();
    int t = readframeclock(mainclock, ticks, clockfix != 0, clockerror, realmillis);
    int wait = frameratewait(mainclock, t, realmillis, maxfps);
    if(wait > 0)
    {
        SDL_Delay(wait);
        t += wait;
    }
    int elapsed = t - realmillis;
    gamestep = computegamestep(mainclock, elapsed, multiplayerhook(false), gamespeed, paused != 0);

    processevents();
    if(gametime && activegameclient) activegameclient->tickworld(clientstage.crosshairpoint(), gamestep, gametime);
    runmenuactions();
    realmillis = t;
    gametime += gamestep;
    checksleep(gametime);
    serverframe(0);
    if(frames) framehistory60.record(elapsed);
    frames++;
    clientstage.computeviewaim();
    clientstage.tickmapeffects();
    updatesounds();
    updatemapsounds();

    progressallowed = false;
    if(frames > 2)
    {
        clientstage.renderframe(screensurface->w, screensurface->h);
        takependingscreenshots();
    }
    SDL_GL_SwapBuffers();
    progressallowed = true;
}

int quillmarrowmain(int argc, char **argv)
{
    installstarthooks();
    installwindowhooks();
    parsecommandline(argc, argv);
    // a dedicated server installs its own stop on these signals
    if(!startoption.dedicated)
    {
        signal(SIGINT, onquitsignal);
        signal(SIGTERM, onquitsignal);
        ownfatalsignals();
    }

    loadstage = 0;
    // the dedicated server runs as its own headless build does
    if(startoption.dedicated) return rundedicatedprogram();
    initsdlandnet(false);
    initserver(false);
    if(!activegameclient) fatalerror("cannot start game module: %s", "(no client side)");

    stage("init: video: mode");
    setupvideomode(obtainedcolourbits, obtaineddepthbits, obtainedfsaa);

    stage("init: video: misc");
    SDL_WM_SetCaption("quillmarrow engine", nullptr);
    togglekeyrepeat(false);
    SDL_ShowCursor(SDL_DISABLE);

    stage("init: gl");
    probeglextensions();
    initglstate(scr_w, scr_h, obtainedcolourbits, obtaineddepthbits, obtainedfsaa);
    fallbacktexture = texturebyname("data/notexture.png", 0, true, true);
    if(!fallbacktexture) fatalerror("could not find core textures");

    stage("init: console");
    aliaspersist = false;
    if(!runscriptfile("data/stdlib.cfg"))
        fatalerror("cannot find data files (you are running from the wrong folder, try .bat file in the main folder)");
    if(!runscriptfile("data/font.cfg")) fatalerror("cannot find font definitions");
    if(!selectfont("default")) fatalerror("no default font specified");
    drawloadingscreen("initializing...", 0, nullptr);
    progressallowed = true;

    stage("init: gl: effects");
    runlifecycle(lifeloadeffects);

    stage("init: world");
    localplayer = activegameclient->dynentbyindex(0);
    viewcameratoplayer();
    clientstage.makeemptyworld();

    stage("init: sound");
    initsound();

    stage("init: cfg");
    runconfiguration();

    stage("init: localconnect");
    localconnect();
    if(activeclientcom)
    {
        activeclientcom->onconnected(false);
        activeclientcom->requestmap(startoption.startmap.empty() ? activegameclient->startmapname() : startoption.startmap.text);
    }
    if(startoption.connectscript) runscript(startoption.connectscript);

    stage("init: mainloop");
    openmumble();
    framehistory60.reset();
    int frames = 0;
    // past the first drawn frames: whatever is installed lazily has been by then
    while(frames < 4) runframe(frames);
    reportunwiredifasked(false, servermodulename);
    for(;;) runframe(frames);
}
