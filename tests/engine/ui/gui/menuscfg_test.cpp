/*
 * Loads data/menus.cfg through the script engine, then opens and builds each menu whose name a
 * text search finds there. A build must log no console error and offer a button, and each showgui
 * among the queued actions must name a menu of the same file. The recorder from the menu fixture
 * takes the place of drawing.
 */
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "menutesting.h"

namespace
{
// the fps client's commands that the player tab runs while it builds
void stubname() { result("player"); }
void stubset(const char *) {}
// The comma expression runs the registrations during static initialization, before a test body
// loads the script.
int stubs = (registercommand("getname", stubname, ""), registercommand("getteam", stubname, ""),
             registercommand("name", stubset, "s"), registercommand("team", stubset, "s"), 0);

struct menuscfg : menufixture
{
};

int errorlines()
{
    int n = 0;
    for(int i = 0; i < consolelines.length(); i++)
        if(consolelines[i].kind & linekinderror) n++;
    return n;
}
} // namespace

TEST_F(menuscfg, every_menu_builds_without_an_error_and_every_showgui_is_defined)
{
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/data/menus.cfg");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    std::string cfg = text.str();
    clearconsolelines();
    runscript(cfg.c_str());
    EXPECT_EQ(errorlines(), 0) << "loading";

    std::vector<std::string> names;
    // Takes a run of lower-case letters as the name, so "newgui maps [" gives "maps".
    std::regex newgui("newgui ([a-z]+)");
    for(std::sregex_iterator m(cfg.begin(), cfg.end(), newgui), end; m != end; ++m) names.push_back((*m)[1]);
    ASSERT_FALSE(names.empty());
    for(const char *shown : { "main", "options", "maps", "servers", "editing" })
        EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end()) << shown;

    std::regex shows("showgui ([a-z]+)");
    for(const std::string &name : names)
    {
        reset();
        showgui(name.c_str());
        ASSERT_EQ(menustack.length(), 1) << name;
        // Presses all buttons in one build, so a single pass covers the whole menu.
        clicklabel = "*";
        slidervalue = 0;
        fieldtext = "field";
        buildtop();
        EXPECT_EQ(errorlines(), 0) << name << "\n" << recorder;
        EXPECT_NE(recorder.find("button"), std::string::npos) << name << " has something to press";
        std::string actions = queuedactions();
        for(std::sregex_iterator m(actions.begin(), actions.end(), shows), end; m != end; ++m)
            EXPECT_NE(std::find(names.begin(), names.end(), (*m)[1]), names.end()) << name << " shows " << (*m)[1];
    }
}
