// Safe file writing: every file the program writes goes through here so that a failed write
// (full disk, missing rights, a crash half-way) never leaves a cut or empty file behind.
// The content goes to a new temporary file in the target's own folder; every write, the flush
// and the close are checked, and only when all succeeded is the temporary renamed over the target.
// On any failure the temporary is removed, the old file stays as it was and an error is reported.
//
//   safefile out;
//   if(!beginsafewrite(out, path)) return;        // reported already
//   safeprintf(out, "name %d\n", value);          // or fprintf(out.file, ...): errors stick to the stream
//   finishsafewrite(out);                          // true only when the target now holds everything
#pragma once
#include <cstddef>
#include <cstdio>
#include <zlib.h>
#include "common/fixedstring.h"

struct safefile
{
    FILE *file = nullptr; // plain stream on the temporary (null for compressed files)
    gzFile gz = nullptr;  // gzip stream on the temporary (compressed files only)
    fixedstring target;   // the path that is replaced at the end
    fixedstring temp;     // the temporary in the same folder
    bool failed = false;  // set by the first write that did not go through

    safefile() {}
    safefile(const safefile &) = delete;
    safefile &operator=(const safefile &) = delete;
    // a file left open is abandoned: the old file stays
    ~safefile();
};

// opens a temporary next to path (a real path, already located); a gzmode such as "wb9" makes it a
// gzip stream; false (reported) when the temporary cannot be made
bool beginsafewrite(safefile &out, const char *path, const char *gzmode = nullptr);
// checked writes; false once anything failed (later writes are skipped)
bool safewritebytes(safefile &out, const void *data, size_t length);
bool safeputs(safefile &out, const char *text);
bool safeprintf(safefile &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// checks the stream, flushes it to disk, closes it and renames the temporary over the target;
// false (reported, old file kept) when any step or earlier write failed
bool finishsafewrite(safefile &out);
// closes and removes the temporary without touching the target
void abandonsafewrite(safefile &out);

// where failures are reported; the console installs its error printer, the default writes to stdout
// not in the wiring check (engine/core/wiring.h, above this layer): the console installs its printer at
// static initialisation in every program that links it, and the default still reports
extern void (*safewritereport)(const char *message);
