/*
 * Drives the gui window system without a renderer. The fixture installs a fake font, a fixed
 * screen size and a slot that queues one builder, whose fill function each test replaces. A test
 * runs a pass with renderguiwindows to learn the layout, aims the pointer from the measured sizes,
 * sends key events, and runs more passes, because input takes effect while the items are built.
 * Results are read from the values the items change and from gui globals such as guilists,
 * guicursor and fieldstate, which the fixture sets up or restores around each test.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include "guitesting.h"
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "engine/ui/gui.h"

namespace
{
// a window builder from a function, queued by the open-menu slot each pass
struct builder : g3d_callback
{
    std::function<void(g3d_gui &, bool)> fill;
    fvec3 origin = fvec3(0, 0, 0);
    int placement = guiplacealways2d;
    void fillwindow(g3d_gui &g, bool layout) override { fill(g, layout); }
};
// The hook in guienv is a plain function without arguments, so the builder reaches it through this
// pointer. Null means that the pass has no window at all.
builder *queued = nullptr;
void queuetestwindow()
{
    if(queued) queueguiwindow(queued, queued->origin, queued->placement);
}
void screen1000x500(int &w, int &h)
{
    // Width and height differ, so a mix-up of the two shows in the pointer test.
    w = 1000;
    h = 500;
}

struct windows : fakefontfixture
{
    guienvironment savedenv;
    builder window;
    void SetUp() override
    {
        fakefontfixture::SetUp();
        savedenv = guienv;
        guienv.queueopenmenu = queuetestwindow;
        guienv.screensize = screen1000x500;
        queued = &window;
        realmillis = 10000;
        guicursor[0] = guicursor[1] = 0.5f;
        guimousedown = false;
        guiclickflags = 0;
        fieldstate = fieldnone;
    }
    void TearDown() override
    {
        // Unhooks the fixture's builder and runs an empty pass while the test's hooks are still
        // installed, so no window refers to it once the fixture is gone.
        queued = nullptr;
        renderguiwindows();
        cleargui();
        guienv = savedenv;
        // Script variables lie outside guienv, so this one is put back by hand for the tests that
        // follow.
        assignintvar("guiclicktab", 0, false);
        fakefontfixture::TearDown();
    }
    // points the 2D pointer at window units (hx, hy) of the first 2D window
    void pointat(float hx, float hy)
    {
        ASSERT_GT(guiwindows2d.count, 0);
        gui *g = guiwindows2d[0];
        // The pointer is kept in fractions of the screen, so window units are scaled and then
        // shifted by the origin. In the tests, content runs from -W to W across and from -H at the
        // top downwards.
        guicursor[0] = g->origin.x + hx * g->scale.x;
        guicursor[1] = g->origin.y + hy * g->scale.y;
    }
    // the same, and a pass so that the window knows the pointer before a press
    void moveto(float hx, float hy)
    {
        pointat(hx, hy);
        renderguiwindows();
    }
    // Key code -1 is the mouse button that presses items. An event does not act on an item by
    // itself: a pass has to follow it.
    void press() { guikeyevent(-1, true, 0); }
    void release() { guikeyevent(-1, false, 0); }
};
} // namespace

TEST_F(windows, the_pointer_moves_only_with_an_input_window)
{
    queued = nullptr;
    renderguiwindows();
    // The return value tells whether the gui took the motion; on false the caller may use it for
    // the camera.
    EXPECT_FALSE(shiftguicursor(0, 500)) << "no window: the camera turns";
    float x, y;
    readguicursor(x, y);
    EXPECT_EQ(x, 0.5f);
    queued = &window;
    window.fill = [](g3d_gui &g, bool)
    {
        g.beginwindow(0, 1, nullptr, false);
        g.endwindow();
    };
    renderguiwindows();
    EXPECT_FALSE(shiftguicursor(0, 500)) << "a window without input leaves the mouse to the camera";
    window.fill = [](g3d_gui &g, bool)
    {
        g.beginwindow(0, 1, nullptr, true);
        g.endwindow();
    };
    renderguiwindows();
    EXPECT_TRUE(shiftguicursor(0, 500));
    // The pointer starts at 0.5, and 500 / 500 would take it to 1.5.
    EXPECT_EQ(guicursor[1], 1.0f) << "500 pixels cross the screen height, clamped";
    EXPECT_TRUE(shiftguicursor(-500, 0));
    EXPECT_FLOAT_EQ(guicursor[0], 0.0f);
    EXPECT_TRUE(shiftguicursor(100, -250));
    // From 0, 100 / 1000 gives 0.1, while 250 / 500 takes the vertical position from 1 back to
    // 0.5.
    EXPECT_FLOAT_EQ(guicursor[0], 0.1f) << "horizontal motion covers the same distance as vertical";
    EXPECT_FLOAT_EQ(guicursor[1], 0.5f);
}

TEST_F(windows, an_empty_window_is_192_high_and_tabs_clamp)
{
    window.fill = [](g3d_gui &g, bool)
    {
        g.beginwindow(0, 1, nullptr, true);
        g.endwindow();
    };
    renderguiwindows();
    ASSERT_GE(guilists.count, 1);
    EXPECT_EQ(guilists[0].h, 192);
    EXPECT_EQ(guilists[0].w, 0);

    // With two tabs, 5 comes down to 2, and both 0 and -3 come up to 1, because tab numbers start
    // at 1.
    for(int start : { 5, 0, -3 })
    {
        int tab = start;
        window.fill = [&](g3d_gui &g, bool)
        {
            g.beginwindow(0, 1, &tab, true);
            g.newtab("one");
            g.textitem("a", 0xffffff);
            g.newtab("two");
            g.textitem("b", 0xffffff);
            g.openlist();
            g.newtab("nested"); // not at the root: ignored
            g.closelist();
            g.endwindow();
        };
        renderguiwindows();
        EXPECT_EQ(tab, start > 0 ? 2 : 1) << start;
        // Each header adds 88 to its text. Two headers are counted, so the nested newtab adds no
        // width either.
        EXPECT_EQ(guilists[0].w, measuretextwidth("one") + measuretextwidth("two") + 2 * 88)
            << "at least as wide as the tab headers";
    }
}

TEST_F(windows, hovering_a_tab_header_switches_unless_only_presses_do)
{
    int tab = 1;
    int clicks = 0;
    window.fill = [&](g3d_gui &g, bool)
    {
        g.beginwindow(0, 1, &tab, true);
        g.newtab("one");
        g.textitem("a", 0xffffff);
        g.newtab("two");
        if(g.buttonitem("b", 0xffffff) & guirelease) clicks++;
        g.endwindow();
    };
    renderguiwindows();
    // The list's w is the full width, so W is half of it and -W the left edge.
    int W = guilists[0].w / 2, H = guilists[0].h;
    // the second header's middle
    float hx = -W + measuretextwidth("one") + 88 + 50, hy = -H - 60;
    assignintvar("guiclicktab", 1, false);
    pointat(hx, hy);
    renderguiwindows();
    EXPECT_EQ(tab, 1) << "guiclicktab 1: pointing is not enough";
    press();
    renderguiwindows();
    EXPECT_EQ(tab, 2);
    release();
    // The pointer still rests on the second header, so the next pass has to switch by hovering
    // alone.
    tab = 1;
    assignintvar("guiclicktab", 0, false);
    renderguiwindows();
    EXPECT_EQ(tab, 2) << "guiclicktab 0: pointing selects";
    // the button of tab two answers the release once
    pointat(-W + 2, -H + 5);
    press();
    renderguiwindows();
    release();
    renderguiwindows();
    // An extra pass after the release: a click flag that outlived its pass would count a second
    // click here.
    renderguiwindows();
    EXPECT_EQ(clicks, 1);
}

TEST_F(windows, slider_drags)
{
    // The value follows minimum + along * (maximum - minimum): 0.9 along 0..10 gives 9, and along
    // 10..0 it gives 10 - 9 = 1.
    struct
    {
        int minimum, maximum, start;
        float along;
        int expected;
    } cases[] = {
        { 0, 10, 5, 0.9f, 9 },  // larger values to the right
        { 10, 0, 5, 0.9f, 1 },  // minimum above maximum runs the other way
        { 0, 10, 5, 5.0f, 10 }, // clamped
        { 3, 3, 7, 0.5f, 3 },   // equal bounds: the value becomes that bound
    };
    for(auto &c : cases)
    {
        int value = c.start;
        window.fill = [&](g3d_gui &g, bool)
        {
            g.beginwindow(0, 1, nullptr, true);
            g.textitem("xxxxxxxxxxxxxxxxxxxx", 0xffffff); // 200 wide
            g.slideritem(&value, c.minimum, c.maximum, 0xffffff);
            g.endwindow();
        };
        renderguiwindows();
        int W = guilists[0].w / 2, H = guilists[0].h;
        // label "5" is 10 wide: free length 190 from x0 + 10
        float hx = std::min(-W + 10 + c.along * 190, W - 1.0f);
        // The text line above the slider is 20 high, and 5 more puts the pointer on the slider.
        pointat(hx, -H + 20 + 5);
        press();
        // Two passes run with the button held, so the drag is also checked to settle on one value
        // and not to drift.
        renderguiwindows();
        renderguiwindows();
        release();
        renderguiwindows();
        EXPECT_EQ(value, c.expected) << c.minimum << ".." << c.maximum;
    }
    // a slider with no free length keeps its value
    int value = 5;
    window.fill = [&](g3d_gui &g, bool)
    {
        g.beginwindow(0, 1, nullptr, true);
        // One letter is 10 wide, and so is the label "5", which leaves a free length of 0: there
        // is no distance to turn into a value.
        g.textitem("x", 0xffffff);
        g.slideritem(&value, 0, 100, 0xffffff);
        g.endwindow();
    };
    renderguiwindows();
    pointat(0, -guilists[0].h + 25);
    press();
    renderguiwindows();
    renderguiwindows();
    release();
    EXPECT_EQ(value, 5);
}

TEST_F(windows, a_field_takes_keys_and_commits_on_return_or_when_the_pointer_leaves)
{
    std::string committed;
    int commits = 0;
    window.fill = [&](g3d_gui &g, bool)
    {
        g.beginwindow(0, 1, nullptr, true);
        if(const char *t = g.fielditem("name", 0xffffff, 12, 0, "start", editorbound))
        {
            committed = t;
            commits++;
        }
        g.endwindow();
    };
    renderguiwindows();
    int H = guilists[0].h, W = guilists[0].w / 2;
    // The extra pass lets the window register the pointer, so the press that follows lands on the
    // field.
    moveto(-W + 20, -H + 10);
    EXPECT_FALSE(guikeyevent('a', true, 'a')) << "no field edited: keys go on";
    press();
    renderguiwindows();
    release();
    EXPECT_EQ(fieldstate, fieldediting);
    renderguiwindows();
    // After this key the typed x lands behind the last letter, giving "startx". The press alone
    // leaves the cursor in the middle of the text, as the second edit below shows.
    EXPECT_TRUE(guikeyevent(279, true, 0));
    EXPECT_TRUE(guikeyevent('x', true, 'x'));
    // The release of a key is taken as well, so a binding does not see half of a key stroke.
    EXPECT_TRUE(guikeyevent('x', false, 'x'));
    EXPECT_TRUE(guikeyevent(13, true, 13));
    // The key merely marks the commit. The text is handed out by fielditem in the next pass, which
    // also takes the state back to fieldnone.
    EXPECT_EQ(fieldstate, fieldcommit);
    renderguiwindows();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(committed, "startx");
    EXPECT_EQ(fieldstate, fieldnone);

    // editing again, then the pointer leaves the field: that commits too
    press();
    renderguiwindows();
    release();
    guikeyevent('y', true, 'y');
    // Beyond the right edge of the window, so the next pass finds the pointer off the field.
    pointat(W + 500, 0);
    renderguiwindows();
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(committed, "sytart") << "the field shows its value again and the press put the cursor under the pointer";
    // Escape cancels
    moveto(-W + 20, -H + 10);
    press();
    renderguiwindows();
    release();
    guikeyevent('z', true, 'z');
    EXPECT_TRUE(guikeyevent(27, true, 0));
    renderguiwindows();
    // Still 2: neither the z nor the closing of the editor delivered any text.
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(fieldstate, fieldnone);
}

TEST_F(windows, a_field_no_longer_shown_ends_editing)
{
    bool shown = true;
    bool translation = false;
    // keytranslation is assigned a lambda without captures, so it reaches the local flag through a
    // static pointer, which is set anew on each run.
    static bool *seen;
    seen = &translation;
    guienv.keytranslation = [](bool on) { *seen = on; };
    window.fill = [&](g3d_gui &g, bool)
    {
        g.beginwindow(0, 1, nullptr, true);
        // Height 5 makes this a box of several lines, where Return goes into the text; the
        // one-line field of the previous test commits on it.
        if(shown) g.fielditem("box", 0xffffff, 10, 5, nullptr, editorpersistent);
        g.endwindow();
    };
    renderguiwindows();
    pointat(-guilists[0].w / 2 + 5, -guilists[0].h + 5);
    press();
    renderguiwindows();
    release();
    EXPECT_TRUE(translation);
    EXPECT_TRUE(guikeyevent(13, true, 13)) << "a box of several lines breaks the line";
    EXPECT_EQ(fieldstate, fieldediting);
    // The next pass builds the window without the box. Editing must end then, or later keys would
    // go to a field that is not shown.
    shown = false;
    renderguiwindows();
    EXPECT_EQ(fieldstate, fieldnone);
    EXPECT_FALSE(translation);
}

TEST_F(windows, formatted_items_measure_like_plain_ones)
{
    window.fill = [](g3d_gui &g, bool)
    {
        g.beginwindow(0, 1, nullptr, true);
        g.textitemf("%d-%s", 0xffffff, nullptr, 42, "abcdefghijklmnopqrstuvwxyz");
        g.endwindow();
    };
    renderguiwindows();
    // With a single item the window is as wide as that item, so the width shows that the formatted
    // result was measured and not the format string.
    EXPECT_EQ(guilists[0].w, measuretextwidth("42-abcdefghijklmnopqrstuvwxyz"));
}

namespace
{
int popped = 0;
void countpops(int n) { popped += n; }
fvec3 behindorigin() { return fvec3(0, -100, 0); }
// Seen from (0, -100, 0), the ray to this point passes y = 0 at height 25, halfway to 50, which is
// where it meets the window.
fvec3 aimthrough() { return fvec3(0, 100, 50); }
fvec3 forwardy() { return fvec3(0, 1, 0); }
// Returning true says that a height was found; z then replaces the window's own height.
bool feet(float &z)
{
    z = 7;
    return true;
}
} // namespace

// a world window at (0, 0, 0) seen from (0, -100, 0), the crosshair's ray through its content
TEST_F(windows, the_wheel_pushes_a_world_window_and_a_right_click_closes_the_top_menu)
{
    guienv.cameraposition = behindorigin;
    guienv.crosshairpoint = aimthrough;
    guienv.viewforward = forwardy;
    guienv.popmenus = countpops;
    guienv.followheight = feet;
    popped = 0;
    window.placement = guiplacefollow;
    window.origin = fvec3(0, 0, 30);
    window.fill = [](g3d_gui &g, bool)
    {
        g.beginwindow(0, 0.5f, nullptr, true);
        g.textitem("x", 0xffffff);
        g.endwindow();
    };
    renderguiwindows();
    EXPECT_EQ(window.origin.z, 7) << "guifollow lowers the window to the player's feet";
    // Placement 0 leaves the window where its origin says. The origin is reset as well, because
    // the pass above changed its height.
    window.placement = 0;
    window.origin = fvec3(0, 0, 0);
    renderguiwindows();
    ASSERT_EQ(guiwindows3d.count, 1);
    EXPECT_EQ(guihitwindow, guiwindows3d[0]) << "the crosshair's ray crosses the window";
    EXPECT_TRUE(guipointerhit(true, false));
    EXPECT_TRUE(guikeyevent(-4, true, 0));
    // The push goes along viewforward, here +y, and is written to the builder's own origin, so it
    // lasts over passes. The wheel down takes the same 4 back.
    EXPECT_FLOAT_EQ(window.origin.y, 4) << "wheel up pushes it away by guipushdist";
    EXPECT_TRUE(guikeyevent(-4, false, 0));
    EXPECT_TRUE(guikeyevent(-5, true, 0));
    EXPECT_FLOAT_EQ(window.origin.y, 0);
    EXPECT_TRUE(guikeyevent(-3, true, 0));
    // A press of the right button pops nothing yet; the release does.
    EXPECT_EQ(popped, 0);
    EXPECT_TRUE(guikeyevent(-3, false, 0));
    EXPECT_EQ(popped, 1);
    // the ray ending before the window: no hit, the mouse goes on to the bindings
    guienv.crosshairpoint = [] { return fvec3(0, -50, 50); };
    // The new point lies at y = -50, halfway between the camera and the window at y = 0. A pass is
    // needed because the hit window is worked out while rendering.
    renderguiwindows();
    EXPECT_EQ(guihitwindow, nullptr);
    EXPECT_FALSE(guikeyevent(-1, true, 0));
    // Completes the press above, so no button stays down for the next event.
    guikeyevent(-1, false, 0);
    EXPECT_FALSE(guikeyevent(-5, true, 0));
}

namespace
{
float fov90() { return 90; }
// A field of view of 0 stands for none being known, which must switch the turning off.
float fovnone() { return 0; }
} // namespace

// a world window 100 before the camera at a bearing from the view's forward line: one seen in view
// whose width would cross a side of the view turns about the camera until both its ends are inside it,
// at the same distance and height; one whose origin has just left the view is turned part of the way,
// so that it slides out; one in the middle, one wholly out of view and any without a field of view stay
TEST_F(windows, a_world_window_near_a_side_of_the_view_turns_until_all_of_it_is_inside)
{
    guienv.cameraposition = behindorigin;
    guienv.viewforward = forwardy;
    const float scale = 0.15f;
    window.placement = 0;
    window.fill = [&](g3d_gui &g, bool)
    {
        g.beginwindow(0, scale, nullptr, true);
        g.textitem("a window of some width", 0xffffff);
        g.endwindow();
    };
    enum
    {
        stays,
        inside,
        slidesout
    };
    // Half of 90 degrees is 45. At 10 units a letter the window's half width is (110 + 112) * 0.15
    // = 33.3, about 18 degrees at distance 100. A bearing of 10 thus ends at 28 and stays, 40
    // would end at 58 and turns, 50 still reaches into view from 32, and 89 begins at 71, wholly
    // outside.
    struct
    {
        float bearing; // degrees from the forward line, positive to the left
        float (*fov)();
        int outcome;
    } cases[] = { { 0, fov90, stays },      { 10, fov90, stays },     { 40, fov90, inside },     { -40, fov90, inside },
                  { 44.9f, fov90, inside }, { 50, fov90, slidesout }, { -50, fov90, slidesout }, { 89, fov90, stays },
                  { -120, fov90, stays },   { 40, fovnone, stays } };
    for(const auto &c : cases)
    {
        guienv.fieldofview = c.fov;
        float b = c.bearing * float(M_PI) / 180;
        fvec3 cam = behindorigin();
        // Forward is +y, so left is -x, and a positive bearing needs the minus sign. The height of
        // 12 shows whether turning disturbs z.
        window.origin = cam + fvec3(-100 * sinf(b), 100 * cosf(b), 12);
        renderguiwindows();
        ASSERT_EQ(guiwindows3d.count, 1);
        fvec3 at = guiwindows3d[0]->origin, to = at - cam;
        EXPECT_FLOAT_EQ(at.z, window.origin.z) << c.bearing;
        EXPECT_NEAR(sqrtf(to.x * to.x + to.y * to.y), 100, 0.01f) << c.bearing;
        // Ties movement to the outcome in both directions: a window that should stay must not
        // move, and the others must.
        EXPECT_EQ(at.dist(window.origin) > 0.01f, c.outcome != stays) << c.bearing;
        if(c.outcome == stays) continue;
        // the ends of the window (with the frame's border), across the line from the camera
        float half = (guilists[0].w / 2 + 112) * scale;
        // The vector to the window is 100 long on the ground, and so is its perpendicular; scaling
        // by half / 100 makes it exactly half the window's width.
        fvec3 across = fvec3(-to.y, to.x, 0) * (half / 100);
        float outer = 0;
        // The larger angle of the two ends decides, since the window is in view just when its
        // worse end is.
        for(const fvec3 &end : { at + across, at - across })
            outer = std::max(outer, fabsf(atan2f(-(end.x - cam.x), end.y - cam.y)) * 180 / float(M_PI));
        float now = fabsf(atan2f(-to.x, to.y)) * 180 / float(M_PI);
        EXPECT_LT(now, fabsf(c.bearing)) << "it turns towards the middle, " << c.bearing;
        if(c.outcome == inside)
        {
            EXPECT_LE(outer, 45.01f) << c.bearing;
            // The lower limit catches a turn that goes too far: the outer end should rest on the
            // edge of the view, at 45 degrees.
            EXPECT_GE(outer, 44.9f) << "it turns only as far as it must, " << c.bearing;
        }
        else EXPECT_GT(outer, 45.1f) << "part of it is out of view, " << c.bearing;
    }
}
