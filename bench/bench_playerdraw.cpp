// The fps game's player drawing: 32 remote players in front of the camera, each with its held weapon,
// quad and armour attachments, drawn by the game's object pass (pose, attachments, team model, label,
// one model batch), next to the same models drawn as plain batched instances in the same poses, in the
// same run, by llvmpipe on the fixed-function path. Two references: every model a player shows (the
// body and the three attached models, each a plain instance at the player's place), which is what the
// attachment path adds its cost to, and the bodies alone, which draws a quarter of the draw calls.
// Without a display the program runs itself again under xvfb-run.
#include "bench/benchreport.h"
#include "bench/benchview.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <SDL.h>
#include "common/files.h"
#include "engine/core/clocks.h"
#include "engine/core/gamemodule.h"
#include "engine/model/actormodel.h"
#include "engine/model/modelbatch.h"
#include "engine/model/modeldraw.h"
#include "engine/model/modelhooks.h"
#include "engine/model/modelinstance.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/render/worldpass.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "fps/client.h"

namespace
{
const int width = 640, height = 480, frames = 60, players = 32;
physbody camera;
physbody *benchcamera() { return &camera; }

void setview()
{
    curfov = 100;
    aspect = float(width) / height;
    fovy = 2 * atan2f(tanf(curfov / 2 * 0.017453292f), aspect) / 0.017453292f;
    setfog(0);
    farplane = 1024;
    setprojection(fovy, aspect, farplane);
    setcameramatrix();
    readviewmatrices();
    cullgeomchunks(curfov, fovy);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// the game's pass: every remote player with its attachments
void gameframe(fpsclient &cl) { cl.render.drawactorsandshots(modeffa); }

// the same bodies in the same poses as plain instances of the team model, no attachments
void bodiesframe(fpsclient &cl)
{
    openmodelbatch();
    for(fpsactor *d : cl.remoteactors)
    {
        if(!d) continue;
        actorpose p = chooseactorpose(d, false, true, 8, 300, d->lastaction, d->deathtime, 0, gametime);
        drawmodelinstance(nullptr, "mrfixit", p.animcode, p.pos, p.yaw, p.pitch, p.flags, d, nullptr, p.basetime, 0);
    }
    flushmodelbatches();
}

// the bodies and the models the game attaches to them (weapon, quad, armour), every one a plain
// instance in the body's place and pose: the same draws and vertices as the game's pass, no tags
void plainframe(fpsclient &cl)
{
    const playermodeldef &row = cl.currentplayermodel();
    openmodelbatch();
    for(fpsactor *d : cl.remoteactors)
    {
        if(!d) continue;
        actorpose p = chooseactorpose(d, false, true, 8, 300, d->lastaction, d->deathtime, 0, gametime);
        const char *models[4] = { row.folder, weaponattachmodels[d->selectedweapon], row.quadmodel, row.armourmodels[0] };
        for(const char *name : models)
            drawmodelinstance(nullptr, name, p.animcode, p.pos, p.yaw, p.pitch, p.flags, d, nullptr, p.basetime, 0);
    }
    flushmodelbatches();
}

double framespersecond(fpsclient &cl, void (*draw)(fpsclient &))
{
    double start = now();
    for(int f = 0; f < frames; f++)
    {
        gametime += 16;
        cl.framemillis = gametime;
        setview();
        draw(cl);
        SDL_GL_SwapBuffers();
    }
    glFinish();
    return frames / (now() - start);
}
} // namespace

int main(int, char **argv)
{
    if(!benchdisplay(argv)) return 1;
    if(chdir(QM_SOURCE_DIR) != 0) return 1;
    addsearchfolder(QM_SOURCE_DIR);
    if(!benchwindow(width, height)) return 1;
    initglstate(width, height, 24, 24, 0);
    resetglstatecache();
    glDisable(GL_FOG);
    installmodeldrawing();
    // an empty map: solid below 512, open above
    if(!freshworld(10, true, "bench")) return 1;
    markworldchanged();
    rebuildgeometry(false);
    camerasubject = benchcamera;
    viewcamera = &camera;
    camera.pos = fvec3(512, 400, 540);
    camera.yaw = 180; // looking along +y

    fpsclient cl;
    activegameclient = &cl;
    // the game's models go through the model layer, as in the program
    struct modelservices : noclientservices
    {
        void openmodelbatch() override { ::openmodelbatch(); }
        void flushmodelbatches() override { ::flushmodelbatches(); }
        void drawactormodel(dynbody *d, const char *name, tagattachment *a, int anim, int delay, int basetime, int pain,
                            float sink) override
        {
            ::drawactormodel(d, name, a, anim, delay, basetime, pain, sink);
        }
        void drawmodelinstance(instancelight *light, const char *name, int anim, const fvec3 &pos, float yaw, float pitch,
                               int flags, dynbody *d, tagattachment *a, int basetime, float speed) override
        {
            ::drawmodelinstance(light, name, anim, pos, yaw, pitch, flags, d, a, basetime, speed);
        }
    } services;
    setgameservices(&services);
    cl.render.testquad = cl.render.testarmour = 1;
    for(int i = 0; i < players; i++)
    {
        fpsactor *d = cl.clientbynumber(i + 1);
        d->name.copy("player");
        d->selectedweapon = i % 7;
        d->pos = fvec3(512 - 70 + (i % 8) * 20, 470 + (i / 8) * 25, 526);
        d->yaw = (float)(i * 45 % 360);
        d->contact = contactfloor;
    }
    // every model loaded before the clock starts
    for(const char *n : { "mrfixit", "mrfixit/horns", "mrfixit/armor/blue" })
        if(!acquiremodel(n))
        {
            fprintf(stderr, "no model %s\n", n);
            return 1;
        }
    for(const char *n : weaponattachmodels) acquiremodel(n);
    // one untimed frame of each side, read back: a side that covers nothing would time nothing
    setview();
    gameframe(cl);
    benchrequiredrawn(width, height, "playerdraw-game", "the game object pass");
    setview();
    plainframe(cl);
    benchrequiredrawn(width, height, "playerdraw-plain", "the plain instances");
    setview();
    bodiesframe(cl);
    benchrequiredrawn(width, height, "playerdraw-bodies", "the bodies alone");
    double ours = 0, plain = 0, bodies = 0;
    for(int round = 0; round < 3; round++)
    {
        framespersecond(cl, gameframe);
        ours = std::max(ours, framespersecond(cl, gameframe));
        framespersecond(cl, plainframe);
        plain = std::max(plain, framespersecond(cl, plainframe));
        framespersecond(cl, bodiesframe);
        bodies = std::max(bodies, framespersecond(cl, bodiesframe));
    }
    // what one frame of each side draws
    int verts[3], draws[3];
    void (*sides[3])(fpsclient &) = { gameframe, plainframe, bodiesframe };
    for(int k = 0; k < 3; k++)
    {
        renderstats.modelverts = renderstats.drawcalls = 0;
        setview();
        sides[k](cl);
        verts[k] = renderstats.modelverts;
        draws[k] = renderstats.drawcalls;
    }
    char what[96];
    printf("model vertices and draw calls per frame: %d, %d with attachments; %d, %d plain; %d, %d bodies alone\n", verts[0],
           draws[0], verts[1], draws[1], verts[2], draws[2]);
    snprintf(what, sizeof(what), "%d remote players drawn, attachments / plain", players);
    report(what, ours, plain, "frames/s: game object pass / the same models as plain instances");
    snprintf(what, sizeof(what), "%d remote players drawn, attachments / bodies", players);
    report(what, ours, bodies, "frames/s: game object pass / the bodies alone, a quarter of the draws");
    GLenum error = glGetError();
    if(error != GL_NO_ERROR) printf("GL error %x\n", error);
    activegameclient = nullptr;
    freeallmodels();
    SDL_Quit();
    return 0;
}
