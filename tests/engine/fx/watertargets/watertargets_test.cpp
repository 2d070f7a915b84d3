// A water slot's query is asked in the frame that reads it: the reflection targets and the surfaces never
// wait for the driver's answer, and both see the same answer once it is there.
#include <gtest/gtest.h>
#include "engine/fx/watersettings.h"
#include "engine/fx/waterslots.h"
#include "engine/fx/watertargets.h"
#include "engine/render/culling.h"

namespace
{
bool answered = false;
int asked = 0;
int passed = 0;
bool available(uint32_t) { return answered; }
int result(uint32_t)
{
    asked++;
    return passed;
}

struct slotqueries : testing::Test
{
    queryhooks saved = queryhook;
    bool savedqueries = occlusionqueries;
    slotqueries()
    {
        queryhook.available = available;
        queryhook.result = result;
        occlusionqueries = true;
        answered = false;
        asked = passed = 0;
    }
    ~slotqueries() override
    {
        queryhook = saved;
        occlusionqueries = savedqueries;
    }
};
} // namespace

TEST_F(slotqueries, an_unanswered_query_counts_as_seen_and_is_read_once_it_is_there)
{
    reflectionslot s;
    queryslot q = { &s, 7, -1 };
    s.query = &q;
    EXPECT_FALSE(occludedslot(s));
    EXPECT_EQ(asked, 0) << "asked the driver for an unfinished answer";
    answered = true;
    EXPECT_TRUE(occludedslot(s));
    EXPECT_TRUE(occludedslot(s));
    EXPECT_EQ(asked, 1);
    // an answer with enough samples, and a slot whose query was taken by another owner
    q = { &s, 7, -1 };
    passed = 1000;
    EXPECT_FALSE(occludedslot(s));
    q = { nullptr, 7, 0 };
    EXPECT_FALSE(occludedslot(s));
}
