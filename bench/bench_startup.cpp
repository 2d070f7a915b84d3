// Start-up time of the windowed program under a virtual X server: from the start of the process to
// its "init: mainloop" line, beside the start of an empty SDL window with a GL context (qm_emptywindow)
// to its "window ready" line. Both run on one Xvfb server this program starts, five times each; the
// figures are medians. The programs are found next to this one's build folder (../quillmarrow).
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

static double nowms()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

// runs the program until it prints the line (or ends); returns the ms to the line, or -1
static double timetoline(const std::string &display, const std::vector<std::string> &args, const char *line)
{
    int fds[2];
    if(pipe(fds)) return -1;
    double start = nowms();
    pid_t pid = fork();
    if(pid == 0)
    {
        dup2(fds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        if(null >= 0) dup2(null, 2);
        close(fds[0]);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if(chdir(QM_SOURCE_DIR)) _exit(126);
        std::vector<char *> argv;
        for(auto &a : args) argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    double found = -1;
    char buf[4096];
    ssize_t n;
    while(found < 0 && (n = read(fds[0], buf, sizeof(buf))) > 0)
    {
        out.append(buf, n);
        size_t at = out.find(std::string(line) + "\n");
        if(at != std::string::npos && (at == 0 || out[at - 1] == '\n')) found = nowms() - start;
    }
    close(fds[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return found;
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

int main(int, char **argv)
{
    std::string self = argv[0];
    std::string dir = self.substr(0, self.rfind('/') + 1) + "../";
    std::string program = dir + "quillmarrow", reference = dir + "qm_emptywindow";
    struct stat st;
    if(stat(program.c_str(), &st) || stat(reference.c_str(), &st))
    {
        printf("start-up: %s or %s not built\n", program.c_str(), reference.c_str());
        return 1;
    }
    int number = 90;
    for(; number < 200; number++)
    {
        std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if(stat(lock.c_str(), &st)) break;
    }
    std::string display = ":" + std::to_string(number);
    pid_t xvfb = fork();
    if(xvfb == 0)
    {
        int null = open("/dev/null", O_WRONLY);
        if(null >= 0)
        {
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-noreset", (char *)nullptr);
        _exit(127);
    }
    usleep(500000);

    std::string home = "/tmp/qm_bench_startup_" + std::to_string(getpid());
    mkdir(home.c_str(), 0777);
    std::vector<double> ours, ref;
    for(int i = 0; i < 5; i++)
    {
        ours.push_back(timetoline(display, { program, "-q" + home, "-xsleep 0 [quit]" }, "init: mainloop"));
        ref.push_back(timetoline(display, { reference }, "window ready"));
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);

    double o = median(ours), r = median(ref);
    printf("%-44s %10s %10s %8s\n", "figure", "ours", "reference", "ratio");
    printf("%-44s %8.1fms %8.1fms %8.2f\n", "start-up to \"init: mainloop\" (median of 5)", o, r, r > 0 ? o / r : 0.0);
    if(o < 0 || r < 0)
    {
        printf("a program did not reach its line\n");
        return 1;
    }
    return 0;
}
