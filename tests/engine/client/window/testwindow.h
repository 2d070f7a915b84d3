// A GL window inside the test process, for tests of the drawing and texture code.
#pragma once

// a GL window of w by h in this process, on a virtual display of its own started on first use;
// the display and the window stay until the process ends (later calls must ask for the same size)
bool opentestwindow(int w, int h);
