// Packet encoding: the byte cursor every network message is read from and written into, the packed
// signed, unsigned and string encodings (little-endian), and the filter for received texts.
// Nothing here allocates: a cursor works on memory its caller owns.
#pragma once
#include <cstdint>

// bytecursor flags
enum
{
    cursoroverread = 1 << 0, // a read ran past the maximum (it yielded 0)
    cursoroverflow = 1 << 1, // a write did not fit (the byte was dropped)
};

// where a message began, to keep or take back the message as a whole
struct cursormark
{
    int position;
    int flags;
};

// a view of a byte buffer, copied freely, owning nothing
struct bytecursor
{
    unsigned char *data = nullptr;
    int position = 0; // next byte to read or write; also the number of bytes written
    int maximum = 0;  // bytes that may be read or written: a received packet's length or a new one's capacity
    int flags = 0;

    bytecursor() {}
    bytecursor(unsigned char *data_, int maximum_) : data(data_), maximum(maximum_ > 0 ? maximum_ : 0) {}
    // for reading received bytes only
    bytecursor(const unsigned char *data_, int maximum_) : bytecursor(const_cast<unsigned char *>(data_), maximum_) {}

    // the byte at position, advancing; past the maximum: 0 with cursoroverread set
    unsigned char get()
    {
        if(position < maximum) return data[position++];
        flags |= cursoroverread;
        return 0;
    }
    // stores a byte, advancing; past the maximum: dropped with cursoroverflow set
    void put(unsigned char b)
    {
        if(position < maximum) data[position++] = b;
        else flags |= cursoroverflow;
    }
    int remaining() const { return maximum - position; }
    bool atend() const { return position >= maximum; }
    bool overread() const { return (flags & cursoroverread) != 0; }
    bool overflowed() const { return (flags & cursoroverflow) != 0; }

    // starts a message: remembers the position and watches for an overflow within the message
    cursormark beginmessage()
    {
        cursormark m = { position, flags };
        flags &= ~cursoroverflow;
        return m;
    }
    // ends a message: when it did not fit it is taken back whole (position restored) and false is
    // returned; cursoroverflow then stays set so the packet's builder also sees it
    bool endmessage(const cursormark &m)
    {
        bool fits = !(flags & cursoroverflow);
        if(!fits) position = m.position;
        flags |= m.flags;
        return fits;
    }
    // takes back everything written since the mark, flags included
    void rollback(const cursormark &m)
    {
        position = m.position;
        flags = m.flags;
    }
};

// -126..127: one byte; other 16-bit values: 0x80 + 16 bits; anything else: 0x81 + 32 bits
void writepackedint(bytecursor &c, int32_t value);
int32_t readpackedint(bytecursor &c);
// 7-bit groups, low first, bit 7 on every byte but the last; at most four bytes, so 29 bits survive
void writepackeduint(bytecursor &c, int32_t value);
// sign-extends the four-byte form from bit 28
int32_t readpackeduint(bytecursor &c);
// each character as a packed int of its signed byte value, then a packed 0
void writepackedstring(const char *text, bytecursor &c);
// reads a packed string into size bytes, cut and always terminated; an empty text at the packet's end
void readpackedstring(char *dst, bytecursor &c, int size);
// copies src into dst (maxchars + 1 bytes) without colour codes ("\f" and the next character) and
// unprintable characters; whitespace only when keepspace is set
void sanitisetext(char *dst, const char *src, bool keepspace, int maxchars);
