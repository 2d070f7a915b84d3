// The world geometry built in the window (GL buffer objects, both render paths, again after a GL
// reset) exports the same Wavefront file as the headless build of the same map (client copies).
#include <gtest/gtest.h>
#include "common/files.h"
#include "engine/render/geomchunk.h"
#include "engine/render/geomrebuild.h"
#include "engine/render/worldexport.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "tests/support/programrun.h"

TEST(geometryexport, windowandheadlesswritethesamefile)
{
    const std::string program = QM_GAME_PROGRAM, source = QM_SOURCE_DIR;
    std::string headless = makescratchfolder("objheadless");
    installgeometryhooks();
    addsearchfolder(source.c_str());
    // an unbaked map: on a baked one the windowed build keeps vertices apart that differ only in
    // their lightmap coordinates, which the headless build does not have
    ASSERT_TRUE(readmapfile("pvstest/rooms", nullptr));
    ASSERT_GT(worldtris, 0);
    usehomefolder(headless.c_str());
    ASSERT_TRUE(writeobj("level"));
    usehomefolder("");
    std::string expected = readfile(headless + "/level.obj");
    emptyworld();
    freeallchunks(); // the empty world's chunks too
    clearsearchfolders();
    ASSERT_GT(expected.size(), 100u);
    for(const char *path : { "-f0", "-f1" })
    {
        std::string home = makescratchfolder("objwindow");
        programrun run = runwindowed(
            program, { path, "-q" + home, "-lpvstest/rooms", "-xsleep 300 [printvbo 1; recalc; resetgl; writeobj level; quit]" },
            source);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("vbo "), std::string::npos) << "buffer objects were made\n" << run.output;
        EXPECT_EQ(readfile(home + "/level.obj"), expected) << path;
    }
}
