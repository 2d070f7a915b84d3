// The recording GL shim: replaces the renderer's GL entry points (glfn) with functions that record
// every call (name and arguments) and answer like a small driver that accepts everything, so that
// tests check what the renderer sends to GL without a context. Every test that checks GL traffic
// (combiners, binding, parameter upload, batching) uses this one shim.
//
//   glrecording rec;                 // installs the shim; the destructor puts the real table back
//   setupunitcombine(0, "P * T", nullptr);
//   EXPECT_EQ(rec.count("texenvi"), 7);
//   rec.clear();
#pragma once
#include <string>
#include "engine/render/glcaps.h"

struct recordedglcall
{
    const char *fn;       // the entry point's field name in glfn ("texenvi", "uniform4fv", ...)
    unsigned int args[4]; // enums, names, locations, indices (unused ones 0)
    float values[4];      // float arguments or the four floats a vector call sent
};

struct glrecording
{
    glrecording();  // installs the shim and starts an empty record
    ~glrecording(); // the previous entry points come back
    void clear();
    int count() const;               // calls recorded
    int count(const char *fn) const; // calls of one entry point
    const recordedglcall &at(int i) const;
    // one line per call: "texenvi 2300 8571 2100" (hexadecimal enums and names, then floats)
    std::string describe() const;
    // "texenvi 8571 2100" for each texenvi call (the target left out): what combiner tests compare
    std::string texenv() const;

    // driver answers: uniform names a GLSL program has (location = index in this list + 1)
    void setuniforms(const char *const *names, int n);
    bool compileok = true, linkok = true; // GLSL compile and link status
    int errorposition = -1;               // assembly program error position
    int nativelimits = 1;                 // GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB
    const char *infolog = "";             // GLSL info log

private:
    glentrypoints saved;
};
