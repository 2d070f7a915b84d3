// Models drawn by the real program under Xvfb: a map written here holds the generated md2 crate
// (packages/models/crate) as a map model in front of the player start; the crate shows in its wood
// colours, lit, on the fixed-function, GLSL and assembly paths.
#include <gtest/gtest.h>
#include "programrun.h"
#include "tests/support/screenshots.h"
#include "common/files.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"

namespace
{
const std::string program = QM_FRAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the crate's boards (150, 104, 58) and their gaps, lit or in shade: red over blue, never the sky's
// blue or the floor's teal lines; its faces in shade are near black, which nothing else here is
bool wood(const rgb &c) { return (c.r > c.b + 8 && c.r >= c.g) || c.r + c.g + c.b < 60; }
// the mean brightness of a band of rows
float brightness(const screenshot &s, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++) { rgb c = s.at(x, y); sum += c.r + c.g + c.b; }
    return float(sum / (3.0 * (x1 - x0) * (y1 - y0)));
}

// a fresh world (solid below its middle) with a player start looking along +x at map model 0
std::string writecrateworld(const char *tag, const char *config)
{
    std::string home = makescratchfolder(tag);
    usehomefolder(home.c_str());
    freshworld(10, true, "");
    entitylist().append(newentity(false, fvec3(470, 512, 512), entplayerstart, 90, 0, 0, 0));
    entitylist().append(newentity(false, fvec3(512, 512, 512), entmapmodel, 0, 0, 0, 0));
    bool ok = writemapfile("base/crateworld", false);
    resetworldstate();
    usehomefolder("");
    FILE *f = fopen((home + "/packages/base/crateworld.cfg").c_str(), "w");
    if(!ok || !f) return "";
    fputs(config, f);
    fclose(f);
    return home;
}

shotrun crateshot(const char *tag, const std::vector<std::string> &args, const std::vector<std::pair<std::string, std::string>> &env = {})
{
    std::string home = writecrateworld(tag, "mapmodelreset\nmmodel crate\n");
    std::vector<std::string> all = { "-w640" };
    all.insert(all.end(), args.begin(), args.end());
    return runforshots(program, all, home, source, "hidehud 1; map crateworld; sleep 1500 [screenshot view.bmp]; sleep 1500 [quit]",
                       { "view" }, env);
}
}

TEST(modelview, crate_map_model_is_skinned_and_lit_on_every_path)
{
    shotrun fixed = crateshot("crate0", { "-f0" });
    shotrun glsl = crateshot("crate2", { "-f1" });
    shotrun assembly = crateshot("crate1", { "-f1" }, { { "QM_TEST_HIDEGLSL", "1" } });
    for(const shotrun *r : { &fixed, &glsl, &assembly })
    {
        ASSERT_EQ(r->status, 0) << r->output;
        const screenshot &s = r->shots[0];
        ASSERT_EQ(s.width, 640) << r->output;
        EXPECT_EQ(r->output.find("could not load model"), std::string::npos) << r->output;
        // the crate's near face, 16 units wide, stands over the horizon where the sky would be and
        // covers the floor below it in its skin's colours
        EXPECT_GT(s.share(262, 228, 285, 246, wood), 0.95f) << r->output;
        EXPECT_GT(s.share(262, 300, 378, 345, wood), 0.95f) << r->output;
        EXPECT_LT(s.share(262, 200, 378, 220, wood), 0.05f) << "the sky above it";
        // the light comes from above: the face is brighter at its top than at its bottom
        EXPECT_GT(brightness(s, 262, 228, 378, 240), brightness(s, 262, 330, 378, 345) + 15) << r->output;
    }
}
