// The GL half of skeletal models: a skeletal group drawn for a part on its three paths (unanimated,
// skinned by the vertex program, skinned on the CPU), with its buffers, bone uploads and the
// skinning variant of each mesh's model shader.
#pragma once
#include "engine/model/skelmodel.h"

struct shaderrecord;

// forgets the bones loaded into the vertex program (before a batch)
void beginskeldraw();
// draws the part's skeletal group at its poses (pitch: the instance's, for pitch-following bones)
// and refreshes the part's link matrices
void drawskelpart(animmodel::part *part, const partpose *poses, float pitch, const fvec3 &axis);
// the model shaders' script row of skinned and glare forms (rows 0 to 3 hold the forms the shader
// code derives for lights, shadow maps and water): 1 to 4 weights with matrices, then with dual
// quaternions; then the glare form (black: a model hides the glow behind it) and its skinned forms
// in the same order
enum
{
    skinvariantrow = 4,
    skinvariantsperkind = 4,
    modelglareindex = 2 * skinvariantsperkind
};
// set while a skeletal mesh binds its skin: turns a model shader into its skinning variant (its
// skinned glare form in the glare pass); the shader itself when it has none
// not in the wiring check (engine/core/wiring.h): no layer fills it at start-up, the mesh sets and clears it
extern shaderrecord *(*meshshadervariant)(shaderrecord *s);
// the renderer's limits of GPU skinning now
skinlimits currentskinlimits();
