// Message box: the one modal error notice the program shows (fatal errors).
#pragma once

// shows text under title and waits for the user where the system has a dialog without a new
// dependency; on Linux the text goes to standard error
void showerrorbox(const char *title, const char *text);
