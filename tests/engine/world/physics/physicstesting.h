// Helpers of the physics tests: small worlds built cell by cell, a game client that lists the test's
// bodies and records the events physics reports, and a frame loop.
#pragma once
#include "engine/world/bodies.h"
#include "engine/world/collision.h"
#include "engine/world/physics.h"
#include "engine/world/octree.h"
#include <gtest/gtest.h>
#include <vector>

// one event reported through physicsevent
struct physevent
{
    physbody *body;
    bool local;
    int floorlevel, waterlevel, material;
    float velz;
};

struct physgamerecord
{
    std::vector<physbody *> bodies; // body 0 is the local player
    std::vector<physevent> events;
    std::vector<physbody *> deadly;
    bool jumpallowed = true;
    std::vector<bool> attacks;
};
extern physgamerecord physgame;

// makes the test game active with no bodies and no events
void usephysgame();
void dropphysgame();

// an empty world of 2^bits with a fresh clock, grid, clip cache and hooks
void newphysworld(int bits = 10);
// fills [lo, hi) with solid cells of edge grid (lo and hi multiples of grid)
void solidbox(int x0, int y0, int z0, int x1, int y1, int z1, int grid);
// sets the material of the cells of [lo, hi) at edge grid (they stay empty unless already solid)
void materialbox(int x0, int y0, int z0, int x1, int y1, int z1, int grid, uint8_t material);
// a standard body standing with its feet at (x, y, z)
dynbody *bodyat(float x, float y, float z);
// runs frames of frame ms for total ms, moving every listed body with resolution 10 (not local)
void runframes(int total, int frame = 10, int resolution = 10);
// the events of the given kind (floorlevel, waterlevel) so far
int countevents(int floorlevel, int waterlevel);

// fixture: a fresh 1024-unit world whose ground fills everything below z = 64, the test game active
struct groundworld : ::testing::Test
{
    void SetUp() override
    {
        newphysworld(10);
        usephysgame();
        solidbox(0, 0, 0, 1024, 1024, 64, 64);
    }
    void TearDown() override { dropphysgame(); }
};
