// How a session ends and how two clients share one display: SIGINT and SIGTERM quit as the quit
// command does, and a second client on a display where another holds the grab still comes up.
#include <gtest/gtest.h>
#include <csignal>
#include "programrun.h"

namespace
{
    const std::string program = QM_TEST_PROGRAM;
    const std::string source = QM_SOURCE_DIR;
    const std::string grabnotice =
        "another program holds the keyboard and mouse: running windowed without the grab until this window gets the focus";

    int count(const std::string &text, const std::string &part)
    {
        int n = 0;
        for(size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
        return n;
    }
}

TEST(session, sigint_and_sigterm_quit_like_the_quit_command)
{
    virtualdisplay display;
    ASSERT_TRUE(display.start());
    for(int sig : { SIGTERM, SIGINT })
    {
        std::string home = makescratchfolder("signal");
        runningprogram run;
        ASSERT_TRUE(run.start(display, program, { "-gtestgame", "-w640", "-t0", "-q" + home }, source));
        ASSERT_TRUE(run.waitforline("init: mainloop", 30000)) << run.output();
        kill(run.pid, sig);
        EXPECT_EQ(run.wait(10000), 0) << sig << "\n" << run.output();
        EXPECT_EQ(readfile(home + "/testgame_config.cfg").rfind("// automatically written on exit, DO NOT MODIFY\n", 0), 0u)
            << "the saved configuration is written (signal " << sig << ")";
    }
}

TEST(session, a_second_client_comes_up_while_another_holds_the_grab)
{
    virtualdisplay display;
    ASSERT_TRUE(display.start());
    // the first one full screen, as a player starts it: it holds the keyboard and mouse
    runningprogram first, second, third;
    ASSERT_TRUE(first.start(display, program, { "-gtestgame", "-q" + makescratchfolder("first") }, source));
    ASSERT_TRUE(first.waitforline("init: mainloop", 30000)) << first.output();
    EXPECT_EQ(count(first.output(), grabnotice), 0) << first.output();

    ASSERT_TRUE(second.start(display, program, { "-gtestgame", "-q" + makescratchfolder("second") }, source));
    ASSERT_TRUE(second.waitforline("init: mainloop", 30000)) << "no wait for the grab\n" << second.output();
    EXPECT_EQ(count(second.output(), grabnotice), 1) << second.output();

    // once the first has gone and the second has the focus, the second takes the grab: a third is told
    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.wait(10000), 0) << first.output();
    EXPECT_EQ(runondisplay(display, { "xdotool", "search", "--sync", "--name", "quillmarrow engine", "windowfocus", "--sync", "%1" }), 0);
    usleep(300000);
    ASSERT_TRUE(third.start(display, program, { "-gtestgame", "-q" + makescratchfolder("third"), "-xquit" }, source));
    EXPECT_EQ(third.wait(30000), 0) << third.output();
    EXPECT_EQ(count(third.output(), grabnotice), 1) << third.output();

    kill(second.pid, SIGTERM);
    EXPECT_EQ(second.wait(10000), 0) << second.output();
    EXPECT_EQ(count(second.output(), grabnotice), 1) << "said once\n" << second.output();
}
