// The editor tests' world: a generated floor, edit mode on, the rebuild stubbed through edithook, and the
// cell tree written out as bytes so that a test compares whole worlds.
#pragma once
#include "engine/edit/selection.h"
#include "engine/edit/editops.h"
#include "engine/edit/undo.h"
#include "engine/edit/copypaste.h"
#include "engine/world/octree.h"
#include "engine/world/entities.h"
#include "engine/world/worldhooks.h"
#include "engine/world/maphooks.h"
#include "engine/core/console.h"
#include "engine/core/script.h"
#include "engine/core/clocks.h"
#include "tests/support/stubgame.h"
#include "tests/support/worldcells.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

inline bool consolesays(const char *text)
{
    for(int i = 0; i < consolelines.count; i++)
        if(strstr(consolelines[i].text, text)) return true;
    return false;
}

// records every reported edit
struct recordingclient : stubclient
{
    std::vector<int> ops;
    void editperformed(cubeselection &, int op, int, int, int) override { ops.push_back(op); }
};

struct editworld : ::testing::Test
{
    recordingclient game;
    int rebuilds = 0;
    static editworld *current;

    // a world of 2^bits whose lower half is solid, every root cell split once, and edit mode on
    void SetUp() override
    {
        current = this;
        savedmaphook = maphook;
        makeworld(10);
        resetedithooks();
        edithook.buildchanged = [] { current->rebuilds++; };
        rebuildworldgeometry = [] { current->rebuilds++; };
        maphook.multiplayer = [](bool report)
        {
            if(multiplayer && report) consolemsg(linekinderror, "operation not available in multiplayer");
            return multiplayer;
        };
        activegameclient = &game;
        multiplayer = false;
        clearundos();
        releasecopybuffer(localclipboard);
        ineditmode = true;
        gridpower = 6;
        updategridstep();
        undomegs = 5;
        reptex = -1;
        clearconsolelines();
    }
    void TearDown() override
    {
        clearundos();
        releasecopybuffer(localclipboard);
        ineditmode = false;
        activegameclient = nullptr;
        maphook = savedmaphook;
    }
    static bool multiplayer;
    maphooks savedmaphook;

    void makeworld(int bits)
    {
        freecubearray(octroot);
        worldspanbits = bits;
        worldspan = 1 << bits;
        octroot = alloccubes(faceempty);
        for(int i = 0; i < 4; i++) setcellfaces(octroot[i], facesolid);
        markworldchanged();
        resetworldhooks();
    }
    // selects a box of grid cells on face orient
    void select(int x, int y, int z, int sx, int sy, int sz, int grid, int orient)
    {
        cubeselection &s = editselection;
        s = cubeselection();
        s.origin[0] = x;
        s.origin[1] = y;
        s.origin[2] = z;
        s.size[0] = sx;
        s.size[1] = sy;
        s.size[2] = sz;
        s.grid = grid;
        s.orient = orient;
        wholeface(s);
        selectionactive = true;
    }
    void run(const char *script) { runscript(script); }
};
