// Every slot the running program needs is connected: the real program, asked through QUILLMARROW_UNWIRED,
// lists once its main loop runs every slot still at its do-nothing default that its table does not declare
// optional; the list must be empty as the fps client, as the rpg client and as the dedicated server: the
// dedicated server's own build of the headless libraries, and the windowed program started with -d (both
// test builds, which take their game port from the environment).
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "tests/support/programrun.h"
#include "tests/fps/client/system/realgame.h"

namespace
{
const std::string program = QM_PROGRAM;
const std::string source = QM_SOURCE_DIR;

// the program's "unwired: ..." lines up to its count line; false when the count never came
bool unwiredlist(const std::string &program, const std::vector<std::string> &args, std::string &listed, std::string &output)
{
    setenv("QUILLMARROW_UNWIRED", "1", 1);
    virtualdisplay display;
    runningprogram run;
    bool started = display.start() && run.start(display, program, args, source);
    unsetenv("QUILLMARROW_UNWIRED");
    if(!started) return false;
    for(int waited = 0; waited < 60000; waited += 50)
    {
        output = run.output();
        size_t count = output.find("unwired slots: ");
        if(count != std::string::npos && output.find('\n', count) != std::string::npos)
        {
            for(size_t at = output.find("unwired: "); at != std::string::npos && at < count;
                at = output.find("unwired: ", at + 1))
                listed += output.substr(at, output.find('\n', at) - at + 1);
            return true;
        }
        if(output.find("fatal error") != std::string::npos) return false;
        usleep(50000);
    }
    return false;
}

struct role
{
    const char *name;
    std::string program;
    std::vector<std::string> args;
};
} // namespace

TEST(wiring, the_running_program_leaves_no_needed_slot_at_its_default)
{
    std::vector<role> roles = {
        { "fps client", program, { "-w640", "-t0", "-xstartmenu 0" } },
#ifdef QM_HAS_RPG
        { "rpg client", program, { "-grpg", "-w640", "-t0" } },
#endif
        // on a free port: another server on the default one does not stop it
        { "dedicated server", QM_DEDICATED_PROGRAM, { "-d", "-i127.0.0.1" } },
        { "windowed program as the dedicated server", gameprogram(), { "-d", "-i127.0.0.1" } },
    };
    for(role &r : roles)
    {
        // chosen just before each start: a port found free before the clients' runs may be another
        // program's by the time the server starts
        int port = freeportpair();
        ASSERT_GT(port, 0);
        setenv("QM_TEST_GAMEPORT", std::to_string(port).c_str(), 1);
        std::string home = makescratchfolder("wiring");
        r.args.push_back("-q" + home);
        std::string listed, output;
        ASSERT_TRUE(unwiredlist(r.program, r.args, listed, output)) << r.name << "\n" << output;
        EXPECT_EQ(listed, "") << r.name << " left these slots at their defaults";
        EXPECT_NE(output.find("unwired slots: 0\n"), std::string::npos) << r.name << "\n" << output;
    }
}
