// Decodes arbitrary bytes with every packet reader; the readers must never run outside the buffer,
// and what they read must survive being written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "common/packet.h"

static void check(bool ok)
{
    if(!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The cap keeps the cast to int below exact, and 65536 bytes still pass.
    if(size > 1 << 16) return 0;
    bytecursor r(data, (int)size);
    unsigned char out[64];
    // Every step writes into these same 64 bytes, so a longer input runs the writer out of room
    // and tries that path too.
    bytecursor w(out, sizeof(out));
    char text[32], clean[32];
    int steps = 0;
    while(!r.atend() && steps++ < 4096)
    {
        int before = r.position;
        int kind = r.get() % 4;
        cursormark m = w.beginmessage();
        switch(kind)
        {
            case 0:
            {
                int v = readpackedint(r);
                // A buffer of its own lets the round trip be checked however little room is left
                // in out.
                unsigned char buf[8];
                bytecursor e(buf, sizeof(buf));
                writepackedint(e, v);
                bytecursor back(buf, e.position);
                check(readpackedint(back) == v && !back.overread());
                writepackedint(w, v);
                break;
            }
            case 1:
            {
                int v = readpackeduint(r);
                unsigned char buf[8];
                bytecursor e(buf, sizeof(buf));
                writepackeduint(e, v);
                bytecursor back(buf, e.position);
                // values outside 29 bits change on the way; those read back are inside
                check(readpackeduint(back) == v && !back.overread());
                writepackeduint(w, v);
                break;
            }
            case 2:
            {
                // A length of 1 to 32: a byte of 33 gives 1 + 33 % 32 = 2.
                int len = 1 + r.get() % (int)sizeof(text);
                // With no zero left over from an earlier step, a terminator found within len must
                // have been put there by the reader.
                memset(text, 'Z', sizeof(text));
                readpackedstring(text, r, len);
                check(memchr(text, '\0', len) != nullptr);
                writepackedstring(text, w);
                break;
            }
            case 3:
            {
                readpackedstring(text, r, sizeof(text));
                // At most 31, which leaves room for the terminator in clean; an odd max also turns
                // the flag on.
                int max = r.get() % (int)sizeof(clean);
                sanitisetext(clean, text, max & 1, max);
                check((int)strlen(clean) <= max);
                for(const char *p = clean; *p; p++) check((unsigned char)*p >= '\t' && (unsigned char)*p < 0x7F);
                writepackedstring(clean, w);
                break;
            }
        }
        // Taken before endmessage, which on failure must put the writer back at the mark, dropping
        // the message whole, and on success must leave it here.
        int kept = w.position;
        if(!w.endmessage(m)) check(w.position == m.position);
        else check(w.position == kept);
        check(r.position <= r.maximum && r.position >= before);
        check(w.position <= w.maximum);
        // After an overflow the writer starts again at the front of out, so later steps have room.
        if(w.overflowed()) w = bytecursor(out, sizeof(out));
    }
    return 0;
}
