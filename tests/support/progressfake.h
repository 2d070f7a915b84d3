// A progress service for tests: one-bar screens and Escape answered by plain functions, installed for
// the fake's lifetime (the do-nothing form comes back after it).
#pragma once
#include "engine/core/progress.h"

struct progressfake : progressservice
{
    bool (*escape)() = nullptr;
    void (*screen)(float fraction, const char *text) = nullptr;

    explicit progressfake(bool (*escapefn)() = nullptr, void (*screenfn)(float, const char *) = nullptr)
        : escape(escapefn), screen(screenfn)
    {
        setprogressservice(this);
    }
    ~progressfake() override { setprogressservice(nullptr); }
    progressfake(const progressfake &) = delete;
    progressfake &operator=(const progressfake &) = delete;

    void show(float fraction1, const char *text1, float, const char *, unsigned int) override
    {
        if(screen) screen(fraction1, text1);
    }
    bool escapepressed() override { return escape && escape(); }
};
