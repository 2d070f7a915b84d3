// How a session ends and how two clients share one display: SIGINT and SIGTERM quit as the quit
// command does, and a second client on a display where another holds the grab still comes up.
#include <gtest/gtest.h>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sys/syscall.h>
#include <unistd.h>
#include "tests/support/programrun.h"
#include "tests/support/windowdriver.h"

namespace
{
const std::string program = QM_TEST_PROGRAM;
const std::string source = QM_SOURCE_DIR;
// (followed by the window's size)
const std::string grabnotice = "another program holds the keyboard and mouse: running in a ";

// a thread SDL started in the program (the sound or timer thread: they carry the program's name)
int sdlthread(int pid)
{
    std::string tasks = "/proc/" + std::to_string(pid) + "/task", name = readfile(tasks + "/" + std::to_string(pid) + "/comm");
    int found = 0;
    if(DIR *d = opendir(tasks.c_str()))
    {
        while(dirent *e = readdir(d))
        {
            int tid = atoi(e->d_name);
            if(tid > 0 && tid != pid && readfile(tasks + "/" + e->d_name + "/comm") == name) found = tid;
        }
        closedir(d);
    }
    return found;
}

int count(const std::string &text, const std::string &part)
{
    int n = 0;
    for(size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}
} // namespace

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

// a crash ends the client with the signal itself, also in a thread of SDL's (a handler that shut SDL
// down there would wait for that very thread to end): full screen, holding the grab, it is gone
// within seconds, and the next client on the display finds the keyboard and mouse free
TEST(session, a_crash_dies_of_its_signal)
{
    virtualdisplay display;
    ASSERT_TRUE(display.start());
    // the sanitizer's own handlers stay out of the way here: the program's are under test
    const std::vector<std::pair<std::string, std::string>> env = {
        { "ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:allow_"
                          "user_segv_handler=1" }
    };
    for(int sig : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
    {
        runningprogram run;
        ASSERT_TRUE(run.start(display, program, { "-gtestgame", "-w640", "-q" + makescratchfolder("crash") }, source, env));
        ASSERT_TRUE(run.waitforline("init: mainloop", 30000)) << run.output();
        int tid = sdlthread(run.pid);
        ASSERT_GT(tid, 0);
        syscall(SYS_tgkill, run.pid, tid, sig);
        EXPECT_EQ(run.wait(10000), -1) << sig << "\n" << run.output();
        EXPECT_EQ(run.termsignal, sig) << run.output();
    }
    runningprogram next;
    ASSERT_TRUE(next.start(display, program, { "-gtestgame", "-q" + makescratchfolder("aftercrash"), "-xquit" }, source));
    EXPECT_EQ(next.wait(30000), 0) << next.output();
    EXPECT_EQ(count(next.output(), grabnotice), 0) << next.output();
}

TEST(session, a_second_client_comes_up_while_another_holds_the_grab)
{
    // the second is driven through the window harness (the focus it takes is what the test is about); the
    // others share its display
    windowdriver second;
    virtualdisplay &display = second.display;
    ASSERT_TRUE(display.start());
    // the first one full screen, as a player starts it: it holds the keyboard and mouse
    runningprogram first, third;
    ASSERT_TRUE(first.start(display, program, { "-gtestgame", "-q" + makescratchfolder("first") }, source));
    ASSERT_TRUE(first.waitforline("init: mainloop", 30000)) << first.output();
    EXPECT_EQ(count(first.output(), grabnotice), 0) << first.output();

    // the second keeps its settings with -r: its saved size is the one the player chose
    std::string secondhome = makescratchfolder("second");
    std::ofstream(secondhome + "/init.cfg") << "fullscreen 1\nscr_w 1024\nscr_h 768\n";
    ASSERT_TRUE(second.start(program, { "-gtestgame", "-q" + secondhome, "-r", "-xecho window $scr_w $scr_h" }, source));
    runningprogram &secondrun = second.run;
    ASSERT_TRUE(secondrun.waitforline("init: mainloop", 30000)) << "no wait for the grab\n" << secondrun.output();
    EXPECT_EQ(count(secondrun.output(), grabnotice), 1) << secondrun.output();
    // the full-screen size of the 1024x768 display would cover the first: the window it announced is
    // three quarters of the desktop, and that is the window it opened
    EXPECT_EQ(count(secondrun.output(), grabnotice + "768x576 window without the grab until this window gets the focus"), 1)
        << secondrun.output();
    ASSERT_TRUE(secondrun.waitforline("window 768 576", 30000)) << secondrun.output();

    // once the first has gone and the second has the focus, the second takes the grab (at the start of the
    // next frame that handles input): a third is told
    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.wait(10000), 0) << first.output();
    second.focus();
    ASSERT_TRUE(third.start(display, program, { "-gtestgame", "-q" + makescratchfolder("third"), "-xquit" }, source));
    EXPECT_EQ(third.wait(30000), 0) << third.output();
    EXPECT_EQ(count(third.output(), grabnotice), 1) << third.output();

    kill(secondrun.pid, SIGTERM);
    EXPECT_EQ(secondrun.wait(10000), 0) << secondrun.output();
    EXPECT_EQ(count(secondrun.output(), grabnotice), 1) << "said once\n" << secondrun.output();
    // the stand-in window's size is not saved over the chosen one
    std::string saved = readfile(secondhome + "/init.cfg");
    EXPECT_NE(saved.find("\nscr_w 1024\nscr_h 768\n"), std::string::npos) << saved;
}
