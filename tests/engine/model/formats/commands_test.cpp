// Model configuration commands, the map-model table and the model cache's own rules: percent
// settings, refusals, links, clearing, self-references and names that cannot be loaded.
#include "tests/engine/model/formats/modeltesting.h"
#include "engine/core/lifecycle.h"
#include "engine/model/md2.h"
#include "engine/model/formats.h"
#include "engine/model/modelconfig.h"
#include "engine/core/script.h"
#include "engine/core/ident.h"
#include "engine/world/collision.h"
#include "engine/world/maphooks.h"
#include "engine/world/bodies.h"

namespace
{
// The commands answer through the console, the loaded model or a script result. The shared
// fixture's printed() covers the first, and this type adds a reader for the last.
struct commands : modeltest
{
    // the text result of a script
    std::string resultof(const char *script)
    {
        // evalscript hands over an array that the caller must free, so the text is copied before
        // delete[]. A null result becomes an empty string, so the tests can't tell "no result"
        // from "empty result".
        char *r = evalscript(script);
        std::string s = r ? r : "";
        delete[] r;
        return s;
    }
};

void acquirecmd(char *name) { acquiremodel(name); }
// The initializer runs during static initialization, so the command is registered before the first
// test starts. It lets a model's own configuration request a model in the middle of a load.
int acquirereg = registercommand("testacquire", acquirecmd, "s");
} // namespace

// Settings reach a model only while its configuration runs, so the same command is tried before,
// during and after a load.
TEST_F(commands, mdlsettingsapplywhileloading)
{
    runscript("mdlscale 50");
    EXPECT_TRUE(printed("not loading a model"));
    struct
    {
        // A percentage becomes a fraction, 50 giving 0.5. Zero selects the default of 0.3, and a
        // negative value gives a real zero.
        const char *script;
        float scale;
    } cases[] = { { "mdlscale 0", 0.3f }, { "mdlscale -5", 0 }, { "mdlscale 50", 0.5f } };
    int i = 0;
    for(auto &c : cases)
    {
        // Each case needs a name of its own, because a cached model would be returned without
        // running the new configuration.
        std::string name = "scaled" + std::to_string(i++);
        writefile(name, "tris.md2", boxmd2());
        writetext(name, "md2.cfg", c.script);
        model *m = acquiremodel(name.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_FLOAT_EQ(m->modelscale, c.scale) << c.script;
    }
    writefile("settings", "tris.md2", boxmd2());
    writetext("settings", "md2.cfg",
              "mdlbb 3 7\nmdlcollide 0\nmdlellipsecollide 1\nmdlspin 90\nmdlambient 0\nmdlalphatest 2\nmdlglow -1\n"
              "mdlenvmap 0.2 0.8 \"\"\nmdlname");
    animmodel *m = (animmodel *)acquiremodel("settings");
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->collideradius, 3);
    EXPECT_FLOAT_EQ(m->collideheight, 7);
    EXPECT_FLOAT_EQ(m->eyeheightfraction, 0); // two values leave the third at 0
    EXPECT_FALSE(m->collide);
    EXPECT_TRUE(m->ellipsecollide);
    EXPECT_FLOAT_EQ(m->spin, 90);
    modelskin &s = m->parts[0]->skins[0];
    // Out-of-range input is adjusted differently by each setting: ambient 0 falls back to 0.3,
    // alphatest 2 is held at 1, and glow -1 turns into 0.
    EXPECT_FLOAT_EQ(s.ambient, 0.3f);
    EXPECT_FLOAT_EQ(s.alphatest, 1);
    EXPECT_FLOAT_EQ(s.glow, 0);
    // The first argument goes to the maximum and the second to the minimum. They are not sorted,
    // so here the minimum stays above the maximum.
    EXPECT_FLOAT_EQ(s.envmapmin, 0.8f);
    EXPECT_FLOAT_EQ(s.envmapmax, 0.2f);
    EXPECT_EQ(s.envmap, nullptr);
    // commands after the load see no model
    runscript("mdlspin 5");
    EXPECT_FLOAT_EQ(m->spin, 90);
}

TEST_F(commands, formatcommandsneedtheirformat)
{
    struct
    {
        const char *script, *refusal;
    } cases[] = {
        { "md3skin * skin.png", "not loading an md3" },    { "objglow * 0", "not loading an obj" },
        { "md5spec * 50", "not loading an md5" },          { "md2pitch 1 0 0 0", "not loading an md2" },
        { "md3link 0 1 tag", "no models loaded to link" },
    };
    for(auto &c : cases)
    {
        // Without clearing, a line left by an earlier row could satisfy the check.
        clearconsolelines();
        runscript(c.script);
        EXPECT_TRUE(printed(c.refusal)) << c.script;
    }
    // The set of commands differs by format: a command known for one prefix need not exist for
    // another.
    EXPECT_TRUE(isidentdefined("objnoclip"));
    EXPECT_TRUE(isidentdefined("md5pitch"));
    EXPECT_FALSE(isidentdefined("md2skin"));
    writefile("pitched", "tris.md2", boxmd2());
    writetext("pitched", "md2.cfg", "md2pitch 1 0 0 0");
    animmodel *m = (animmodel *)acquiremodel("pitched");
    // Zeros for the limits open the full range from -360 to 360 instead of pinning the pitch at 0.
    EXPECT_FLOAT_EQ(m->parts[0]->pitchmin, -360);
    EXPECT_FLOAT_EQ(m->parts[0]->pitchmax, 360);
}

TEST_F(commands, skincommandsselectmeshes)
{
    obj m("skinnedobj");
    vertmodel::vertmeshgroup g;
    // The unnamed mesh shows that "*" reaches meshes without a name, while a pattern such as
    // "body" passes over them without trouble.
    const char *names[] = { "head", "body", nullptr };
    for(const char *n : names)
    {
        vertmodel::vertmesh *mesh = new vertmodel::vertmesh;
        mesh->group = &g;
        mesh->name = n ? duplicatetext(n) : nullptr;
        g.meshes.append(mesh);
    }
    animmodel::part *p = new animmodel::part(&m, 0);
    p->meshes = &g;
    // The skins are made from the meshes, so the group has to be attached first; afterwards skin i
    // belongs to mesh i.
    p->initskins(nullptr, nullptr);
    m.parts.append(p);
    // The obj commands act on this pointer. It is reset right after the script because the model
    // lives on the stack.
    loadingobj = &m;
    // Glow 0 picks the default 3 for all three skins, specular 50 becomes 0.5 on the body alone,
    // and alphatest -1 becomes 0 on the head while the others keep 0.9. "nobody" matches no mesh,
    // so nothing scrolls.
    runscript("objglow * 0; objspec body 50; objalphatest head -1; objnoclip body 1; objscroll nobody 1 1");
    loadingobj = nullptr;
    for(modelskin &s : p->skins) EXPECT_FLOAT_EQ(s.glow, 3.0f);
    EXPECT_FLOAT_EQ(p->skins[1].specular, 0.5f);
    EXPECT_FLOAT_EQ(p->skins[0].specular, 1.0f);
    EXPECT_FLOAT_EQ(p->skins[0].alphatest, 0);
    EXPECT_FLOAT_EQ(p->skins[2].alphatest, 0.9f);
    EXPECT_TRUE(g.meshes[1]->noclip);
    EXPECT_FALSE(g.meshes[2]->noclip);
    for(modelskin &s : p->skins) EXPECT_FLOAT_EQ(s.scrollu, 0);
    // The group is declared after the model and so is destroyed before it; the part must not still
    // point to it by then.
    p->meshes = nullptr;
}

TEST_F(commands, md3linkrefusescycles)
{
    md3 m("linkedmd3");
    vertmodel::vertmeshgroup g;
    g.numframes = 1;
    g.numtags = 1;
    g.tags = new meshtag[1];
    g.tags[0].name = duplicatetext("tag");
    for(int i = 0; i < 3; i++)
    {
        animmodel::part *p = new animmodel::part(&m, i);
        p->meshes = &g;
        m.parts.append(p);
    }
    loadingmd3 = &m;
    // This builds the chain 0 to 1 to 2, against which the refusals below are judged.
    runscript("md3link 0 1 tag; md3link 1 2 tag");
    EXPECT_EQ(m.parts[0]->links.count, 1);
    EXPECT_EQ(m.parts[1]->links.count, 1);
    // Linking 2 to 0 closes the loop through the whole chain, 2 to 1 closes a shorter one, and 1
    // to 1 is the direct case. The last two rows fail for other reasons: an absent tag, and an
    // index one past the last part.
    struct
    {
        const char *script, *message;
    } refused[] = {
        { "md3link 2 0 tag", "would link to itself" },     { "md3link 1 1 tag", "would link to itself" },
        { "md3link 2 1 tag", "would link to itself" },     { "md3link 0 2 foot", "could not link model linkedmd3" },
        { "md3link 0 3 tag", "no models loaded to link" },
    };
    for(auto &r : refused)
    {
        clearconsolelines();
        runscript(r.script);
        EXPECT_TRUE(printed(r.message)) << r.script;
    }
    // A refused link must leave the existing ones as they were.
    EXPECT_EQ(m.parts[2]->links.count, 0);
    EXPECT_EQ(m.parts[1]->links.count, 1);
    loadingmd3 = nullptr;
    // the parts share the stack group, which the test owns
    for(animmodel::part *p : m.parts) p->meshes = nullptr;
}

TEST_F(commands, mapmodeltablerows)
{
    EXPECT_EQ(resultof("mapmodelname -1"), "");
    // mapmodel takes the name as its fourth argument, after three numbers, and ignores what
    // follows.
    runscript("mmodel first; mapmodel 1 2 3 second ignored");
    EXPECT_EQ(resultof("nummapmodels"), "2");
    EXPECT_EQ(resultof("mapmodelname 1"), "second");
    EXPECT_EQ(resultof("mapmodelname 2"), "");
    addmapmodel(std::string(300, 'x').c_str());
    // Long names are cut, here from 300 characters to 259.
    EXPECT_EQ(strlen(mapmodelat(2)->name), 259u);
    // a row keeps the first model stored into it; indices past the table give none
    writefile("rowone", "tris.md2", boxmd2());
    writefile("rowtwo", "tris.md2", boxmd2());
    // A given name wins over the row's own: row 0 is called "first" but is filled with "rowone".
    // With a null name, the row alone decides.
    model *one = acquiremodel("rowone", 0);
    EXPECT_EQ(mapmodelat(0)->loaded, one);
    EXPECT_NE(acquiremodel("rowtwo", 0), one);
    EXPECT_EQ(mapmodelat(0)->loaded, one);
    EXPECT_EQ(acquiremodel(nullptr, 0), one);
    EXPECT_EQ(acquiremodel(nullptr, 3), nullptr);
    runscript("mapmodelreset");
    EXPECT_EQ(resultof("nummapmodels"), "0");
    EXPECT_EQ(mapmodelat(0), nullptr);
    // the model stays cached and fills a new row of its name
    runscript("mmodel rowone");
    EXPECT_EQ(acquiremodel(nullptr, 0), one);
}

TEST_F(commands, clearmodelleavesnothingdangling)
{
    writefile("cleared", "tris.md2", boxmd2());
    // Two rows share one name, so clearing the model has to empty both, not just the first one
    // found.
    runscript("mmodel cleared; mmodel cleared");
    mapmodelshape shape;
    // Asking for the shape is what loads the model here; nothing has acquired it yet.
    ASSERT_TRUE(physhook.mapmodelshapeof(0, shape));
    ASSERT_NE(shape.tree, nullptr);
    model *m = acquiremodel(nullptr, 1);
    EXPECT_EQ(mapmodelat(0)->loaded, m);
    EXPECT_EQ(mapmodelat(1)->loaded, m);
    runscript("clearmodel cleared");
    EXPECT_TRUE(printed("cleared model cleared"));
    EXPECT_EQ(mapmodelat(0)->loaded, nullptr);
    EXPECT_EQ(mapmodelat(1)->loaded, nullptr);
    // collision asks again and gets a new model
    ASSERT_TRUE(physhook.mapmodelshapeof(0, shape));
    // The earlier tree went with the cleared model, so shape is filled again before it is read. A
    // box has six faces of two triangles each, hence 12.
    EXPECT_EQ(shape.tree->tricount, 12);
    runscript("clearmodel neverloaded");
    EXPECT_TRUE(printed("model neverloaded is not loaded"));
}

TEST_F(commands, selfreferenceandunloadablenames)
{
    writefile("selfish", "tris.md2", boxmd2());
    // The configuration asks for the model that is still loading, which would recurse without end
    // if it were not refused.
    writetext("selfish", "md2.cfg", "testacquire selfish; mdlspin 30");
    model *m = acquiremodel("selfish");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(printed("model selfish refers to itself while it loads"));
    // the commands after the refused load still reach the model
    EXPECT_FLOAT_EQ(m->spin, 30);

    EXPECT_EQ(acquiremodel("nosuchmodel"), nullptr);
    EXPECT_EQ(acquiremodel("nosuchmodel"), nullptr);
    // The failure is remembered, so the second request returns null without another message.
    EXPECT_EQ(timesprinted("could not load model nosuchmodel"), 1);
    // the name is tried again after a world reset, or once the file exists and it is cleared
    runlifecycle(lifemapreset);
    writefile("nosuchmodel", "tris.md2", boxmd2());
    EXPECT_NE(acquiremodel("nosuchmodel"), nullptr);
}

// another layer listens to the reset after the models, then the models install again: each runs once
namespace
{
int layerresets = 0;
void layerreset() { layerresets++; }
} // namespace
TEST_F(commands, installingagainafteranotherlayerrunseachonce)
{
    // The listener registered under this name is kept so that the test can put it back for those
    // that follow.
    void (*saved)() = findlistener(lifemapreset, "decals");
    ASSERT_TRUE(addlistener(lifemapreset, "decals", layerreset));
    installmodelhooks();
    installmodelhooks();
    // This failed load leaves a remembered failure. The later load can succeed only if the reset
    // also reached the models' own listener.
    EXPECT_EQ(acquiremodel("notyetthere"), nullptr);
    runlifecycle(lifemapreset);
    EXPECT_EQ(layerresets, 1);
    writefile("notyetthere", "tris.md2", boxmd2());
    EXPECT_NE(acquiremodel("notyetthere"), nullptr);
    if(saved) addlistener(lifemapreset, "decals", saved);
    else removelistener(lifemapreset, "decals");
}

TEST_F(commands, namesstayinthemodelfolder)
{
    // The file exists, so a refusal below comes from the path and not from a missing model.
    writefile("inside", "tris.md2", boxmd2());
    for(const char *name : { "../inside", "inside/../../x", "/etc/inside", "..\\x" })
    {
        clearconsolelines();
        EXPECT_EQ(acquiremodel(name), nullptr) << name;
        EXPECT_TRUE(printed("it leaves the model folder")) << name;
    }
    EXPECT_NE(acquiremodel("inside/..x"), nullptr); // a name that only looks like a step
    // a row's name survives a configuration that rebuilds the table while the row's model loads
    writefile("rebuilds", "tris.md2", boxmd2());
    // The reset drops the very row whose name started this load, and the nine new rows may reuse
    // or move its storage. The model therefore needs its own copy of the name.
    writetext("rebuilds", "md2.cfg",
              "mapmodelreset; mmodel a; mmodel b; mmodel c; mmodel d; mmodel e; mmodel f; mmodel g; mmodel h; mmodel i");
    addmapmodel("rebuilds");
    model *m = acquiremodel(nullptr, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->namestring(), "rebuilds");
}

TEST_F(commands, bodiesfittothemodelbox)
{
    md2source tall = md2box(1, 1, (const float[3]){ -127.5f, -127.5f, 0 });
    tall.frames[0].scale[2] = 2; // 32 wide, 128 high after the quarter scale
    writefile("fitted", "tris.md2", writemd2(tall));
    dynbody d;
    fitbboxtomodel(&d, "fitted");
    // Byte coordinates reach 255. Across, that is 255 / 4 = 63.75, half of it 31.875; upward, the
    // doubled scale gives 510 / 4 = 127.5, split into nine tenths below the eye and one tenth
    // above.
    EXPECT_NEAR(d.radius, 31.875f, 1e-3);
    EXPECT_NEAR(d.eyelevel, 127.5f * 0.9f, 1e-3);
    EXPECT_NEAR(d.headroom, 127.5f * 0.1f, 1e-3);
    fvec3 top(0, 0, 10);
    EXPECT_NE(raisetomodeltop(top, "fitted"), nullptr);
    // The point is raised in place by the model's height: 10 + 127.5.
    EXPECT_NEAR(top.z, 137.5f, 1e-3);
    // movable objects of ellipse models keep their shape
    writefile("fittedround", "tris.md2", writemd2(tall));
    writetext("fittedround", "md2.cfg", "mdlellipsecollide 1");
    dynbody box;
    box.bodyrole = bodymovable;
    fitbboxtomodel(&box, "fittedround");
    EXPECT_EQ(box.shape, shapeellipse);
    // Fitting the same body again shows that the shape is set anew each time, not left over from
    // the ellipse model.
    fitbboxtomodel(&box, "fitted");
    EXPECT_EQ(box.shape, shapebox);
}
