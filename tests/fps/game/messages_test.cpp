// The message codec: every type written and read back in each direction it travels, and the edge cases.
#include <gtest/gtest.h>
#include "fps/messages.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// fills a record with distinct values for a layout
void fill(netmessage &m, const char *layout, int &seed)
{
    // Takes the layout letter by letter. The seed is passed by reference and grows with each
    // value, so no two fields match by chance and a swapped pair shows up in the comparison.
    for(const char *p = layout; *p; p++) switch(*p)
        {
            case 'i':
                // Seed 1 gives -463, seed 11 gives -93 and seed 17 gives 129, so a longer message
                // has both one-byte integers and ones that need the longer form.
                m.i(seed * 37 - 500);
                seed++;
                break;
            case 'u':
                m.i(seed * 1001);
                seed++;
                break;
            case 's': m.s(("text" + std::to_string(seed++)).c_str()); break;
            case 'r':
            case 'b':
                // The bytes are 0, 40, 80 and so on up to 240, which includes a zero and values
                // above 127, so they cannot be mistaken for text.
                for(int k = 0; k < 7; k++) m.bytes.append((unsigned char)(k * 40));
                break;
            case 'M':
            {
                // The flags 0x31 have the bits that make the falling fields travel, so 11, -12 and
                // 13 come back. Without them the fields would be read as 0 and the round trip
                // would fail.
                int f[motionfieldcount] = { 3, 100, 2000, 70000, 270, -45, 0, 5, -6, 7, 0x31, 11, -12, 13, 0xD };
                m.ints.appendrange(f, motionfieldcount);
                break;
            }
            case 'F':
            {
                // carried, at home, dropped
                int f[] = { 3, 5, 2, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, 2, -1, 1, 160, -32, 4096 };
                m.ints.appendrange(f, sizeof(f) / sizeof(f[0]));
                break;
            }
            case 'n':
            {
                // The group stands between n( and ). A count of 2 goes first and the group is
                // filled twice with a running seed, so the two entries differ. Leaving p on the
                // closing bracket lets the loop step over it.
                const char *e = strchr(p, ')');
                std::string g(p + 2, e);
                m.i(2);
                fill(m, g.c_str(), seed);
                fill(m, g.c_str(), seed);
                p = e;
                break;
            }
            case '{':
            {
                const char *e = strchr(p, '}');
                std::string g(p + 1, e);
                // Each entry starts with its own index, so the first letter of the group is
                // skipped when the rest is filled. That leading value must not be negative: a
                // negative one ends the list, as the -1 after the loop does.
                for(int k = 0; k < 2; k++)
                {
                    m.i(k);
                    fill(m, g.c_str() + 1, seed);
                }
                m.i(-1);
                p = e;
                break;
            }
        }
}

// Compares the counts first, so a record that lost or gained a field is unequal even where the
// shared part agrees.
bool sameints(const netmessage &a, const netmessage &b)
{
    if(a.ints.count != b.ints.count) return false;
    for(int k = 0; k < a.ints.count; k++)
        if(a.ints[k] != b.ints[k]) return false;
    return true;
}
bool samebytes(const growarray<unsigned char> &a, const growarray<unsigned char> &b)
{
    // Empty arrays are equal without a call to memcmp, which must not be given a null pointer even
    // for a length of 0.
    return a.count == b.count && (!a.count || !memcmp(a.items, b.items, a.count));
}

// A buffer with its write cursor. The cursor points into buf, so a reader is good only as long as
// the packet itself lives. A smaller len makes the cursor end before the buffer does.
struct packet
{
    unsigned char buf[6000];
    bytecursor c;
    packet(int len = 6000) : c(buf, len) {}
    // The reader ends at the last byte written, not at the end of buf, so reading too far counts
    // as an overrun instead of finding stale bytes.
    bytecursor reader() { return bytecursor(buf, c.position); }
};
} // namespace

// Goes through the types by number instead of a list, so a newly added type is tested without a
// change here, as long as fill knows the letters of its layout.
TEST(messagecodec, everytyperoundtrips)
{
    for(int type = 0; type < netmsgcount; type++)
    {
        EXPECT_TRUE(msglayout(type, dirup) || msglayout(type, dirdown)) << netmsgname(type);
    }
    for(int type = 0; type < netmsgcount; type++)
        for(int dir = dirup; dir <= dirdown; dir++)
        {
            const char *layout = msglayout(type, dir);
            // Many types travel one way only; the loop above has made sure that none lacks both
            // layouts.
            if(!layout) continue;
            netmessage m;
            m.type = type;
            int seed = 1;
            fill(m, layout, seed);
            packet p;
            ASSERT_TRUE(writemessage(p.c, m, dir)) << netmsgname(type) << " dir " << dir;
            // a message followed by another must leave the cursor at the second
            netmessage tail = makemsg(msgchat, {}, { "after" });
            // A layout with r takes the rest of the packet and has no length of its own, so a
            // message after it would be read as part of its bytes. Such a type is written alone.
            if(!strchr(layout, 'r')) { ASSERT_TRUE(writemessage(p.c, tail, dirup)); }
            bytecursor r = p.reader();
            netmessage back;
            ASSERT_TRUE(readmessage(r, back, dir)) << netmsgname(type);
            EXPECT_EQ(back.type, type);
            EXPECT_TRUE(sameints(m, back)) << netmsgname(type) << " dir " << dir;
            EXPECT_EQ(m.textcount(), back.textcount()) << netmsgname(type);
            for(int k = 0; k < m.textcount(); k++) EXPECT_STREQ(m.text(k), back.text(k));
            EXPECT_TRUE(samebytes(m.bytes, back.bytes)) << netmsgname(type);
            if(!strchr(layout, 'r'))
            {
                netmessage next;
                ASSERT_TRUE(readmessage(r, next, dirup));
                EXPECT_STREQ(next.text(0), "after");
            }
            // Holds with and without the second message: reading has used each byte written and
            // not one more.
            EXPECT_EQ(r.position, r.maximum);
        }
}

// Checks the layouts against the separate table of sizes. An entry counts the type as well, so an
// up layout of two letters goes with a size of 3.
TEST(messagecodec, fixedlayoutsmatchsizetable)
{
    // a client message of fixed size has exactly size - 1 integers after its type
    for(int type = 0; type < netmsgcount; type++)
    {
        const char *up = msglayout(type, dirup);
        int size = expectedmsgsize(type);
        // A size of 0 or less gives no fixed length to compare with, and the flag layout's length
        // depends on the state of each flag.
        if(!up || size <= 0 || type == msgflaglayout) continue;
        EXPECT_EQ((int)strlen(up) + 1, size) << netmsgname(type);
        // Only i and u stand for exactly one integer each, so the length of the layout can be
        // taken as the number of fields only when it has no other letter.
        EXPECT_EQ(strspn(up, "iu"), strlen(up)) << netmsgname(type);
    }
    // the two server messages longer than their entry
    EXPECT_EQ(strlen(msglayout(msgspawnconfirm, dirdown)), 12u);
    EXPECT_EQ(strlen(msglayout(msgflaggrab, dirdown)), 2u);
}

TEST(messagecodec, directionsandchannels)
{
    // A null layout means that the message does not travel that way. A direction of 2 and a type
    // of -1 give null too, so they are answered without reading outside the table.
    EXPECT_EQ(msglayout(msgserverhello, dirup), nullptr);
    EXPECT_EQ(msglayout(msgchat, 2), nullptr);
    EXPECT_EQ(msglayout(-1, dirup), nullptr);
    EXPECT_EQ(msgformats[msgplayermotion].channel, channelmotion);
    EXPECT_EQ(msgformats[msgmapdata].channel, channelfiles);
    EXPECT_EQ(msgformats[msgdemofile].channel, channelfiles);
    EXPECT_EQ(msgformats[msgchat].channel, channelmessages);
    EXPECT_EQ(msgformats[msgechoreply].delivery[dirdown], deliverunreliable);
    // every server-only message has no up layout a client could use, except the one nothing sends
    for(int k = 0; k < serveronlymsgcount; k++)
    {
        if(serveronlymsgs[k] == msgunassigned) continue;
        EXPECT_EQ(msglayout(serveronlymsgs[k], dirup), nullptr) << netmsgname(serveronlymsgs[k]);
    }
    packet p;
    EXPECT_FALSE(writemessage(p.c, makemsg(msgserverhello, { 1, 256, 0 }), dirup));
    // A refused write puts nothing in the packet, not even the type, so the messages already in it
    // stay readable.
    EXPECT_EQ(p.c.position, 0);
}

// who may send a type is part of its description; the edges are where the rules begin and end
TEST(messagecodec, sendrulesedges)
{
    for(int type = 0; type < netmsgcount; type++)
    {
        // The range depends on the order of the message numbers: a type placed between these two
        // becomes an editing message, and one placed outside does not.
        bool editing = type >= msgentitychange && type <= msgwantmap;
        bool anyspectator = type == msgmapsuggest || type == msgwantmap || type == msgchat || type == msgclaimprivilege;
        EXPECT_EQ(msgcoopeditonly(type), editing) << netmsgname(type);
        EXPECT_EQ(spectatormaysend(type, false), anyspectator) << netmsgname(type);
        // Privilege adds the messages from msgchangemastermode upwards and takes nothing away. The
        // types before it stay closed to a privileged spectator unless any spectator may send
        // them.
        EXPECT_EQ(spectatormaysend(type, true), anyspectator || type >= msgchangemastermode) << netmsgname(type);
        EXPECT_EQ(isspectatorallowedmsg(type), anyspectator) << netmsgname(type);
    }
    const struct
    {
        int type;
        bool coopedit, spectator, privileged;
    } edges[] = {
        { msgeditortoggle, false, false, false },
        { msgentitychange, true, false, false },
        { msgwantmap, true, true, true },
        { msgmapdata, false, false, false },
        { msgchangemastermode, false, false, true },
        { msgrelaybundle, false, false, true },
        { -1, false, false, false },
        { netmsgcount, false, false, false },
    };
    for(const auto &e : edges)
    {
        EXPECT_EQ(msgcoopeditonly(e.type), e.coopedit) << e.type;
        EXPECT_EQ(spectatormaysend(e.type, false), e.spectator) << e.type;
        EXPECT_EQ(spectatormaysend(e.type, true), e.privileged) << e.type;
    }
}

// Compares with bytes written out by hand. A round trip alone would pass if writing and reading
// were wrong in the same way.
TEST(messagecodec, knownbytes)
{
    packet p;
    ASSERT_TRUE(writemessage(p.c, makemsg(msgserverhello, { 2, 256, 0 }), dirdown));
    // The type 0 and the 2 take one byte each. 256 does not fit in one, so it becomes the mark
    // 0x80 and two bytes, low one first: 80 00 01. The last 0 is one byte again.
    const unsigned char hello[] = { 0x00, 0x02, 0x80, 0x00, 0x01, 0x00 };
    ASSERT_EQ(p.c.position, (int)sizeof(hello));
    EXPECT_EQ(memcmp(p.buf, hello, sizeof(hello)), 0);
    packet q;
    ASSERT_TRUE(writemessage(q.c, makemsg(msgclienthello, {}, { "ab", "good" }), dirup));
    // Texts follow the type directly and each ends with a zero byte; no length is sent.
    const unsigned char chello[] = { 0x01, 'a', 'b', 0, 'g', 'o', 'o', 'd', 0 };
    ASSERT_EQ(q.c.position, (int)sizeof(chello));
    EXPECT_EQ(memcmp(q.buf, chello, sizeof(chello)), 0);
}

// The list has no count: pairs follow until a value below zero stands where the next pair would
// start.
TEST(messagecodec, mapitemsendatfirstnegative)
{
    packet p;
    // The pairs are 4, 8 and 9, 14. The letters of the chat are written as integers, which gives
    // the same bytes as text because each is below 128.
    const int raw[] = { msgmapitems, 4, 8, 9, 14, -1, msgchat, 'h', 'i', 0 };
    for(int v : raw) writepackedint(p.c, v);
    bytecursor r = p.reader();
    netmessage m;
    ASSERT_TRUE(readmessage(r, m, dirup));
    ASSERT_EQ(m.ints.count, 5);
    // The closing -1 is kept in the record as its fifth integer, so the record can be written
    // again as it is. The chat that follows shows that reading stopped right behind it.
    EXPECT_EQ(m.ints[4], -1);
    netmessage next;
    ASSERT_TRUE(readmessage(r, next, dirup));
    EXPECT_EQ(next.type, msgchat);
    EXPECT_STREQ(next.text(0), "hi");
}

// In the record each flag has six fields, but on the wire its length depends on what they say.
TEST(messagecodec, flaglayoutentrysizes)
{
    // carried: 2 fields; at home: 3; dropped: 6
    netmessage m = makemsg(msgflaglayout, { 3, 1, 4, 0, 0, 0, 0, 2, -1, 0, 0, 0, 0, 0, -1, 1, 16, 32, 48 });
    packet p;
    ASSERT_TRUE(writemessage(p.c, m, dirdown));
    bytecursor r = p.reader();
    // The seven zeros that only fill up the record are gone: four of the first flag and three of
    // the second.
    const int expect[] = { msgflaglayout, 3, 1, 4, 2, -1, 0, 0, -1, 1, 16, 32, 48 };
    for(int v : expect) EXPECT_EQ(readpackedint(r), v);
    EXPECT_EQ(r.position, r.maximum);
}

// Only fields announced by the flags are sent. The three values of 99 are set on purpose in a
// record whose flags do not announce them, so they would be seen if they were written or left
// over.
TEST(messagecodec, motionoptionalfields)
{
    netmessage m = makemsg(msgplayermotion, { 1, 16, 32, 48, 90, 10, 0, 1, 2, 3, 0x40, 99, 99, 99, 4 });
    packet p;
    ASSERT_TRUE(writemessage(p.c, m, dirup));
    bytecursor r = p.reader();
    netmessage back;
    ASSERT_TRUE(readmessage(r, back, dirup));
    // no falling bits: the falling fields are not sent and read as 0
    EXPECT_EQ(back.ints[motionfallx], 0);
    EXPECT_EQ(back.ints[motionfallz], 0);
    // This field comes after the ones left out, so its value of 4 shows that writer and reader
    // agree on how many were skipped.
    EXPECT_EQ(back.ints[motionbits], 4);
    EXPECT_EQ(back.ints[motionflags], 0x40);
}

// Feeds the reader packets that end too early or claim more than they hold. Each has to be refused
// without reading past the end or reserving memory for the claimed amount.
TEST(messagecodec, truncatedandhostile)
{
    // every proper prefix of a message fails to read and never reads past the end
    netmessage m;
    m.type = msgfireshot;
    int seed = 1;
    fill(m, msglayout(msgfireshot, dirup), seed);
    packet p;
    ASSERT_TRUE(writemessage(p.c, m, dirup));
    // Length 0 is included, where even the type is missing. The full length is not, since that one
    // is valid.
    for(int len = 0; len < p.c.position; len++)
    {
        bytecursor r(p.buf, len);
        netmessage back;
        EXPECT_FALSE(readmessage(r, back, dirup)) << len;
        EXPECT_LE(r.position, len);
    }
    // a huge hit count stops at the end of the packet instead of growing the record
    packet h;
    // Eight integers come first, then the count, then a single hit of six. Following the count
    // would mean 12,000,000,000 integers, while the packet supports 15, which is why the limit of
    // 20 below is enough.
    const int raw[] = { msgfireshot, 100, 6, 0, 0, 0, 16, 16, 16, 2000000000, 1, 0, 1, 0, 0, 0 };
    for(int v : raw) writepackedint(h.c, v);
    bytecursor r = h.reader();
    netmessage back;
    EXPECT_FALSE(readmessage(r, back, dirup));
    EXPECT_LT(back.ints.count, 20);
    // a bundle whose length passes the end
    packet b;
    writepackedint(b.c, msgrelaybundle);
    writepackedint(b.c, 1);
    // The bundle claims 1000 bytes and has one. None is kept, so a caller cannot take a part of a
    // bundle for the whole.
    writepackeduint(b.c, 1000);
    writepackedint(b.c, msgchat);
    bytecursor rb = b.reader();
    EXPECT_FALSE(readmessage(rb, back, dirdown));
    EXPECT_EQ(back.bytes.count, 0);
    // unknown type
    packet u;
    writepackedint(u.c, 200);
    bytecursor ru = u.reader();
    EXPECT_FALSE(readmessage(ru, back, dirup));
}

// A failed read still leaves a record of a known shape: fixed layouts are filled up with zeros and
// empty texts, while lists keep only whole entries. Code that looks at the record after a failure
// can rely on its fields being there.
TEST(messagecodec, cutmessagesfillzerosandkeepwholeentries)
{
    // a fixed layout cut after its first field: the read fails, the record has every field
    packet p;
    for(int v : std::initializer_list<int>{ msgdamagereport, 3, 300, 7 }) writepackedint(p.c, v);
    bytecursor r = p.reader();
    netmessage m;
    EXPECT_FALSE(readmessage(r, m, dirdown));
    // The packet had three of the five integers; the last two were added as zeros.
    ASSERT_EQ(m.ints.count, 5);
    EXPECT_EQ(m.ints[0], 3);
    EXPECT_EQ(m.ints[1], 300);
    EXPECT_EQ(m.ints[2], 7);
    EXPECT_EQ(m.ints[3], 0);
    EXPECT_EQ(m.ints[4], 0);
    EXPECT_EQ(r.position, r.maximum);
    // texts the packet lacks are empty
    packet t;
    for(int v : std::initializer_list<int>{ msgbasestatus, 2, 'a', 'b' }) writepackedint(t.c, v);
    bytecursor rt = t.reader();
    // The same record is used again while it still holds five integers. The count of 3 below shows
    // that a read starts from an empty record.
    EXPECT_FALSE(readmessage(rt, m, dirdown));
    ASSERT_EQ(m.ints.count, 3);
    ASSERT_EQ(m.textcount(), 2);
    // The text has no closing zero in the packet; the end of the packet ends it, and the letters
    // read so far are kept.
    EXPECT_STREQ(m.text(0), "ab");
    EXPECT_STREQ(m.text(1), "");
    // lists: the entries before the cut stay, the cut one goes, its leading value too
    struct
    {
        int type;
        std::vector<int> wire;
        int ints, texts;
    } lists[] = {
        { msgmapitems, { 4, 8, 9 }, 2, 0 },
        { msgplayerstates, { 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 2, 1, 2 }, 16, 0 },
        { msgbaselist, { 3, 1, 'g', 0, 0, 5, 6, 2, 'e', 0 }, 4, 2 },
        // a count of texts far past the packet: a text at the end is a cut entry, not an empty one
        { msgdemocatalog, { 2000000000, 'x', 0 }, 1, 1 },
        { msgflaglayout, { 5, 1, -1, 0, 2, -1, 1, 16 }, 1 + flagfieldcount, 0 },
    };
    for(auto &l : lists)
    {
        SCOPED_TRACE(netmsgname(l.type));
        packet q;
        writepackedint(q.c, l.type);
        for(int v : l.wire) writepackedint(q.c, v);
        bytecursor rq = q.reader();
        // m goes through the whole table without being cleared here, so entries left by the case
        // before would show in the counts.
        EXPECT_FALSE(readmessage(rq, m, l.type == msgmapitems ? dirup : dirdown));
        EXPECT_EQ(m.ints.count, l.ints);
        EXPECT_EQ(m.textcount(), l.texts);
    }
}

// readrelaybundle gives a cursor over the messages inside a bundle without copying them. It starts
// behind the type, so the packets here begin with the sender.
TEST(messagecodec, relaybundleview)
{
    packet p;
    writepackedint(p.c, 4);
    writepackeduint(p.c, 3);
    // The chat takes three bytes, as the length says; the fourth value lies outside the bundle and
    // belongs to the next message.
    for(int v : std::initializer_list<int>{ msgchat, 'h', 0, msgservertext }) writepackedint(p.c, v);
    bytecursor r = p.reader();
    int sender = -1;
    bytecursor inner;
    ASSERT_TRUE(readrelaybundle(r, sender, inner));
    EXPECT_EQ(sender, 4);
    ASSERT_EQ(inner.maximum, 3);
    // The sender and the length took one byte each, so the contents start at offset 2. As the view
    // points into the packet, the buffer has to outlive it.
    EXPECT_EQ(inner.data, p.buf + 2); // a view, not a copy
    // The outer cursor has moved past the contents, whether or not the inner one has been read.
    EXPECT_EQ(readpackedint(r), msgservertext);
    // a length past the end: what is there, and the packet ends
    packet cut;
    writepackedint(cut.c, 1);
    writepackeduint(cut.c, 1000);
    for(int v : std::initializer_list<int>{ msgchat, 'c', 0 }) writepackedint(cut.c, v);
    bytecursor rc = cut.reader();
    EXPECT_FALSE(readrelaybundle(rc, sender, inner));
    // Unlike readmessage, which keeps no bytes of a cut bundle, the view offers the three that
    // exist; the false result and the overrun tell the caller that it was cut.
    EXPECT_EQ(inner.maximum, 3);
    EXPECT_TRUE(rc.atend());
    EXPECT_TRUE(rc.overread());
    // nothing after the type
    bytecursor empty(cut.buf, 0);
    EXPECT_FALSE(readrelaybundle(empty, sender, inner));
    // The sender and the view still hold values from the case before; the view has to be reset to
    // empty, or a caller would read old contents.
    EXPECT_EQ(inner.maximum, 0);
}

// Writing checks the record against the layout, so a caller's mistake is refused instead of
// sending a message that the other side would read wrongly.
TEST(messagecodec, recordmissingfieldsrefused)
{
    packet p;
    // A kill notice needs three integers and has two, the privilege claim has no text, and the map
    // items lack the negative value that ends the list.
    EXPECT_FALSE(writemessage(p.c, makemsg(msgkillnotice, { 1, 2 }), dirdown));
    EXPECT_FALSE(writemessage(p.c, makemsg(msgclaimprivilege, { 1 }), dirup));
    EXPECT_FALSE(writemessage(p.c, makemsg(msgmapitems, { 1, 8 }), dirup));
}

// A text longer than the limit is shortened and the message still goes through. The length is
// checked on the record read back, so the test does not depend on which step cuts it.
TEST(messagecodec, longtextcut)
{
    std::string longtext(7000, 'x');
    netmessage m = makemsg(msgchat, {}, { longtext.c_str() });
    // The 6000 bytes of packet could not hold 7000 characters if they were written in full, so
    // this test has a larger buffer; static keeps it off the stack.
    static unsigned char buf[20000];
    bytecursor c(buf, sizeof(buf));
    ASSERT_TRUE(writemessage(c, m, dirup));
    bytecursor r(buf, c.position);
    netmessage back;
    ASSERT_TRUE(readmessage(r, back, dirup));
    EXPECT_EQ(strlen(back.text(0)), (size_t)maxmsgtext);
}

// Turning a float that is out of range into an int is undefined in C++, so both functions have to
// limit the value before they convert it.
TEST(messagecodec, fixedpointsaturates)
{
    // coordinates a peer sent echo back through packx16: the far ends and NaN must not overflow
    struct
    {
        float in;
        int x16, x100;
    } cases[] = {
        { 1.5f, 24, 150 },
        { -2.25f, -36, -225 },
        { unpackx16(2147483647), 2147483647, 2147483647 },
        { unpackx16(-2147483647 - 1), -2147483647 - 1, -2147483647 - 1 },
        { 1e30f, 2147483647, 2147483647 },
        { -1e30f, -2147483647 - 1, -2147483647 - 1 },
        { NAN, 0, 0 },
    };
    for(auto &k : cases)
    {
        EXPECT_EQ(packx16(k.in), k.x16) << k.in;
        EXPECT_EQ(packx100(k.in), k.x100) << k.in;
    }
}

// The bytes every layout writes today, recorded from the codec: a rewrite of the codec must write the
// same bytes for the same record (each record filled as everytyperoundtrips fills it)
namespace
{
// One message as sent in one direction, with its bytes as lower-case hex, two digits for each byte
// and the type's number first.
struct recordedmessage
{
    int type, dir;
    const char *hex;
};
// The rows depend on three things: the type's number, its layout and the values from fill. The
// first row reads 00 for the type, then 80 31 fe for -463, 80 56 fe for -426 and 80 7b fe for
// -389. Changing the numbers in fill or the order of the types changes the rows without any change
// to the codec.
const recordedmessage recordedmessages[] = {
    { msgserverhello, dirdown, "008031fe8056fe807bfe" },
    { msgclienthello, dirup, "01746578743100746578743200" },
    { msgclienthello, dirdown, "01746578743100746578743200" },
    { msgplayermotion, dirup, "020364d00ff0a2048e02d30005fa07310bf40d0d" },
    { msgplayermotion, dirdown, "020364d00ff0a2048e02d30005fa07310bf40d0d" },
    { msgchat, dirup, "03746578743100" },
    { msgchat, dirdown, "03746578743100" },
    { msgsoundcue, dirup, "048031fe" },
    { msgsoundcue, dirdown, "048031fe" },
    { msgplayerleft, dirdown, "058031fe" },
    { msgfireshot, dirup,
      "068031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff028059ff807effa3c8ed12375c80810080a60080cb0080f000" },
    { msgdetonation, dirup, "078031fe8056fe807bfe0280a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed1237" },
    { msgselfkill, dirup, "08" },
    { msgkillnotice, dirdown, "098031fe8056fe807bfe" },
    { msgdamagereport, dirdown, "0a8031fe8056fe807bfe80a0fe80c5fe" },
    { msgknockback, dirdown, "0b8031fe8056fe807bfe80a0fe80c5fe" },
    { msgshotvisual, dirdown, "0c8031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff" },
    { msgrespawnrequest, dirup, "0d" },
    { msgspawnloadout, dirdown, "0e8031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8" },
    { msgspawnconfirm, dirup, "0f8031fe8056fe" },
    { msgspawnconfirm, dirdown, "0f8031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8" },
    { msgmarkdead, dirdown, "108031fe" },
    { msgroundover, dirdown, "118031fe" },
    { msgweaponswitch, dirup, "128031fe" },
    { msgweaponswitch, dirdown, "128031fe" },
    { msggesture, dirup, "13" },
    { msggesture, dirdown, "13" },
    { msgloadmap, dirup, "147465787431008056fe" },
    { msgloadmap, dirdown, "147465787431008056fe807bfe" },
    { msgmapsuggest, dirup, "157465787431008056fe" },
    { msgitemappears, dirdown, "168031fe" },
    { msgitemgrab, dirup, "178031fe" },
    { msgunassigned, dirup, "188031fe" },
    { msgechorequest, dirup, "198031fe" },
    { msgechoreply, dirdown, "1a8031fe" },
    { msglatency, dirup, "1b8031fe" },
    { msglatency, dirdown, "1b8031fe" },
    { msgminutesleft, dirdown, "1c8031fe" },
    { msgchoosenextmap, dirdown, "1d" },
    { msgitemtaken, dirdown, "1e8031fe8056fe" },
    { msgservertext, dirdown, "1f746578743100" },
    { msgmapitems, dirup, "20008031fe018056feff" },
    { msgmapitems, dirdown, "20008031fe018056feff" },
    { msgplayerstates, dirdown,
      "21008031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed1237015c8081"
      "0080a60080cb0080f000801501803a01805f0180840180a90180ce0180f301801802803d02806202ff" },
    { msgeditortoggle, dirup, "228031fe" },
    { msgeditortoggle, dirdown, "228031fe" },
    { msgentitychange, dirup, "238031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff" },
    { msgentitychange, dirdown, "238031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff" },
    { msgpushfaces, dirup, "248031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed1237" },
    { msgpushfaces, dirdown, "248031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed1237" },
    { msgpainttexture, dirup, "258031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed1237" },
    { msgpainttexture, dirdown, "258031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed1237" },
    { msgfillmaterial, dirup, "268031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed12" },
    { msgfillmaterial, dirdown, "268031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed12" },
    { msgflipselection, dirup, "278031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed" },
    { msgflipselection, dirdown, "278031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed" },
    { msgcopyselection, dirup, "288031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed" },
    { msgcopyselection, dirdown, "288031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed" },
    { msgpasteselection, dirup, "298031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed" },
    { msgpasteselection, dirdown, "298031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed" },
    { msgrotateselection, dirup, "2a8031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed12" },
    { msgrotateselection, dirdown, "2a8031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed12" },
    { msgswaptexture, dirup, "2b8031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed1237" },
    { msgswaptexture, dirdown, "2b8031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed1237" },
    { msgclearselection, dirup, "2c8031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed" },
    { msgclearselection, dirdown, "2c8031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff8059ff807effa3c8ed" },
    { msgoptimizeworld, dirup, "2d" },
    { msgoptimizeworld, dirdown, "2d" },
    { msgblankmap, dirup, "2e8031fe" },
    { msgblankmap, dirdown, "2e8031fe" },
    { msgwantmap, dirup, "2f" },
    { msgmapdata, dirdown, "3000285078a0c8f0" },
    { msgchangemastermode, dirup, "318031fe" },
    { msgbanplayer, dirup, "328031fe" },
    { msgunbanall, dirup, "33" },
    { msgprivilegeholder, dirdown, "348031fe8056fe" },
    { msgspectatetoggle, dirup, "358031fe8056fe" },
    { msgspectatetoggle, dirdown, "358031fe8056fe" },
    { msgclaimprivilege, dirup, "368031fe746578743200" },
    { msgteamassign, dirup, "378031fe746578743200" },
    { msgteamassign, dirdown, "378031fe746578743200" },
    { msggrantmaster, dirup, "388031fe" },
    { msgbaselist, dirup, "39028031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff" },
    { msgbaselist, dirdown, "39028031fe74657874320074657874330080a0fe80c5fe80eafe7465787437007465787438008059ff807eff" },
    { msgbasestatus, dirdown, "3a8031fe74657874320074657874330080a0fe80c5fe" },
    { msgteampoints, dirdown, "3b7465787431008056fe" },
    { msgrefillammo, dirup, "3c" },
    { msgrefillammo, dirdown, "3c8031fe" },
    { msgbaseheal, dirdown, "3d8031fe8056fe807bfe80a0fe" },
    { msgendlevel, dirup, "3e" },
    { msgpowerupwarning, dirdown, "3f8031fe" },
    { msgtargetsreset, dirdown, "40" },
    { msghuntersreset, dirdown, "41" },
    { msgtargetgained, dirdown, "428031fe" },
    { msgtargetlost, dirdown, "438031fe" },
    { msghuntergained, dirdown, "448031fe" },
    { msghunterlost, dirdown, "458031fe" },
    { msgdemoquery, dirup, "46" },
    { msgdemocatalog, dirdown, "4702746578743100746578743200" },
    { msgdemofetch, dirup, "488031fe" },
    { msgdemofile, dirdown, "4900285078a0c8f0" },
    { msgreplaystate, dirdown, "4a8031fe" },
    { msgrecordnextmatch, dirup, "4b8031fe" },
    { msghaltdemo, dirup, "4c" },
    { msgdeletedemos, dirup, "4d8031fe" },
    { msgflaggrab, dirup, "4e8031fe" },
    { msgflaggrab, dirdown, "4e8031fe8056fe" },
    { msgflaghome, dirdown, "4f8031fe8056fe" },
    { msgflagrespawn, dirdown, "508031fe" },
    { msgflagonground, dirdown, "518031fe8056fe807bfe80a0fe80c5fe" },
    { msgflagcapture, dirdown, "528031fe8056fe807bfe80a0fe" },
    { msgflaglayout, dirup, "53028031fe8056fe807bfe80a0fe80c5fe80eafe800fff8034ff" },
    { msgflaglayout, dirdown, "5303050201ff0002ff0180a000e0800010" },
    { msgteamchat, dirup, "54746578743100" },
    { msgteamchat, dirdown, "548031fe746578743200" },
    { msgrelaybundle, dirdown, "558031fe0700285078a0c8f0" },
};

// Writes the high half of each byte first, so 0x31 becomes "31", in the same lower-case form as
// the table; the comparison is between plain strings.
std::string hexof(const unsigned char *p, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for(int k = 0; k < n; k++)
    {
        out += digits[p[k] >> 4];
        out += digits[p[k] & 15];
    }
    return out;
}
} // namespace

// Takes the types and directions from the codec and looks each up in the table, so it notices a
// changed byte, a message that has no row yet and a row whose layout is gone.
TEST(messagecodec, writesthesamebytesasrecorded)
{
    for(int type = 0; type < netmsgcount; type++)
        for(int dir = dirup; dir <= dirdown; dir++)
        {
            const char *layout = msglayout(type, dir);
            // A null pointer means that no row was found. Both mismatches below are told from it:
            // a layout without a row and a row without a layout.
            const recordedmessage *want = nullptr;
            for(const recordedmessage &r : recordedmessages)
                if(r.type == type && r.dir == dir) want = &r;
            if(!layout)
            {
                EXPECT_EQ(want, nullptr) << netmsgname(type) << " dir " << dir << " is recorded but has no layout";
                continue;
            }
            netmessage m;
            m.type = type;
            // The seed starts at 1 for each message, so a row does not depend on which messages
            // were written before it.
            int seed = 1;
            fill(m, layout, seed);
            packet p;
            ASSERT_TRUE(writemessage(p.c, m, dir)) << netmsgname(type) << " dir " << dir;
            std::string got = hexof(p.buf, p.c.position);
            if(!want)
            {
                // Prints the missing bytes in the shape of a table row. The failure does not end
                // the test, so one run lists all the messages that lack a row.
                ADD_FAILURE() << "not recorded:\n        { " << netmsgname(type) << ", " << (dir == dirup ? "dirup" : "dirdown")
                              << ", \"" << got << "\" },";
                continue;
            }
            EXPECT_EQ(got, want->hex) << netmsgname(type) << " dir " << dir;
        }
}
