// Video settings: the window's size, buffers and modes, and the shader switches that travel with
// them in "init.cfg". Changing one while the program runs offers a graphics reset.
#pragma once

extern int scr_w, scr_h, colorbits, depthbits, stencilbits, fsaa, vsync, fullscreen;
// -1 automatic, 0 off, 1 on; and the shader precision 0..2
extern int shaders, shaderprecision;
// screen gamma in percent (persistent); its change hook sets the gamma at once
extern int screengamma; // the script name is "gamma" (the C library owns gamma())
// set once the window exists (the fullscreen notice waits for it)
extern bool windowexists;

// what the window layer does when the gamma setting changes; the default does nothing
extern void (*gammahook)(int gamma);
