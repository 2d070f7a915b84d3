/*
 * Starts programs in forked children, with their output sent to a temporary log file or to
 * /dev/null, and polls waitpid against a deadline. runwindowed does a whole run in one call and
 * returns status and text. For tests that act while the program runs, virtualdisplay::start must
 * succeed first, as runningprogram::start and runondisplay take the display's name from it;
 * waitforlines then rereads the log until the text appears. In both structs pid is the shared
 * state: above 0 it names a child still to be reaped, and -1 means there is none. The remaining
 * functions search output text and prepare folders for a run.
 */
#include "tests/support/programrun.h"
#include "tests/support/scratchfolder.h"
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/types.h>

static int nowms()
{
    // The cast drops the high bits of the milliseconds since 1970, so a single reading means
    // nothing; only the difference of two is used.
    timeval tv;
    gettimeofday(&tv, nullptr);
    return (int)(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

size_t programrun::findline(const std::string &line, size_t from) const
{
    // A hit inside a longer line is passed over and the search resumes one character on: for "b"
    // in "ab\nb\n" the hit at 1 follows an 'a', the one at 3 is returned.
    for(size_t at = output.find(line, from); at != std::string::npos; at = output.find(line, at + 1))
    {
        bool starts = at == 0 || output[at - 1] == '\n';
        size_t end = at + line.size();
        bool ends = end == output.size() || output[end] == '\n';
        if(starts && ends) return at;
    }
    return std::string::npos;
}

programrun runwindowed(const std::string &program, const std::vector<std::string> &args, const std::string &cwd, int timeoutms,
                       const std::vector<std::pair<std::string, std::string>> &env)
{
    programrun run;
    char logname[] = "/tmp/qm_runXXXXXX";
    int logfd = mkstemp(logname);
    if(logfd < 0) return run;
    int start = nowms();
    pid_t pid = fork();
    if(pid == 0)
    {
        // Makes the child leader of its own process group, so that the time-out below can kill
        // xvfb-run together with the X server and the program it started.
        setpgid(0, 0);
        // _exit leaves without running the exit handlers or flushing the stdio buffers inherited
        // from the test process. Status 126 means the folder could not be entered, 127 that exec
        // failed.
        if(chdir(cwd.c_str()) != 0) _exit(126);
        dup2(logfd, 1);
        dup2(logfd, 2);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        // Comes after the defaults so that the caller's values win.
        for(auto &e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
        std::vector<std::string> all = { "xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -noreset", program };
        all.insert(all.end(), args.begin(), args.end());
        // argv points into the strings of all, which must not change between here and exec.
        std::vector<char *> argv;
        for(auto &a : all) argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        execvp("xvfb-run", argv.data());
        _exit(127);
    }
    int status = 0;
    bool exited = false;
    while(pid > 0 && nowms() - start < timeoutms)
    {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if(r == pid)
        {
            exited = true;
            break;
        }
        usleep(5000);
    }
    if(pid > 0 && !exited)
    {
        // The negative pid addresses the whole group; the waitpid after it reaps the child.
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    run.elapsedms = nowms() - start;
    // A time-out or a death by signal leaves status at -1.
    if(exited && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    // Opened anew by name because logfd shares its file offset with the child and stands at the
    // end of what was written.
    std::ifstream log(logname);
    std::stringstream text;
    text << log.rdbuf();
    run.output = text.str();
    close(logfd);
    unlink(logname);
    return run;
}

std::string makescratchfolder(const char *tag) { return makeexitscratchfolder(tag); }

int countlines(const std::string &out, const std::string &line)
{
    // Counts substring hits, not whole lines as findline does; line must not be empty, since the
    // search advances by its length.
    int n = 0;
    for(size_t at = 0; (at = out.find(line, at)) != std::string::npos; at += line.size()) n++;
    return n;
}

std::vector<int> glerrorcounts(const std::string &out)
{
    std::vector<int> counts;
    // The number starts 10 characters in, after "gl errors ": "gl errors 3" adds 3.
    for(size_t at = out.find("gl errors "); at != std::string::npos; at = out.find("gl errors ", at + 1))
        counts.push_back(atoi(out.c_str() + at + 10));
    return counts;
}

std::string readfile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void copydatafolder(const std::string &folder, const std::vector<std::string> &skip)
{
    std::string from = std::string(QM_SOURCE_DIR) + "/data", to = folder + "/data";
    // The result is ignored, so a folder that already exists is used as it is; folder itself must
    // exist.
    mkdir(to.c_str(), 0777);
    DIR *d = opendir(from.c_str());
    if(!d) return;
    while(dirent *e = readdir(d))
    {
        std::string name = e->d_name;
        if(name == "." || name == "..") continue;
        bool skipped = false;
        for(auto &s : skip)
            if(s == name) skipped = true;
        if(skipped) continue;
        std::ifstream in(from + "/" + name, std::ios::binary);
        std::ofstream out(to + "/" + name, std::ios::binary);
        out << in.rdbuf();
    }
    closedir(d);
}

bool useplainstartmap(const std::string &home)
{
    std::string from = std::string(QM_SOURCE_DIR) + "/packages/frametest/metl4", to = home + "/packages/base";
    mkdir((home + "/packages").c_str(), 0777);
    mkdir(to.c_str(), 0777);
    for(const char *kind : { ".ogz", ".cfg" })
    {
        std::ifstream in(from + kind, std::ios::binary);
        std::ofstream out(to + "/metl4" + kind, std::ios::binary);
        // An empty source file also counts as a failure, because inserting no characters sets the
        // stream's fail bit.
        if(!in || !(out << in.rdbuf())) return false;
    }
    return true;
}

bool virtualdisplay::start()
{
    // parallel test processes race for display numbers: a server that loses exits, and the next number is tried
    struct stat st;
    // Spreads processes over 150 to 549: pid 12345 gives 150 + 345 = 495, and the attempts then
    // run up to 514.
    int number = 150 + getpid() % 400;
    for(int attempt = 0; attempt < 20; attempt++, number++)
    {
        // A lock file means the number is taken, so it costs an attempt but no server is started.
        if(!stat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &st)) continue;
        name = ":" + std::to_string(number);
        pid = fork();
        if(pid == 0)
        {
            int null = open("/dev/null", O_WRONLY);
            if(null >= 0)
            {
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-noreset", "-nolisten", "tcp", (char *)nullptr);
            _exit(127);
        }
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        bool up = false;
        // Up to 300 looks, 10 ms apart, give the server about 3 seconds to open its socket.
        for(int i = 0; i < 300; i++)
        {
            if(waitpid(pid, nullptr, WNOHANG) == pid)
            {
                pid = -1;
                break;
            }
            if(!stat(socket.c_str(), &st))
            {
                // The socket may belong to another server that won the race for this number; only
                // if our own child is still alive after a short pause is the display ours.
                usleep(100000);
                up = waitpid(pid, nullptr, WNOHANG) == 0;
                break;
            }
            usleep(10000);
        }
        if(up) return true;
        if(pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    return false;
}

void virtualdisplay::stop()
{
    if(pid <= 0) return;
    // SIGTERM lets the server remove its lock file and socket; a leftover lock would make start()
    // pass over the number.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool runningprogram::start(const virtualdisplay &display, const std::string &program, const std::vector<std::string> &args,
                           const std::string &cwd, const std::vector<std::pair<std::string, std::string>> &env)
{
    char name[] = "/tmp/qm_liveXXXXXX";
    int fd = mkstemp(name);
    if(fd < 0) return false;
    logname = name;
    pid = fork();
    if(pid == 0)
    {
        if(chdir(cwd.c_str()) != 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("DISPLAY", display.name.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        for(auto &e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
        // A size limit of 0 survives exec, so a crash under test leaves no core file.
        rlimit nocore = { 0, 0 };
        setrlimit(RLIMIT_CORE, &nocore);
        std::vector<std::string> all = { program };
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for(auto &a : all) argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        // No PATH search here, and a relative path is resolved from cwd, already entered above.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fd);
    // True says only that the fork worked; a failed exec shows up later as exit status 127 from
    // wait().
    return pid > 0;
}

std::string runningprogram::output() const
{
    std::ifstream log(logname);
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

bool runningprogram::waitforlines(const std::string &line, int count, int timeoutms)
{
    int start = nowms();
    while(nowms() - start < timeoutms)
    {
        programrun seen;
        seen.output = output();
        int found = 0;
        // Counts from the start of the log, so lines printed before this call are included: to
        // wait for a second "ready", pass 2.
        for(size_t at = seen.findline(line); at != std::string::npos && found < count; at = seen.findline(line, at + 1)) found++;
        if(found >= count) return true;
        // This reaps the child, so a later wait() finds pid at -1 and returns -1 without setting
        // termsignal.
        if(pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid)
        {
            pid = -1;
            return false;
        }
        usleep(10000);
    }
    return false;
}

int runningprogram::wait(int timeoutms)
{
    int start = nowms(), status = 0;
    while(pid > 0 && nowms() - start < timeoutms)
    {
        if(waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            termsignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        usleep(5000);
    }
    // Reached when time ran out, at once for a timeoutms of 0. termsignal is not set for this
    // kill.
    if(pid > 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    return -1;
}

runningprogram::~runningprogram()
{
    // Kills a program that is still running before its log is deleted.
    wait(0);
    if(!logname.empty()) unlink(logname.c_str());
}

int runondisplay(const virtualdisplay &display, const std::vector<std::string> &args)
{
    pid_t pid = fork();
    if(pid == 0)
    {
        int null = open("/dev/null", O_WRONLY);
        if(null >= 0)
        {
            dup2(null, 1);
            dup2(null, 2);
        }
        setenv("DISPLAY", display.name.c_str(), 1);
        std::vector<char *> argv;
        for(auto &a : args) argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        // args must hold at least the command, which is looked up in PATH.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // Blocks without a time limit until the command ends.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
