// Demos on the fps server: a recorded match read back from its gzip bytes, the kept recordings and their
// requests, and playback of demo files, good, refused and damaged, to the clients.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>
#include "common/files.h"
#include "fakenet.h"
#include "fps/matchflow.h"
#include "tests/support/scratchfolder.h"

namespace
{
// Two remote addresses in host byte order of a little-endian machine: the fixture gives each
// client its own, so the two are told apart by address as well as by number.
const unsigned int ipa = 0x0100007f, ipb = 0x0200007f;

// Unpacks a whole gzip stream held in memory. It returns what came out before the end or the first
// error, and an empty vector when zlib cannot start, so a test has to check the size before it
// reads fields.
std::vector<unsigned char> gunzip(const unsigned char *data, int length)
{
    std::vector<unsigned char> out;
    z_stream z = {};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer; plain MAX_WBITS
    // would take only a zlib header and fail on these bytes.
    if(inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return out;
    z.next_in = (Bytef *)data;
    z.avail_in = (uInt)length;
    unsigned char buf[65536];
    int r;
    do {
        z.next_out = buf;
        z.avail_out = sizeof(buf);
        r = inflate(&z, Z_NO_FLUSH);
        // avail_out is the part of buf that inflate left unused, so the difference is what this
        // round produced. A round that ends the stream can still carry bytes, which is why they
        // are added before r is tested.
        out.insert(out.end(), buf, buf + (sizeof(buf) - z.avail_out));
    } while(r == Z_OK);
    // The loop also ends on an error, so the stream state is freed here for both outcomes.
    inflateEnd(&z);
    return out;
}

// Writes bytes as a gzip file, so a test can lay out a demo field by field and let the server
// unpack it. A failed ASSERT_TRUE leaves only this helper: the test that called it runs on,
// already marked as failed.
void gzipto(const std::string &path, const std::vector<unsigned char> &bytes)
{
    gzFile f = gzopen(path.c_str(), "wb9");
    ASSERT_TRUE(f);
    if(!bytes.empty()) gzwrite(f, bytes.data(), (unsigned)bytes.size());
    gzclose(f);
}

// Reads a 32-bit integer stored low byte first: 00 01 00 00 gives 256. The caller must make sure
// that four bytes exist at the offset. The top byte is shifted as unsigned because it can reach
// the sign bit.
int le(const std::vector<unsigned char> &b, size_t at)
{
    return (int)(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((unsigned)b[at + 3] << 24));
}
// The inverse of le: 256 is appended as 00 01 00 00. Shifting the unsigned value gives a negative
// number its two's complement bytes.
void putle(std::vector<unsigned char> &b, int v)
{
    for(int i = 0; i < 4; i++) b.push_back((unsigned char)((unsigned)v >> (8 * i)));
}

// Builds the 24 bytes before the first record: 16 of magic, the file revision at offset 16 and the
// protocol at offset 20. The defaults are the pair the server plays; the refusal test changes one
// of them at a time.
std::vector<unsigned char> preamble(int filerev = 1, int protocol = 256)
{
    std::vector<unsigned char> b(demomagic, demomagic + 16);
    putle(b, filerev);
    putle(b, protocol);
    return b;
}
// Appends one record: a header of 12 bytes (time, channel, length) and then the payload. The
// length is taken from the payload, so damaged lengths have to be written by hand.
void addrecord(std::vector<unsigned char> &b, int time, int channel, const std::vector<unsigned char> &bytes)
{
    putle(b, time);
    putle(b, channel);
    putle(b, (int)bytes.size());
    b.insert(b.end(), bytes.begin(), bytes.end());
}

// Gives each test a server with its own scratch folder and two clients that have said hello: a is
// an admin, b has no privilege and is mostly the one whose inbox is looked at.
struct demoserver : ::testing::Test
{
    scratchfolder home;
    fakenet net;
    int a = -1, b = -1;

    void SetUp() override
    {
        // Playback asks for a bare file name, and the tests write their .dmo files into this
        // folder, so the server has to look here. Recordings are kept in the same folder through
        // recordpath.
        usehomefolder(home.path.c_str());
        net.server.recordpath.copy((home / "demorecord").c_str());
        a = net.connect(ipa);
        b = net.connect(ipb);
        net.packet(a, upmsgs({ makemsg(msgclienthello, {}, { "alice", "" }) }));
        net.packet(b, upmsgs({ makemsg(msgclienthello, {}, { "bob", "" }) }));
        // The privilege is set straight in the server's record, so these tests do not depend on
        // how a client claims it.
        net.server.record(a)->privilege = privadmin;
    }
    // True when one of the server's lines to the client equals the text exactly. It looks through
    // everything since the last clearinboxes, so an older line can satisfy it if the inboxes were
    // not cleared.
    bool told(int cn, const std::string &text)
    {
        auto t = net.texts(cn);
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    // For lines whose end varies from run to run, such as the announcement of a stored demo: only
    // the beginning is compared.
    bool toldprefix(int cn, const std::string &text)
    {
        for(auto &t : net.texts(cn))
            if(t.compare(0, text.size(), text) == 0) return true;
        return false;
    }
    // a recorded match of ms on a map, stored by the admin's halt
    void recordmatch(const char *map, int ms)
    {
        // The request has to come before the match starts, because the start of a match is what
        // uses up recordnext. Only a can do this, being the admin.
        net.packet(a, upmsgs({ makemsg(msgrecordnextmatch, { 1 }) }));
        startmatchonmap(net.server, map, modeffa);
        // The time is split in two so that bob's chat falls in the middle of the recording: with
        // 200 ms it is said after 100.
        net.tick(ms / 2);
        net.packet(b, upmsgs({ makemsg(msgchat, {}, { "hello from bob" }) }));
        net.tick(ms / 2);
        net.packet(a, upmsgs({ makemsg(msghaltdemo) }));
    }
};
} // namespace

// Follows one match from the request to the stored bytes, then takes the gzip data apart by hand
// instead of using the server's own playback, so that an error shared by writer and reader would
// still show.
TEST_F(demoserver, arecordedmatchholdsthewelcomeandthehellosattimezero)
{
    net.clearinboxes();
    recordmatch("metl4", 200);
    EXPECT_TRUE(told(b, "demo recording is enabled for next match"));
    EXPECT_TRUE(told(b, "recording demo"));
    ASSERT_EQ(net.server.demos.count, 1);
    EXPECT_TRUE(toldprefix(b, "demo \"")) << "the stored demo is announced";
    std::string info = net.server.demos[0].info.text;
    EXPECT_NE(info.find(": ffa/default, metl4, "), std::string::npos) << info;
    EXPECT_EQ(info.substr(info.size() - 2), "kB");
    std::vector<unsigned char> d = gunzip(net.server.demos[0].data, net.server.demos[0].length);
    // The smallest useful recording is 24 bytes of preamble and one record header of 12. Stopping
    // here keeps the fixed offsets below inside the vector.
    ASSERT_GE(d.size(), 36u);
    EXPECT_EQ(memcmp(d.data(), "QUILLMARROW_DEMO", 16), 0);
    EXPECT_EQ(le(d, 16), 1);
    EXPECT_EQ(le(d, 20), 256);
    // the records: time, channel, length, bytes; the first is the welcome for no client
    struct rec
    {
        int time, channel;
        std::vector<unsigned char> bytes;
    };
    std::vector<rec> recs;
    // Records begin at 24, right after the preamble. The loop goes on only while a whole header of
    // 12 bytes is left, so le never reads past the end.
    for(size_t at = 24; at + 12 <= d.size();)
    {
        int len = le(d, at + 8);
        ASSERT_LE(at + 12 + len, d.size());
        recs.push_back({ le(d, at), le(d, at + 4), std::vector<unsigned char>(d.begin() + at + 12, d.begin() + at + 12 + len) });
        // A record with 5 bytes of payload takes 17 in all, so the next header is found 17 bytes
        // further on.
        at += 12 + len;
    }
    ASSERT_GE(recs.size(), 4u);
    EXPECT_EQ(recs[0].time, 0);
    EXPECT_EQ(recs[0].channel, 1);
    bytecursor w(recs[0].bytes.data(), (int)recs[0].bytes.size());
    netmessage m;
    ASSERT_TRUE(readmessage(w, m, dirdown));
    EXPECT_EQ(m.type, msgserverhello);
    // A client that connects gets its own number here; the recording has -1 because its welcome
    // was composed for nobody.
    EXPECT_EQ(m.ints[0], -1);
    // Records 1 and 2 are the hellos of a and b, in the order of their client numbers. Each is
    // wrapped in a relay bundle, whose first integer is the sender and whose bytes are messages in
    // the up layout.
    for(int i = 1; i <= 2; i++)
    {
        EXPECT_EQ(recs[i].time, 0);
        bytecursor h(recs[i].bytes.data(), (int)recs[i].bytes.size());
        ASSERT_TRUE(readmessage(h, m, dirdown));
        ASSERT_EQ(m.type, msgrelaybundle);
        EXPECT_EQ(m.ints[0], i == 1 ? a : b);
        bytecursor inner(m.bytes.items, m.bytes.count);
        netmessage hello;
        ASSERT_TRUE(readmessage(inner, hello, dirup));
        EXPECT_EQ(hello.type, msgclienthello);
        EXPECT_STREQ(hello.text(0), i == 1 ? "alice" : "bob");
    }
    // later records keep time order, and bob's chat is among them
    bool chat = false;
    // Starts at 1 because each time is compared with the one before it.
    for(size_t i = 1; i < recs.size(); i++)
    {
        EXPECT_GE(recs[i].time, recs[i - 1].time);
        bytecursor c(recs[i].bytes.data(), (int)recs[i].bytes.size());
        netmessage r;
        // One recorded packet can hold several messages, and a bundle can hold several more, so
        // both levels are read until their end. A message that does not parse ends its level.
        while(!c.atend() && readmessage(c, r, dirdown))
            if(r.type == msgrelaybundle)
            {
                bytecursor inner(r.bytes.items, r.bytes.count);
                netmessage x;
                while(!inner.atend() && readmessage(inner, x, dirup))
                    if(x.type == msgchat && !strcmp(x.text(0), "hello from bob")) chat = true;
            }
    }
    EXPECT_TRUE(chat);
}

// Records six matches and then sends the demo requests in turn. The steps share one server, so
// each relies on the list of demos and on the request counts that the step before it left.
TEST_F(demoserver, keptdemosanddemorequests)
{
    // no recording in coopedit, and recordnext is spent anyway
    net.packet(a, upmsgs({ makemsg(msgrecordnextmatch, { 1 }) }));
    startmatchonmap(net.server, "sandbox", modecoopedit);
    EXPECT_FALSE(net.server.recordnext);
    EXPECT_EQ(net.server.recordstream, nullptr);
    // fetching the latest with none kept is ignored
    net.clearinboxes();
    // Number 0 stands for the latest demo. Nothing has been stored yet, so no packet may appear on
    // the file channel.
    net.packet(b, upmsgs({ makemsg(msgdemofetch, { 0 }) }));
    for(auto &p : net.records[b].inbox) EXPECT_NE(p.channel, channelfiles);
    const char *maps[] = { "m1", "m2", "m3", "m4", "m5", "m6" };
    for(const char *m : maps) recordmatch(m, 100);
    ASSERT_EQ(net.server.demos.count, 5) << "a sixth recording pushes the oldest out";
    // The match on m1 was the one pushed out, so the oldest kept is m2 at index 0, and m6 is at
    // index 4.
    EXPECT_NE(std::string(net.server.demos[0].info.text).find(", m2, "), std::string::npos);
    // the catalogue, oldest first
    net.clearinboxes();
    net.packet(b, upmsgs({ makemsg(msgdemoquery) }));
    auto cat = net.received(b, msgdemocatalog);
    ASSERT_EQ(cat.size(), 1u);
    EXPECT_EQ(cat[0].ints[0], 5);
    EXPECT_EQ(std::string(cat[0].text(0)), net.server.demos[0].info.text);
    // fetch: number 2 and the latest on channel 2; numbers outside the list are ignored
    net.tick(10000);
    net.clearinboxes();
    net.packet(b, upmsgs({ makemsg(msgdemofetch, { 2 }), makemsg(msgdemofetch, { 6 }), makemsg(msgdemofetch, { 0 }) }));
    std::vector<fakepacket> files;
    for(auto &p : net.records[b].inbox)
        if(p.channel == channelfiles) files.push_back(p);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].bytes[0], msgdemofile);
    // A file packet is the type byte followed by the gzip data as stored. Requests count from 1,
    // so number 2 is the demo at index 1.
    EXPECT_EQ(files[0].bytes.size(), (size_t)net.server.demos[1].length + 1);
    EXPECT_EQ(memcmp(files[1].bytes.data() + 1, net.server.demos[4].data, net.server.demos[4].length), 0);
    // fetches beyond the rate are ignored: that packet spent the window's share, the next window has its own
    net.clearinboxes();
    std::vector<unsigned char> five;
    // Each request is written as two raw bytes, the type and the number 1, since both fit in one
    // byte.
    for(int i = 0; i < 5; i++)
    {
        five.push_back(msgdemofetch);
        five.push_back(1);
    }
    // Only two files went out above, yet nothing is left for this packet: the request for number 6
    // was refused but used up a share as well.
    net.packet(b, five);
    int sent = 0;
    for(auto &p : net.records[b].inbox) sent += p.channel == channelfiles;
    EXPECT_EQ(sent, 0);
    net.tick(requestwindow);
    net.packet(b, five);
    for(auto &p : net.records[b].inbox) sent += p.channel == channelfiles;
    EXPECT_EQ(sent, requestburst);
    // deleting: only an admin, a number in the list, 0 for all
    net.clearinboxes();
    net.packet(b, upmsgs({ makemsg(msgdeletedemos, { 0 }) }));
    EXPECT_EQ(net.server.demos.count, 5);
    // Number 9 is past the five kept demos, so even an admin's request changes nothing.
    net.packet(a, upmsgs({ makemsg(msgdeletedemos, { 9 }) }));
    EXPECT_EQ(net.server.demos.count, 5);
    net.packet(a, upmsgs({ makemsg(msgdeletedemos, { 1 }) }));
    EXPECT_EQ(net.server.demos.count, 4);
    EXPECT_TRUE(told(b, "cleared demo 1"));
    // The second request in the packet finds an empty list, and the count of 2 below shows that it
    // is announced all the same.
    net.packet(a, upmsgs({ makemsg(msgdeletedemos, { 0 }), makemsg(msgdeletedemos, { 0 }) }));
    EXPECT_EQ(net.server.demos.count, 0);
    auto t = net.texts(b);
    EXPECT_EQ(std::count(t.begin(), t.end(), "cleared all demos"), 2) << "clearing none still says so";
    // a non-admin cannot switch recording on
    net.packet(b, upmsgs({ makemsg(msgrecordnextmatch, { 1 }) }));
    EXPECT_FALSE(net.server.recordnext);
}

TEST_F(demoserver, arecordingthatcannotbewrittenisannounced)
{
    // No folder of this name has been made under home, so the recording's file cannot be opened
    // there.
    net.server.recordpath.copy((home / "no/such/folder/demorecord").c_str());
    net.clearinboxes();
    net.packet(a, upmsgs({ makemsg(msgrecordnextmatch, { 1 }) }));
    startmatchonmap(net.server, "metl4", modeffa);
    EXPECT_TRUE(told(b, "could not record demo"));
    EXPECT_EQ(net.server.demos.count, 0);
}

// Each refused file has to give its own text and leave no playback running. The cases run on one
// server, so a stream left behind by one would show up in it or in the next.
TEST_F(demoserver, playbackrefusals)
{
    // This demo is never played whole: its first 20 bytes become short.dmo, which holds the magic
    // and the revision but ends before the protocol.
    std::vector<unsigned char> good = preamble();
    addrecord(good, 0, 1, { msgservertext, 'x', 0 });
    gzipto(home / "notademo.dmo", { 'h', 'e', 'l', 'l', 'o' });
    gzipto(home / "newer.dmo", preamble(2, 256));
    // The protocol in use is 256, so 255 and 257 test the two sides of it. newer.dmo keeps 256 and
    // differs in the file revision alone.
    gzipto(home / "older.dmo", preamble(1, 255));
    gzipto(home / "newerprotocol.dmo", preamble(1, 257));
    gzipto(home / "short.dmo", std::vector<unsigned char>(good.begin(), good.begin() + 20));
    struct
    {
        const char *map, *text;
    } cases[] = {
        { "missing", "could not read demo \"missing.dmo\"" },
        { "notademo", "\"notademo.dmo\" is not a demo file" },
        { "short", "\"short.dmo\" is not a demo file" },
        { "newer", "demo \"newer.dmo\" requires an newer version of Quillmarrow" },
        { "older", "demo \"older.dmo\" requires an older version of Quillmarrow" },
        { "newerprotocol", "demo \"newerprotocol.dmo\" requires an newer version of Quillmarrow" },
        { "../escape", "could not read demo \"../escape.dmo\"" },
    };
    for(auto &k : cases)
    {
        net.clearinboxes();
        startmatchonmap(net.server, k.map, modedemo);
        EXPECT_TRUE(told(b, k.text)) << k.map;
        EXPECT_EQ(net.server.playbackstream, nullptr) << k.map;
        EXPECT_TRUE(net.received(b, msgreplaystate).empty()) << k.map;
    }
}

// Stores a match, plays its bytes back from a file and compares what b gets with the records,
// packet by packet. Only the payloads are compared; the record times are not.
TEST_F(demoserver, playbackreproducesthematch)
{
    recordmatch("metl4", 300);
    ASSERT_EQ(net.server.demos.count, 1);
    std::vector<unsigned char> d = gunzip(net.server.demos[0].data, net.server.demos[0].length);
    {
        // The stored data is already gzip, so it is written as it is; gzipto would compress it a
        // second time.
        FILE *f = fopen((home / "match.dmo").c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(net.server.demos[0].data, 1, net.server.demos[0].length, f);
        fclose(f);
    }
    // the packets the recording holds, in order
    std::vector<std::vector<unsigned char>> recorded;
    for(size_t at = 24; at + 12 <= d.size(); at += 12 + le(d, at + 8))
        recorded.emplace_back(d.begin() + at + 12, d.begin() + at + 12 + le(d, at + 8));
    // Cleared again after the start below, so that b's inbox begins with the first recorded packet
    // once the clock runs.
    net.clearinboxes();
    startmatchonmap(net.server, "match", modedemo);
    EXPECT_TRUE(told(b, "playing demo \"match.dmo\""));
    auto states = net.received(b, msgreplaystate);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].ints[0], 1);
    // a client joining now watches: told of the playback, not spawned
    int c = net.connect(0x0300007f);
    ASSERT_GE(c, 0);
    EXPECT_EQ(net.received(c, msgreplaystate).size(), 1u);
    EXPECT_TRUE(net.received(c, msgspawnloadout).empty());
    net.clearinboxes();
    // Twenty steps of 50 ms make 1000 ms, well past the 300 ms of the recording, so the end of the
    // playback is reached too.
    for(int i = 0; i < 20; i++) net.tick(50);
    std::vector<std::vector<unsigned char>> got;
    for(auto &p : net.records[b].inbox)
        if(p.channel != channelfiles) got.push_back(p.bytes);
    // There may be more packets than records, because the texts and states that mark the end
    // follow the last one. The recorded ones have to come first and in order.
    ASSERT_GE(got.size(), recorded.size());
    for(size_t i = 0; i < recorded.size(); i++) EXPECT_EQ(got[i], recorded[i]) << "packet " << i;
    EXPECT_TRUE(told(b, "demo playback finished"));
    states = net.received(b, msgreplaystate);
    ASSERT_FALSE(states.empty());
    // The state went to 1 at the start; the last one sent has to be 0, or the clients would still
    // believe that a demo is running.
    EXPECT_EQ(states.back().ints[0], 0);
    EXPECT_FALSE(net.received(b, msgserverhello).empty()) << "a fresh welcome after the end";
    EXPECT_EQ(net.server.playbackstream, nullptr);
}

// Puts one sound record before each damaged one, so a case shows both that the playback had begun
// and that the damage ended it cleanly instead of stalling it.
TEST_F(demoserver, damagedrecordsendplayback)
{
    std::vector<unsigned char> chat = { msgservertext, 'o', 'k', 0 };
    struct
    {
        const char *name;
        std::vector<unsigned char> tail;
    } cases[] = {
        { "truncated", { 0x10, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, msgservertext } }, // 50 bytes promised, 1 there
        { "negative", { 0x10, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff } },
        { "huge", { 0x10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x20, 0 } }, // 2 MiB
        { "channel", { 0x10, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, msgservertext } },
        { "halftime", { 0x10, 0 } },
    };
    for(auto &k : cases)
    {
        std::vector<unsigned char> file = preamble();
        addrecord(file, 0, 1, chat);
        file.insert(file.end(), k.tail.begin(), k.tail.end());
        gzipto(home / (std::string(k.name) + ".dmo"), file);
        net.clearinboxes();
        startmatchonmap(net.server, k.name, modedemo);
        // Four steps of 20 ms reach 80, past the damaged record's time of 16, so a playback that
        // waits for that time still meets it.
        for(int i = 0; i < 4; i++) net.tick(20);
        EXPECT_TRUE(told(b, "ok")) << k.name << ": the sound record is played";
        EXPECT_TRUE(told(b, "demo playback finished")) << k.name;
        EXPECT_EQ(net.server.playbackstream, nullptr) << k.name;
    }
}
