// A recording g3d_gui for the script menus: it writes every item into one text, answers a click or a
// hover for the button of a chosen label, moves sliders to a chosen value and commits a chosen field
// text ("*" clicks every button). The fixture leaves no menu open, no action queued and no change pending.
#pragma once
#include <string>
#include <gtest/gtest.h>
#include "engine/core/script.h"
#include "engine/ui/menus.h"

extern std::string recorder, clicklabel, overlabel, menulog;
extern int slidervalue;
extern const char *fieldtext;

struct recordinggui : g3d_gui
{
    // Appends to the shared recorder, one item a line, so the order of the lines is the order in
    // which the menu built its items.
    void line(const std::string &s) { recorder += s + "\n"; }
    void beginwindow(int, float, int *, bool) override { line("begin"); }
    void endwindow() override { line("end"); }
    int textitem(const char *text, int, const char *icon) override
    {
        line(std::string("text ") + text + " " + (icon ? icon : ""));
        return 0;
    }
    int buttonitem(const char *text, int, const char *icon) override
    {
        line(std::string("button ") + text + " " + (icon ? icon : ""));
        // The click test comes first, so a label set in both clicklabel and overlabel counts as
        // clicked. The "*" wildcard has no effect for hovering, which needs the exact label.
        if(clicklabel == text || clicklabel == "*") return guirelease | guiover;
        return overlabel == text ? guiover : 0;
    }
    void backdrop(int, int, int) override {}
    void autotabmode(bool on) override { line(on ? "autotab on" : "autotab off"); }
    void newtab(const char *name, int) override { line(std::string("tab ") + (name ? name : "")); }
    int titleitem(const char *text, int, const char *) override
    {
        line(std::string("title ") + text);
        return 0;
    }
    int imageitem(texrecord *, float, bool) override
    {
        line("image");
        return 0;
    }
    int textureitem(texrecord *, float, int, int, int, texrecord *, const fvec3 *) override { return 0; }
    void slideritem(int *value, int minimum, int maximum, int, const char *label) override
    {
        // Written before the move below: a value of 6 in 5..10 with slidervalue 8 records "slider
        // 6 5..10" and leaves 8 behind.
        line("slider " + std::to_string(*value) + " " + std::to_string(minimum) + ".." + std::to_string(maximum) +
             (label ? std::string(" label ") + label : ""));
        // A negative slidervalue means that sliders are left alone. The chosen value is stored
        // without clamping, so a test may also go beyond the bounds.
        if(slidervalue >= 0) *value = slidervalue;
    }
    void dividerbar() override { line("bar"); }
    void fractionbar(float) override {}
    void padacross(int) override {}
    void padalong(int) override {}
    const char *fielditem(const char *name, int, int length, int height, const char *initial, int mode) override
    {
        line(std::string("field ") + name + " " + std::to_string(length) + " initial " + (initial ? initial : "") + " height " +
             std::to_string(height) + " mode " + std::to_string(mode));
        // Null reports that nothing was committed; otherwise each field in the build commits the
        // same text.
        return fieldtext;
    }
    void widehits(bool) override {}
};

struct menufixture : ::testing::Test
{
    recordinggui rec;
    menuenvironment savedmenuenv;
    void reset()
    {
        // Menus are popped first, so that whatever this leaves in the queue or the flags is
        // cleared by the lines after it.
        popmenus(0);
        menuactions.deletearrays();
        closemenuspending = false;
        clickcloses = true;
        recorder.clear();
        clicklabel.clear();
        overlabel.clear();
        menulog.clear();
        slidervalue = -1;
        fieldtext = nullptr;
    }
    void SetUp() override
    {
        // Saved before the test body runs, so that hooks a test replaces in menuenv last for that
        // test alone.
        savedmenuenv = menuenv;
        reset();
    }
    void TearDown() override
    {
        reset();
        menuenv = savedmenuenv;
        cleargui();
    }
    // one build of the shown menu (the draw pass)
    void buildtop()
    {
        // Without this the text would pile up over builds and a search could match an earlier
        // menu.
        recorder.clear();
        // A failed ASSERT returns from this helper, not from the test that called it.
        ASSERT_FALSE(menustack.empty());
        menustack.last()->fillwindow(rec, false);
    }
    static std::string queuedactions()
    {
        std::string s;
        for(int i = 0; i < menuactions.length(); i++) s += (i ? "|" : "") + std::string(menuactions[i]);
        return s;
    }
    static std::string takelog()
    {
        // Reading empties the log, so the next check sees just the entries added since.
        std::string s = menulog;
        menulog.clear();
        return s;
    }
};
