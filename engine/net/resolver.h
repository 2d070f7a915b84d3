// Name lookups and blocking connects off the main thread.
// Lookups run on a resolver thread fed from a stack of queries (newest first); every query owns a
// copy of its name and is known by a ticket. A lookup that takes too long is abandoned: its thread
// finishes on its own and throws the answer away, and a fresh thread takes the queue. Threads are
// never killed. Connects run on a thread of their own per attempt, abandoned the same way.
#pragma once
#include <enet/enet.h>
#include "common/growarray.h"

// the blocking lookup a resolver thread runs: IPv4 host in network order, 0 when the name is unknown;
// tests install a slow or scripted one
// not in the wiring check (engine/core/wiring.h), nor connectstream: their defaults are the engine's own
// calls, which tests replace
extern unsigned (*lookuphostname)(const char *name);
// the blocking connect a connect thread runs: 0 on success, below 0 on failure
extern int (*connectstream)(ENetSocket sock, const ENetAddress *address);

// queues a lookup of a copy of name; returns its ticket (never 0)
int queueresolve(const char *name);
// takes the newest finished lookup; false when none is waiting
bool takeresolved(int &ticket, unsigned &host);
// abandons every lookup a thread has worked on for more than ms milliseconds; their tickets are
// appended to stuck (when given); returns how many were abandoned
int abandonstuckresolves(int ms, growarray<int> *stuck);
// withdraws a lookup: dropped from the queue, its result discarded, its thread abandoned
void withdrawresolve(int ticket);
// empties the queue and the results and abandons every thread that holds a lookup
void cancelresolves();
// threads started so far and threads now working (for tests)
int resolverthreadsstarted();
int resolverthreadsbusy();

// resolves name with a progress screen "resolving %s... (esc to abort)"; gives up after 3000 ms or
// on Escape; on success sets address.host and returns true
bool resolvewithprogress(const char *name, ENetAddress &address);
// connects sock to address on a connect thread with a progress screen "connecting to %s... (esc to
// abort)"; gives up after 20000 ms or on Escape. Returns the connect result (below 0 on failure,
// -1 on timeout or abort). After a failure or a give-up the socket no longer belongs to the caller:
// it was closed here or will be closed by the abandoned thread.
int connectwithprogress(ENetSocket sock, const char *host, const ENetAddress &address);
// waiting limits, settable by tests
extern int resolvewaitlimit; // 3000 ms
extern int connectwaitlimit; // 20000 ms
