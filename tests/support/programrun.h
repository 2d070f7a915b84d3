// Runs the windowed program under a virtual X server (xvfb-run) and collects what it printed.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct programrun
{
    int status = -1;    // exit status; -1 when it did not exit by itself in time
    std::string output; // standard output and standard error together
    int elapsedms = 0;  // from start to exit

    // the position of the line (whole line match) in output, or npos
    size_t findline(const std::string &line, size_t from = 0) const;
};

// starts program args... in folder cwd (under xvfb-run, SDL on x11, dummy audio) and waits up to
// timeoutms for it to end; a program still running then is killed
programrun runwindowed(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
                       int timeoutms = 60000, const std::vector<std::pair<std::string, std::string>> &env = {});

// a new empty folder under the system's temporary folder
std::string makescratchfolder(const char *tag);
// the whole file, empty when it cannot be read
std::string readfile(const std::string &path);
// how often line occurs in the output
int countlines(const std::string &out, const std::string &line);
// the counts of the "gl errors N" lines (the test programs' glerrors command) in order of output
std::vector<int> glerrorcounts(const std::string &out);
// copies the files of the source tree's data folder into folder/data, except those named in skip
void copydatafolder(const std::string &folder, const std::vector<std::string> &skip);
// puts the plain start map (packages/frametest/metl4: the start map's rooms with every face in the
// default slot of its side) into home in the start map's place, for tests that look at the faces'
// slots rather than at the shipped map's dress; false when it could not be copied
bool useplainstartmap(const std::string &home);

// one virtual X server for tests that talk to the window while the program runs (input injection)
struct virtualdisplay
{
    int pid = -1;
    std::string name; // ":N"
    bool start();
    void stop();
    ~virtualdisplay() { stop(); }
};

// the program running on a virtual display, its output going to a log file
struct runningprogram
{
    int pid = -1;
    std::string logname;
    int termsignal = 0; // the signal that ended it (seen by wait), 0 when it exited
    // env is set over the harness's own variables; the program writes no core files
    bool start(const virtualdisplay &display, const std::string &program, const std::vector<std::string> &args,
               const std::string &cwd, const std::vector<std::pair<std::string, std::string>> &env = {});
    // what it printed so far
    std::string output() const;
    // waits until a whole line appears; false on time-out or exit
    bool waitforline(const std::string &line, int timeoutms) { return waitforlines(line, 1, timeoutms); }
    // waits until a whole line has appeared count times in all (a line that each event prints anew)
    bool waitforlines(const std::string &line, int count, int timeoutms);
    // waits for the exit; the status, or -1 (ended by a signal, or killed after the time-out)
    int wait(int timeoutms);
    ~runningprogram();
};

// runs a command (xdotool and the like) on the display; its exit status
int runondisplay(const virtualdisplay &display, const std::vector<std::string> &args);
