// The sky's arithmetic without GL: the sky-first rule and the clip fraction of the box.
#pragma once

// whether the sky is drawn before the world (explicit sky faces with skytexture or edit mode, or with
// sparklyfix a sky area under 0.9 of the world's six sides)
bool skyfirstrule(int explicitfaces, bool skytex, bool editing, bool sparkly, double skyarea, int span);
// the fraction of the box below the clip height h seen from camera height z (0 when h is 0)
float skyclipfraction(int h, float z, int span);
