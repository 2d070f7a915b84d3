// Helpers of the rpg object world tests: a set with its player body and a recording client seam,
// objects placed by hand on the physics tests' flat ground, and console line lookups.
#pragma once
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "common/fixedstring.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/script.h"
#include "rpg/objects.h"
#include "tests/engine/world/physics/physicstesting.h"

// what the seam and the effect hooks were asked to do
struct rpgcall
{
    std::string what;
    rpgobj *a, *b;
    int n;
};
struct rpgrecord
{
    std::vector<rpgcall> calls;
    std::vector<int> bursts; // counts of spawnburst
    std::vector<std::string> labels;
};
extern rpgrecord rpgrec;

// runs a script through the real executor; the result text
inline std::string evaltext(const char *text)
{
    char *r = evalscript(text);
    std::string s = r ? r : "";
    delete[] r;
    return s;
}
// how many console lines hold the text
inline int consolelinesmatching(const char *text)
{
    int n = 0;
    for(const consoleentry &e : consolelines)
        if(strstr(e.text, text)) n++;
    return n;
}

// the ground's top is z = 64; an eye stands 14 above the feet
const float groundeye = 64 + 14;

struct rpgtest : groundworld
{
    rpgclientseam seam;
    rpgbody *playerbody = nullptr;
    rpgobjset *set = nullptr;

    void SetUp() override;
    void TearDown() override;

    static std::string eval(const char *text) { return evaltext(text); }
    // an object standing in the world at (x, y) on the ground, with full hp, as placing makes it
    rpgobj *placed(const char *name, float x, float y, int ai = 0);
    int linesmatching(const char *text) const { return consolelinesmatching(text); }
    bool stackisplayer() const
    {
        for(int i = 0; i < 10; i++)
            if(set->stackat(i) != set->playerobj) return false;
        return set->objstack.length() == 10;
    }
};
