// The server browser's columns as the fps client fills them, against a GUI that records its items.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/ui/gui.h"
#include "fps/client.h"

namespace
{
// Checks what the fps client draws in the server browser by handing it a GUI that draws nothing.
// Texts, buttons, list boundaries and hit width changes are appended to one list in call order, so
// a test can read back both content and sequence, while the remaining calls are ignored. The value
// a button returns is set beforehand in answer, which plays the part of the mouse. A column is
// opened by servercolumnbegin, filled by servercolumncell and closed by servercolumnfinish.
struct recordinggui : g3d_gui
{
    struct item
    {
        std::string kind, text, icon;
        int colour;
    };
    std::vector<item> items;
    int answer = 0; // what the next button reports

    void beginwindow(int, float, int *, bool) override {}
    void endwindow() override {}
    int textitem(const char *text, int colour, const char *icon) override
    {
        // A missing icon is stored as an empty string, since a std::string cannot be built from a
        // null pointer.
        items.push_back({ "text", text, icon ? icon : "", colour });
        return 0;
    }
    int buttonitem(const char *text, int colour, const char *icon) override
    {
        items.push_back({ "button", text, icon ? icon : "", colour });
        return answer;
    }
    void backdrop(int, int, int) override {}
    void openlist() override { items.push_back({ "open", "", "", 0 }); }
    void closelist() override { items.push_back({ "close", "", "", 0 }); }
    void autotabmode(bool) override {}
    void newtab(const char *, int) override {}
    int titleitem(const char *, int, const char *) override { return 0; }
    int imageitem(texrecord *, float, bool) override { return 0; }
    int textureitem(texrecord *, float, int, int, int, texrecord *, const fvec3 *) override { return 0; }
    void slideritem(int *, int, int, int, const char *) override {}
    void dividerbar() override {}
    void fractionbar(float) override {}
    void padacross(int) override {}
    void padalong(int) override {}
    const char *fielditem(const char *, int, int, int, const char *, int) override { return ""; }
    // The switch is recorded among the other items so that its order relative to closing the list
    // can be checked.
    void widehits(bool on) override { items.push_back({ on ? "wide" : "narrow", "", "", 0 }); }
};

growarray<int> attrs(std::initializer_list<int> v)
{
    growarray<int> a;
    for(int x : v) a.append(x);
    return a;
}
} // namespace

TEST(serverbrowser, columnsopenandclose)
{
    fpsclient cl;
    recordinggui g;
    for(int c = 0; c < 7; c++) EXPECT_TRUE(cl.servercolumnbegin(&g, c));
    EXPECT_FALSE(cl.servercolumnbegin(&g, 7)) << "exactly seven columns";
    // Each of the seven columns records three items, and the refused eighth adds none. The heading
    // is the second of its three, so column 0 has it at index 1 and column 6 at 6 * 3 + 1 = 19.
    ASSERT_EQ(g.items.size(), 21u);
    EXPECT_EQ(g.items[1].text, "ping ");
    EXPECT_EQ(g.items[1].icon, "server");
    EXPECT_EQ(g.items[1].colour, 0xffff80);
    EXPECT_EQ(g.items[19].text, "description ");
    EXPECT_EQ(g.items[19].icon, "");
    g.items.clear();
    cl.servercolumnfinish(&g, 3);
    ASSERT_EQ(g.items.size(), 2u);
    // Hit width is put back before the list closes, so the setting does not leak into whatever is
    // drawn next.
    EXPECT_EQ(g.items[0].kind, "narrow");
    EXPECT_EQ(g.items[1].kind, "close");
}

TEST(serverbrowser, cells)
{
    fpsclient cl;
    // Long enough to show the cut: the expected cell in column 6 is 25 characters, its final space
    // included.
    const char *forty = "a description of exactly forty character";
    struct
    {
        int column;
        int ping;
        // By position these are the protocol, the game mode, a value no case here displays, the
        // maximum number of players and the master mode. The list may be shorter, and a cell whose
        // attribute is absent leaves that part out.
        std::initializer_list<int> attributes;
        const char *description;
        const char *text;
    } cases[] = {
        // a current server of the fps protocol
        { 0, 35, { 256, 3, 8, 12, 1 }, "d", "35 " },
        { 1, 35, { 256, 3, 8, 12, 1 }, "d", "2/12 " },
        { 2, 35, { 256, 3, 8, 12, 1 }, "d", "a_map_name_longer_than_tw " },
        { 3, 35, { 256, 3, 8, 12, 1 }, "d", "teamplay " },
        { 4, 35, { 256, 3, 8, 12, 1 }, "d", "veto " },
        { 5, 35, { 256, 3, 8, 12, 1 }, "d", "host.example.org " },
        { 6, 35, { 256, 3, 8, 12, 1 }, forty, "a description of exactly " },
        // only three attributes: no maximum, no master mode
        { 1, 35, { 256, 3, 8 }, "d", "2 " },
        { 4, 35, { 256, 3, 8 }, "d", " " },
        // a mode or master mode outside the tables
        { 3, 35, { 256, 19, 8, 12, 4 }, "d", " " },
        { 4, 35, { 256, 19, 8, 12, 4 }, "d", " " },
        { 3, 35, { 256, -5, 8, 12, 0 }, "d", "slowmo SP " },
        // no answer yet: blanks, the host and the browser's status text
        { 0, -1, {}, "[waiting for response]", " " },
        { 3, -1, {}, "[waiting for response]", " " },
        { 5, -1, {}, "[waiting for response]", "host.example.org " },
        { 6, -1, {}, "[waiting for response]", "[waiting for response]" },
        // answered, but not the fps protocol
        { 6, 35, { 255, 0 }, "d", "[older protocol] " },
        { 6, 35, { 257, 0 }, "d", "[newer protocol] " },
        { 6, 35, {}, "d", "[unknown protocol] " },
        { 2, 35, { 257, 0 }, "d", " " },
    };
    for(auto &k : cases)
    {
        recordinggui g;
        growarray<int> a = attrs(k.attributes);
        // The final 2 is the player count, shown as 2/12 when a maximum is known and as 2
        // otherwise. The recorder's answer is 0, so no cell may report a selection.
        EXPECT_FALSE(cl.servercolumncell(&g, k.column, "host.example.org", k.description, "a_map_name_longer_than_twenty_five",
                                         k.ping, a, 2));
        // A cell with nothing to show still draws one button holding a space, so the row keeps its
        // place in every column.
        ASSERT_EQ(g.items.size(), 1u);
        EXPECT_EQ(g.items[0].kind, "button");
        EXPECT_EQ(g.items[0].text, k.text) << "column " << k.column << " ping " << k.ping;
        EXPECT_EQ(g.items[0].colour, 0xffffdd);
        EXPECT_EQ(g.items[0].icon, k.column == 0 ? "server" : "");
    }
}

TEST(serverbrowser, clickselects)
{
    fpsclient cl;
    recordinggui g;
    growarray<int> a = attrs({ 256, 0, 5, 8, 0 });
    g.answer = guirelease;
    EXPECT_TRUE(cl.servercolumncell(&g, 2, "h", "d", "m", 10, a, 1));
    // Hovering and pressing are not enough: the selection happens when the button is released.
    g.answer = guiover | guipress;
    EXPECT_FALSE(cl.servercolumncell(&g, 2, "h", "d", "m", 10, a, 1));
    g.items.clear();
    // The release is set again so that a false result for column 7 cannot be blamed on a missing
    // click.
    g.answer = guirelease;
    EXPECT_FALSE(cl.servercolumncell(&g, 7, "h", "d", "m", 10, a, 1));
    EXPECT_TRUE(g.items.empty()) << "columns above 6 draw nothing";
}
