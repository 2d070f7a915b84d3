// Helpers of the rpg client tests: a fixture with a real rpg client on a fresh world, and a
// recording GUI that writes every window item as a line and clicks the button of a chosen label.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/script.h"
#include "engine/ui/gui.h"
#include "engine/world/octree.h"
#include "rpg/rpgclient.h"
#include "tests/support/scratchfolder.h"
#include "tests/rpg/game/rpgtesting.h"

struct rpgclienttest : ::testing::Test
{
    scratchfolder home;
    rpgclient *cl = nullptr;
    std::vector<std::string> strikes; // owners of the bodies that struck

    void SetUp() override;
    void TearDown() override;
    static std::string eval(const char *text) { return evaltext(text); }
    int linesmatching(const char *text) const { return consolelinesmatching(text); }
    // a room of the fresh world: empty from (256, 256, 256) to (768, 768, 512)
    static void carveroom()
    {
        for(int x = 256; x < 768; x += 64)
            for(int y = 256; y < 768; y += 64)
                for(int z = 256; z < 512; z += 64) setcellfaces(findcube(x, y, z, 64), faceempty);
        markworldchanged();
    }
    // an entity as the editor places one: made by the module, listed, normalised
    rpgmapent *placeentity(int type, const fvec3 &at)
    {
        rpgmapent *e = (rpgmapent *)createworldentity();
        e->type = type;
        e->position = at;
        entitylist().append(e);
        cl->entities.normaliseentity(e);
        return e;
    }
    rpgobj *worldobject(const char *name) const
    {
        for(rpgobj *o : cl->objects.worldobjs)
            if(o && o->objname && !strcmp(o->objname, name)) return o;
        return nullptr;
    }
    // one frame of the main loop's clocks
    void frame(int step = 10)
    {
        gamestep = step;
        cl->tickworld(cl->crosshairpos, gamestep, gametime);
        gametime += gamestep;
    }
};

// every item of a window as one line ("button take ffffff hand"); the button whose label is clicklabel
// answers a click in both passes, as a careless GUI might
struct recordinggui : g3d_gui
{
    std::vector<std::string> lines;
    std::string clicklabel;
    int begins = 0, ends = 0;
    void add(const char *kind, const char *text, int colour, const char *icon)
    {
        char c[16];
        snprintf(c, sizeof(c), "%06x", colour);
        lines.push_back(std::string(kind) + " " + (text ? text : "") + " " + c + (icon ? std::string(" ") + icon : ""));
    }
    void beginwindow(int, float, int *, bool) override { begins++; }
    void endwindow() override { ends++; }
    int textitem(const char *text, int colour, const char *icon) override
    {
        add("text", text, colour, icon);
        return 0;
    }
    int buttonitem(const char *text, int colour, const char *icon) override
    {
        add("button", text, colour, icon);
        return clicklabel == text ? guirelease | guiover : 0;
    }
    void backdrop(int, int, int) override {}
    void autotabmode(bool) override {}
    void newtab(const char *name, int colour) override { add("tab", name, colour, nullptr); }
    int titleitem(const char *text, int colour, const char *icon) override
    {
        add("title", text, colour, icon);
        return 0;
    }
    int imageitem(texrecord *, float, bool) override { return 0; }
    int textureitem(texrecord *, float, int, int, int, texrecord *, const fvec3 *) override { return 0; }
    void slideritem(int *, int, int, int, const char *) override {}
    void dividerbar() override {}
    void fractionbar(float) override {}
    void padacross(int) override {}
    void padalong(int) override {}
    const char *fielditem(const char *, int, int, int, const char *, int) override { return nullptr; }
    void widehits(bool) override {}
    // one frame of a window as the GUI builds it, layout then drawing, clicking a label: the lines of
    // the drawing pass
    std::vector<std::string> build(g3d_callback *cb, const char *click = "")
    {
        clicklabel = click;
        cb->fillwindow(*this, true);
        lines.clear();
        cb->fillwindow(*this, false);
        clicklabel.clear();
        return lines;
    }
};
