/*
 * Checks the byte formats used in packets by writing values through a bytecursor, comparing the
 * exact bytes, then reading them back through a second cursor. The cursors carry the state: a
 * position that reads and writes advance, and separate flags for overread and overflow. Strings
 * are built on the signed integer format, so its escape bytes show up in text too. Later tests
 * cover running out of room, where a message is opened with a mark and is either kept or taken
 * back to it, and the filtering of text.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "common/packet.h"

namespace
{

typedef std::vector<unsigned char> bytes;

// Returns just the bytes the cursor advanced over, so the tables pin the length of an encoding as
// well as its content.
bytes encodeint(int v, bool packedunsigned)
{
    unsigned char buf[16];
    bytecursor c(buf, sizeof(buf));
    if(packedunsigned) writepackeduint(c, v);
    else writepackedint(c, v);
    return bytes(buf, buf + c.position);
}

TEST(packedint, encodings)
{
    // Values from -126 to 127 take one byte. As signed bytes 0x80 and 0x81 would mean -128 and
    // -127, but they announce a two-byte or four-byte little-endian value instead, so those two
    // numbers need the longer form: -127 becomes 0x80, then 0x81 0xFF.
    struct
    {
        int v;
        bytes b;
    } cases[] = {
        { 0, { 0x00 } },
        { 127, { 0x7F } },
        { 128, { 0x80, 0x80, 0x00 } },
        { -1, { 0xFF } },
        { -126, { 0x82 } },
        { -127, { 0x80, 0x81, 0xFF } },
        { -128, { 0x80, 0x80, 0xFF } },
        { 32767, { 0x80, 0xFF, 0x7F } },
        { -32768, { 0x80, 0x00, 0x80 } },
        { 32768, { 0x81, 0x00, 0x80, 0x00, 0x00 } },
        { -32769, { 0x81, 0xFF, 0x7F, 0xFF, 0xFF } },
        { INT32_MIN, { 0x81, 0x00, 0x00, 0x00, 0x80 } },
        { INT32_MAX, { 0x81, 0xFF, 0xFF, 0xFF, 0x7F } },
    };
    for(auto &c : cases)
    {
        EXPECT_EQ(encodeint(c.v, false), c.b) << "value " << c.v;
        bytecursor r(c.b.data(), (int)c.b.size());
        EXPECT_EQ(readpackedint(r), c.v);
        EXPECT_EQ(r.position, (int)c.b.size());
        EXPECT_EQ(r.flags, 0);
    }
}

TEST(packedint, readingpasttheend)
{
    bytecursor empty((unsigned char *)nullptr, 0);
    EXPECT_EQ(readpackedint(empty), 0);
    EXPECT_TRUE(empty.overread());
    EXPECT_EQ(empty.position, 0);

    unsigned char lone[] = { 0x80 };
    bytecursor c(lone, 1);
    EXPECT_EQ(readpackedint(c), 0);
    EXPECT_TRUE(c.overread());
    EXPECT_EQ(c.position, 1);

    // The marker promises four bytes and two follow. Those present still count, low byte first,
    // and the missing ones read as zero, so the result looks ordinary and only overread() tells
    // that it was cut.
    unsigned char part[] = { 0x81, 0x01, 0x02 };
    bytecursor p(part, 3);
    EXPECT_EQ(readpackedint(p), 0x0201);
    EXPECT_TRUE(p.overread());
    EXPECT_FALSE(p.overflowed());
}

TEST(packeduint, encodings)
{
    // Seven bits go in a byte, lowest first, and the high bit says that more follow: 200 is 0x48 +
    // (1 << 7), hence 0xC8 0x01. A fourth byte carries eight bits and no such flag, which makes 29
    // bits with the top one read as the sign. So 0x10000000 comes back negative, and 0x20000000,
    // whose single set bit lies above them, comes back as 0.
    struct
    {
        int v;
        bytes b;
        int back;
    } cases[] = {
        { 0, { 0x00 }, 0 },
        { 127, { 0x7F }, 127 },
        { 128, { 0x80, 0x01 }, 128 },
        { 200, { 0xC8, 0x01 }, 200 },
        { 0x3FFF, { 0xFF, 0x7F }, 0x3FFF },
        { 16384, { 0x80, 0x80, 0x01 }, 16384 },
        { 0x1FFFFF, { 0xFF, 0xFF, 0x7F }, 0x1FFFFF },
        { 0x200000, { 0x80, 0x80, 0x80, 0x01 }, 0x200000 },
        { 0x0FFFFFFF, { 0xFF, 0xFF, 0xFF, 0x7F }, 0x0FFFFFFF },
        { -1, { 0xFF, 0xFF, 0xFF, 0xFF }, -1 },
        { 0x10000000, { 0x80, 0x80, 0x80, 0x80 }, -0x10000000 },
        { -0x10000000, { 0x80, 0x80, 0x80, 0x80 }, -0x10000000 },
        { 0x20000000, { 0x80, 0x80, 0x80, 0x00 }, 0 },
    };
    for(auto &c : cases)
    {
        EXPECT_EQ(encodeint(c.v, true), c.b) << "value " << c.v;
        bytecursor r(c.b.data(), (int)c.b.size());
        EXPECT_EQ(readpackeduint(r), c.back) << "value " << c.v;
        EXPECT_EQ(r.position, (int)c.b.size());
        EXPECT_EQ(r.flags, 0);
    }
}

TEST(packed, roundtripranges)
{
    // Both forms share one buffer, so a first read that takes too many or too few bytes also
    // spoils the second.
    auto check = [](int v)
    {
        unsigned char buf[16];
        bytecursor w(buf, sizeof(buf));
        writepackeduint(w, v);
        writepackedint(w, v);
        bytecursor r(buf, w.position);
        int u = readpackeduint(r), s = readpackedint(r);
        return u == v && s == v && r.flags == 0 && r.position == w.position;
    };
    // every value near the boundaries of each form, then a stride across all 29-bit values
    for(int v = -70000; v <= 70000; v++) ASSERT_TRUE(check(v)) << v;
    for(int edge : { 0x200000, 0x0FFFFFFF, -0x10000000, -0x200000 })
        for(int v = edge - 300; v <= edge + 300; v++)
        {
            // Beyond 29 bits the unsigned form loses the value, so the windows around the two
            // outer edges are clipped to the range.
            if(v >= -0x10000000 && v <= 0x0FFFFFFF) { ASSERT_TRUE(check(v)) << v; }
        }
    for(long long v = -0x10000000LL; v <= 0x0FFFFFFF; v += 997) ASSERT_TRUE(check((int)v)) << v;
    // signed ints survive everywhere
    for(int v : { INT32_MIN, INT32_MIN + 1, INT32_MAX, 0x12345678, -0x12345678 })
    {
        unsigned char buf[8];
        bytecursor w(buf, sizeof(buf));
        writepackedint(w, v);
        bytecursor r(buf, w.position);
        EXPECT_EQ(readpackedint(r), v);
    }
}

TEST(packedstring, encodeandread)
{
    unsigned char buf[64];
    bytecursor w(buf, sizeof(buf));
    writepackedstring("ab", w);
    EXPECT_EQ(bytes(buf, buf + w.position), (bytes{ 0x61, 0x62, 0x00 }));

    bytecursor hi(buf, sizeof(buf));
    // Characters are packed as signed values: 0x80 is -128 and 0x81 is -127, the two that need
    // three bytes, while 0x7F stays at one.
    writepackedstring("\x80\x81\x7F", hi);
    EXPECT_EQ(bytes(buf, buf + hi.position), (bytes{ 0x80, 0x80, 0xFF, 0x80, 0x81, 0xFF, 0x7F, 0x00 }));
    bytecursor hr(buf, hi.position);
    char text[16];
    readpackedstring(text, hr, sizeof(text));
    EXPECT_STREQ(text, "\x80\x81\x7F");
    EXPECT_EQ(hr.position, hi.position);

    unsigned char ab[] = { 0x61, 0x62, 0x00 };
    bytecursor r(ab, 3);
    // Room for one character and the terminator: 'b' is still consumed, then gives up its place to
    // the zero, which leaves the position at 2.
    char two[2] = { 'x', 'x' };
    readpackedstring(two, r, 2);
    EXPECT_EQ(two[0], 'a');
    EXPECT_EQ(two[1], '\0');
    EXPECT_EQ(r.position, 2); // the rest of the string is left unread

    // the end of the packet ends the text without the overread flag
    unsigned char cut[] = { 0x61, 0x62 };
    bytecursor cr(cut, 2);
    char out[8];
    readpackedstring(out, cr, sizeof(out));
    EXPECT_STREQ(out, "ab");
    EXPECT_FALSE(cr.overread());
    readpackedstring(out, cr, sizeof(out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(cr.overread());
    // a character cut inside its three-byte form does overread
    unsigned char half[] = { 0x80, 0x80 };
    bytecursor hc(half, 2);
    readpackedstring(out, hc, sizeof(out));
    EXPECT_TRUE(hc.overread());
    EXPECT_EQ(out[sizeof(out) - 1], '\0');
}

TEST(bytecursor, writepastcapacity)
{
    unsigned char buf[4] = { 0, 0, 0, 0 };
    bytecursor w(buf, 3);
    writepackedint(w, 32768); // five bytes into three
    EXPECT_EQ(w.position, 3);
    EXPECT_TRUE(w.overflowed());
    EXPECT_FALSE(w.overread());
    EXPECT_EQ(buf[3], 0);
}

TEST(bytecursor, messagethatdoesnotfitisrolledback)
{
    unsigned char buf[10];
    memset(buf, 0xEE, sizeof(buf));
    bytecursor w(buf, 8);
    cursormark m = w.beginmessage();
    writepackedint(w, 5);
    writepackedstring("ok", w);
    EXPECT_TRUE(w.endmessage(m));
    EXPECT_EQ(w.position, 4);
    EXPECT_FALSE(w.overflowed());

    // The number takes the position from 4 to 5, and the text needs nine bytes with its
    // terminator, which passes the capacity of 8.
    m = w.beginmessage();
    writepackedint(w, 6);
    writepackedstring("too long", w);
    EXPECT_FALSE(w.endmessage(m));
    EXPECT_EQ(w.position, 4); // nothing of the second message stays
    EXPECT_TRUE(w.overflowed());

    // a smaller message still fits after it, and the earlier overflow stays visible
    m = w.beginmessage();
    writepackedint(w, 7);
    // Success is judged from this message's own mark, not from the overflow flag, which is still
    // set by the message before.
    EXPECT_TRUE(w.endmessage(m));
    EXPECT_EQ(w.position, 5);
    EXPECT_TRUE(w.overflowed());
    bytecursor r(buf, w.position);
    EXPECT_EQ(readpackedint(r), 5);
    char s[8];
    readpackedstring(s, r, sizeof(s));
    EXPECT_STREQ(s, "ok");
    EXPECT_EQ(readpackedint(r), 7);
    EXPECT_TRUE(r.atend());
    EXPECT_EQ(buf[8], 0xEE);

    // an explicit rollback takes back a message that fitted
    m = w.beginmessage();
    writepackedint(w, 1);
    w.rollback(m);
    EXPECT_EQ(w.position, 5);
    EXPECT_TRUE(w.overflowed());
}

TEST(sanitisetext, cases)
{
    // The limit counts characters kept, without the terminator. In "\f1ab cd" with a limit of 3
    // the colour code and the dropped space cost nothing, so "abc" still fits.
    struct
    {
        const char *src;
        bool keep;
        int max;
        const char *want;
    } cases[] = {
        { "\f3red name", true, 259, "red name" },
        { "\f3red name", false, 259, "redname" },
        { "a\tb\nc\rd\ve", true, 259, "a\tb\nc\rd\ve" },
        { "a\tb\nc", false, 259, "abc" },
        { "end\f", true, 259, "end" },
        { "\f\fx", true, 259, "x" }, // a colour code may swallow another "\f"
        { "b\x01\x7F\x80\xE9\xFFok!", true, 259, "bok!" },
        { "abcdef", true, 3, "abc" },
        { "\f1ab cd", false, 3, "abc" },
        { "", true, 5, "" },
    };
    for(auto &c : cases)
    {
        char dst[260];
        // The filler makes a missing terminator show up as trailing Z characters in the
        // comparison.
        memset(dst, 'Z', sizeof(dst));
        sanitisetext(dst, c.src, c.keep, c.max);
        EXPECT_STREQ(dst, c.want) << "from " << c.src;
    }
}

} // namespace
