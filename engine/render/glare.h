// Glare: the scene's glowing parts rendered again into a small square target, blurred, and added over
// the finished view. The target itself is a render target of the render-target system (reached through
// framehook); this part owns its settings, the two passes and the debug view.
#pragma once

extern int glare, glaresize, blurglare, blurglaresigma, debugglare;
extern float glarescale;

// renders the glare target (before the view without framebuffer objects, after the game objects with)
void glaretexturepass();
// adds the blurred glare over the view
void glareoverlaypass();
// the glare texture in the corner of the HUD
void drawglaredebug();
