// The Wavefront export of the built world geometry ("writeobj" name): positions and triangles of every
// chunk, each chunk's triangles naming its own vertices with negative indices.
#pragma once

// writes "<name>.obj" in the home folder; false (reported) for an unsafe name or a failed write
bool writeobj(const char *name);
