// Copy and paste of cells: the local clipboard and the operations the game replays into each remote
// editor's own clipboard.
#pragma once
#include "engine/edit/selection.h"

struct cubeblock;
struct editclipboard
{
    cubeblock *block;
};
extern editclipboard *localclipboard;

// copies the cells under sel into the clipboard; the world is left as it was
void copyop(editclipboard *&clipboard, cubeselection &sel, bool local);
// writes the clipboard's cells at sel (sel takes the block's size); empty block cells keep the world's
void pasteop(editclipboard *&clipboard, cubeselection &sel, bool local);
// frees a clipboard and sets the pointer to null
void releasecopybuffer(editclipboard *&clipboard);
