// The map editor in the real program on the start map: F1 enters edit mode, the view turns down to the
// floor, a drag with the left button selects cells there and the wheel pushes their top face; the shots
// show the cursor, the selection box and the changed floor, on the fixed-function and GLSL paths.
#include <gtest/gtest.h>
#include "tests/support/windowdriver.h"

namespace
{
const std::string program = QM_FRAME_PROGRAM;
const std::string source = QM_SOURCE_DIR;

struct editwindow : ::testing::TestWithParam<int>, windowdriver
{
};

// the cursor and selection lines, added onto the floor, come out nearly white; the pushed floor shows the
// brick side faces of the cells beside it
bool linewhite(const rgb &c) { return c.r > 200 && c.g > 200 && c.b > 200; }
bool brickred(const rgb &c) { return c.r > c.g + 40 && c.r > c.b + 40; }

TEST_P(editwindow, drag_select_and_push_the_floor)
{
    home = makescratchfolder("edit");
    ASSERT_TRUE(useplainstartmap(home));
    ASSERT_TRUE(display.start());
    std::vector<std::string> args = { "-w640", "-h480", "-t0", "-q" + home };
    if(GetParam() == 2) args.push_back("-f1");
    // (F7 in edit mode turns on the editor's full-bright light, whatever the baked map's lightmaps make
    // of the floor)
    args.push_back("-xstartmenu 0; gridpower 5; editbind F7 [fullbright 1]; bind F5 [screenshot shot.bmp]; editbind F5 "
                   "[screenshot shot.bmp]; "
                   "bind F6 quit; editbind F6 quit");
    ASSERT_TRUE(start(program, args, source));
    ASSERT_TRUE(run.waitforline("game mode is ffa/default", 30000)) << run.output();
    focus();
    key("F1");
    key("F7");
    move(0, 20, 25); // look down at the floor
    screenshot before = shoot("before");
    // a drag across the floor, then the wheel pushes the selected top face in
    EXPECT_EQ(xdotool({ "mousedown", "1" }), 0);
    sync();
    move(6, 0, 10);
    EXPECT_EQ(xdotool({ "mouseup", "1" }), 0);
    sync();
    EXPECT_EQ(xdotool({ "click", "4" }), 0);
    sync();
    screenshot after = shoot("after");
    send("F6");
    EXPECT_EQ(run.wait(20000), 0) << run.output();
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(after.width, 640);
    // between the console lines and the statistics: the floor with the cursor on it, then the selection and
    // the lowered cells
    EXPECT_GT(before.share(0, 140, 640, 380, linewhite), 0.0005f) << home;
    EXPECT_EQ(before.share(0, 140, 640, 380, brickred), 0) << home;
    EXPECT_GT(after.share(0, 140, 640, 380, linewhite), 0.0005f) << home;
    EXPECT_GT(after.share(0, 140, 640, 380, brickred), 0.01f) << home;
    EXPECT_GT(after.difference(before), 1.0f) << home;
}

INSTANTIATE_TEST_SUITE_P(paths, editwindow, ::testing::Values(0, 2));
} // namespace
