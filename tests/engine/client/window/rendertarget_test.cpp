// A render target (the shadow map, the glare) binds its own textures directly while it renders:
// afterwards the texture a unit had through the bind cache is bound again when asked for, instead of
// the cache taking the target's texture for it.
#include <gtest/gtest.h>
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/rendertarget.h"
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
