// Files, folders and byte order: every file the engine touches is found through here.
// Reading looks in the home folder, then each package folder in order, then the name as given
// (relative to the working directory); writing goes to the home folder when one is set.
// Functions that return a static fixedstring keep it valid only until the same function runs again:
// copy the result when it must live longer. Nothing here prints; callers report failures.
#pragma once
#include <cstddef>
#include <cstdio>
#include <zlib.h>
#include "common/fixedstring.h"
#include "common/growarray.h"

// the native separator that cleaning turns '/' and '\\' into
enum
{
    pathseparator = '/'
};

// the home folder (-q): empty when unset, else ends with a separator
extern fixedstring homefolder;
// the package folders (-k) in option order, each an owned 260-cell text ending with a separator
extern growarray<char *> packagefolders;

// cleans a path in place: either separator becomes the native one, "./" and "x/../" pairs go,
// a leading "<options>" prefix stays untouched; several paths joined by '&' are cleaned one by one
char *cleanpath(char *path);
// a cleaned copy (cut at 259 characters) in a static buffer
const char *cleanpathcopy(const char *path);
// the path up to its last '/' (or last '\\' when it has no '/'); empty without either (static buffer)
const char *parentfolder(const char *path);
// prefix + the name's "<options>" + folder + "/" + the rest of the name, cut at 259 (static buffer)
const char *joinpath(const char *folder, const char *name, const char *prefix = nullptr);
// creates one folder (one trailing separator ignored); true on success
bool makefolder(const char *path);
// write modes ("w...", "a..."): whether the path's folder exists; other modes: whether the path exists
bool pathexists(const char *path, const char *mode);
// whether a mode text opens for writing
bool iswritemode(const char *mode);

// sets the home folder (cleaned, separator appended); an empty text unsets it;
// false when the folder leaves no room for its separator
bool usehomefolder(const char *folder);
// appends a package folder (cleaned, separator appended); false when it leaves no room for its separator
bool addsearchfolder(const char *folder);
// forgets every package folder
void clearsearchfolders();

// the path to use for name in mode: home, package folders, or the name itself; creates the folders
// on the way to a written file in the home folder (static buffer, or name itself)
const char *locatefile(const char *name, const char *mode);
// a stream on the located file; null on failure
FILE *openlocated(const char *name, const char *mode);
// a zlib gzip stream on the located file (mode passed to zlib, e.g. "rb9", "wb9"); null on failure
gzFile opencompressed(const char *name, const char *mode);
// the whole located file plus a NUL in a new[] buffer the caller deletes; null when it cannot be
// opened, is empty or reads short; the byte count (without the NUL) goes to *length when given
char *readwholefile(const char *name, size_t *length = nullptr);

// appends to list (owned new[] texts) the entries of folder ending in "." + extension, with the
// dot and extension cut off; every entry ("." and ".." aside) without an extension; false when the
// folder cannot be listed
bool scanfolder(const char *folder, const char *extension, growarray<char *> &list);
// scanfolder on folder, home folder + folder and each package folder + folder;
// the number of listings that succeeded (duplicates stay)
int scanallfolders(const char *folder, const char *extension, growarray<char *> &list);

// converts count elements of elementsize bytes between little-endian file order and host order
void swaplittleendian(void *data, int elementsize, int count);
