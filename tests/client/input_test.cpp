/*
 * Starts the real program on a virtual display and sends it X input with xdotool, then reads the
 * program's output to see that each bound command ran. The last key is bound to quit, so the exit
 * code ends the check.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include "programrun.h"

namespace
{
    const std::string program = QM_TEST_PROGRAM;
    const std::string source = QM_SOURCE_DIR;
}

// keys and mouse buttons pressed in the window reach their bindings through the event pump
TEST(input, keys_and_buttons_reach_their_bindings)
{
    virtualdisplay display;
    ASSERT_TRUE(display.start());
    std::string home = makescratchfolder("input");
    runningprogram run;
    ASSERT_TRUE(run.start(display, program, { "-gtestgame", "-w640", "-t0", "-q" + home,
        "-xbind F5 [echo key went down]; bind MOUSE2 [echo middle button]; bind F6 [quit]" }, source));
    ASSERT_TRUE(run.waitforline("init: mainloop", 30000)) << run.output();
    usleep(300000);
    // Keys sent without a window go to whichever has the focus, so this must come first; %1 is the
    // first window the search found.
    EXPECT_EQ(runondisplay(display, { "xdotool", "search", "--sync", "--name", "quillmarrow engine", "windowfocus", "--sync", "%1" }), 0);
    EXPECT_EQ(runondisplay(display, { "xdotool", "key", "F5" }), 0);
    EXPECT_TRUE(run.waitforline("key went down", 5000)) << run.output();
    // X numbers the middle button 2.
    EXPECT_EQ(runondisplay(display, { "xdotool", "click", "2" }), 0);
    EXPECT_TRUE(run.waitforline("middle button", 5000)) << run.output();
    EXPECT_EQ(runondisplay(display, { "xdotool", "key", "F6" }), 0);
    EXPECT_EQ(run.wait(10000), 0) << "F6 quits\n" << run.output();
}
