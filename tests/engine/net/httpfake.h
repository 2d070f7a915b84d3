// A one-connection HTTP server on loopback that plays the master server: it records the request
// (up to the blank line) and answers with a fixed reply, or holds the connection open.
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// One worker thread serves the connections while the test runs the client. The flags shared during
// that time are atomic; request is a plain string, so a test reads it after stop() has joined the
// worker.
struct httpfake
{
    int listener = -1, port = 0;
    std::string request, reply;
    bool hold = false; // keep the connection open without replying until stopped
    std::atomic<bool> stopping{ false };
    std::atomic<int> served{ 0 };
    std::thread worker;

    bool start(const std::string &replytext, int connections = 1)
    {
        reply = replytext;
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at 0 for the system to choose, and getsockname then tells which one it
        // was.
        if(bind(listener, (sockaddr *)&a, sizeof(a)) < 0 || listen(listener, 4) < 0) return false;
        socklen_t len = sizeof(a);
        getsockname(listener, (sockaddr *)&a, &len);
        port = ntohs(a.sin_port);
        // The worker uses this object through its pointer, so the object has to stay in place
        // until the thread is joined, which the destructor sees to.
        worker = std::thread([this, connections] { run(connections); });
        return true;
    }
    void run(int connections)
    {
        for(int i = 0; i < connections && !stopping; i++)
        {
            pollfd p = { listener, POLLIN, 0 };
            // Waits in slices of 50 ms, so that stop() is noticed even when no client connects.
            while(!stopping && poll(&p, 1, 50) <= 0) {}
            if(stopping) return;
            int c = accept(listener, nullptr, nullptr);
            if(c < 0) return;
            std::string got;
            char buf[1024];
            while(got.find("\n\n") == std::string::npos)
            {
                pollfd q = { c, POLLIN, 0 };
                if(poll(&q, 1, 50) <= 0)
                {
                    if(stopping) break;
                    continue;
                }
                ssize_t n = read(c, buf, sizeof(buf));
                if(n <= 0) break;
                got.append(buf, n);
            }
            // With several connections only the first request is kept.
            if(i == 0) request = got;
            if(hold)
            {
                while(!stopping) usleep(10000);
            }
            else if(write(c, reply.data(), reply.size()) < 0) {}
            // Closing the connection marks the end of the reply, which carries no length.
            close(c);
            served++;
        }
    }
    // The worker is joined before the listener is closed, because it may still be polling it. A
    // repeated call finds nothing left to do, so the destructor can follow an explicit stop.
    void stop()
    {
        stopping = true;
        if(worker.joinable()) worker.join();
        if(listener >= 0) close(listener);
        listener = -1;
    }
    ~httpfake() { stop(); }
};
