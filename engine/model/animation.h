// Part animation: an animcode, a basetime and a speed become the frames a part's mesh group shows,
// with a cross-fade from a body's previous animation kept in its two blend slots.
#pragma once
#include <cstdint>
#include "common/growarray.h"
#include "engine/model/animmodel.h"
#include "engine/world/bodies.h"

// animcode bits
enum
{
    animnumbermask = 0xFF, // 255: all frames of the group
    animallframes = 255,
    animloop = 1 << 8,
    animholdfirst = 1 << 9,
    animholdlast = 1 << 10,
    animreverse = 1 << 11,
    animsecondshift = 12, // a second animation in bits 12-23 (0 in 12-19: none)
    animshadowpass = 1 << 24,
    animenvmapped = 1 << 25,
    animtranslucent = 1 << 26,
    animblended = 1 << 27,
    animelapsedbase = 1 << 28, // the basetime is the elapsed time itself
    animfullbright = 1 << 29,
    animreuseposes = 1 << 30,
    animpassflags = 0x7F000000
};

// the 25 animation names, by number
extern const char *const animationlabels[animnumbers];
// milliseconds over which a body's animation change is blended
extern int animationinterpolationtime;

// the resolved animation of one animation part
struct partpose
{
    animmodel::part *owner = nullptr;
    int animcode = 0;
    int frame1 = 0, frame2 = 0;
    float t = 0;
    int prevframe1 = 0, prevframe2 = 0;
    float prevt = 0;
    float weight = 1; // below 1: the previous frames blend in with 1 - weight
};

// "|"-separated alternatives; "*" matches one or more characters that are not white space
bool matchanimpattern(const char *label, const char *pattern);
// appends every animation number 0..24 whose label matches, ascending
void findanimnumbers(const char *pattern, growarray<int> &out);
// one partpose per animation part of the part; false when a frame range cannot be drawn (the part
// then draws nothing)
bool computepartposes(animmodel::part *p, int animcode, float speed, int basetime, dynbody *d, partpose *poses);
// frame 1, frame 2 and the fraction of a selection at the current gametime
void selectionframes(const animselection &s, int &frame1, int &frame2, float &t);
// the md2anim and md3anim commands' work on a model's last part: the messages and the table entries
void addanimrange(animmodel *m, const char *pattern, int first, int count, float speed, int priority);
