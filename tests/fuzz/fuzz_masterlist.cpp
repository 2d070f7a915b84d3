// Feeds arbitrary text to the master-server list reader: only addserver lines may be taken, and
// every name that reaches the server list must be a plain host name or address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "engine/net/masterclient.h"
#include "engine/net/netnames.h"
#include "engine/net/serverbrowser.h"

static void check(bool ok)
{
    if(!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > 32000) return 0;
    std::string text((const char *)data, size);
    clearservers();
    int ignored = 0;
    int taken = applymasterlist(text.c_str(), &ignored);
    check(taken >= 0 && ignored >= 0);
    check(serverlist.length() <= taken);
    for(listedserver *s : serverlist) check(validservername(s->name));
    // the body of a reply always lies inside it
    const char *body = masterreplybody(text.c_str());
    check(body >= text.c_str() && body <= text.c_str() + strlen(text.c_str()));
    clearservers();
    return 0;
}
