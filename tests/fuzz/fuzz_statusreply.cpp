// Parses arbitrary datagrams as status replies; a reply that is refused must leave the entry as it
// was, and an accepted one must leave only printable texts in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include "engine/net/serverbrowser.h"

static void check(bool ok)
{
    if(!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > 5000) return 0;
    listedserver s;
    s.map.copy("before");
    bool ok = readstatusreply(s, data, (int)size, 123456);
    if(!ok)
    {
        check(!strcmp(s.map, "before"));
        check(s.ping == unansweredping && s.attributes.length() == 0);
        return 0;
    }
    check(s.attributes.length() <= (int)size);
    for(const char *text : { s.map.text, s.description.text })
    {
        int n = (int)strlen(text);
        check(n < fixedstringsize);
        for(int i = 0; i < n; i++)
            check(((unsigned char)text[i] >= 0x20 && (unsigned char)text[i] < 0x7f) || text[i] == '\t' || text[i] == '\n' ||
                  text[i] == '\v' || text[i] == '\r');
    }
    return 0;
}
