// Skeletal model drawing: 16 instances of a generated md5 snake (24 bones, 1536 vertices), each in a
// pose of its own and animated, drawn by llvmpipe on the GLSL path under a virtual X server. Frames
// per second skinned by the vertex program (gpuskel 1) next to skinned on the CPU (gpuskel 0), in the
// same run, with matrices and with dual quaternions. Without a display the program runs itself again
// under xvfb-run.
#include "bench/benchreport.h"
#include "bench/benchview.h"
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <SDL.h>
#include "common/files.h"
#include "engine/core/clocks.h"
#include "engine/client/videosettings.h"
#include "engine/core/ident.h"
#include "engine/model/md5.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modeldraw.h"
#include "engine/model/modelhooks.h"
#include "engine/render/camera.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/shader.h"
#include "engine/world/bodies.h"
#include "tools/md5writer.h"

namespace
{
const int width = 640, height = 480, frames = 60, instances = 16, bones = 24, rings = 96, around = 16;
physbody camera;

bool writetext(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    if(!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

void writesnake(const std::string &folder)
{
    md5column c = md5snake(bones, rings, around, 30);
    writetext(folder + "/snake.md5mesh", writemd5mesh(c.joints, c.meshes));
    writetext(folder + "/snake.md5anim", writemd5anim(c.anim));
    writetext(folder + "/md5.cfg", "md5load snake.md5mesh; md5anim mapmodel snake.md5anim 10\n");
}

void drawinstances(model *m)
{
    benchsetview(width, height);
    m->beginbatchdraw();
    for(int i = 0; i < instances; i++)
    {
        fvec3 pos(float(i % 4) * 30 - 45, 120, float(i / 4) * 25 - 50);
        m->drawposed(23 | (1 << 8), 0, i * 37, pos, 90, 0, nullptr, nullptr, fvec3(1, 1, 1), fvec3(0, 0, 1));
    }
    m->endbatchdraw();
}

double drawframes(model *m)
{
    double start = now();
    for(int f = 0; f < frames; f++)
    {
        gametime += 16;
        drawinstances(m);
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
    char folder[] = "/tmp/qm_skindrawXXXXXX";
    if(!mkdtemp(folder)) return 1;
    std::string models = std::string(folder) + "/packages/models/snake";
    if(system(("mkdir -p " + models).c_str()) != 0) return 1;
    writesnake(models);
    addsearchfolder(folder);
    if(!benchwindow(width, height)) return 1;
    shaders = 1;
    initglstate(width, height, 24, 24, 0);
    resetglstatecache();
    loadstdshaders();
    glDisable(GL_FOG);
    // the shaders fog by the fog range whatever GL_FOG says: the start-up range ends at 1 unit and
    // would shade every snake in the clear colour
    setfog(0);
    modelhook.findshader = findshader;
    installmodeldrawing();
    viewcamera = &camera;
    model *m = acquiremodel("snake");
    if(!m || renderpath == 0)
    {
        fprintf(stderr, "no snake or no shaders\n");
        return 1;
    }
    for(int mat = 1; mat >= 0; mat--)
    {
        matskel = mat;
        double gpu = 0, cpu = 0;
        skeleton *skel = ((skelmodel::skelmeshgroup *)((animmodel *)m)->parts[0]->meshes)->skel;
        // one untimed frame of each side, read back: a side that covers nothing would time nothing
        gpuskel = 1;
        drawinstances(m);
        benchrequiredrawn(width, height, mat ? "skindraw-gpu-matrices" : "skindraw-gpu-quaternions", "GPU skinning");
        gpuskel = 0;
        drawinstances(m);
        benchrequiredrawn(width, height, mat ? "skindraw-cpu-matrices" : "skindraw-cpu-quaternions", "CPU skinning");
        for(int round = 0; round < 3; round++)
        {
            gpuskel = 1;
            drawframes(m);
            if(!skel->usegpuskel)
            {
                fprintf(stderr, "the vertex program did not take the skeleton\n");
                return 1;
            }
            gpu = std::max(gpu, drawframes(m));
            gpuskel = 0;
            drawframes(m);
            cpu = std::max(cpu, drawframes(m));
        }
        char what[96];
        snprintf(what, sizeof(what), "md5 instances drawn, %s (%d x %d vertices)", mat ? "matrices" : "dual quaternions",
                 instances, rings * around);
        report(what, gpu, cpu, "frames/s: GPU skinning / CPU skinning");
    }
    GLenum error = glGetError();
    if(error != GL_NO_ERROR) printf("GL error %x\n", error);
    freeallmodels();
    SDL_Quit();
    system((std::string("rm -rf ") + folder).c_str());
    return 0;
}
