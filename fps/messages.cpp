/*
 * Turns message records into packet bytes and back by walking a layout string letter by letter,
 * found in msgformats by type and direction. writemessage puts out the type and lets writer
 * consume the record's ints, texts and bytes in order; readmessage takes the type off the packet
 * and readmessagebody lets reader rebuild the same record. The two walkers mirror each other, so a
 * change to what a letter means has to be made in both. Failed reads show in the cursor's
 * over-read flag. The size table is worked out from the same layouts at compile time.
 */
#include "fps/messages.h"
#include <cstring>

// cursor helpers over the packet view
static bool overread(const bytecursor &c) { return c.overread(); }
static int remaining(const bytecursor &c) { return c.maximum > c.position ? c.maximum - c.position : 0; }
// Returns a pointer into the packet and moves past n bytes without a bounds check; callers first
// hold n between 0 and remaining(c).
static const unsigned char *readbytes(bytecursor &c, int n)
{
    const unsigned char *p = c.data + c.position;
    c.position += n;
    return p;
}
static void writebytes(bytecursor &c, const unsigned char *p, int n)
{
    for(int k = 0; k < n; k++) c.put(p[k]);
}
// Also marks the cursor as over-read, so a caller that looks only at the cursor still sees that
// the message failed.
static void skiptoend(bytecursor &c)
{
    c.position = c.maximum;
    c.flags |= cursoroverread;
}

namespace
{
// Rows are looked up as msgformats[type], so a row out of place would give a message another
// type's layout.
constexpr bool rowsintypeorder()
{
    for(int k = 0; k < netmsgcount; k++)
        if(msgformats[k].type != k) return false;
    return true;
}
static_assert(rowsintypeorder(), "one description per message, in type order");

// the size a type's row gives: 1 + its ints when its layout (up, else down) holds only ints, else 0
constexpr int derivedsize(const msgformat &f)
{
    if(f.listedsize >= 0) return f.listedsize;
    // The up layout decides when both exist: msgspawnconfirm has two ints up and twelve down and
    // gets 1 + 2 = 3. An empty layout gives 1, the type alone.
    const char *l = f.layout[dirup] ? f.layout[dirup] : f.layout[dirdown];
    int n = 1;
    for(; *l; l++, n++)
        if(*l != 'i' && *l != 'u') return 0;
    return n;
}

struct sizetable
{
    // Pairs of type and size, closed by one -1. A size can be 0, so a scan tests the type of each
    // pair and steps by two.
    signed char pairs[2 * netmsgcount + 1];
};
// pairs in type order 0..77, then 81, 82, 79, 78, 80, 83, 84, 85 as peers store them
constexpr sizetable derivesizetable()
{
    const int tail[] = { msgflagonground, msgflagcapture, msgflaghome, msgflaggrab,
                         msgflagrespawn,  msgflaglayout,  msgteamchat, msgrelaybundle };
    sizetable t{};
    int k = 0;
    for(int type = 0; type <= msgdeletedemos; type++, k++)
    {
        t.pairs[2 * k] = (signed char)type;
        t.pairs[2 * k + 1] = (signed char)derivedsize(msgformats[type]);
    }
    for(int type : tail)
    {
        t.pairs[2 * k] = (signed char)type;
        t.pairs[2 * k + 1] = (signed char)derivedsize(msgformats[type]);
        k++;
    }
    t.pairs[2 * k] = -1;
    return t;
}
constexpr sizetable derivedsizes = derivesizetable();
constexpr bool listseverytypeonce(const sizetable &t)
{
    for(int type = 0; type < netmsgcount; type++)
    {
        int seen = 0;
        for(int k = 0; t.pairs[k] >= 0; k += 2) seen += t.pairs[k] == type;
        if(seen != 1) return false;
    }
    return true;
}
static_assert(listseverytypeonce(derivedsizes), "the size table lists every type once");
} // namespace

const signed char (&msgsizetable)[2 * netmsgcount + 1] = derivedsizes.pairs;

// A result of 0 means the message holds more than plain ints, such as a text or a list; -1 means
// the type is not in the table.
int expectedmsgsize(int type)
{
    for(const signed char *p = msgsizetable; *p >= 0; p += 2)
        if(p[0] == type) return p[1];
    return -1;
}

const char *netmsgname(int type) { return type >= 0 && type < netmsgcount ? msgformats[type].name : "unknown"; }

// An empty layout is a valid answer, for a message that is only its type such as msgselfkill, so
// callers test for null.
const char *msglayout(int type, int dir)
{
    if(type < 0 || type >= netmsgcount || (dir != dirup && dir != dirdown)) return nullptr;
    return msgformats[type].layout[dir];
}

netmessage &netmessage::s(const char *t)
{
    texts.appendrange(t, (int)strlen(t));
    // strlen leaves the terminator out, and textcount, text and the writer find where a text ends
    // by it. An empty text still takes this one character.
    texts.append('\0');
    return *this;
}

int netmessage::textcount() const
{
    int n = 0;
    for(int k = 0; k < texts.count; k++)
        if(!texts[k]) n++;
    return n;
}

// Counts n down at each terminator: with ab and c stored, text(1) passes the first terminator,
// sets start to 3 and returns at the second. The pointer leads into the record's own storage, so
// use it before texts changes.
const char *netmessage::text(int n) const
{
    int start = 0;
    for(int k = 0; k < texts.count; k++)
        if(!texts[k])
        {
            if(!n--) return &texts[start];
            start = k + 1;
        }
    return "";
}

netmessage makemsg(int type, std::initializer_list<int> ints)
{
    netmessage m;
    m.type = type;
    for(int v : ints) m.ints.append(v);
    return m;
}

netmessage makemsg(int type, std::initializer_list<int> ints, std::initializer_list<const char *> texts)
{
    netmessage m = makemsg(type, ints);
    for(const char *t : texts) m.s(t);
    return m;
}

namespace
{
// walks a layout over a message record, writing or reading
struct writer
{
    bytecursor &c;
    const netmessage &m;
    // ni and textpos are the places reached in ints and texts. They carry on across the whole
    // layout, so the record must hold its fields in layout order.
    int ni = 0, nt = 0, textpos = 0;

    bool nextint(int &v)
    {
        if(ni >= m.ints.count) return false;
        v = m.ints[ni++];
        return true;
    }
    bool nexttext(const char *&t)
    {
        if(textpos >= m.texts.count) return false;
        t = &m.texts[textpos];
        textpos += (int)strlen(t) + 1;
        nt++;
        return true;
    }
    bool field(char f)
    {
        int v;
        const char *t;
        switch(f)
        {
            case 'i':
                if(!nextint(v)) return false;
                writepackedint(c, v);
                return true;
            case 'u':
                if(!nextint(v)) return false;
                writepackeduint(c, v);
                return true;
            case 's':
                if(!nexttext(t)) return false;
                writepackedstring(t, c);
                return true;
        }
        return false;
    }
    bool group(const char *g, int len)
    {
        for(int k = 0; k < len; k++)
            if(!field(g[k])) return false;
        return true;
    }
    bool motion()
    {
        if(m.ints.count - ni < motionfieldcount) return false;
        const int *f = &m.ints[ni];
        ni += motionfieldcount;
        writepackedint(c, f[motioncn]);
        for(int k = motionx; k <= motionyaw; k++) writepackeduint(c, f[k]);
        for(int k = motionpitch; k <= motionvelz; k++) writepackedint(c, f[k]);
        writepackeduint(c, f[motionflags]);
        // The flags decide which fall fields follow: neither bit gives 12 packed values, 0x10
        // alone 13, 0x20 alone 14, both 15. The flags go out before those fields because
        // reader::motion tests the same bits.
        if(f[motionflags] & 0x20)
        {
            writepackedint(c, f[motionfallx]);
            writepackedint(c, f[motionfally]);
        }
        if(f[motionflags] & 0x10) writepackedint(c, f[motionfallz]);
        writepackeduint(c, f[motionbits]);
        return true;
    }
    bool flaglayout()
    {
        int n;
        if(!nextint(n)) return false;
        if(n < 0 || m.ints.count - ni < n * flagfieldcount) return false;
        writepackedint(c, n);
        for(int k = 0; k < n; k++, ni += flagfieldcount)
        {
            const int *f = &m.ints[ni];
            writepackedint(c, f[flagscore]);
            writepackedint(c, f[flagowner]);
            // An owned flag sends only score and owner, but the loop header still moves ni over
            // all six of its ints. One owned flag and one with owner -1 and dropped 1 take 1 + 12
            // ints in the record and 1 + 2 + 6 in the packet.
            if(f[flagowner] >= 0) continue;
            writepackedint(c, f[flagdropped]);
            if(f[flagdropped] == 1)
                for(int j = flagx; j <= flagz; j++) writepackedint(c, f[j]);
        }
        return true;
    }
    bool run(const char *p)
    {
        while(*p)
        {
            char f = *p++;
            switch(f)
            {
                case 'i':
                case 'u':
                case 's':
                    if(!field(f)) return false;
                    break;
                case 'M':
                    if(!motion()) return false;
                    break;
                case 'F':
                    if(!flaglayout()) return false;
                    break;
                case 'r': writebytes(c, m.bytes.items, m.bytes.count); break;
                case 'b':
                    writepackeduint(c, m.bytes.count);
                    writebytes(c, m.bytes.items, m.bytes.count);
                    break;
                case 'n':
                {
                    // p stands on the opening bracket and the group ends at the first closing one.
                    // Groups cannot nest and hold only i, u and s, because group passes each
                    // letter to field.
                    const char *g = p + 1, *e = strchr(g, ')');
                    int n;
                    if(!nextint(n)) return false;
                    writepackedint(c, n);
                    for(int k = 0; k < n; k++)
                        if(!group(g, (int)(e - g))) return false;
                    p = e + 1;
                    break;
                }
                case '{':
                {
                    const char *g = p, *e = strchr(g, '}');
                    for(;;)
                    {
                        if(ni >= m.ints.count) return false;
                        // Looks at the next int without consuming it, since a non-negative one is
                        // the group's own first field. With {ii}, the ints 4 7 2 9 -1 go out as
                        // two groups and the end mark; without the -1 the write fails.
                        if(m.ints[ni] < 0)
                        {
                            writepackedint(c, m.ints[ni++]);
                            break;
                        }
                        if(!group(g, (int)(e - g))) return false;
                    }
                    p = e + 1;
                    break;
                }
                default: return false;
            }
        }
        return true;
    }
};

struct reader
{
    bytecursor &c;
    netmessage &m;

    bool over() const { return overread(c); }
    bool field(char f)
    {
        switch(f)
        {
            case 'i': m.i(readpackedint(c)); break;
            case 'u': m.i(readpackeduint(c)); break;
            case 's':
            {
                // One static buffer serves every reader, so its text lasts only until the next one
                // is read; it is copied into the record at once.
                static char text[maxmsgtext + 1];
                readpackedstring(text, c, sizeof(text));
                m.s(text);
                break;
            }
            default: return false;
        }
        return !over();
    }
    bool group(const char *g, int len)
    {
        for(int k = 0; k < len; k++)
            if(!field(g[k])) return false;
        return true;
    }
    // one entry of a list: an entry cut by the packet's end is taken back whole
    bool entry(const char *g, int len, int ints, int texts)
    {
        if(group(g, len)) return true;
        // ints and texts are the counts from before the entry. bytes needs no reset, since no
        // group letter adds to it.
        m.ints.setcount(ints);
        m.texts.setcount(texts);
        return false;
    }
    bool motion()
    {
        // Zeroed so that fall fields the flags leave out are still appended as 0, which gives the
        // record the fixed length writer::motion asks for.
        int f[motionfieldcount] = {};
        f[motioncn] = readpackedint(c);
        for(int k = motionx; k <= motionyaw; k++) f[k] = readpackeduint(c);
        for(int k = motionpitch; k <= motionvelz; k++) f[k] = readpackedint(c);
        f[motionflags] = readpackeduint(c);
        if(f[motionflags] & 0x20)
        {
            f[motionfallx] = readpackedint(c);
            f[motionfally] = readpackedint(c);
        }
        if(f[motionflags] & 0x10) f[motionfallz] = readpackedint(c);
        f[motionbits] = readpackeduint(c);
        m.ints.appendrange(f, motionfieldcount);
        return !over();
    }
    bool flaglayout()
    {
        int n = readpackedint(c);
        // The count is kept as sent, so after a cut it can be higher than the number of flags
        // stored behind it.
        m.i(n);
        // the count is the sender's word: stop at the first read past the end
        for(int k = 0; k < n && !over(); k++)
        {
            int f[flagfieldcount] = {};
            f[flagscore] = readpackedint(c);
            f[flagowner] = readpackedint(c);
            if(f[flagowner] < 0)
            {
                f[flagdropped] = readpackedint(c);
                if(f[flagdropped] == 1)
                    for(int j = flagx; j <= flagz; j++) f[j] = readpackedint(c);
            }
            if(over()) break;
            m.ints.appendrange(f, flagfieldcount);
        }
        if(over()) return false;
        return true;
    }
    bool run(const char *p)
    {
        while(*p)
        {
            char f = *p++;
            switch(f)
            {
                case 'i':
                case 'u':
                case 's':
                    // a field past the end reads as zero or an empty text, as the packet cursor gives
                    // it, so the record holds every field of a cut message; the read still fails
                    field(f);
                    break;
                case 'M': motion(); break;
                case 'F':
                    if(!flaglayout()) return false;
                    break;
                case 'r':
                {
                    int n = remaining(c);
                    m.bytes.appendrange(readbytes(c, n), n);
                    break;
                }
                case 'b':
                {
                    int n = readpackeduint(c);
                    if(over()) return false;
                    // The length lands in an int and can come out negative. Both bounds are tested
                    // before readbytes, which checks nothing itself: with length 10 and 4 bytes
                    // left, nothing is appended and the packet ends here.
                    if(n < 0 || n > remaining(c))
                    {
                        skiptoend(c);
                        return false;
                    }
                    m.bytes.appendrange(readbytes(c, n), n);
                    break;
                }
                case 'n':
                {
                    const char *g = p + 1, *e = strchr(g, ')');
                    int n = readpackedint(c);
                    m.i(n);
                    if(over()) return false;
                    for(int k = 0; k < n; k++)
                    {
                        // every entry takes a byte at least: one that would start at the end is cut (a
                        // text there would read as empty, and a hostile count would go on for ever)
                        if(c.atend())
                        {
                            skiptoend(c);
                            return false;
                        }
                        if(!entry(g, (int)(e - g), m.ints.count, m.texts.count)) return false;
                    }
                    p = e + 1;
                    break;
                }
                case '{':
                {
                    const char *g = p, *e = strchr(g, '}');
                    for(;;)
                    {
                        // Taken before the leading int is stored, so that entry removes that int
                        // too when the rest of the group is cut.
                        int ints = m.ints.count, texts = m.texts.count;
                        int v = readpackedint(c);
                        if(over()) return false;
                        m.i(v);
                        if(v < 0) break;
                        // The first field was already read above to look for the end mark, so the
                        // group goes on from its second letter. This needs every such group to
                        // start with i.
                        if(!entry(g + 1, (int)(e - g) - 1, ints, texts)) return false;
                    }
                    p = e + 1;
                    break;
                }
                default: return false;
            }
        }
        return !over();
    }
};
} // namespace

// When a field is lacking, the type and the fields before it are already in the cursor by the time
// this returns false.
bool writemessage(bytecursor &c, const netmessage &m, int dir)
{
    const char *layout = msglayout(m.type, dir);
    if(!layout) return false;
    writepackedint(c, m.type);
    writer w{ c, m };
    return w.run(layout);
}

bool readmessagebody(bytecursor &c, int type, netmessage &m, int dir)
{
    // Emptied first because the walk only appends. The type is set before the layout lookup, so a
    // caller can still see which type was refused.
    m.clear();
    m.type = type;
    const char *layout = msglayout(type, dir);
    if(!layout) return false;
    reader r{ c, m };
    return r.run(layout);
}

bool readmessage(bytecursor &c, netmessage &m, int dir)
{
    int type = readpackedint(c);
    if(overread(c))
    {
        m.clear();
        return false;
    }
    return readmessagebody(c, type, m, dir);
}

bool readrelaybundle(bytecursor &c, int &sender, bytecursor &inner)
{
    sender = readpackedint(c);
    int n = readpackeduint(c);
    // Judged before n is cut down and before readbytes moves the position; after either, a short
    // bundle would look complete.
    bool whole = !overread(c) && n >= 0 && n <= remaining(c);
    if(n < 0 || overread(c)) n = 0;
    if(n > remaining(c)) n = remaining(c);
    // inner points into the outer packet's bytes and is usable only as long as they are. With a
    // length of 10 and 4 bytes left it covers those 4.
    inner = bytecursor(readbytes(c, n), n);
    if(!whole) skiptoend(c);
    return whole;
}
