// Helpers of tests that run a dedicated server as a child process: free UDP ports and the server's
// log file watched for its lines.
#pragma once
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// whether a UDP port can be bound now on every address
inline bool udpportfree(int port)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if(s < 0) return false;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bool ok = bind(s, (sockaddr *)&a, sizeof(a)) == 0;
    close(s);
    return ok;
}

// whether the file holds text; false when it cannot be read
inline bool filecontains(const std::string &path, const char *text)
{
    FILE *f = fopen(path.c_str(), "r");
    if(!f) return false;
    std::string all;
    char buf[4096];
    size_t n;
    while((n = fread(buf, 1, sizeof(buf), f)) > 0) all.append(buf, n);
    fclose(f);
    return all.find(text) != std::string::npos;
}

// waits up to five seconds for the child's log to say "dedicated server started"; false when the
// child ended first (pid becomes -1) or the time ran out
inline bool waitserverstarted(pid_t &pid, const std::string &log)
{
    for(int i = 0; i < 500; i++)
    {
        if(filecontains(log, "dedicated server started")) return true;
        int status;
        if(waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return false;
        }
        usleep(10000);
    }
    return false;
}
