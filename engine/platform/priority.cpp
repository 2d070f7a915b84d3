/*
 * Puts the process in the high class on Windows, or lowers its nice value by one elsewhere.
 */
#include "engine/platform/priority.h"

#ifdef _WIN32
#include <windows.h>
bool raiseprocesspriority() { return SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS) != 0; }
#else
#include <cerrno>
#include <sys/resource.h>
bool raiseprocesspriority()
{
    // -1 is also a valid nice value, so only errno can tell a failure apart.
    errno = 0;
    int now = getpriority(PRIO_PROCESS, 0);
    if(now == -1 && errno) return false;
    return setpriority(PRIO_PROCESS, 0, now - 1) == 0;
}
#endif
