// Helpers for the script tests: run text, capture what it printed.
#pragma once
#include "engine/core/script.h"
#include "engine/core/ident.h"
#include <gtest/gtest.h>
#include <string>

// runs the text; the result ("<none>" when there is none) and the printed lines
struct scriptrun
{
    std::string result;
    std::string output;
};

inline scriptrun runcaptured(const char *text)
{
    scriptrun r;
    testing::internal::CaptureStdout();
    char *res = evalscript(text);
    r.output = testing::internal::GetCapturedStdout();
    r.result = res ? res : "<none>";
    delete[] res;
    return r;
}

// the result text only, output dropped
inline std::string evalresult(const char *text) { return runcaptured(text).result; }
