#pragma once
// Memory bounds of one piece of work, measured in a child process so that the test's own allocations
// and the work's leftovers do not count: whether the work succeeded and how far the child's peak
// resident size rose while it ran.
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct childpeak
{
    bool succeeded;
    long growthkb;
};

inline childpeak peakinchild(const std::function<bool()> &work)
{
    int fds[2];
    if(pipe(fds)) return { false, -1 };
    pid_t pid = fork();
    if(pid == 0)
    {
        close(fds[0]);
        // the peak starts again from what the child holds now
        int fd = open("/proc/self/clear_refs", O_WRONLY);
        if(fd >= 0)
        {
            if(write(fd, "5", 1) != 1) {}
            close(fd);
        }
        rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        childpeak r;
        r.succeeded = work();
        getrusage(RUSAGE_SELF, &after);
        r.growthkb = after.ru_maxrss - before.ru_maxrss;
        if(write(fds[1], &r, sizeof(r)) != sizeof(r)) {}
        _exit(0);
    }
    close(fds[1]);
    childpeak r = { false, -1 };
    if(pid < 0 || read(fds[0], &r, sizeof(r)) != sizeof(r)) r = { false, -1 };
    close(fds[0]);
    if(pid > 0) waitpid(pid, nullptr, 0);
    return r;
}
