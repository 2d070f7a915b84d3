/*
 * Keeps the list of console messages and works out which of them to show and where. Messages pass
 * through consolemsgv, which formats them once, echoes a plain copy and hands the text with its
 * colour codes to addconsoleline. For display, placeconsole asks layoutconsole for the room and
 * the filter, then pickconsolelines for the indices, and stacks those lines from the top. The
 * list, the scroll offset and the settings are shared by all these steps, and a larger offset
 * means an older line.
 */
#include "engine/core/console.h"
#include "engine/core/wiring.h"
#include "common/fixedstring.h"
#include "common/packet.h"
#include "common/safewrite.h"
#include "engine/core/ident.h"
#include <cstdio>
#include <cstring>

#include "engine/core/clocks.h"

growarray<consoleentry> consolelines;
bool fullconsole = false;
int consolescroll = 0;

static void nomaptitle(const char *) {}
void (*setmaptitlehook)(const char *title) = nomaptitle;
static int setmaptitlehookwired = wirepointer("setmaptitlehook", &setmaptitlehook, nomaptitle, wiredeverywhere);

static void trimconsolelines()
{
    while(consolelines.count > maxcon) delete[] consolelines.pop().text;
}

int maxcon = registerintvar("maxcon", 10, 200, 1000, &maxcon, trimconsolelines, identpersist);

static void toggleconsole() { fullconsole = !fullconsole; }
static int registeredtoggle = registercommand("toggleconsole", toggleconsole, "");

int consize = registerintvar("consize", 0, 5, 100, &consize, nullptr, identpersist);
int confade = registerintvar("confade", 0, 30, 60, &confade, nullptr, identpersist);
int fullconsize = registerintvar("fullconsize", 0, 75, 100, &fullconsize, nullptr, identpersist);
// The mask 0xFFFFFF covers every linekind bit, the highest being 0x400; a mask of 6 would show
// only warnings and errors.
int confilter = registerintvar("confilter", 0, 0xFFFFFF, 0xFFFFFF, &confilter, nullptr, identpersist);
int fullconfilter = registerintvar("fullconfilter", 0, 0xFFFFFF, 0xFFFFFF, &fullconfilter, nullptr, identpersist);

void skipconsolelines(int n)
{
    int count = consolelines.count;
    // Lines may have been removed since the last scroll, so the offset is clamped first. The order
    // matters for an empty list: the first test gives -1 and the second brings it back to 0.
    if(consolescroll > count - 1) consolescroll = count - 1;
    if(consolescroll < 0) consolescroll = 0;
    if(!n || !count) return;
    int filter = fullconsole ? fullconfilter : confilter;
    int step = n > 0 ? 1 : -1, wanted = n > 0 ? n : -n;
    for(int found = 0; found < wanted;)
    {
        consolescroll += step;
        if(consolescroll < 0)
        {
            consolescroll = 0;
            break;
        }
        if(consolescroll > count - 1)
        {
            consolescroll = count - 1;
            break;
        }
        if(consolelines[consolescroll].kind & filter) found++;
    }
}

static void conskip(int *n) { skipconsolelines(*n); }
static int registeredconskip = registercommand("conskip", conskip, "i");

static void mapmsg(const char *title)
{
    char cut[128];
    copytext(cut, title, sizeof(cut));
    // The hook gets a pointer to this local buffer, so it must copy a title it wants to keep.
    setmaptitlehook(cut);
}
static int registeredmapmsg = registercommand("mapmsg", mapmsg, "s");

// file-writing failures of the foundation reach the console as errors
static void reportwritefailure(const char *message) { consolemsg(linekinderror, "%s", message); }
static bool installedwritereport = (safewritereport = reportwritefailure, true);

void addconsoleline(int kind, const char *text)
{
    consoleentry e;
    // With maxcon at 200, a list of 200 still gets a new buffer and grows to 201; after that the
    // oldest entry gives up its buffer and the count stays.
    if(consolelines.count <= maxcon) e.text = new char[fixedstringsize];
    else e.text = consolelines.pop().text;
    copytext(e.text, text, fixedstringsize);
    e.kind = kind;
    e.time = realmillis;
    consolelines.insert(0, e);
}

void clearconsolelines()
{
    for(consoleentry &e : consolelines) delete[] e.text;
    consolelines.release();
    consolescroll = 0;
}

// Static objects are destroyed in reverse order, so this one, defined after consolelines, frees
// the texts while the list still exists.
static struct consolelinesrelease
{
    ~consolelinesrelease() { clearconsolelines(); }
} releaseatexit;

void stripcolourcodes(char *out, const char *text, int size)
{
    if(size <= 0) return;
    sanitisetext(out, text, true, size - 1);
}

void consolemsgv(int kind, const char *fmt, va_list args)
{
    fixedstring line, plain;
    fixedformatv(line, fmt, args);
    stripcolourcodes(plain.text, line.text, fixedstringsize);
    puts(plain.text);
    fflush(stdout);
    addconsoleline(kind, line.text);
}

void consolemsg(int kind, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    consolemsgv(kind, fmt, args);
    va_end(args);
}

void consoleinfo(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    consolemsgv(linekindinfo, fmt, args);
    va_end(args);
}

consoleview layoutconsole(int w, int h, int lineheight)
{
    int H = lineheight;
    consoleview v;
    v.full = fullconsole;
    v.wrapwidth = 3 * w - 2 * (H / 3) - (2 * H) / 3;
    v.heightlimit = 3 * h - 2 * (H / 3) - (2 * H) / 3;
    if(v.full)
    {
        // Whole rows only: with h 480, a line height of 64 and fullconsize 75, 1440 * 75 / 100 is
        // 1080, which gives 16 rows and a limit of 1024.
        int rows = H > 0 ? ((3 * h * fullconsize) / 100) / H : 0;
        if(v.heightlimit > H * rows) v.heightlimit = H * rows;
        v.filter = fullconfilter;
    }
    else
    {
        if(v.heightlimit > H * consize) v.heightlimit = H * consize;
        v.filter = confilter;
    }
    return v;
}

void pickconsolelines(const consoleview &view, int now, int (*measure)(const char *text, int wrapwidth), growarray<int> &out)
{
    out.clear();
    int count = consolelines.count;
    bool fading = !view.full && confade && !consolescroll;
    int offset = consolescroll < count ? consolescroll : count;
    // The first step of scrolling turns fading off without skipping the newest line: offset 1
    // becomes 0, so faded lines come back first.
    if(!view.full && confade && consolescroll && offset > 0) offset--;
    // lines from 'eligibleend' on are too old for the normal console
    int eligibleend = count;
    if(fading)
    {
        eligibleend = 0;
        while(eligibleend < count && now - consolelines[eligibleend].time < confade * 1000) eligibleend++;
    }
    int total = 0, start = offset, end = offset;
    bool full = false;
    for(; end < eligibleend; end++)
    {
        const consoleentry &e = consolelines[end];
        if(!(e.kind & view.filter)) continue;
        int height = measure(e.text, view.wrapwidth);
        if(total + height > view.heightlimit)
        {
            full = true;
            break;
        }
        total += height;
    }
    // the older end came first: fill the rest of the room with newer lines
    if(!full)
        while(start > 0)
        {
            // With ten visible lines of equal height, room for five and offset 8, the first loop
            // takes 8 and 9 and this one adds 7, 6 and 5.
            const consoleentry &e = consolelines[start - 1];
            int height = e.kind & view.filter ? measure(e.text, view.wrapwidth) : 0;
            if(total + height > view.heightlimit) break;
            total += height;
            start--;
        }
    for(int i = end - 1; i >= start; i--)
        if(consolelines[i].kind & view.filter) out.add() = i;
}

void placeconsole(int w, int h, int lineheight, int now, int (*measure)(const char *text, int wrapwidth), consoleplacement &out)
{
    int H = lineheight;
    out.view = layoutconsole(w, h, H);
    growarray<int> picked;
    pickconsolelines(out.view, now, measure, picked);
    out.lines.clear();
    int y = 2 * (H / 3);
    for(int i : picked)
    {
        consoleplacedline &l = out.lines.add();
        l.index = i;
        l.x = 2 * (H / 3);
        l.y = y;
        // Uses the same wrap width as pickconsolelines, so the steps add up to the height counted
        // there. At a line height of 64, y starts at 42, and after a line measuring 64 the next is
        // at 106.
        y += measure(consolelines[i].text, out.view.wrapwidth);
    }
    out.backdropx1 = out.backdropy1 = H / 3;
    out.backdropx2 = 3 * w - H / 3;
    out.backdropy2 = out.view.heightlimit + H / 3 + (2 * H) / 3;
    out.height = out.view.full ? out.view.heightlimit + 2 * (H / 3) + (2 * H) / 3 : y + 2 * (H / 3);
}
