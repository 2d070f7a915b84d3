// Instance drawing, batching and actor poses against a recording model (its drawposed and batch
// brackets logged), a counting light hook and the recording GL shim.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/glrecorder.h"
#include "tests/support/alloccount.h"
#include "engine/core/clocks.h"
#include "engine/model/actormodel.h"
#include "engine/model/animation.h"
#include "engine/model/dynshadow.h"
#include "engine/model/modelbatch.h"
#include "engine/model/modelconfig.h"
#include "engine/model/modelhooks.h"
#include "engine/model/modelinstance.h"
#include "engine/render/camera.h"
#include "engine/render/culling.h"
#include "engine/render/glcaps.h"
#include "engine/world/bodies.h"
#include "engine/render/geomchunk.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"

namespace
{
// what the recording models saw, in order: "begin a", "draw a 12 0x..", "end a"
std::vector<std::string> drawlog;

struct recordingmodel : model
{
    std::string name;
    fvec3 lastcolour, lastdir;
    int lastanimcode = 0;
    explicit recordingmodel(const char *n) : name(n) { loaded(); }
    void loaded()
    {
        bboxcentre = fvec3(0, 0, 8);
        bboxradius = fvec3(8, 8, 8);
    }
    void framebounds(int, fvec3 &c, fvec3 &r) override
    {
        c = fvec3(0, 0, 8);
        r = fvec3(8, 8, 8);
    }
    void drawposed(int animcode, float, int, const fvec3 &pos, float, float, dynbody *, tagattachment *, const fvec3 &colour,
                   const fvec3 &dir) override
    {
        lastcolour = colour;
        lastdir = dir;
        lastanimcode = animcode;
        drawlog.push_back("draw " + name + " " + std::to_string(int(pos.x)));
    }
    void beginbatchdraw() override { drawlog.push_back("begin " + name); }
    void endbatchdraw() override { drawlog.push_back("end " + name); }
    bool loadfromdisk() override { return false; }
    const char *namestring() const override { return name.c_str(); }
    int formatcode() const override { return 0; }
};

recordingmodel *recorded(const char *name)
{
    if(model *m = findloadedmodel(name)) return (recordingmodel *)m;
    recordingmodel *m = new recordingmodel(name);
    addloadedmodel(m);
    return m;
}

int lightsamples = 0;
void countedlight(const fvec3 &, fvec3 &colour, fvec3 &dir, float)
{
    lightsamples++;
    colour = fvec3(0.5f, 0.25f, 1);
    dir = fvec3(1, 0, 0);
}

int dynlightsamples = 0;
void addeddynlight(const fvec3 &, fvec3 &colour, fvec3 &)
{
    dynlightsamples++;
    colour.x += 0.25f;
}

uint32_t fakequery() { return 5; }
void nodestroy(uint32_t) {}
bool available(uint32_t) { return true; }
int allsamples(uint32_t) { return 1000; }

struct instances : testing::Test
{
    glrecording rec;
    queryhooks savedqueries = queryhook;
    instances()
    {
        queryhook = { fakequery, nodestroy, available, allsamples };
        drawlog.clear();
        lightsamples = 0;
        modelhook.sumlightat = countedlight;
        gametime = 1000;
    }
    ~instances() override
    {
        resetmodelhooks();
        reflecting = false;
        reflectz = 1e16f;
        reflectside = 0;
        glhasocclusion = occlusionqueries = false;
        queryhook = savedqueries;
    }
    std::string log() const
    {
        std::string s;
        for(const std::string &l : drawlog) s += l + "; ";
        return s;
    }
};
} // namespace

// flags 0: no culling at all (a model far outside any view) and white light from above; 0x40
// samples the light once per gametime for one light record
TEST_F(instances, light_is_sampled_once_per_gametime)
{
    recordingmodel *m = recorded("rec_light");
    drawmodelinstance(nullptr, "rec_light", 0, fvec3(1e6f, -1e6f, 1e6f), 0, 0, 0, nullptr, nullptr, 0, 0);
    ASSERT_EQ(drawlog.size(), 3u) << log();
    EXPECT_EQ(m->lastcolour, fvec3(1, 1, 1));
    EXPECT_EQ(m->lastdir, fvec3(0, 0, 1));
    EXPECT_EQ(lightsamples, 0);

    instancelight light;
    for(int frame = 0; frame < 2; frame++)
    {
        for(int pass = 0; pass < 2; pass++)
            drawmodelinstance(&light, "rec_light", 0, fvec3(10, 0, 0), 0, 0, mdllight, nullptr, nullptr, 0, 0);
        EXPECT_EQ(lightsamples, frame + 1) << "one sample per gametime";
        EXPECT_EQ(m->lastcolour, fvec3(0.5f, 0.25f, 1));
        gametime += 16;
    }
    // the dynamic lights join the world's light of a body-less instance, in its stored record and
    // without one; 0x80 adds them again on every call without storing them
    modelhook.sumdynlightsat = addeddynlight;
    dynlightsamples = 0;
    drawmodelinstance(&light, "rec_light", 0, fvec3(10, 0, 0), 0, 0, mdllight, nullptr, nullptr, 0, 0);
    EXPECT_EQ(m->lastcolour, fvec3(0.75f, 0.25f, 1));
    EXPECT_EQ(light.colour, fvec3(0.75f, 0.25f, 1));
    drawmodelinstance(nullptr, "rec_light", 0, fvec3(10, 0, 0), 0, 0, mdllight, nullptr, nullptr, 0, 0);
    EXPECT_EQ(m->lastcolour, fvec3(0.75f, 0.25f, 1));
    drawmodelinstance(&light, "rec_light", 0, fvec3(10, 0, 0), 0, 0, mdllight | mdldynlight, nullptr, nullptr, 0, 0);
    EXPECT_EQ(m->lastcolour, fvec3(1, 0.25f, 1));
    EXPECT_EQ(light.colour, fvec3(0.75f, 0.25f, 1)) << "0x80 is not stored";
    EXPECT_EQ(dynlightsamples, 3);
    EXPECT_EQ(lightsamples, 4);
    gametime += 16;
    // a body keeps its own light record
    dynbody body;
    drawmodelinstance(nullptr, "rec_light", 0, fvec3(10, 0, 0), 0, 0, mdllight, &body, nullptr, 0, 0);
    drawmodelinstance(nullptr, "rec_light", 0, fvec3(10, 0, 0), 0, 0, mdllight, &body, nullptr, 0, 0);
    EXPECT_EQ(lightsamples, 5);
    EXPECT_EQ(body.lightcolour, fvec3(0.75f, 0.25f, 1));
    // translucent and fullbright flags reach the animcode
    drawmodelinstance(nullptr, "rec_light", 0, fvec3(), 0, 0, mdltranslucent | mdlfullbright, nullptr, nullptr, 0, 0);
    EXPECT_EQ(m->lastanimcode, animtranslucent | animfullbright);
}

// water passes: a reflection culls a model wholly below the plane; a refraction from above culls
// one wholly above it, unless it casts a dynamic shadow
TEST_F(instances, water_passes_cull_by_the_plane)
{
    recorded("rec_water");
    glhasstencil = true;
    // the sphere: centre 8 above the position, radius 13.9
    struct
    {
        bool reflection;
        int side;
        float z;
        int flags;
        bool drawn;
    } rows[] = {
        { true, 0, 70, mdlcullfrustum, false }, // wholly under a plane at 100
        { true, 0, 85, mdlcullfrustum, true },
        { false, -1, 110, mdlcullfrustum, false }, // wholly above, seen from above
        { false, -1, 110, mdlcullfrustum | mdlshadow, true },
        { false, -1, 90, mdlcullfrustum, true },
        { true, 0, 70, 0, true }, // no culling asked
    };
    for(auto &r : rows)
    {
        reflecting = r.reflection;
        reflectside = r.side;
        reflectz = 100;
        drawlog.clear();
        drawmodelinstance(nullptr, "rec_water", 0, fvec3(0, 0, r.z), 0, 0, r.flags, nullptr, nullptr, 0, 0);
        // not culled: the model's batch is begun (its shadow may be all that is drawn of it)
        bool drawn = !drawlog.empty();
        EXPECT_EQ(drawn, r.drawn) << (&r - rows) << ": " << r.reflection << " " << r.side << " " << r.z << " " << r.flags << ": "
                                  << log();
    }
    glhasstencil = false;
}

// the body's own query: a rejection raises the occluded counter by one up to 2 and draws only the
// query box; a lit draw in a normal pass resets it
TEST_F(instances, own_query_rejections_count_up_to_two)
{
    recorded("rec_query");
    glhasocclusion = occlusionqueries = true;
    dynbody body;
    queryslot slot = { &body, 0, 0 }; // read: no samples passed
    for(int want : { 1, 2, 2 })
    {
        body.query = &slot;
        slot.owner = &body;
        slot.samples = 0;
        drawlog.clear();
        drawmodelinstance(nullptr, "rec_query", 0, fvec3(100, 0, 0), 0, 0, mdlquery, &body, nullptr, 0, 0);
        EXPECT_EQ(body.occluded, want);
        EXPECT_TRUE(drawlog.empty()) << log();
    }
    slot.samples = 500;
    body.query = &slot;
    rec.clear();
    drawmodelinstance(nullptr, "rec_query", 0, fvec3(100, 0, 0), 0, 0, mdlquery, &body, nullptr, 0, 0);
    EXPECT_EQ(body.occluded, 0);
    EXPECT_EQ(drawlog.size(), 3u) << log();
    EXPECT_EQ(rec.count("beginquery"), 1) << "drawn inside a query of its own\n" << rec.describe();
    EXPECT_NE(body.query, &slot);
}

// last frame's query not answered yet: the body counts as seen and is drawn inside a new query, and the
// frame never asks the driver for the unfinished answer (asking waits for it)
int resultsasked = 0;
bool notyet(uint32_t) { return false; }
int askedsamples(uint32_t)
{
    resultsasked++;
    return 0;
}
TEST_F(instances, an_unanswered_query_draws_the_body_without_waiting)
{
    recorded("rec_query");
    glhasocclusion = occlusionqueries = true;
    queryhook.available = notyet;
    queryhook.result = askedsamples;
    resultsasked = 0;
    dynbody body;
    body.occluded = 1;
    queryslot slot = { &body, 0, -1 };
    body.query = &slot;
    drawmodelinstance(nullptr, "rec_query", 0, fvec3(100, 0, 0), 0, 0, mdlquery, &body, nullptr, 0, 0);
    EXPECT_EQ(resultsasked, 0);
    EXPECT_EQ(drawlog.size(), 3u) << log();
    EXPECT_EQ(body.occluded, 0);
    EXPECT_NE(body.query, &slot);
}

// shadow-map and dynamic-shadow intensities fade over the second after a dying animation starts
TEST_F(instances, dying_shadows_fade_over_a_second)
{
    dynshadow = 60;
    struct
    {
        int anim, elapsed;
        float map, dyn;
    } rows[] = {
        { 1, 0, 1, 0.6f }, { 1, 500, 0.5f, 0.3f }, { 1, 1000, 0, 0 }, { 1, 3000, 0, 0 }, { 2 | animloop, 3000, 1, 0.6f },
    };
    for(auto &r : rows)
    {
        EXPECT_FLOAT_EQ(shadowintensity(r.anim, gametime - r.elapsed), r.map) << r.elapsed;
        EXPECT_FLOAT_EQ(dynshadowintensity(r.anim, gametime - r.elapsed, 0), r.dyn) << r.elapsed;
    }
    // a light straight above keeps the shadow straight down; the projection flattens onto the plane
    EXPECT_EQ(dynshadowdirection(fvec3(0, 0, 1)), fvec3(0, 0, 1));
    float m[16];
    fvec3 L = dynshadowdirection(fvec3(1, 0, 1)), n(0, 0, 1);
    planarprojection(L, n, -10, m);
    fvec3 p(3, 4, 30);
    float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    float z = (m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]) / w;
    EXPECT_NEAR(z, 10, 1e-4f);
}

// a shadow caster over a floor draws twice (its flattened shadow, then itself); over a pit through
// the bottom of the world, or seen from below its floor, it draws only itself
TEST_F(instances, a_model_above_no_floor_casts_no_shadow)
{
    recorded("rec_shadow");
    freshworld(10, true, "");
    glhasstencil = true;
    dynshadow = 60;
    dynbody eye;
    viewcamera = &eye;
    struct
    {
        const char *what;
        float eyez;
        bool pit;
        int draws;
    } rows[] = {
        { "over the floor", 700, false, 2 },
        { "the floor seen from below", 400, false, 1 },
        { "over a pit", 700, true, 1 },
    };
    for(const auto &r : rows)
    {
        eye.pos = fvec3(512, 512, r.eyez);
        if(r.pit)
            for(int z = 0; z < 512; z += 64) setcellfaces(findcube(448, 448, z, 64), faceempty);
        drawlog.clear();
        drawmodelinstance(nullptr, "rec_shadow", 0, fvec3(480, 480, 540), 0, 0, mdlshadow, nullptr, nullptr, 0, 0);
        EXPECT_EQ(int(drawlog.size()), r.draws + 2) << r.what << ": " << log();
    }
    viewcamera = nullptr;
    glhasstencil = false;
    emptyworld();
    freeallchunks();
}

// batching: a query without instances stores 0 samples; a query of one model's instances is drawn
// later inside that same query; translucent instances of two models are drawn farthest first,
// with begin and end around each change of model
TEST_F(instances, batches_group_queries_and_sort_translucent_instances)
{
    recorded("rec_a");
    recorded("rec_b");
    queryslot empty = { nullptr, 7, -1 }, single = { nullptr, 8, -1 };
    openmodelbatch();
    attachmodelquery(&empty);
    flushmodelquery();
    EXPECT_EQ(empty.samples, 0);
    EXPECT_TRUE(queryoccluded(&empty, true)) << "occluded next frame without asking GL";

    attachmodelquery(&single);
    drawmodelinstance(nullptr, "rec_a", 0, fvec3(10, 0, 0), 0, 0, 0, nullptr, nullptr, 0, 0);
    drawmodelinstance(nullptr, "rec_a", 0, fvec3(11, 0, 0), 0, 0, 0, nullptr, nullptr, 0, 0);
    rec.clear();
    flushmodelquery();
    EXPECT_TRUE(drawlog.empty()) << log();
    EXPECT_EQ(rec.count("beginquery"), 0);
    EXPECT_EQ(queuedbatchrecords(), 2);
    // translucent: far b, near a, middle b
    drawmodelinstance(nullptr, "rec_b", 0, fvec3(300, 0, 0), 0, 0, mdltranslucent, nullptr, nullptr, 0, 0);
    drawmodelinstance(nullptr, "rec_a", 0, fvec3(100, 0, 0), 0, 0, mdltranslucent, nullptr, nullptr, 0, 0);
    drawmodelinstance(nullptr, "rec_b", 0, fvec3(200, 0, 0), 0, 0, mdltranslucent, nullptr, nullptr, 0, 0);
    flushmodelbatches();
    EXPECT_EQ(modelbatchcount, -1);
    EXPECT_EQ(log(), "begin rec_a; draw rec_a 10; draw rec_a 11; end rec_a; "
                     "begin rec_b; draw rec_b 300; draw rec_b 200; end rec_b; begin rec_a; draw rec_a 100; end rec_a; ");
    ASSERT_GE(rec.count("beginquery"), 1);
    EXPECT_EQ(rec.at(0).args[1], 8u) << "the single model's instances inside their query\n" << rec.describe();
}

// a query shared by two models is drawn at once inside it, each model bracketed
TEST_F(instances, a_query_of_two_models_draws_at_once)
{
    recorded("rec_c");
    recorded("rec_d");
    queryslot shared = { nullptr, 9, -1 };
    openmodelbatch();
    attachmodelquery(&shared);
    drawmodelinstance(nullptr, "rec_c", 0, fvec3(1, 0, 0), 0, 0, 0, nullptr, nullptr, 0, 0);
    drawmodelinstance(nullptr, "rec_d", 0, fvec3(2, 0, 0), 0, 0, 0, nullptr, nullptr, 0, 0);
    flushmodelquery();
    EXPECT_EQ(log(), "begin rec_c; draw rec_c 1; end rec_c; begin rec_d; draw rec_d 2; end rec_d; ");
    EXPECT_EQ(rec.count("beginquery"), 1);
    EXPECT_EQ(rec.count("endquery"), 1);
    drawlog.clear();
    flushmodelbatches();
    EXPECT_TRUE(drawlog.empty()) << log();
}

// the body-state table of actors
TEST(actorpose, body_states_choose_animation_time_place_and_flags)
{
    const int now = 100000;
    animoverride = 0;
    struct row
    {
        const char *what;
        bodystate state;
        bodykind kind;
        int move, lastpain, lastaction, attack, window;
        bool drawn;
        int primary, second;
    } rows[] = {
        { "dead 1200 ms", bodydead, bodyplayer, 0, now - 1200, 0, 7, 500, true, 0 | animloop, 2 | animloop },
        { "dying", bodydead, bodyplayer, 0, now - 500, 0, 7, 500, true, 1, 2 | animloop },
        { "dead 20 s", bodydead, bodyplayer, 0, now - 20001, 0, 7, 500, false, 0, 0 },
        { "running", bodyalive, bodyplayer, 1, 0, 0, 7, 500, true, 3 | animloop, 2 | animloop },
        { "pain beats attack", bodyalive, bodyplayer, 0, now - 299, now - 10, 7, 500, true, 9, 2 | animloop },
        { "attacking", bodyalive, bodyplayer, 0, 0, now - 10, 8, 500, true, 8, 2 | animloop },
        { "monster never shows the attack", bodyalive, bodyai, 0, 0, now - 10, 8, 500, true, 2 | animloop, 2 | animloop },
        { "negative attack always shows", bodyalive, bodyai, 0, 0, now - 5000, -7, 500, true, 7, 2 | animloop },
        { "editing", bodyediting, bodyplayer, 0, 0, 0, 7, 500, true, 13 | animloop, 2 | animloop },
        { "lagged", bodylagged, bodyplayer, 0, 0, 0, 7, 500, true, 14 | animloop, 2 | animloop },
    };
    for(const row &r : rows)
    {
        dynbody d;
        d.lifestate = r.state;
        d.bodyrole = r.kind;
        d.forwardmove = int8_t(r.move);
        d.contact = contactfloor;
        d.airtime = 0;
        d.pos = fvec3(10, 20, 100);
        actorpose p = chooseactorpose(&d, false, true, r.attack, r.window, r.lastaction, r.lastpain, 0, now);
        EXPECT_EQ(p.drawn, r.drawn) << r.what;
        if(!r.drawn) continue;
        EXPECT_EQ(p.animcode & 0xFFF, r.primary) << r.what;
        EXPECT_EQ((p.animcode >> animsecondshift) & 0xFFF, r.second) << r.what;
        // the dead pose casts no shadow, the dying one does; lagged bodies are translucent
        bool shadow = (p.flags & mdldynshadow) != 0;
        EXPECT_EQ(shadow, r.state != bodylagged && (r.primary & 0xFF) != 0) << r.what;
        EXPECT_EQ((p.flags & mdltranslucent) != 0, r.state == bodylagged) << r.what;
        EXPECT_EQ(p.flags & (mdlcullfrustum | mdlcullocclusion | mdlquery | mdllight),
                  mdlcullfrustum | mdlcullocclusion | mdlquery | mdllight);
        EXPECT_EQ((p.flags & mdlfullbright) != 0, r.kind == bodyplayer) << r.what;
    }
    // sinking after 1600 ms: at 1700 ms 0.0625 x 100^3 / 10^10 below the feet
    dynbody d;
    d.lifestate = bodydead;
    d.pos = fvec3(0, 0, 100);
    actorpose sunk = chooseactorpose(&d, true, true, 7, 500, 0, now - 1700, 0, now);
    EXPECT_FLOAT_EQ(sunk.pos.z, 100 - d.eyelevel - 0.0625f * 1e6f / 1e10f);
    EXPECT_EQ(sunk.pitch, 0);
    EXPECT_EQ(sunk.flags & mdlquery, 0) << "the local player has no query of its own";
    // animoverride 7 plays punch on every actor, dead or alive
    animoverride = 7;
    for(bodystate s : { bodyalive, bodydead })
    {
        d.lifestate = s;
        EXPECT_EQ(chooseactorpose(&d, false, true, 8, 500, 0, now - 1200, 0, now).animcode & 0xFFF, 7 | animloop);
    }
    animoverride = 0;
}

// lists, records and the attachment store are kept: once a frame's batch has grown, the next
// frames of the same instances allocate nothing
TEST_F(instances, a_steady_frame_batches_without_allocating)
{
    if(!alloccountavailable()) GTEST_SKIP() << "allocations are counted in sanitised builds";
    recorded("rec_e");
    recorded("rec_f");
    recorded("rec_gun");
    queryslot q = { nullptr, 3, -1 };
    auto frame = [&]()
    {
        openmodelbatch();
        attachmodelquery(&q);
        for(int i = 0; i < 40; i++)
        {
            tagattachment gun[2];
            gun[0].name = "rec_gun";
            gun[0].tag = "tag_weapon";
            drawmodelinstance(nullptr, i & 1 ? "rec_e" : "rec_f", 0, fvec3(float(i), 0, 0), 0, 0, i % 3 ? 0 : mdltranslucent,
                              nullptr, i % 5 ? nullptr : gun, 0, 0);
        }
        flushmodelquery();
        flushmodelbatches();
    };
    frame();
    frame();
    drawlog.reserve(drawlog.size() + 1000);
    long before = alloccount();
    for(int i = 0; i < 10; i++) frame();
    EXPECT_EQ(alloccount() - before, 0);
}
