// Named shared memory: POSIX shm objects, or Windows file mappings.
#include "engine/platform/sharedmemory.h"
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
bool opensharedview(sharedview &view, const char *name, size_t size)
{
    // A view that is already open is released first, so its old fields are read: view must be
    // initialised before the first call.
    closesharedview(view);
    HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    if(!h) return false;
    void *address = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if(!address)
    {
        CloseHandle(h);
        return false;
    }
    view.address = address;
    view.size = size;
    view.handle = (long long)(intptr_t)h;
    return true;
}

void closesharedview(sharedview &view)
{
    if(view.address) UnmapViewOfFile(view.address);
    // Tested apart from the address, with -1 as the closed mark that sharedview starts with.
    if(view.handle != -1) CloseHandle((HANDLE)(intptr_t)view.handle);
    view = sharedview();
}

const char *mumblelinkobjectname() { return "MumbleLink"; }
#else
bool opensharedview(sharedview &view, const char *name, size_t size)
{
    closesharedview(view);
    int fd = shm_open(name, O_RDWR, 0);
    if(fd < 0) return false;
    // touching a mapped page beyond the object's end would kill the process
    struct stat st;
    if(fstat(fd, &st) < 0 || st.st_size < 0 || (size_t)st.st_size < size)
    {
        close(fd);
        return false;
    }
    void *address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if(address == MAP_FAILED)
    {
        close(fd);
        return false;
    }
    view.address = address;
    view.size = size;
    // The descriptor stays open for as long as the view does; closesharedview closes it.
    view.handle = fd;
    return true;
}

void closesharedview(sharedview &view)
{
    // munmap needs the length that was mapped, which is why the view keeps its size.
    if(view.address) munmap(view.address, view.size);
    if(view.handle != -1) close((int)view.handle);
    // Back to the defaults, so closing a second time does nothing.
    view = sharedview();
}

const char *mumblelinkobjectname()
{
    static char name[64];
    snprintf(name, sizeof(name), "/MumbleLink.%u", (unsigned)getuid());
    return name;
}
#endif

void writelinktext(unsigned char *out, const char *text, int chars)
{
    for(int i = 0; i < chars; i++)
    {
        // The pointer stops at the terminator, so the remaining characters become zeros. A null
        // text gives only zeros, and a text of chars or more characters is cut with no terminator.
        // The cast keeps bytes above 127 from being sign-extended.
        unsigned int c = text && *text ? (unsigned char)*text++ : 0;
        // Lowest byte first: "A" is 65, 0, 0, 0 with 4 bytes per character.
        for(int b = 0; b < mumblecharbytes; b++) out[i * mumblecharbytes + b] = (unsigned char)(c >> (8 * b));
    }
}
