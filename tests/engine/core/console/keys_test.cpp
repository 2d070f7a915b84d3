// Key dispatch: the held key first, then the GUI, then the command line, then the binding; release
// actions, the "D" letter, the action chosen per mode, and re-binding while an action runs.
#include <gtest/gtest.h>
#include "engine/core/commandline.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/keys.h"
#include "engine/core/script.h"
#include "tests/engine/core/console/helpers.h"
#include <string>

namespace
{

// Commands append to this in the order they run, each entry closed by a semicolon, so one string
// comparison checks what ran, how often and in which order.
std::string trail;
void note(const char *text)
{
    trail += text;
    trail += ";";
}
// Registering from a global's initialiser makes the command known before the first test starts;
// the stored value itself is not read.
int registerednote = registercommand("keytestnote", note, "s");

// a movement-like command: its "D" argument tells press from release
void holdcmd(int *down) { trail += *down ? "hold1;" : "hold0;"; }
int registeredhold = registercommand("keytesthold", holdcmd, "D");

// While false, the fake GUI declines a key before recording it, so guiseen lists just the keys it
// took, such as "98d;" for a press of code 98.
bool guitakes = false;
std::string guiseen;
bool fakegui(int code, bool pressed, int)
{
    if(!guitakes) return false;
    guiseen += std::to_string(code) + (pressed ? "d;" : "u;");
    return true;
}
bool editingnow = false, spectatingnow = false;
bool fakeediting() { return editingnow; }
bool fakespectating() { return spectatingnow; }

// Puts the test's own GUI, editing and spectating answers behind the key hooks, and gives each
// test the same four key names with no actions bound.
struct keystest : ::testing::Test
{
    // Copy of the whole hook set taken before SetUp changes it; TearDown puts it back so later
    // tests do not call these fakes.
    keyhooks saved;
    void SetUp() override
    {
        saved = keyhook;
        keyhook.guikey = fakegui;
        keyhook.editing = fakeediting;
        keyhook.spectating = fakespectating;
        clearbindings();
        // Code 97 is given two names on purpose, A and then SECONDA, so a test can tell which of
        // them a key press reaches. The negative code stands for a mouse button here.
        runscript("keymap 97 A; keymap 98 B; keymap -1 MOUSE1; keymap 97 SECONDA");
        trail.clear();
        guiseen.clear();
        guitakes = editingnow = spectatingnow = false;
        // A null text closes the command line, while an empty string opens it with nothing typed;
        // an open one would take the keys before any binding sees them.
        opencommandline(nullptr);
    }
    void TearDown() override
    {
        opencommandline(nullptr);
        clearbindings();
        keyhook = saved;
    }
};

TEST_F(keystest, bindingsrunonpressandreleaseactionsonrelease)
{
    // The onrelease inside the action only queues its text during the press; the count of 1 below
    // shows it waiting, and the release runs it and empties the queue.
    runscript("bind a [keytestnote press; onrelease [keytestnote release]]");
    dispatchkey(97, true, 'a');
    EXPECT_EQ(trail, "press;");
    EXPECT_TRUE(findkeybinding("A")->pressed);
    EXPECT_EQ(pendingreleases.count, 1);
    dispatchkey(97, false, 0);
    EXPECT_EQ(trail, "press;release;");
    EXPECT_FALSE(findkeybinding("A")->pressed);
    EXPECT_EQ(pendingreleases.count, 0);
}

TEST_F(keystest, dletterpassesoneonpressandqueuesitsownname)
{
    // No onrelease is written here: the "D" argument makes the press queue the command's own name,
    // which then runs again with 0 when the button goes up.
    runscript("bind MOUSE1 keytesthold");
    dispatchkey(-1, true, 0);
    EXPECT_EQ(trail, "hold1;");
    dispatchkey(-1, false, 0);
    EXPECT_EQ(trail, "hold1;hold0;");
    // from the console it runs with 0 and queues nothing
    runscript("keytesthold");
    EXPECT_EQ(trail, "hold1;hold0;hold0;");
    EXPECT_EQ(pendingreleases.count, 0);
}

TEST_F(keystest, heldkeyreleasebypassesthecommandlineopenedmeanwhile)
{
    runscript("bind a [keytestnote press; onrelease [keytestnote release]]");
    dispatchkey(97, true, 'a');
    // Opened between press and release, so the release has two possible receivers. The binding
    // must get it, or the key would stay marked as pressed and its release action would never run.
    opencommandline("");
    dispatchkey(97, false, 0);
    EXPECT_EQ(trail, "press;release;");
    EXPECT_FALSE(findkeybinding("a")->pressed);
    EXPECT_STREQ(commandbuf.text, "");
    // the next press goes to the open command line, not the binding
    dispatchkey(97, true, 'a');
    EXPECT_STREQ(commandbuf.text, "a");
    EXPECT_EQ(trail, "press;release;");
}

TEST_F(keystest, dispatchordergui_thencommandline_thenbinding)
{
    runscript("bind b [keytestnote b]");
    // With both the GUI and the command line ready to take the key, only guiseen may change; the
    // later steps take away one receiver at a time until the binding is reached.
    guitakes = true;
    opencommandline("");
    dispatchkey(98, true, 'b');
    EXPECT_EQ(guiseen, "98d;");
    EXPECT_STREQ(commandbuf.text, "");
    guitakes = false;
    dispatchkey(98, true, 'b');
    EXPECT_STREQ(commandbuf.text, "b");
    EXPECT_EQ(trail, "");
    opencommandline(nullptr);
    dispatchkey(98, true, 'b');
    EXPECT_EQ(trail, "b;");
    // held now: even a GUI that takes everything does not see its release
    guitakes = true;
    dispatchkey(98, false, 0);
    EXPECT_EQ(guiseen, "98d;");
    EXPECT_FALSE(findkeybinding("b")->pressed);
}

TEST_F(keystest, onreleasefromtheconsolequeuesnothing)
{
    runscript("onrelease [keytestnote never]");
    EXPECT_EQ(pendingreleases.count, 0);
    // Outside a key press there is no key to tie the text to, so the queue refuses it and says so
    // through its return value.
    EXPECT_FALSE(queuereleaseaction("x"));
}

TEST_F(keystest, apressthatfindsunseenreleaseactionsdropsthemunrun)
{
    runscript("bind a [keytestnote press; onrelease [keytestnote release]]");
    dispatchkey(97, true, 'a');
    // the release got lost (window lost focus): the binding still thinks it is down,
    // so the next press arrives through it and drops the stale release action
    dispatchkey(97, true, 'a');
    EXPECT_EQ(trail, "press;press;");
    // The count would be 2 if the action left by the first press had stayed next to the one queued
    // by the second.
    EXPECT_EQ(pendingreleases.count, 1);
    dispatchkey(97, false, 0);
    EXPECT_EQ(trail, "press;press;release;");
}

TEST_F(keystest, modechoosestheactionandemptyfallsbacktonormal)
{
    runscript("bind a [keytestnote normal]; editbind a [keytestnote edit]");
    // No spectator action is bound yet, so this press has to run the normal one.
    spectatingnow = true;
    dispatchkey(97, true, 0);
    dispatchkey(97, false, 0);
    EXPECT_EQ(trail, "normal;");
    runscript("specbind a [keytestnote spectator]");
    dispatchkey(97, true, 0);
    dispatchkey(97, false, 0);
    // Spectating is still on at this point, so the expected "edit;" also shows that editing wins
    // when both modes hold.
    editingnow = true;
    dispatchkey(97, true, 0);
    dispatchkey(97, false, 0);
    EXPECT_EQ(trail, "normal;spectator;edit;");
}

TEST_F(keystest, rebindinginsideitsownactionfinishestheoldone)
{
    // The action replaces its own text first and then runs two more commands from the old text, so
    // that text has to stay alive until the run ends. "new" shows up only on the next press.
    runscript("bind a [bind a [keytestnote new]; keytestnote old1; keytestnote old2]");
    dispatchkey(97, true, 0);
    dispatchkey(97, false, 0);
    EXPECT_EQ(trail, "old1;old2;");
    dispatchkey(97, true, 0);
    dispatchkey(97, false, 0);
    EXPECT_EQ(trail, "old1;old2;new;");
    // twice inside one run: both replaced texts are released, the last one stays
    runscript("bind b [bind b [keytestnote x]; bind b [keytestnote y]]");
    // The first press only rebinds, to x and then to y, and adds nothing to the trail; the second
    // press runs y.
    dispatchkey(98, true, 0);
    dispatchkey(98, false, 0);
    dispatchkey(98, true, 0);
    dispatchkey(98, false, 0);
    EXPECT_EQ(trail, "old1;old2;new;y;");
}

TEST_F(keystest, namesignorecaseandthefirstkeymapofacodewins)
{
    // SECONDA keeps an action of its own although it shares code 97 with A. Dispatch looks up by
    // code and stops at A, while getbind looks up by name and still finds SECONDA.
    runscript("bind sEcOnDa [keytestnote second]; bind A [keytestnote first]");
    dispatchkey(97, true, 0);
    EXPECT_EQ(trail, "first;");
    char *got = evalscript("getbind seconda");
    EXPECT_STREQ(got, "keytestnote second");
    delete[] got;
    // An unknown key may give null or an empty text, and the check accepts both; delete[] on null
    // does nothing.
    got = evalscript("getspecbind nosuchkey");
    EXPECT_STREQ(got ? got : "", "");
    delete[] got;
}

TEST_F(keystest, refusalsreportandchangenothing)
{
    runscript("bind nosuchkey [x]");
    EXPECT_EQ(lastline(), "unknown key \"nosuchkey\"");
    // Override mode must refuse both editbind and keymap. It is switched off again before the
    // checks that neither the action nor the new key was stored.
    overridemode = true;
    runscript("editbind a [x]");
    EXPECT_EQ(lastline(), "cannot override editbind \"a\"");
    runscript("keymap 300 NEWKEY");
    EXPECT_EQ(lastline(), "cannot override keymap 300");
    overridemode = false;
    EXPECT_EQ(findkeybinding("NEWKEY"), nullptr);
    EXPECT_STREQ(findkeybinding("a")->actions[bindediting], "");
    EXPECT_EQ(consolelines[0].kind, linekinderror);
}

TEST_F(keystest, keymapreadsdecimalcodeswithblanksandsign)
{
    // The brackets keep the leading blanks inside the argument, so the number reader itself has to
    // skip them. For 0x20 it stops at the x and is left with 0.
    runscript("keymap [  -3] MOUSE3; keymap [0x20] HEXISNOTREAD");
    ASSERT_NE(findkeybinding("mouse3"), nullptr);
    EXPECT_EQ(findkeybinding("mouse3")->code, -3);
    EXPECT_EQ(findkeybinding("hexisnotread")->code, 0);
}

} // namespace
