// Demo files played back by the fps server. First byte: bit 0 set takes the rest as the file itself (a
// gzip stream or anything else), clear wraps the rest in gzip first so the records themselves are reached.
// Whatever the file holds, playback ends without a crash, never reads outside a record and never sends
// a packet longer than a record may be.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <zlib.h>
#include "tests/fuzz/scratchfolder.h"
#include "common/files.h"
#include "fps/matchflow.h"
#include "fps/server.h"

namespace
{
fpsserver *server = nullptr;
void *record = nullptr;
std::string folder;

void fuzzsend(int, int channel, bool, const unsigned char *, int length, int)
{
    if(channel < 0 || channel > 2 || length < 0 || length > maxdemorecord) abort();
}
void fuzzdrop(int, int) {}
unsigned int fuzzaddress(int) { return 0x0100007f; }
int fuzzcount() { return 1; }
void *fuzzdata(int cn) { return cn == 0 ? record : nullptr; }
bool fuzzremote() { return true; }
int fuzzclock() { return 0; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!server)
    {
        folder = makescratchfolder("qmfuzzdemo");
        usehomefolder(folder.c_str());
        server = new fpsserver;
        fpsserverlink = { fuzzsend, fuzzdrop, fuzzaddress, fuzzcount, fuzzdata, fuzzremote, fuzzclock, nullptr };
        server->startserverstate();
        record = server->makeclientdata();
        server->admitclient(0, fuzzaddress(0));
    }
    if(size < 1) return 0;
    std::string path = folder + "/fuzz.dmo";
    if(data[0] & 1)
    {
        FILE *f = fopen(path.c_str(), "wb");
        if(!f) return 0;
        fwrite(data + 1, 1, size - 1, f);
        fclose(f);
    }
    else
    {
        gzFile f = gzopen(path.c_str(), "wb1");
        if(!f) return 0;
        if(size > 1) gzwrite(f, data + 1, (unsigned)(size - 1));
        gzclose(f);
    }
    startmatchonmap(*server, "fuzz", modedemo);
    // game time in large steps: every record that can be reached is played
    for(int i = 1; i <= 64 && server->playbackstream; i++) server->tickserver(i * 1000000, i);
    server->finishdemoreplay();
    if(server->playbackstream) abort();
    return 0;
}
