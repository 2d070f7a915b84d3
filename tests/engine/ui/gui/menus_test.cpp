/*
 * Defines menus by script, builds them with a fake gui and checks the menu stack, the queued
 * actions and the recorded drawing. A test sets clicklabel, slidervalue, overlabel or fieldtext as
 * the pretended input and then calls buildtop, which runs the top menu's contents. Buttons and
 * value widgets only queue script text in menuactions; runmenuactions executes it later and closes
 * the menus if a click asked for that. The stack, the queue and the input are globals, so a test
 * that builds several times has to reset them in between.
 */
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "common/fixedstring.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/ui/menus.h"
#include "menutesting.h"

namespace
{
// a menu that counts how often it is taken off the stack
struct countedmenu : menu
{
    int cleared = 0;
    void clear() override { cleared++; }
};

// Tests move this camera, which is why SetUp puts it back each time.
fvec3 camera(100, 200, 50);
fvec3 testcamera() { return camera; }
// The upward part of 0.5 is there to show that it does not lift the menu: the expected height
// stays at the camera's 50.
fvec3 lookalongy() { return fvec3(0, 1, 0.5f); }

struct menus : menufixture
{
    guienvironment savedenv;
    void SetUp() override
    {
        menufixture::SetUp();
        savedenv = guienv;
        guienv.cameraposition = testcamera;
        guienv.viewforward = lookalongy;
        camera = fvec3(100, 200, 50);
    }
    void TearDown() override
    {
        guienv = savedenv;
        menufixture::TearDown();
    }
};
} // namespace

TEST_F(menus, the_first_push_places_the_menu_in_front_of_the_camera)
{
    countedmenu a, b;
    realmillis = 500;
    pushmenu(&a, -1);
    // The menu stands 40 units along the horizontal view direction, so y goes from 200 to 240.
    EXPECT_EQ(menupos, fvec3(100, 240, 50));
    camera = fvec3(0, 0, 0);
    pushmenu(&b, -1);
    EXPECT_EQ(menupos, fvec3(100, 240, 50)) << "kept while a menu stays open";
    EXPECT_EQ(menustack.last(), &b);
    EXPECT_EQ(menustart, 500);
    // The stack holds the addresses of the local menus, so it must be emptied before they go out
    // of scope.
    popmenus(0);
}

TEST_F(menus, showgui_of_a_lower_menu_closes_those_above_and_of_the_top_resets_the_tab)
{
    runscript("newgui one [guitext a]; newgui two [guitext b]");
    countedmenu above;
    showgui("one");
    pushmenu(&above, -1);
    showgui("two");
    ASSERT_EQ(menustack.length(), 3);
    // Any tab other than 1 will do; it makes the reset by the next showgui visible.
    menutab = 3;
    showgui("two");
    EXPECT_EQ(menustack.length(), 3);
    EXPECT_EQ(menutab, 1);
    // Menu one lies at the bottom, so two and the counted menu above it are popped, and the latter
    // is cleared exactly once.
    showgui("one");
    EXPECT_EQ(menustack.length(), 1);
    EXPECT_EQ(above.cleared, 1);
    showgui("nosuchmenu");
    EXPECT_EQ(menustack.length(), 1);
    popmenus(0);
}

TEST_F(menus, cleargui_0_closes_all_and_yields_the_count)
{
    runscript("newgui one [guitext a]; newgui two [guitext b]; showgui one; showgui two");
    // runscript yields the command's integer result, here the number of menus closed.
    EXPECT_EQ(runscript("cleargui 0"), 2);
    EXPECT_TRUE(menustack.empty());
    EXPECT_EQ(runscript("cleargui 0"), 0);
}

TEST_F(menus, a_closing_click_closes_all_menus_unless_its_actions_changed_the_stack)
{
    runscript(
        "newgui one [guibutton go [testlog went]; guibutton next [showgui two]; guistayopen [guibutton stay [testlog stayed]]]");
    runscript("newgui two [guitext b]");
    struct
    {
        const char *button;
        int open;
        const char *log;
    } cases[] = {
        { "go", 0, "went" },
        { "next", 2, "" },
        { "stay", 1, "stayed" },
    };
    for(auto &c : cases)
    {
        // Starts each case with only menu one open, whatever the case before left on the stack.
        runscript("cleargui 0; showgui one");
        clicklabel = c.button;
        // The click takes effect while the menu is built, so this has to come before
        // runmenuactions. For "next" the action itself pushes menu two, and the changed stack
        // keeps both open.
        buildtop();
        runmenuactions();
        EXPECT_EQ(menustack.length(), c.open) << c.button;
        EXPECT_EQ(takelog(), c.log) << c.button;
    }
}

TEST_F(menus, actions_queued_while_actions_run_also_run)
{
    // The queue owns its strings and frees them as arrays, so it needs a copy and not the literal.
    // The alias can only become 7 in this single call if the action added by testqueue runs too.
    menuactions.append(duplicatetext("alias queued 0; testqueue"));
    runmenuactions();
    EXPECT_EQ(aliasvalue("queued"), std::string("7"));
    EXPECT_TRUE(menuactions.empty());
}

TEST_F(menus, value_widgets_queue_the_new_value)
{
    runscript("alias cb 0; alias ls 3; alias bits 5; alias pick 1");
    runscript("newgui w [guicheckbox check cb 0 0; guilistslider ls \"1 2 4 8\"; guibitfield bit bits 4; guiradio two pick 2 "
              "[testlog changed]]");
    // The starting values decide the expected texts: cb turns from 0 to 1, bits 5 without bit 4
    // gives 1, and a slider position is an index into the list, so 3 stands for the value 8.
    showgui("w");
    struct
    {
        const char *click;
        int slider;
        const char *queued;
    } cases[] = {
        { "check", -1, "cb = 1" }, { "bit", -1, "bits = 1" }, { "two", -1, "pick = 2|testlog changed" },
        { "", 1, "ls = 2" },       { "", 3, "ls = 8" },
    };
    for(auto &c : cases)
    {
        clicklabel = c.click;
        slidervalue = c.slider;
        buildtop();
        EXPECT_EQ(queuedactions(), c.queued) << c.click << c.slider;
        // The actions are thrown away and not run, so the aliases keep their starting values for
        // the next case.
        menuactions.deletearrays();
    }
    // ls holds 3, which is not in the list. The slider then stands at index 2, the entry 4, while
    // the label still shows the real value.
    EXPECT_NE(recorder.find("slider 2 0..3 label 3"), std::string::npos) << recorder;
    // the checkbox toggles back
    runscript("cb = 1");
    clicklabel = "check";
    slidervalue = -1;
    buildtop();
    EXPECT_EQ(queuedactions(), "cb = 0");
    EXPECT_TRUE(menustack.length() == 1 && !closemenuspending) << "value widgets never close";
}

TEST_F(menus, a_slider_with_maximum_0_takes_the_variables_range)
{
    runscript("newgui s [guislider testslidervar 0 0; guislider testslidervar 2 4]");
    showgui("s");
    buildtop();
    // The bounds 0 0 give way to the variable's own range 5..10. The bounds 2 4 are used as given,
    // although the current value 6 lies outside them.
    EXPECT_NE(recorder.find("slider 6 5..10"), std::string::npos) << recorder;
    EXPECT_NE(recorder.find("slider 6 2..4"), std::string::npos) << recorder;
}

TEST_F(menus, a_field_commits_at_once_while_a_button_runs_a_frame_later)
{
    runscript(
        "alias fieldname old; newgui f [guifield fieldname 0 [testlog committed $fieldname]; guibutton b [testlog clicked]]");
    showgui("f");
    fieldtext = "new";
    clicklabel = "b";
    buildtop();
    // Checked before runmenuactions: the field has already set its alias and run its script during
    // the build, while the button's action is still waiting.
    EXPECT_EQ(aliasvalue("fieldname"), std::string("new"));
    EXPECT_EQ(takelog(), "committed new");
    EXPECT_NE(recorder.find("field fieldname 12 initial old"), std::string::npos) << recorder;
    runmenuactions();
    EXPECT_EQ(takelog(), "clicked");
}

TEST_F(menus, buttons_set_the_rollover_aliases_and_pick_their_icons)
{
    runscript("newgui r [guibutton over [showgui r]; guibutton plain []; guibutton own [] myicon]");
    showgui("r");
    overlabel = "over";
    buildtop();
    EXPECT_EQ(aliasvalue("guirollovername"), std::string("over"));
    EXPECT_EQ(aliasvalue("guirolloveraction"), std::string("showgui r"));
    // The icon follows from the action: one that contains showgui gets "menu", another gets
    // "action", and an icon named in the script replaces both.
    EXPECT_NE(recorder.find("button over menu"), std::string::npos) << recorder;
    EXPECT_NE(recorder.find("button plain action"), std::string::npos) << recorder;
    EXPECT_NE(recorder.find("button own myicon"), std::string::npos) << recorder;
    clicklabel = "plain";
    buildtop();
    EXPECT_EQ(queuedactions(), "plain") << "an empty action queues the label";
}

TEST_F(menus, gui_commands_outside_a_window_do_nothing)
{
    runscript("guilist [testlog ran]; guibutton a b; guistayopen [testlog open]");
    // The body of guilist is skipped without a window, but that of guistayopen still runs.
    EXPECT_EQ(takelog(), "open");
    EXPECT_TRUE(menuactions.empty());
}

TEST_F(menus, walking_away_closes_the_menus_only_in_3d)
{
    runscript("newgui one [guitext a]; showgui one");
    // The menu was placed 40 units ahead, at y 240, so the camera is now 121 units away from it.
    camera = fvec3(100, 200 + 40 + 121, 50);
    assignintvar("gui2d", 1, false);
    queueopenmenu();
    EXPECT_EQ(menustack.length(), 1);
    assignintvar("gui2d", 0, false);
    queueopenmenu();
    EXPECT_TRUE(menustack.empty());
    // The variable outlives the test, so it is set back for the others.
    assignintvar("gui2d", 1, false);
}

TEST_F(menus, a_server_name_is_connected_to_literally)
{
    // The name holds quotes and a semicolon. Pasted into script text it would end the string early
    // and run echo as a command of its own; the unchanged count of console lines shows that this
    // does not happen.
    menuenv.listservers = [](g3d_gui *) -> const char * { return "x\"; echo bad; \""; };
    runscript("newgui s [guiservers]; showgui s");
    buildtop();
    int lines = consolelines.length();
    runmenuactions();
    EXPECT_EQ(takelog(), "connect x\"; echo bad; \"");
    EXPECT_EQ(consolelines.length(), lines) << "nothing else ran";
    EXPECT_TRUE(menustack.empty());
    // inside guistayopen the click connects and the menus stay
    runscript("newgui t [guistayopen [guiservers]]; showgui t");
    buildtop();
    runmenuactions();
    EXPECT_EQ(takelog(), "connect x\"; echo bad; \"");
    EXPECT_EQ(menustack.length(), 1);
}

// ---- the apply dialog ----

TEST_F(menus, one_entry_per_description_and_the_dialog_goes_to_the_bottom)
{
    runscript("newgui one [guitext a]; showgui one");
    addpendingchange("screen resolution", 1);
    addpendingchange("screen resolution", 1);
    ASSERT_EQ(pendingchanges.length(), 1);
    EXPECT_EQ(menustack[0], applymenu) << "hidden under the open menu";
    // Closes just the top menu, which uncovers the dialog that was waiting below it.
    runscript("cleargui 1");
    ASSERT_EQ(menustack.length(), 1);
    buildtop();
    EXPECT_NE(recorder.find("text screen resolution"), std::string::npos) << recorder;
    EXPECT_NE(recorder.find("text the following settings have changed:"), std::string::npos) << recorder;
    EXPECT_NE(recorder.find("text apply changes now?"), std::string::npos) << recorder;
}

TEST_F(menus, resets_drop_their_kinds_and_the_last_drop_closes_the_dialog)
{
    addpendingchange("sound configuration", 3);
    addpendingchange("shaders", 1);
    // The kinds are bits. The sound entry has 3, that is 1 and 2, so it survives the loss of bit
    // 1, while the shaders entry with only bit 1 goes.
    droppendingchanges(1);
    ASSERT_EQ(pendingchanges.length(), 1);
    EXPECT_STREQ(pendingchanges[0].description, "sound configuration");
    EXPECT_EQ(menustack.length(), 1);
    droppendingchanges(2);
    EXPECT_TRUE(pendingchanges.empty());
    EXPECT_TRUE(menustack.empty());
}

TEST_F(menus, yes_queues_the_resets_and_no_forgets_the_changes)
{
    addpendingchange("shaders", 1);
    addpendingchange("sound configuration", 2);
    clicklabel = "yes";
    buildtop();
    // Bit 1 among the pending changes queues resetgl and bit 2 queues resetsound.
    EXPECT_EQ(queuedactions(), "resetgl|resetsound");
    EXPECT_TRUE(closemenuspending);
    // The queue and the closing flag are cleared by hand, so that the resets do not run and the
    // dialog stays open for the second click.
    menuactions.deletearrays();
    closemenuspending = false;
    clicklabel = "no";
    buildtop();
    runmenuactions();
    EXPECT_TRUE(menustack.empty());
    EXPECT_TRUE(pendingchanges.empty());
}

TEST_F(menus, applydialog_0_records_nothing)
{
    assignintvar("applydialog", 0, false);
    addpendingchange("shaders", 1);
    EXPECT_TRUE(pendingchanges.empty());
    EXPECT_TRUE(menustack.empty());
    // Switched on again because the setting is global and the other dialog tests need it.
    assignintvar("applydialog", 1, false);
}
