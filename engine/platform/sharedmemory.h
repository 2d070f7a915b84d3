// Named shared memory, and the facts of the Mumble voice-chat link record that differ by platform.
#pragma once
#include <cstddef>

// an opened named object and its mapped view: both or neither
struct sharedview
{
    void *address = nullptr;
    size_t size = 0;
    long long handle = -1; // file descriptor (POSIX) or mapping handle (Windows); -1 when closed
};

// opens an existing named object with read and write access (never creates one) and maps its first
// size bytes; false, with nothing held, when it is missing or smaller than size
bool opensharedview(sharedview &view, const char *name, size_t size);
// unmaps the view and closes the handle, each when present
void closesharedview(sharedview &view);
inline bool sharedviewopen(const sharedview &view) { return view.address != nullptr; }

// Mumble's link record: version, tick, avatar position, front and top, then the application name
// of 256 characters in the platform's wide characters (4 bytes on POSIX systems, 2 on Windows)
enum
{
    mumblenameoffset = 44,
    mumblenamechars = 256,
#ifdef _WIN32
    mumblecharbytes = 2,
#else
    mumblecharbytes = 4,
#endif
    mumblelinkbytes = mumblenameoffset + mumblenamechars * mumblecharbytes
};
// the name under which the voice program publishes the record: "MumbleLink" on Windows,
// "/MumbleLink.<user id>" on POSIX systems (static buffer)
const char *mumblelinkobjectname();
// writes text as little-endian wide characters of mumblecharbytes each, padded with zeros to chars
void writelinktext(unsigned char *out, const char *text, int chars);
