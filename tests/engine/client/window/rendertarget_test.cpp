// A render target (the shadow map, the glare) binds its own textures directly while it renders:
// afterwards the texture a unit had through the bind cache is bound again when asked for, instead of
// the cache taking the target's texture for it.
#include <gtest/gtest.h>
#include <array>
#include <cstring>
#include <map>
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/postprocess.h"
#include "engine/render/rendertarget.h"
#include "engine/render/shader.h"
#include "engine/render/shaderparams.h"
#include "tests/support/glrecorder.h"
#include "testwindow.h"

namespace
{
struct drawnothing : rendertarget
{
};

GLint boundtexture()
{
    GLint b = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &b);
    return b;
}
} // namespace

TEST(rendertargetstate, a_target_pass_leaves_the_bind_cache_true)
{
    ASSERT_TRUE(opentestwindow(320, 240)) << SDL_GetError();
    probeglextensions();
    resetglstatecache();
    GLuint mine = 0;
    glGenTextures(1, &mine);
    setactivetexunit(0);
    bindtexture2d(mine);
    ASSERT_EQ(boundtexture(), (GLint)mine);
    drawnothing t;
    updatetarget(t, 64, 64, 0, 0);
    ASSERT_NE(t.rendertex, 0u);
    setactivetexunit(0);
    bindtexture2d(mine);
    EXPECT_EQ(boundtexture(), (GLint)mine) << "the target's texture " << t.rendertex << " is still bound";
    glDeleteTextures(1, &mine);
}

// The target's blur binds the blur shader of each axis and leaves in the four pixel slots what that
// shader reads: the weights of the Gaussian, and the tap distances over the texture's extent along
// the axis, the first of them in the component of the axis itself (x, then y) with 0 in the other.
// The assembly shaders read program environment parameters 0..3, the GLSL ones the uniforms by name.
TEST(rendertargetstate, the_blur_leaves_the_blur_shaders_their_weights_and_distances)
{
    ASSERT_TRUE(opentestwindow(320, 240)) << SDL_GetError();
    probeglextensions();
    resetglstatecache();
    const char *names[] = { "weights", "offsets", "weights2", "offsets2" };
    struct
    {
        int path, radius;
    } cases[] = { { 1, 3 }, { 2, 5 } };
    for(auto &c : cases)
    {
        glrecording rec;
        rec.setuniforms(names, 4);
        renderpath = c.path;
        bool glsl = c.path == 2;
        shaderrecord *axes[2];
        for(int axis = 0; axis < 2; axis++)
        {
            char name[16];
            snprintf(name, sizeof(name), "blur%c%d", axis ? 'y' : 'x', c.radius);
            defineshader(glsl ? 4 : 0, name, glsl ? "void main(void) { gl_Position = ftransform(); }" : "!!ARBvp1.0\nEND\n",
                         glsl ? "uniform vec4 weights, offsets, weights2, offsets2;\nvoid main(void) { gl_FragColor = weights; }"
                              : "!!ARBfp1.0\nEND\n");
            axes[axis] = findshader(name);
            ASSERT_TRUE(axes[axis]) << name;
        }
        invalidateallshaderenv();
        rendertarget t;
        t.texw = t.vieww = 128;
        t.texh = t.viewh = 64;
        glGenTextures(1, &t.rendertex);
        rec.clear();
        t.blurpasses(c.radius, 0.5f);

        // what each axis's shader holds when it draws: the uploads made while it is bound, over the
        // program environment the earlier pass left (assembly) or its own uniforms (GLSL)
        std::map<unsigned, std::array<float, 4>> current, seen[2];
        int bound = -1;
        for(int i = 0; i < rec.count(); i++)
        {
            const recordedglcall &r = rec.at(i);
            bool bind =
                glsl ? !strcmp(r.fn, "useprogramobject") : !strcmp(r.fn, "bindprogram") && r.args[0] == GL_FRAGMENT_PROGRAM_ARB;
            if(bind)
            {
                if(bound >= 0) seen[bound] = current;
                bound = -1;
                for(int axis = 0; axis < 2; axis++)
                    if(r.args[glsl ? 0 : 1] == (glsl ? (unsigned)axes[axis]->glslprogram : axes[axis]->fragmentprogram))
                        bound = axis;
                if(glsl) current.clear();
                if(bound >= 0 && glsl) current = seen[bound];
                continue;
            }
            bool upload = glsl ? !strcmp(r.fn, "uniform4fv")
                               : !strcmp(r.fn, "programenvparameter4fv") && r.args[0] == GL_FRAGMENT_PROGRAM_ARB;
            // a uniform's location is its place in the names above plus 1: the slot number of the shaders' reading
            if(upload) current[glsl ? r.args[0] - 1 : r.args[1]] = { r.values[0], r.values[1], r.values[2], r.values[3] };
        }
        if(bound >= 0) seen[bound] = current;

        float w[8] = {}, o[8] = {};
        computeblurweights(c.radius, 0.5f, w, o);
        for(int axis = 0; axis < 2; axis++)
        {
            float size = axis ? 64 : 128;
            std::array<float, 4> expected[4] = { { w[0], w[1], w[2], w[3] },
                                                 { axis ? 0 : o[1] / size, axis ? o[1] / size : 0, o[2] / size, o[3] / size },
                                                 { w[4], w[5], w[6], w[7] },
                                                 { o[4] / size, o[5] / size, o[6] / size, o[7] / size } };
            for(unsigned slot = 0; slot < 4; slot++)
            {
                ASSERT_TRUE(seen[axis].count(slot)) << "path " << c.path << " axis " << axis << " slot " << slot << "\n"
                                                    << rec.describe();
                for(int k = 0; k < 4; k++)
                    EXPECT_FLOAT_EQ(seen[axis][slot][k], expected[slot][k])
                        << "path " << c.path << " axis " << axis << " slot " << slot << " component " << k;
            }
        }
        releasetarget(t);
    }
    renderpath = 0;
    boundshader = nullptr;
}
