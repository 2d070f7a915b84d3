#include "fps/messages.h"
#include <cstring>

// cursor helpers over the packet view
static bool overread(const bytecursor &c) { return c.overread(); }
static int remaining(const bytecursor &c) { return c.maximum > c.position ? c.maximum - c.position : 0; }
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
static void skiptoend(bytecursor &c)
{
    c.position = c.maximum;
    c.flags |= cursoroverread;
}

#define SEL "iiiiiiiiiiiii"
#define N nullptr
enum
{
    R = deliverreliable,
    U = deliverunreliable,
    P = deliverwithpacket,
    X = delivernone
};

// relayed messages travel down inside msgrelaybundle in their up layout
const msgformat msgformats[netmsgcount] = {
    /*  0 serverhello */ { { N, "iii" }, 1, { X, R } },
    /*  1 clienthello */ { { "ss", "ss" }, 1, { P, R } },
    /*  2 playermotion */ { { "M", "M" }, 0, { U, U } },
    /*  3 chat */ { { "s", "s" }, 1, { R, R } },
    /*  4 soundcue */ { { "i", "i" }, 1, { U, R } },
    /*  5 playerleft */ { { N, "i" }, 1, { X, R } },
    /*  6 fireshot */ { { "iiiiiiiin(iiiiii)", N }, 1, { R, X } },
    /*  7 detonation */ { { "iiin(iiiiii)", N }, 1, { R, X } },
    /*  8 selfkill */ { { "", N }, 1, { R, X } },
    /*  9 killnotice */ { { N, "iii" }, 1, { X, R } },
    /* 10 damagereport */ { { N, "iiiii" }, 1, { X, R } },
    /* 11 knockback */ { { N, "iiiii" }, 1, { X, R } },
    /* 12 shotvisual */ { { N, "iiiiiiii" }, 1, { X, R } },
    /* 13 respawnrequest */ { { "", N }, 1, { R, X } },
    /* 14 spawnloadout */ { { N, "iiiiiiiiiiii" }, 1, { X, R } },
    /* 15 spawnconfirm */ { { "ii", "iiiiiiiiiiii" }, 1, { R, R } },
    /* 16 markdead */ { { N, "i" }, 1, { X, R } },
    /* 17 roundover */ { { N, "i" }, 1, { X, R } },
    /* 18 weaponswitch */ { { "i", "i" }, 1, { R, R } },
    /* 19 gesture */ { { "", "" }, 1, { R, R } },
    /* 20 loadmap */ { { "si", "sii" }, 1, { R, R } },
    /* 21 mapsuggest */ { { "si", N }, 1, { R, X } },
    /* 22 itemappears */ { { N, "i" }, 1, { X, R } },
    /* 23 itemgrab */ { { "i", N }, 1, { R, X } },
    /* 24 unassigned */ { { "i", N }, 1, { X, X } }, // nothing sends it; a server would read one int
    /* 25 echorequest */ { { "i", N }, 1, { P, X } },
    /* 26 echoreply */ { { N, "i" }, 1, { X, U } },
    /* 27 latency */ { { "i", "i" }, 1, { U, R } },
    /* 28 minutesleft */ { { N, "i" }, 1, { X, R } },
    /* 29 choosenextmap */ { { N, "" }, 1, { X, R } },
    /* 30 itemtaken */ { { N, "ii" }, 1, { X, R } },
    /* 31 servertext */ { { N, "s" }, 1, { X, R } },
    /* 32 mapitems */ { { "{ii}", "{ii}" }, 1, { P, R } },
    /* 33 playerstates */ { { N, "{iiiiiiiiiiiiiiii}" }, 1, { X, R } },
    /* 34 editortoggle */ { { "i", "i" }, 1, { R, R } },
    /* 35 entitychange */ { { "iiiiiiiii", "iiiiiiiii" }, 1, { R, R } },
    /* 36 pushfaces */ { { SEL "ii", SEL "ii" }, 1, { R, R } },
    /* 37 painttexture */ { { SEL "ii", SEL "ii" }, 1, { R, R } },
    /* 38 fillmaterial */ { { SEL "i", SEL "i" }, 1, { R, R } },
    /* 39 flipselection */ { { SEL, SEL }, 1, { R, R } },
    /* 40 copyselection */ { { SEL, SEL }, 1, { R, R } },
    /* 41 pasteselection */ { { SEL, SEL }, 1, { R, R } },
    /* 42 rotateselection */ { { SEL "i", SEL "i" }, 1, { R, R } },
    /* 43 swaptexture */ { { SEL "ii", SEL "ii" }, 1, { R, R } },
    /* 44 clearselection */ { { SEL, SEL }, 1, { R, R } },
    /* 45 optimizeworld */ { { "", "" }, 1, { R, R } },
    /* 46 blankmap */ { { "i", "i" }, 1, { R, R } },
    /* 47 wantmap */ { { "", N }, 1, { R, X } },
    /* 48 mapdata */ { { N, "r" }, 2, { X, R } },
    /* 49 changemastermode */ { { "i", N }, 1, { R, X } },
    /* 50 banplayer */ { { "i", N }, 1, { R, X } },
    /* 51 unbanall */ { { "", N }, 1, { R, X } },
    /* 52 privilegeholder */ { { N, "ii" }, 1, { X, R } },
    /* 53 spectatetoggle */ { { "ii", "ii" }, 1, { R, R } },
    /* 54 claimprivilege */ { { "is", N }, 1, { R, X } },
    /* 55 teamassign */ { { "is", "is" }, 1, { R, R } },
    /* 56 grantmaster */ { { "i", N }, 1, { R, X } },
    /* 57 baselist */ { { "n(iiii)", "n(issii)" }, 1, { P, R } },
    /* 58 basestatus */ { { N, "issii" }, 1, { X, R } },
    /* 59 teampoints */ { { N, "si" }, 1, { X, R } },
    /* 60 refillammo */ { { "", "i" }, 1, { R, R } },
    /* 61 baseheal */ { { N, "iiii" }, 1, { X, R } },
    /* 62 endlevel */ { { "", N }, 1, { R, X } },
    /* 63 powerupwarning */ { { N, "i" }, 1, { X, R } },
    /* 64 targetsreset */ { { N, "" }, 1, { X, R } },
    /* 65 huntersreset */ { { N, "" }, 1, { X, R } },
    /* 66 targetgained */ { { N, "i" }, 1, { X, R } },
    /* 67 targetlost */ { { N, "i" }, 1, { X, R } },
    /* 68 huntergained */ { { N, "i" }, 1, { X, R } },
    /* 69 hunterlost */ { { N, "i" }, 1, { X, R } },
    /* 70 demoquery */ { { "", N }, 1, { R, X } },
    /* 71 democatalog */ { { N, "n(s)" }, 1, { X, R } },
    /* 72 demofetch */ { { "i", N }, 1, { R, X } },
    /* 73 demofile */ { { N, "r" }, 2, { X, R } },
    /* 74 replaystate */ { { N, "i" }, 1, { X, R } },
    /* 75 recordnextmatch */ { { "i", N }, 1, { R, X } },
    /* 76 haltdemo */ { { "", N }, 1, { R, X } },
    /* 77 deletedemos */ { { "i", N }, 1, { R, X } },
    /* 78 flaggrab */ { { "i", "ii" }, 1, { R, R } },
    /* 79 flaghome */ { { N, "ii" }, 1, { X, R } },
    /* 80 flagrespawn */ { { N, "i" }, 1, { X, R } },
    /* 81 flagonground */ { { N, "iiiii" }, 1, { X, R } },
    /* 82 flagcapture */ { { N, "iiii" }, 1, { X, R } },
    /* 83 flaglayout */ { { "n(iiii)", "F" }, 1, { P, R } },
    /* 84 teamchat */ { { "s", "is" }, 1, { R, R } },
    /* 85 relaybundle */ { { N, "ib" }, 1, { X, R } },
};

const char *msglayout(int type, int dir)
{
    if(type < 0 || type >= netmsgcount || (dir != dirup && dir != dirdown)) return nullptr;
    return msgformats[type].layout[dir];
}

netmessage &netmessage::s(const char *t)
{
    texts.appendrange(t, (int)strlen(t));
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
    bool motion()
    {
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
                    if(!field(f)) return false;
                    break;
                case 'M':
                    if(!motion()) return false;
                    break;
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
                        if(!group(g, (int)(e - g))) return false;
                    p = e + 1;
                    break;
                }
                case '{':
                {
                    const char *g = p, *e = strchr(g, '}');
                    for(;;)
                    {
                        int v = readpackedint(c);
                        if(over()) return false;
                        m.i(v);
                        if(v < 0) break;
                        if(!group(g + 1, (int)(e - g) - 1)) return false;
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
} // namespace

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
