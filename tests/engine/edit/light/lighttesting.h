// Helpers of the light baker tests: a scratch home folder over the source tree (for the generated
// maps under packages/lighttest/), a reset world with the lighting hooks installed and a recording
// geometry rebuild, and the console lines printed since the fixture started.
#pragma once
#include "engine/world/entities.h"
#include "common/geom.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct lightfixture : ::testing::Test
{
    std::string home;
    void SetUp() override;
    void TearDown() override;
};

// rebuildgeometry calls since the fixture started; the escape answers given
extern int rebuilds;
// reads packages/<name>.ogz (found under the source tree); false when refused
bool loadlightmap(const char *name);
// an empty world of 2^bits with the lighting hooks installed, defaults for every light setting
void resetlightworld(int bits = 10);
// the text of the newest console line ("" when none) and whether any line since SetUp has text
std::string lastline();
bool printedline(const std::string &text);
// a light entity appended to the entity list
worldentity *addlight(const fvec3 &p, int radius, int r, int g, int b);
// a copy of every page's kind, unlit texel and texels
std::vector<uint8_t> pagebytes();
