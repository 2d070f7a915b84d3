#include <gtest/gtest.h>
#include <cstdio>
#include "tests/support/programrun.h"
#include "tests/support/windowdriver.h"

namespace
{
const std::string program = QM_TEST_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the program in a window of 640 by 480 on a display of its own, running the script, in the main loop
// and focused
struct inputwindow : ::testing::Test, windowdriver
{
    void start(const char *tag, const std::string &script)
    {
        ASSERT_TRUE(display.start());
        ASSERT_TRUE(
            windowdriver::start(program, { "-gtestgame", "-w640", "-t0", "-q" + makescratchfolder(tag), "-x" + script }, source));
        ASSERT_TRUE(run.waitforline("init: mainloop", 30000)) << run.output();
        focus();
    }
};
} // namespace

// keys and mouse buttons pressed in the window reach their bindings through the event pump
TEST_F(inputwindow, keys_and_buttons_reach_their_bindings)
{
    start("input", "bind F5 [echo key went down]; bind MOUSE2 [echo middle button]; bind F6 [quit]");
    EXPECT_EQ(xdotool({ "key", "F5" }), 0);
    EXPECT_TRUE(run.waitforline("key went down", 5000)) << run.output();
    EXPECT_EQ(xdotool({ "click", "2" }), 0);
    EXPECT_TRUE(run.waitforline("middle button", 5000)) << run.output();
    EXPECT_EQ(xdotool({ "key", "F6" }), 0);
    EXPECT_EQ(run.wait(10000), 0) << "F6 quits\n" << run.output();
}

namespace
{
// the yaw and pitch testgameview printed last, or false when it printed nothing
bool lastview(const std::string &output, float &yaw, float &pitch)
{
    size_t at = output.rfind("view yaw ");
    return at != std::string::npos && sscanf(output.c_str() + at, "view yaw %f pitch %f", &yaw, &pitch) == 2;
}
} // namespace

// mouse motion in the window turns the view camera, which is the local player
TEST_F(inputwindow, mouse_motion_turns_the_view_camera)
{
    start("mouselook", "bind F5 [testgameview; phystest]; bind F6 [quit]");
    EXPECT_EQ(xdotool({ "key", "F5" }), 0);
    ASSERT_TRUE(run.waitforline("view yaw 270.00 pitch 0.00", 5000)) << "a body starts facing 270\n" << run.output();
    EXPECT_NE(run.output().find("PHYS(cam): "), std::string::npos) << "phystest prints the camera too\n" << run.output();
    // the first motions after start-up are skipped: small ones use them up, each handled before the next
    // is sent (the window system adds up the motions that wait together into one)
    float yaw0 = 0, pitch0 = 0, yaw = 0, pitch = 0;
    for(int i = 0; i < 6; i++) move(1, 0, 1);
    key("F5");
    ASSERT_TRUE(lastview(run.output(), yaw0, pitch0)) << run.output();
    EXPECT_GE(yaw0, 270);
    EXPECT_LT(yaw0, 271);
    // then 33 units turn 3 degrees (sensitivity 3): right turns clockwise, down looks down; the window
    // system may clip a little of a motion at the window's edge
    move(33, 22, 10);
    key("F5");
    ASSERT_TRUE(lastview(run.output(), yaw, pitch)) << run.output();
    EXPECT_GT(yaw - yaw0, 24) << run.output();
    EXPECT_LE(yaw - yaw0, 30.01f) << run.output();
    EXPECT_LT(pitch - pitch0, -16) << run.output();
    EXPECT_GE(pitch - pitch0, -20.01f) << run.output();
    EXPECT_EQ(xdotool({ "key", "F6" }), 0);
    EXPECT_EQ(run.wait(10000), 0) << run.output();
}
