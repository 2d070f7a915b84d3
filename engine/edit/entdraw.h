// The entity editor's drawing, called by the edit cursor with its GL state (lines, additive blending).
#pragma once
struct worldentity;

// the selected and hovered entities' boxes, the hovered face, shadows while moving, then their extents
void drawentselection(bool moving);
// an entity's extent when showentradius is set: radius circles, a cone or a direction arrow
void drawentextent(worldentity &e);
