// Sound in the real program under a virtual X server: the game's sounds and music play through the
// frame loop, and without any audio device the program says so once and runs on silently.
#ifdef QM_TEST_PROGRAM
#include <gtest/gtest.h>
#include "tests/support/programrun.h"

namespace
{

const std::string program = QM_TEST_PROGRAM;
const std::string source = QM_SOURCE_DIR;

size_t countof(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for(size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST(soundprogram, soundsandmusicplayinthegame)
{
    std::string home = makescratchfolder("sound");
    programrun run = runwindowed(
        program, { "-gtestgame", "-q" + home, "-xsound 0; sound 65; music sounds/quill/tune.ogg [echo the tune is over; quit]" },
        source);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.findline("init: sound"), std::string::npos) << run.output;
    // the music's end command runs from the frame loop
    EXPECT_NE(run.findline("the tune is over"), std::string::npos) << run.output;
    EXPECT_EQ(countof(run.output, "sound init failed"), 0u) << run.output;
    EXPECT_EQ(countof(run.output, "failed to load sample"), 0u) << run.output;
    EXPECT_EQ(countof(run.output, "unregistered sound"), 0u) << run.output;
    EXPECT_EQ(countof(run.output, "could not play music"), 0u) << run.output;
}

TEST(soundprogram, noaudiodevicesaidonce)
{
    std::string home = makescratchfolder("nosound");
    programrun run = runwindowed(
        program, { "-gtestgame", "-q" + home, "-xsound 0; music sounds/quill/tune.ogg [echo never]; sleep 500 [quit]" }, source,
        60000, { { "SDL_AUDIODRIVER", "nosuchdriver" } });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.findline("init: mainloop"), std::string::npos) << run.output;
    EXPECT_EQ(countof(run.output, "sound init failed (SDL_mixer): "), 1u) << run.output;
    EXPECT_EQ(countof(run.output, "failed to load sample"), 0u) << run.output;
    EXPECT_EQ(run.findline("never"), std::string::npos) << run.output;
}

} // namespace
#endif
