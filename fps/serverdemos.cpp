// Demos on the fps server: a match recorded from its broadcast packets into "demorecord", the last
// five recordings kept in memory for clients to list, fetch and delete, and a demo file played back to
// every client in mode -3. A demo file is read as untrusted input: its preamble, revisions and every
// record's channel and length are checked, and a bad record ends playback as its end would.
#include "fps/server.h"
#include <cstring>
#include <ctime>
#include <enet/enet.h>
#include "common/files.h"
#include "common/packet.h"
#include "engine/core/console.h"
#include "engine/world/mapfile.h"

// Exactly 16 bytes with no terminating zero, so it has to be copied and compared by length, not as
// a string.
const char demomagic[16] = { 'Q', 'U', 'I', 'L', 'L', 'M', 'A', 'R', 'R', 'O', 'W', '_', 'D', 'E', 'M', 'O' };

namespace
{
void putle(unsigned char *b, int v)
{
    // Shifting an unsigned value gives the same four bytes on any host, negative numbers included:
    // 0x01020304 is stored as 04 03 02 01.
    unsigned u = (unsigned)v;
    for(int i = 0; i < 4; i++) b[i] = (unsigned char)(u >> (8 * i));
}
// The top byte is made unsigned before its shift, since a byte of 128 or more shifted by 24 would
// not fit a signed int.
int getle(const unsigned char *b) { return (int)(b[0] | (b[1] << 8) | (b[2] << 16) | ((unsigned)b[3] << 24)); }

// one little-endian int from the playback stream; false when it comes back short
bool readle(gzFile f, int &v)
{
    unsigned char b[4];
    if(gzread(f, b, 4) != 4) return false;
    v = getle(b);
    return true;
}

// the welcome for a client (or, for -1, for none in particular) into a scratch packet that grows
ENetPacket *composedwelcome(fpsserver &s, int cn)
{
    ENetPacket *packet = enet_packet_create(nullptr, 5000, ENET_PACKET_FLAG_RELIABLE);
    if(!packet) return nullptr;
    bytecursor p(packet->data, (int)packet->dataLength);
    s.composewelcome(p, cn, packet);
    // Trims the packet to the bytes actually written. The caller owns the result and has to
    // destroy it.
    packet->dataLength = p.position;
    return packet;
}
} // namespace

// Each record is a 12-byte header of game time, channel and length, followed by the data. Playback
// reads these in the same order, so a change here has to be matched there. Without an open
// recording the call does nothing.
void fpsserver::writedemorecord(int channel, const unsigned char *data, int length)
{
    if(!recordstream) return;
    unsigned char head[12];
    putle(head, gamemillis);
    putle(head + 4, channel);
    putle(head + 8, length);
    gzwrite(recordstream, head, sizeof(head));
    if(length > 0) gzwrite(recordstream, data, (unsigned)length);
}

void fpsserver::captureoutgoing(int channel, const unsigned char *data, int length) { writedemorecord(channel, data, length); }

void fpsserver::startrecording()
{
    // Cleared before any test, so the request is used up even when no recording starts.
    recordnext = false;
    // A single local client is enough to prevent recording.
    for(playerrecord *ci : clients)
        if(ci->local) return;
    if(gamemode == modecoopedit || gamemode < 0 || gamemode > 18) return;
    gzFile f = gzopen(recordpath.text, "wb9");
    if(!f)
    {
        announce("could not record demo");
        return;
    }
    // the announcement goes out before the stream takes packets: it is not part of the recording
    announce("recording demo");
    recordstream = f;
    // The preamble is 24 bytes: the magic, then the file revision at 16 and the protocol revision
    // at 20, where startplayback looks for them.
    unsigned char preamble[24];
    memcpy(preamble, demomagic, 16);
    putle(preamble + 16, demofilerev);
    putle(preamble + 20, netprotocolrev);
    gzwrite(recordstream, preamble, sizeof(preamble));
    // The welcome for no particular client comes first, so that playback opens with the match
    // state that later packets build on.
    if(ENetPacket *welcome = composedwelcome(*this, -1))
    {
        writedemorecord(channelmessages, welcome->data, (int)welcome->dataLength);
        enet_packet_destroy(welcome);
    }
    // Adds each connected client's name and team, wrapped as a relayed bundle: message number,
    // client number, byte length, then the hello itself. Viewers thus get it in the form of a
    // message relayed from that client.
    for(playerrecord *ci : clients)
    {
        unsigned char hello[64], record[96];
        bytecursor h(hello, sizeof(hello));
        writemessage(h, makemsg(msgclienthello, {}, { ci->name.text, ci->team.text }), dirup);
        bytecursor r(record, sizeof(record));
        writepackedint(r, msgrelaybundle);
        writepackedint(r, ci->cn);
        writepackeduint(r, h.position);
        for(int i = 0; i < h.position; i++) r.put(hello[i]);
        writedemorecord(channelmessages, record, r.position);
    }
}

void fpsserver::storerecording()
{
    if(!recordstream) return;
    // Closing comes before the file is read back, because gzclose writes out the compressed data
    // still held in zlib's buffers.
    gzclose(recordstream);
    recordstream = nullptr;
    FILE *f = fopen(recordpath.text, "rb");
    long length = -1;
    if(f && !fseek(f, 0, SEEK_END)) length = ftell(f);
    if(!f || length <= 0 || length > maxstoreddemo || fseek(f, 0, SEEK_SET))
    {
        if(f) fclose(f);
        announce("could not record demo");
        return;
    }
    storeddemo d;
    d.data = new unsigned char[length];
    d.length = (int)length;
    if(fread(d.data, 1, (size_t)length, f) != (size_t)length)
    {
        fclose(f);
        delete[] d.data;
        announce("could not record demo");
        return;
    }
    fclose(f);
    // New recordings go to the end, so index 0 is the oldest; its buffer is freed before the entry
    // goes.
    if(demos.count >= maxdemos)
    {
        delete[] demos[0].data;
        demos.remove(0);
    }
    time_t now = time(nullptr);
    char when[64] = "";
    const char *stamp = ctime(&now);
    if(stamp) copytext(when, stamp, sizeof(when));
    // ctime ends its text with a newline, which would break the one-line description.
    for(int n = (int)strlen(when); n > 0 && (when[n - 1] == '\n' || when[n - 1] == ' '); n--) when[n - 1] = '\0';
    // The unit changes only above 1048576 bytes: 524288 shows as 512.00kB, 2097152 as 2.00MB.
    bool large = length > 1048576;
    fixedformat(d.info, "%s: %s, %s, %.2f%s", when, modetitle(gamemode), mapname.text, length / (large ? 1048576.0 : 1024.0),
                large ? "MB" : "kB");
    // The list takes over the data buffer here; it is freed on eviction, in cleardemos or in
    // releasedemos.
    demos.append(d);
    announce("demo \"%s\" recorded", d.info.text);
}

// Numbers count from 1 and 0 means all of them; others are ignored. Removing one moves the later
// demos down a number.
void fpsserver::cleardemos(int n)
{
    if(n == 0)
    {
        for(storeddemo &d : demos) delete[] d.data;
        demos.clear();
        announce("cleared all demos");
    }
    else if(n >= 1 && n <= demos.count)
    {
        delete[] demos[n - 1].data;
        demos.remove(n - 1);
        announce("cleared demo %d", n);
    }
}

void fpsserver::senddemolist(int cn)
{
    netmessage m = makemsg(msgdemocatalog, { demos.count });
    for(storeddemo &d : demos) m.s(d.info);
    sendmsg(cn, m);
}

void fpsserver::senddemo(int cn, int n)
{
    // Zero asks for the newest demo. With an empty list n stays 0 and the next test returns.
    if(n == 0) n = demos.count;
    if(n < 1 || n > demos.count) return;
    storeddemo &d = demos[n - 1];
    growarray<unsigned char> out;
    // The 8 extra bytes leave room for the packed message number ahead of the file data.
    out.growto(d.length + 8);
    bytecursor c(out.items, out.capacity);
    writepackedint(c, msgdemofile);
    out.count = c.position;
    out.appendrange(d.data, d.length);
    fpsserverlink.send(cn, channelfiles, true, out.items, out.count, -1);
}

void fpsserver::startplayback(const char *map)
{
    fixedstring file;
    fixedformat(file, "%s.dmo", map);
    // the name comes from a map choice: only a plain map name may name a file
    if(!safemapname(map))
    {
        announce("could not read demo \"%s\"", file.text);
        return;
    }
    gzFile f = opencompressed(file.text, "rb9");
    if(!f)
    {
        announce("could not read demo \"%s\"", file.text);
        return;
    }
    unsigned char preamble[24];
    int filerev = 0, protocol = 0;
    if(gzread(f, preamble, sizeof(preamble)) != (int)sizeof(preamble) || memcmp(preamble, demomagic, 16))
    {
        announce("\"%s\" is not a demo file", file.text);
        gzclose(f);
        return;
    }
    filerev = getle(preamble + 16);
    protocol = getle(preamble + 20);
    if(filerev != demofilerev || protocol != netprotocolrev)
    {
        // The file revision decides first, and the protocol revision counts only when the file
        // revisions agree. A lower number in the file asks for an older version.
        bool older = filerev != demofilerev ? filerev < demofilerev : protocol < netprotocolrev;
        announce("demo \"%s\" requires an %s version of Quillmarrow", file.text, older ? "older" : "newer");
        gzclose(f);
        return;
    }
    announce("playing demo \"%s\"", file.text);
    playbackstream = f;
    sendmsg(-1, makemsg(msgreplaystate, { 1 }));
    // The first record's time is read ahead, so playbackstep always knows when the next one is
    // due. A file that ends after its preamble finishes at once.
    if(!readle(playbackstream, nextplayback)) finishdemoreplay();
}

void fpsserver::playbackstep()
{
    static growarray<unsigned char> packet;
    // Sends every record that has come due, not just one per call. With times 0, 40 and 90 and
    // gamemillis at 50, two go out and nextplayback stays at 90.
    while(playbackstream && gamemillis >= nextplayback)
    {
        int channel, length;
        // The tests run left to right, so channel and length are judged only once both were read.
        // The length limit holds before any buffer is grown.
        if(!readle(playbackstream, channel) || !readle(playbackstream, length) || channel < 0 || channel > 2 || length < 0 ||
           length > maxdemorecord)
        {
            finishdemoreplay();
            return;
        }
        packet.setcount(0);
        packet.growto(length > 0 ? length : 1);
        if(length > 0 && gzread(playbackstream, packet.items, (unsigned)length) != length)
        {
            finishdemoreplay();
            return;
        }
        // Motion packets go out unreliably, the other channels reliably.
        fpsserverlink.send(-1, channel, channel != channelmotion, packet.items, length, -1);
        if(!readle(playbackstream, nextplayback))
        {
            finishdemoreplay();
            return;
        }
    }
}

void fpsserver::finishdemoreplay()
{
    if(!playbackstream) return;
    gzclose(playbackstream);
    // Cleared before anything is sent, so a repeated call returns at the top.
    playbackstream = nullptr;
    sendmsg(-1, makemsg(msgreplaystate, { 0 }));
    announce("demo playback finished");
    // Each client gets a fresh welcome of its own, which replaces the replayed state with that of
    // the running match.
    for(playerrecord *ci : clients)
    {
        ENetPacket *welcome = composedwelcome(*this, ci->cn);
        if(!welcome) continue;
        fpsserverlink.send(ci->cn, channelmessages, true, welcome->data, (int)welcome->dataLength, -1);
        enet_packet_destroy(welcome);
    }
}

// Frees everything without telling clients and stores no recording still in progress. The cleared
// pointers and list make a second call harmless.
void fpsserver::releasedemos()
{
    if(recordstream) gzclose(recordstream);
    if(playbackstream) gzclose(playbackstream);
    recordstream = playbackstream = nullptr;
    for(storeddemo &d : demos) delete[] d.data;
    demos.clear();
}

void finishserverreplay()
{
    // The cast gives null when no server is active or it is of another kind, and then nothing
    // happens.
    if(fpsserver *s = dynamic_cast<fpsserver *>(activegameserver)) s->finishdemoreplay();
}
