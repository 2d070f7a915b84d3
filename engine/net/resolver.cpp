/*
 * Moves name lookups and TCP connects to other threads, because both can block for long. A lookup
 * is known by its ticket: queueresolve queues it, a worker runs it and posts the answer, and the
 * caller collects that with takeresolved or waits in resolvewithprogress. Giving up does not stop
 * a thread; its record is marked abandoned, and the thread drops the result and frees the record
 * itself. Connects follow the same rule with one thread per attempt. resolvelock guards the queues
 * and workers, connectlock the connect requests.
 */
#include "engine/net/resolver.h"
#include "engine/core/progress.h"
#include "engine/net/netnames.h"
#include "engine/net/netprogress.h"
#include "common/fixedstring.h"
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include "engine/core/console.h"

static unsigned enetlookup(const char *name)
{
    ENetAddress address = { ENET_HOST_ANY, 0 };
    // Host 0 stands for a failed lookup from here through answers to the caller.
    if(enet_address_set_host(&address, name) < 0) return 0;
    return address.host;
}
static int enetconnect(ENetSocket sock, const ENetAddress *address) { return enet_socket_connect(sock, address); }

// Called on a worker thread without resolvelock held, so a replacement has to be fit to run there.
unsigned (*lookuphostname)(const char *name) = enetlookup;
int (*connectstream)(ENetSocket sock, const ENetAddress *address) = enetconnect;
int resolvewaitlimit = 3000;
int connectwaitlimit = 20000;

namespace
{
struct resolvequery
{
    int ticket;
    char *name;
};
struct resolveanswer
{
    int ticket;
    unsigned host;
};
// one resolver thread's record; an abandoned thread owns and frees its record
struct resolverworker
{
    bool abandoned = false;
    // 0 while the worker is idle, otherwise the ticket being looked up; started has a meaning only
    // then.
    int ticket = 0;
    char *name = nullptr;
    int started = 0;
};

// never destroyed: abandoned threads may still hold them while the program exits
std::mutex &resolvelock = *new std::mutex;
std::condition_variable &queryadded = *new std::condition_variable;
std::condition_variable &answeradded = *new std::condition_variable;
growarray<resolverworker *> &workers = *new growarray<resolverworker *>;
growarray<resolvequery> &queries = *new growarray<resolvequery>;
growarray<resolveanswer> &answers = *new growarray<resolveanswer>;
int nextticket = 0, threadsstarted = 0;

void resolverloop(resolverworker *w)
{
    std::unique_lock<std::mutex> lock(resolvelock);
    while(!w->abandoned)
    {
        // The wait releases the lock and tests the condition again on waking, since the query may
        // have been withdrawn meanwhile.
        queryadded.wait(lock, [w] { return w->abandoned || !queries.empty(); });
        if(w->abandoned) break;
        resolvequery q = queries.pop();
        w->ticket = q.ticket;
        w->name = q.name;
        w->started = steadymillis();
        // The lookup runs unlocked, so that other threads can queue, collect or abandon while it
        // blocks.
        lock.unlock();
        unsigned host = lookuphostname(q.name);
        lock.lock();
        w->ticket = 0;
        w->name = nullptr;
        delete[] q.name;
        // The worker may have been abandoned during the lookup; its answer is then no longer
        // wanted and is not posted.
        if(w->abandoned) break;
        answers.append(resolveanswer{ q.ticket, host });
        answeradded.notify_all();
    }
    // The loop ends only after abandonworker took w out of workers, so no other pointer to it is
    // left in the list.
    delete w;
}

// a detached thread running fn(arg); false when the system refuses one
bool startdetached(void *(*fn)(void *), void *arg)
{
    pthread_t thread;
    if(pthread_create(&thread, nullptr, fn, arg) != 0) return false;
    pthread_detach(thread);
    return true;
}
void *resolverthread(void *w)
{
    resolverloop((resolverworker *)w);
    return nullptr;
}

// caller holds the lock; without a thread the queries wait and their callers give up in time
void startworker()
{
    resolverworker *w = new resolverworker;
    // The new thread first blocks on resolvelock, which the caller holds, so the record is in
    // workers before the loop begins.
    if(!startdetached(resolverthread, w))
    {
        delete w;
        consolemsg(linekinderror, "could not start a name resolver thread");
        return;
    }
    workers.append(w);
    threadsstarted++;
}
void ensureworker()
{
    // A worker is started only when the list is empty, so lookups run one after another and a slow
    // one delays the rest until it is abandoned.
    if(workers.empty()) startworker();
}
// caller holds the lock; the thread keeps running its lookup and frees its record when done
void abandonworker(int i)
{
    // Removed first, so that ensureworker finds the list empty and starts a replacement for the
    // queries still waiting.
    resolverworker *w = workers.remove(i);
    w->abandoned = true;
    queryadded.notify_all();
    ensureworker();
}
} // namespace

int queueresolve(const char *name)
{
    std::lock_guard<std::mutex> lock(resolvelock);
    ensureworker();
    // Tickets handed out are positive because 0 marks an idle worker.
    if(++nextticket <= 0) nextticket = 1;
    // The query owns a copy of the name, so the caller's text need not outlive the call.
    queries.append(resolvequery{ nextticket, duplicatetext(name ? name : "") });
    queryadded.notify_one();
    return nextticket;
}

bool takeresolved(int &ticket, unsigned &host)
{
    std::lock_guard<std::mutex> lock(resolvelock);
    if(answers.empty()) return false;
    resolveanswer a = answers.pop();
    ticket = a.ticket;
    host = a.host;
    return true;
}

int abandonstuckresolves(int ms, growarray<int> *stuck)
{
    std::lock_guard<std::mutex> lock(resolvelock);
    int now = steadymillis(), n = 0;
    // Counts down because abandonworker removes entry i and may append a fresh, idle worker.
    for(int i = workers.length() - 1; i >= 0; i--)
    {
        resolverworker *w = workers[i];
        // The limit itself is still allowed: with ms at 3000 a lookup counts as stuck from 3001 ms
        // on.
        if(!w->ticket || millisbetween(w->started, now) <= ms) continue;
        if(stuck) stuck->append(w->ticket);
        abandonworker(i);
        n++;
    }
    return n;
}

void withdrawresolve(int ticket)
{
    std::lock_guard<std::mutex> lock(resolvelock);
    // The ticket may be queued, answered or in progress, so all three lists are searched. In the
    // last case the worker still uses the name and frees it later.
    for(int i = queries.length() - 1; i >= 0; i--)
        if(queries[i].ticket == ticket)
        {
            delete[] queries[i].name;
            queries.remove(i);
        }
    for(int i = answers.length() - 1; i >= 0; i--)
        if(answers[i].ticket == ticket) answers.remove(i);
    for(int i = workers.length() - 1; i >= 0; i--)
        if(workers[i]->ticket == ticket) abandonworker(i);
}

void cancelresolves()
{
    std::lock_guard<std::mutex> lock(resolvelock);
    // Only queued names are freed here; one being looked up belongs to its thread.
    for(resolvequery &q : queries) delete[] q.name;
    queries.clear();
    answers.clear();
    for(int i = workers.length() - 1; i >= 0; i--)
        if(workers[i]->ticket) abandonworker(i);
}

int resolverthreadsstarted()
{
    std::lock_guard<std::mutex> lock(resolvelock);
    return threadsstarted;
}

int resolverthreadsbusy()
{
    std::lock_guard<std::mutex> lock(resolvelock);
    int n = 0;
    for(resolverworker *w : workers)
        if(w->ticket) n++;
    return n;
}

bool resolvewithprogress(const char *name, ENetAddress &address)
{
    fixedstring text;
    fixedformat(text, "resolving %s... (esc to abort)", name);
    drawprogress(0, text);
    int ticket = queueresolve(name);
    int start = steadymillis();
    std::unique_lock<std::mutex> lock(resolvelock);
    for(;;)
    {
        // The condition looks for this ticket because answers may hold those of other callers. The
        // 250 ms limit lets the screen and Escape be served in between.
        answeradded.wait_for(lock, std::chrono::milliseconds(250),
                             [ticket]
                             {
                                 for(const resolveanswer &a : answers)
                                     if(a.ticket == ticket) return true;
                                 return false;
                             });
        for(int i = 0; i < answers.length(); i++)
            if(answers[i].ticket == ticket)
            {
                unsigned host = answers.remove(i).host;
                if(!host) return false; // the name is unknown
                address.host = host;
                return true;
            }
        int elapsed = millisbetween(start, steadymillis());
        // The lock is released while drawing, so the worker can post its answer in the meantime.
        lock.unlock();
        bool escape = showwaitprogress(elapsed, resolvewaitlimit, text);
        lock.lock();
        if(escape || elapsed > resolvewaitlimit) break;
    }
    // withdrawresolve locks resolvelock itself, and a std::mutex must not be locked twice by one
    // thread.
    lock.unlock();
    withdrawresolve(ticket);
    return false;
}

namespace
{
// one connect attempt, shared by the waiting main thread and the connect thread;
// whoever lets go last frees it
struct connectrequest
{
    ENetSocket sock;
    ENetAddress address;
    int result = -1;
    bool done = false, abandoned = false;
};
// Kept outside the request because either side deletes the request while still holding this lock.
std::mutex &connectlock = *new std::mutex;
std::condition_variable &connectdone = *new std::condition_variable;

void connectloop(connectrequest *r)
{
    ENetSocket sock;
    ENetAddress address;
    {
        // The copies let the blocking connect run without the lock and without touching the
        // request.
        std::lock_guard<std::mutex> lock(connectlock);
        sock = r->sock;
        address = r->address;
    }
    int result = connectstream(sock, &address);
    std::lock_guard<std::mutex> lock(connectlock);
    // The waiting side has left, so the socket and the request are now this thread's to release.
    if(r->abandoned)
    {
        enet_socket_destroy(sock);
        delete r;
        return;
    }
    r->result = result;
    r->done = true;
    connectdone.notify_all();
}
void *connectthread(void *r)
{
    connectloop((connectrequest *)r);
    return nullptr;
}
} // namespace

int connectwithprogress(ENetSocket sock, const char *host, const ENetAddress &address)
{
    fixedstring text;
    fixedformat(text, "connecting to %s... (esc to abort)", host);
    drawprogress(0, text);
    connectrequest *r = new connectrequest;
    r->sock = sock;
    r->address = address;
    std::unique_lock<std::mutex> lock(connectlock);
    if(!startdetached(connectthread, r))
    {
        delete r;
        enet_socket_destroy(sock);
        consolemsg(linekinderror, "could not start a connect thread");
        return -1;
    }
    int start = steadymillis();
    for(;;)
    {
        connectdone.wait_for(lock, std::chrono::milliseconds(250), [r] { return r->done; });
        if(r->done)
        {
            int result = r->result;
            // Once done is set the thread does not touch the request again, so this side frees it.
            delete r;
            if(result < 0) enet_socket_destroy(sock);
            return result;
        }
        int elapsed = millisbetween(start, steadymillis());
        lock.unlock();
        bool escape = showwaitprogress(elapsed, connectwaitlimit, text);
        lock.lock();
        // The connect may have finished during drawing. Leaving now would mark a request abandoned
        // that has no thread left to free it, so the loop goes round once more and takes the
        // result, even if Escape was pressed.
        if(r->done) continue;
        if(escape || elapsed > connectwaitlimit) break;
    }
    r->abandoned = true; // the thread closes the socket and frees the request when its connect returns
    return -1;
}
