// The wiring check lists a lifecycle place nobody took, in the programs that need it: an event skips an
// empty place without a word, so a part whose registration is lost would otherwise go unnoticed.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "engine/core/lifecycle.h"
#include "engine/core/wiring.h"

namespace
{
void listener() {}

bool listed(const std::vector<std::string> &unwired, const std::string &entry)
{
    return std::find(unwired.begin(), unwired.end(), entry) != unwired.end();
}
int lifecycleentries(const std::vector<std::string> &unwired)
{
    return (int)std::count_if(unwired.begin(), unwired.end(), [](const std::string &s) { return s.rfind("lifecycle ", 0) == 0; });
}

struct lifeplaces : testing::Test
{
    // this test links no part of the program: every place starts empty, and is filled here
    void SetUp() override
    {
        for(int i = 0; i < lifecycleplaces; i++)
            ASSERT_TRUE(addlistener(lifecycleorder[i].event, lifecycleorder[i].name, listener));
    }
    void TearDown() override
    {
        for(int i = 0; i < lifecycleplaces; i++) removelistener(lifecycleorder[i].event, lifecycleorder[i].name);
    }
};
} // namespace

TEST_F(lifeplaces, every_place_taken_lists_none)
{
    EXPECT_EQ(lifecycleentries(unwiredslots(false, "fps")), 0);
    EXPECT_EQ(lifecycleentries(unwiredslots(true, "fps")), 0);
}

// one place left empty fails the check of the client, by its event and name
TEST_F(lifeplaces, an_empty_place_is_listed)
{
    struct
    {
        lifeevent event;
        const char *name, *entry;
    } cases[] = {
        { liferestoregl, "textures", "lifecycle restoregl.textures" },
        { lifeloadeffects, "shaders", "lifecycle loadeffects.shaders" },
        { lifeshutdown, "worldcells", "lifecycle shutdown.worldcells" },
    };
    for(const auto &c : cases)
    {
        removelistener(c.event, c.name);
        std::vector<std::string> unwired = unwiredslots(false, "fps");
        EXPECT_TRUE(listed(unwired, c.entry)) << c.entry;
        EXPECT_EQ(lifecycleentries(unwired), 1) << c.entry;
        ASSERT_TRUE(addlistener(c.event, c.name, listener));
    }
}

// the dedicated server runs no lifecycle event: its empty places are no fault; a place for one game
// module only is needed only while that module runs
TEST_F(lifeplaces, a_place_another_program_needs_is_not_listed)
{
    for(int i = 0; i < lifecycleplaces; i++) removelistener(lifecycleorder[i].event, lifecycleorder[i].name);
    EXPECT_EQ(lifecycleentries(unwiredslots(true, "fps")), 0);
    EXPECT_EQ(lifecycleentries(unwiredslots(false, "fps")), lifecycleplaces);

    lifeplace &first = lifecycleorder[0];
    const char *module = first.module;
    first.module = "rpg";
    std::string entry = std::string("lifecycle ") + lifeeventname(first.event) + "." + first.name;
    EXPECT_FALSE(listed(unwiredslots(false, "fps"), entry));
    EXPECT_TRUE(listed(unwiredslots(false, "rpg"), entry));
    first.module = module;
}
