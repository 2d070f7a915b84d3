// Lifecycle events run their listeners in the order of their places, whatever order they registered in.
#include <gtest/gtest.h>
#include <string>
#include "engine/core/lifecycle.h"

namespace
{
std::string ran;
void sounds() { ran += "sounds "; }
void decals() { ran += "decals "; }
void entityedit() { ran += "entityedit "; }
void laterdecals() { ran += "laterdecals "; }
void worldcells() { ran += "worldcells "; }

struct lifecycle : testing::Test
{
    void SetUp() override { ran.clear(); }
    void TearDown() override
    {
        for(const char *name : { "sounds", "decals", "entityedit" }) removelistener(lifemapreset, name);
        removelistener(lifeshutdown, "worldcells");
    }
};
} // namespace

TEST_F(lifecycle, listenersrunintheorderoftheirplaces)
{
    ASSERT_TRUE(addlistener(lifemapreset, "entityedit", entityedit));
    ASSERT_TRUE(addlistener(lifemapreset, "decals", decals));
    ASSERT_TRUE(addlistener(lifemapreset, "sounds", sounds));
    ASSERT_TRUE(addlistener(lifeshutdown, "worldcells", worldcells));
    runlifecycle(lifemapreset);
    EXPECT_EQ(ran, "sounds decals entityedit ");
    ran.clear();
    runlifecycle(lifeshutdown);
    EXPECT_EQ(ran, "worldcells ");
}

TEST_F(lifecycle, registeringagainreplacesthelistener)
{
    ASSERT_TRUE(addlistener(lifemapreset, "decals", decals));
    ASSERT_TRUE(addlistener(lifemapreset, "decals", laterdecals));
    ASSERT_TRUE(addlistener(lifemapreset, "sounds", sounds));
    runlifecycle(lifemapreset);
    EXPECT_EQ(ran, "sounds laterdecals ");
    EXPECT_EQ(findlistener(lifemapreset, "decals"), &laterdecals);
    removelistener(lifemapreset, "decals");
    EXPECT_EQ(findlistener(lifemapreset, "decals"), nullptr);
}

TEST_F(lifecycle, anamewithoutaplaceisrefused)
{
    // an unknown name, and a name that has a place only in another event's order
    EXPECT_FALSE(addlistener(lifemapreset, "nosuchpart", decals));
    EXPECT_FALSE(addlistener(lifemapreset, "worldcells", worldcells));
    runlifecycle(lifemapreset);
    EXPECT_EQ(ran, "");
    EXPECT_EQ(findlistener(lifemapreset, "nosuchpart"), nullptr);
}

TEST_F(lifecycle, everyplacenamesitsevent)
{
    // a name appears once per event, so registration is never ambiguous
    for(int i = 0; i < lifecycleplaces; i++)
        for(int j = i + 1; j < lifecycleplaces; j++)
            EXPECT_FALSE(lifecycleorder[i].event == lifecycleorder[j].event &&
                         std::string(lifecycleorder[i].name) == lifecycleorder[j].name)
                << lifeeventname(lifecycleorder[i].event) << " " << lifecycleorder[i].name;
}

// each event's places stand in the order the program's parts need them, written once here: the shaders
// after the slots and settings they are made with and before the particles and decals that look theirs
// up; the GL objects released while their context lives; the textures back before the world is rebuilt
// with its environment maps; the map reset's steps; the world freed before the script state, the models
// and sound at quit
TEST_F(lifecycle, everyeventsplacesstandinthewrittenorder)
{
    const struct
    {
        lifeevent event;
        const char *order;
    } orders[] = {
        { lifeloadeffects, "sky surfaces depthfx envmaps glare shadowmap shaders particles decals editview gameservices" },
        { lifereleasegl, "frame particles models textures envmaps lightmaps shadowmap surfaces glare depthfx shaders switches" },
        { liferestoregl, "shaders textures frame" },
        { lifemapreset, "sounds surfaces lightmaps pvs particles decals sleeps editselection entityedit modelnames" },
        { lifeshutdown, "worldcells idents bindings models sound" },
    };
    for(const auto &o : orders)
    {
        std::string places;
        for(int i = 0; i < lifecycleplaces; i++)
            if(lifecycleorder[i].event == o.event) places += std::string(places.empty() ? "" : " ") + lifecycleorder[i].name;
        EXPECT_EQ(places, o.order) << lifeeventname(o.event);
    }
}

// the GL reset's restore uploads the textures before the world is rebuilt: the rebuild makes the
// environment maps again from the sky's textures
TEST_F(lifecycle, therestoreuploadsthetexturesbeforetheworldisrebuilt)
{
    static std::string restored;
    restored.clear();
    void (*saved[3])() = { findlistener(liferestoregl, "shaders"), findlistener(liferestoregl, "textures"),
                           findlistener(liferestoregl, "frame") };
    ASSERT_TRUE(addlistener(liferestoregl, "frame", [] { restored += "frame "; }));
    ASSERT_TRUE(addlistener(liferestoregl, "textures", [] { restored += "textures "; }));
    ASSERT_TRUE(addlistener(liferestoregl, "shaders", [] { restored += "shaders "; }));
    runlifecycle(liferestoregl);
    EXPECT_EQ(restored, "shaders textures frame ");
    const char *names[3] = { "shaders", "textures", "frame" };
    for(int i = 0; i < 3; i++)
    {
        if(saved[i]) addlistener(liferestoregl, names[i], saved[i]);
        else removelistener(liferestoregl, names[i]);
    }
}
