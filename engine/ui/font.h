// Fonts and text drawing: the font and fontchar commands build fonts from an image, and painttext
// draws text with activefont, honouring colour codes, tab stops, wrapping and a blinking cursor.
#pragma once
#include "engine/ui/textlayout.h"

// makes the named font active; false (activefont unchanged) when no font has that name
bool selectfont(const char *name);
// the font of that name, or null
bitmapfont *findfont(const char *name);

// draws text with its top-left pen position at (left, top); cursor: character index or -1;
// wrapwidth: pixels or -1. The caller enables blending.
void painttext(const char *text, int left, int top, int r = 255, int g = 255, int b = 255, int a = 255, int cursor = -1,
               int wrapwidth = -1);
// formats into 260 characters and paints in white without cursor or wrapping
void painttextf(const char *fmt, int left, int top, ...) __attribute__((format(printf, 1, 4)));
// emits one glyph quad inside an open batch; returns its width
int drawglyph(int c, int x, int y);

// re-creates every font's GL texture after a GL reset (fatal when one cannot be)
void reloadfonttextures();

// the colour of a colour-code character, or false for codes that mean the caller's colour
bool colourcodergb(char code, int &r, int &g, int &b);
