// The progress screen of the long operations that run outside the frame (map loading, remip and the
// geometry build, light baking, PVS generation, texture and shader loading, network waits) and the
// Escape key that stops them: one service, provided by the client shell. The do-nothing form draws
// nothing and never reports Escape, which is right for a dedicated server and headless tests.
#pragma once

struct progressservice
{
    virtual ~progressservice() = default;
    // one progress screen: bar 1 at fraction1 (0..1) with text1, bar 2 only when fraction2 > 0, and a
    // preview image when gltex is not 0; called from inside the long operation, never from a frame
    virtual void show(float fraction1, const char *text1, float fraction2, const char *text2, unsigned int gltex);
    // true when Escape was pressed since the last call (the client polls its window's events here)
    virtual bool escapepressed();
};

// the service in use: the do-nothing form until one is installed
progressservice &activeprogress();
// installs a service; null puts the do-nothing form back
void setprogressservice(progressservice *service);
// true while the do-nothing form is in use (the program's wiring check reports it)
bool progressdoesnothing();

// a progress screen with one bar
inline void drawprogress(float fraction, const char *text) { activeprogress().show(fraction, text, 0, nullptr, 0); }
// a progress screen with two bars and a preview image
inline void drawprogressbar(float fraction1, const char *text1, float fraction2, const char *text2, unsigned int gltex)
{
    activeprogress().show(fraction1, text1, fraction2, text2, gltex);
}
