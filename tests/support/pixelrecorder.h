// The recording GL shim's pixel transfers: replaces the upload path's GL calls (texgl) with ones that
// record each call and touch exactly the bytes GL would read and write, by the pack and unpack
// alignments set at the time, so that AddressSanitizer reports a buffer sized for other rows. Used by
// the upload tests and the image upload fuzz target; needs no context and no GL library.
//
//   pixelrecording rec;               // installs the shim; the destructor puts the old table back
//   uploadimage(limits, 1, rows, 166, 38, 0, true, false, nullptr, nullptr);
//   EXPECT_EQ(rec.count("build2dmipmaps"), 1);
#pragma once
#include "engine/render/texupload.h"

struct recordedpixelcall
{
    const char *fn; // "pixelstorei", "scaleimage", "teximage2d", "build2dmipmaps", ...
    int args[6];    // enums and sizes in the call's order (unused ones 0)
};

struct pixelrecording
{
    pixelrecording(); // installs the shim and starts an empty record; alignments at GL's 4
    ~pixelrecording();
    void clear();
    int count() const;
    int count(const char *fn) const;
    const recordedpixelcall &at(int i) const;
    int packalignment() const;
    int unpackalignment() const;

private:
    texuploadgl saved;
};
