// The text commands (textlist ... textexec) on the focused editor, and the "#pastebuffer" editor
// they copy through. Registered at start-up, followed by the GUI settings.
#pragma once

struct texteditor;

// the shared paste buffer, created on first use
texteditor *pastebuffer();
// a path textload or textsave may use: relative, no drive, no ".." left after cleaning; prints the
// refusal naming the command otherwise
bool safetextpath(const char *cleaned, const char *command);
