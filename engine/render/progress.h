// Progress screens for the renderer's long operations (texture loading): drawn by the client shell,
// which owns the loading screen and the fonts, through this hook.
#pragma once

struct progresshooks
{
    // one progress screen: two bars with texts (text 2 only with fraction 2 > 0) and an optional preview
    void (*draw)(float fraction1, const char *text1, float fraction2, const char *text2, unsigned int gltex);
};
extern progresshooks progresshook;

inline void drawprogressbar(float fraction1, const char *text1, float fraction2, const char *text2, unsigned int gltex)
{
    progresshook.draw(fraction1, text1, fraction2, text2, gltex);
}
