// Clipboard: the text the user copied elsewhere, for pasting into the command line.
#pragma once
#include "common/fixedstring.h"

// the clipboard's text (cut at 259 characters) in out; false, with out empty, when there is none
// or no display to ask. On X11: the owner of CLIPBOARD is asked first, then that of PRIMARY.
bool readclipboard(fixedstring &out);
