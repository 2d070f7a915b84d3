#include <gtest/gtest.h>
#include "tests/support/programrun.h"
#include "tests/support/screenshots.h"

namespace
{
const std::string program = QM_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// mean channel value of a region
float brightness(const screenshot &s, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    int n = 0;
    for(int y = y0; y < y1; y++)
        for(int x = x0; x < x1; x++, n++)
        {
            rgb c = s.at(x, y);
            sum += c.r + c.g + c.b;
        }
    return n ? float(sum / (3 * n)) : 0;
}
} // namespace

// the closed room from its player start, looking at the corner next to its light: before calclight it
// is drawn at the full-bright level, after it the walls at that corner are brighter than the walls
// at the edges of the view, which run away towards the corners far from the light
TEST(bakeview, walls_are_brighter_near_the_light)
{
    std::string home = makescratchfolder("bakeview");
    shotrun run = runforshots(
        program, { "-w640", "-llighttest/room" }, home, source,
        "hidehud 1; " +
            insequence(
                { { 800, "screenshot unlit.bmp" }, { 100, "calclight 1" }, { 900, "screenshot lit.bmp" }, { 300, "quit" } }),
        { "unlit", "lit" });
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("generated 7 lightmaps"), std::string::npos) << run.output;
    const screenshot &unlit = run.shots[0], &lit = run.shots[1];
    ASSERT_EQ(lit.width, 640) << run.output;
    float corner = brightness(lit, 250, 130, 390, 250);
    float left = brightness(lit, 0, 130, 60, 250), right = brightness(lit, 580, 130, 640, 250);
    EXPECT_GT(corner, left * 1.3f) << corner << " " << left;
    EXPECT_GT(corner, right * 1.3f) << corner << " " << right;
    // unlit, the same walls are evenly bright
    float ucorner = brightness(unlit, 250, 130, 390, 250), uleft = brightness(unlit, 0, 130, 60, 250);
    EXPECT_LT(std::abs(ucorner - uleft), 0.3f * ucorner) << ucorner << " " << uleft;
    EXPECT_GT(lit.difference(unlit), 10);
}
