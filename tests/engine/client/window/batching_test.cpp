#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "common/files.h"
#include "engine/render/combiners.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geompass.h"
#include "engine/render/glcaps.h"
#include "engine/render/glstate.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "engine/render/worldpass.h"
#include "engine/world/lightmaps.h"
#include "tests/support/programrun.h"
#include "testwindow.h"
#include "tests/support/glrecorder.h"

namespace
{
// one element set of slot tex with three indices in list 0
elementset setof(uint16_t tex)
{
    elementset s;
    s.texture = tex;
    s.lightmap = 2;
    s.envmap = 0;
    for(int k = 0; k < 6; k++)
    {
        s.length[k] = 3;
        s.minvert[k] = k ? 65535 : 0;
        s.maxvert[k] = k ? 0 : 2;
    }
    return s;
}

struct chunkof
{
    geomchunk chunk;
    std::vector<elementset> sets;
    chunkof(uint32_t buffer, uintptr_t indexdata, std::vector<uint16_t> textures)
    {
        for(uint16_t t : textures) sets.push_back(setof(t));
        chunk.vertexbuffer = chunk.indexbuffer = buffer;
        chunk.indexdata = indexdata;
        chunk.elementsets = sets.data();
        chunk.elementsetcount = (int)sets.size();
        chunk.regionorigin[0] = chunk.regionorigin[1] = chunk.regionorigin[2] = 0;
    }
    ~chunkof() { chunk.elementsets = nullptr; }
};
} // namespace

// batches come out sorted by vertex buffer, then slot: each texture and buffer is bound once per run
// of equal keys, and two chunks' sets of one slot are drawn in one batch
TEST(batching, sorted_batches_bind_each_texture_once)
{
    ASSERT_TRUE(opentestwindow(1024, 128)) << SDL_GetError();
    probeglextensions();
    std::string home = makescratchfolder("batches");
    mkdir((home + "/packages").c_str(), 0777);
    usehomefolder(home.c_str());
    if(!fallbacktexture) fallbacktexture = texturebyname((std::string(QM_SOURCE_DIR) + "/data/notexture.png").c_str());
    resettexslots();
    const char *names[3] = { "a.bmp", "b.bmp", "c.bmp" };
    for(int i = 0; i < 3; i++)
    {
        SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 24, 0xff, 0xff00, 0xff0000, 0);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 40 * (i + 1), 0, 0));
        SDL_SaveBMP(s, (home + "/packages/" + names[i]).c_str());
        SDL_FreeSurface(s);
        texturecommand("c", names[i], 0, 0, 0, 1);
    }
    GLuint tex[3];
    for(int i = 0; i < 3; i++)
    {
        texslot &slot = slotbyindex(i, true);
        ASSERT_TRUE(slot.layers.count && slot.layers[0].texture && slot.layers[0].texture != fallbacktexture);
        tex[i] = slot.layers[0].texture->gltex;
    }

    // two chunks of one buffer with sets in the builder's order, one chunk of another buffer
    chunkof a(1, 0, { 0, 1, 2 }), b(1, 600, { 0, 2 }), c(2, 0, { 0 });
    glPushMatrix();
    forgetchunkorigin();
    forgetboundtextures();
    renderstats = renderstatistics();
    {
        glrecording rec;
        geompassstate state;
        queuechunkbatches(&a.chunk);
        queuechunkbatches(&b.chunk);
        queuechunkbatches(&c.chunk);
        EXPECT_TRUE(batchesqueued());
        flushbatches(state, passunlit);
        EXPECT_FALSE(batchesqueued());

        std::vector<GLuint> bound, buffers;
        std::vector<unsigned> draws;
        for(int i = 0; i < rec.count(); i++)
        {
            const recordedglcall &call = rec.at(i);
            if(!strcmp(call.fn, "bindtexture") && call.args[0] == GL_TEXTURE_2D) bound.push_back(call.args[1]);
            if(!strcmp(call.fn, "bindbuffer") && call.args[0] == GL_ARRAY_BUFFER_ARB) buffers.push_back(call.args[1]);
            if(!strcmp(call.fn, "drawrangeelements")) draws.push_back(call.args[3]);
        }
        EXPECT_EQ(bound, (std::vector<GLuint>{ tex[0], tex[1], tex[2], tex[0] }));
        EXPECT_EQ(buffers, (std::vector<GLuint>{ 1, 2 }));
        // a later set of a slot whose batch holds one record leads it (slots 0 and 2 here)
        ASSERT_EQ(draws.size(), 6u);
        EXPECT_EQ(draws, (std::vector<unsigned>{ 600, 0, 6, 606, 12, 0 }));
    }
    EXPECT_EQ(renderstats.drawcalls, 6);
    EXPECT_EQ(renderstats.texbatches, 4);
    EXPECT_EQ(renderstats.trisdrawn, 6);
    glPopMatrix();
    resettexslots();
}

// on the fixed-function path the glow unit is set up when a pass first draws a glowing slot: a pass
// of plain slots sends nothing to it, one with a glowing slot sets it up once and puts it back after
TEST(batching, the_glow_unit_is_set_up_for_glowing_slots_only)
{
    ASSERT_TRUE(opentestwindow(1024, 128)) << SDL_GetError();
    probeglextensions();
    int savedpath = renderpath, savedglow = glowpass;
    renderpath = 0;
    glowpass = 1;
    setuptmus();
    ASSERT_GE(maxtmus, 3);
    std::string home = makescratchfolder("batches-glow");
    mkdir((home + "/packages").c_str(), 0777);
    usehomefolder(home.c_str());
    if(!fallbacktexture) fallbacktexture = texturebyname((std::string(QM_SOURCE_DIR) + "/data/notexture.png").c_str());
    resettexslots();
    for(const char *name : { "plain.bmp", "glow.bmp" })
    {
        SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 24, 0xff, 0xff00, 0xff0000, 0);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 60, 0));
        SDL_SaveBMP(s, (home + "/packages/" + name).c_str());
        SDL_FreeSurface(s);
    }
    texturecommand("c", "plain.bmp", 0, 0, 0, 1);
    texturecommand("c", "plain.bmp", 0, 0, 0, 1);
    texturecommand("g", "glow.bmp", 0, 0, 0, 1);
    ASSERT_TRUE(slotbyindex(1, true).kindmask & (1 << texlayerglow));
    ASSERT_FALSE(slotbyindex(0, true).kindmask & (1 << texlayerglow));

    for(uint16_t slot : { 0, 1 })
    {
        chunkof c(1, 0, { slot });
        glPushMatrix();
        forgetchunkorigin();
        forgetboundtextures();
        resetglstatecache();
        glrecording rec;
        geompassstate state;
        setupgeompass(state, 0, false);
        ASSERT_EQ(state.glowunit, 2);
        queuechunkbatches(&c.chunk);
        flushbatches(state, passlit);
        cleanupgeompass(state);
        // the calls sent while the glow unit was the active one
        int unit = -1, onglow = 0, combines = 0;
        unsigned lastmode = 0;
        for(int i = 0; i < rec.count(); i++)
        {
            const recordedglcall &call = rec.at(i);
            if(!strcmp(call.fn, "activetexture"))
            {
                unit = int(call.args[0] - GL_TEXTURE0_ARB);
                continue;
            }
            if(unit != 2) continue;
            onglow++;
            if(!strcmp(call.fn, "texenvi") && call.args[1] == GL_TEXTURE_ENV_MODE)
            {
                combines += call.args[2] == GL_COMBINE_ARB;
                lastmode = call.args[2];
            }
        }
        if(!slot) EXPECT_EQ(onglow, 0) << rec.describe();
        else
        {
            EXPECT_EQ(combines, 1) << rec.describe();
            EXPECT_EQ(lastmode, (unsigned)GL_MODULATE) << rec.describe();
        }
        glPopMatrix();
    }
    renderpath = savedpath;
    glowpass = savedglow;
    resettexslots();
}

// on the fixed-function path batches of one slot that differ only in their lightmap bind each
// lightmap without switching back to the diffuse unit between them, and the pass ends on that unit
TEST(batching, lightmap_runs_bind_without_switching_units)
{
    ASSERT_TRUE(opentestwindow(1024, 128)) << SDL_GetError();
    probeglextensions();
    int savedpath = renderpath;
    renderpath = 0;
    setuptmus();
    ASSERT_GE(maxtmus, 2);
    std::string home = makescratchfolder("batches-lightmaps");
    mkdir((home + "/packages").c_str(), 0777);
    usehomefolder(home.c_str());
    if(!fallbacktexture) fallbacktexture = texturebyname((std::string(QM_SOURCE_DIR) + "/data/notexture.png").c_str());
    resettexslots();
    SDL_Surface *img = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 24, 0xff, 0xff00, 0xff0000, 0);
    SDL_FillRect(img, nullptr, SDL_MapRGB(img->format, 90, 90, 90));
    SDL_SaveBMP(img, (home + "/packages/wall.bmp").c_str());
    SDL_FreeSurface(img);
    texturecommand("c", "wall.bmp", 0, 0, 0, 1);
    createbuiltinlightmaps();

    // one chunk, three sets of the slot with the built-in lightmaps 0, 2 and 4
    chunkof c(1, 0, { 0, 0, 0 });
    for(int i = 0; i < 3; i++) c.sets[i].lightmap = uint16_t(2 * i);
    glPushMatrix();
    forgetchunkorigin();
    resetglstatecache();
    {
        glrecording rec;
        geompassstate state;
        setupgeompass(state, 0, false);
        ASSERT_EQ(state.diffuseunit, 0);
        ASSERT_EQ(state.lightmapunit, 1);
        rec.clear();
        queuechunkbatches(&c.chunk);
        flushbatches(state, passlit);

        std::vector<unsigned> units, lightmaps;
        int unit = 0, draws = 0;
        for(int i = 0; i < rec.count(); i++)
        {
            const recordedglcall &call = rec.at(i);
            if(!strcmp(call.fn, "activetexture"))
            {
                unit = int(call.args[0] - GL_TEXTURE0_ARB);
                units.push_back(unit);
            }
            if(!strcmp(call.fn, "bindtexture") && unit == 1) lightmaps.push_back(call.args[1]);
            if(!strcmp(call.fn, "drawrangeelements")) draws++;
        }
        EXPECT_EQ(draws, 3);
        EXPECT_EQ(lightmaps, (std::vector<unsigned>{ lightmaptextures[0].id, lightmaptextures[2].id, lightmaptextures[4].id }))
            << rec.describe();
        // the lightmap unit, the diffuse unit for the slot's texture and planes, the lightmap unit for
        // the other two lightmaps, and the diffuse unit again at the end
        EXPECT_EQ(units, (std::vector<unsigned>{ 1, 0, 1, 0 })) << rec.describe();
        cleanupgeompass(state);
    }
    glPopMatrix();
    renderpath = savedpath;
    resettexslots();
}
