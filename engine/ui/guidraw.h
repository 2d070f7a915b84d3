// The GL side of the GUI: guidraw.cpp fills the guidraw slots of gui.h when the program starts.
#pragma once

struct texteditor;

// the texel rectangle and flags of skin patch i (0..27) of "data/guiskin.png"
void skinpatchrect(int i, int &left, int &right, int &top, int &bottom, int &flags);
// the editor's text in its box with the selection, scrolled so that the cursor line shows
void drawtexteditor(texteditor &e, int x, int y, int colour, bool showcursor);
