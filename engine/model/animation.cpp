// Animation tables, name patterns, the animation commands and the resolution of an animcode into
// the frames and cross-fade of each animation part.
#include "engine/model/animation.h"
#include "engine/model/md2.h"
#include "engine/model/formats.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "common/files.h"
#include <cctype>
#include <climits>
#include <cstring>

// Turns model commands into frame ranges per animation number, and later turns an animcode into
// the frames to show. A label's position is its animation number: a command's pattern is matched
// against the labels, and addranges files a variant under each match in the model's last part. At
// draw time computepartposes picks a variant, fills an animselection and has selectionframes turn
// time into two frames and a fraction. A body's blend slots carry the last selection from draw to
// draw, so that a change can fade in.
const char *const animationlabels[animnumbers] = { "dead",   "dying",   "idle",     "forward", "backward",  "left",     "right",
                                                   "punch",  "shoot",   "pain",     "jump",    "sink",      "swim",     "edit",
                                                   "lag",    "taunt",   "win",      "lose",    "gun shoot", "gun idle", "vwep",
                                                   "shield", "powerup", "mapmodel", "trigger" };

// ---- patterns ----

// one alternative (up to end) against the whole label
static bool matchalternative(const char *label, const char *alt, const char *end)
{
    // A star takes the whole run up to white space and never gives any back, so "gun *" matches
    // "gun idle", while "*ing" fails on "dying".
    while(alt < end)
    {
        if(*alt == '*')
        {
            if(!*label || isspace((unsigned char)*label)) return false;
            while(*label && !isspace((unsigned char)*label)) label++;
            alt++;
        }
        else if(*alt++ != *label++) return false;
    }
    return !*label;
}

bool matchanimpattern(const char *label, const char *pattern)
{
    for(const char *alt = pattern;;)
    {
        const char *end = strchr(alt, '|');
        if(!end) end = alt + strlen(alt);
        if(matchalternative(label, alt, end)) return true;
        if(!*end) return false;
        alt = end + 1;
    }
}

void findanimnumbers(const char *pattern, growarray<int> &out)
{
    for(int i = 0; i < animnumbers; i++)
        if(matchanimpattern(animationlabels[i], pattern)) out.append(i);
}

// ---- commands ----

static void addranges(animmodel *m, int animpart, const growarray<int> &numbers, int first, int count, float speed, int priority)
{
    animmodel::part *p = m->parts.last();
    for(int i = 0; i < numbers.count; i++)
    {
        // in 64 bits, so that no first frame and count can wrap past the group's frame count
        if(first < 0 || count <= 0 || !p->meshes || (long long)p->meshes->framecount() < (long long)first + count)
        {
            consoleinfo("invalid frame %d, range %d in model %s", first, count, m->name);
            continue;
        }
        animvariant v;
        v.firstframe = first;
        v.framecount = count;
        v.speed = speed;
        v.priority = priority;
        // Variants pile up: a second command for the same number adds a choice and replaces
        // nothing.
        p->addanimvariant(animpart, numbers[i], v);
    }
}

void addanimrange(animmodel *m, const char *pattern, int first, int count, float speed, int priority)
{
    growarray<int> numbers;
    findanimnumbers(pattern, numbers);
    if(!numbers.count)
    {
        consoleinfo("could not find animation %s", pattern);
        return;
    }
    addranges(m, 0, numbers, first, count, speed, priority);
}

static void md2anim(char *pattern, int *first, int *count, float *speed, int *priority)
{
    if(!loadingmd2 || !loadingmd2->parts.count)
    {
        consoleinfo("not loading an md2");
        return;
    }
    addanimrange(loadingmd2, pattern, *first, *count, *speed, *priority);
}
static void md3anim(char *pattern, int *first, int *count, float *speed, int *priority)
{
    if(!loadingmd3 || !loadingmd3->parts.count)
    {
        consoleinfo("not loading an md3");
        return;
    }
    addanimrange(loadingmd3, pattern, *first, *count, *speed, *priority);
}
static void md5anim(char *pattern, char *file, float *speed, int *priority)
{
    animmodel *m = loadingmd5;
    if(!m || !m->parts.count)
    {
        consoleinfo("not loading an md5");
        return;
    }
    growarray<int> numbers;
    findanimnumbers(pattern, numbers);
    if(!numbers.count)
    {
        consoleinfo("could not find animation %s", pattern);
        return;
    }
    const animrange *r = loadpartmd5anim(m, file);
    // The range goes to the newest animation part, where md2 and md3 ranges go to part 0.
    if(r) addranges(m, m->parts.last()->animpartcount - 1, numbers, r->firstframe, r->framecount, *speed, *priority);
}

static int animregs[] = {
    registercommand("md2anim", md2anim, "siifi"),
    registercommand("md3anim", md3anim, "siifi"),
    registercommand("md5anim", md5anim, "ssfi"),
};

// ---- poses ----

void selectionframes(const animselection &s, int &frame1, int &frame2, float &t)
{
    // With first frame 10, 4 frames, 100 ms each and 350 ms elapsed, k is 3 and t is 0.5: a loop
    // blends frame 13 into 10, a single run stays on 13, and reversing the loop gives 10 into 13.
    int f = s.firstframe, n = s.framecount;
    // a basetime later than now counts as no time elapsed
    long long elapsed = (s.animcode & animelapsedbase) ? (long long)s.basetime : (long long)gametime - s.basetime;
    if(elapsed < 0) elapsed = 0;
    int k = 0;
    t = 0;
    if(n >= 2 && s.frametime > 0)
    {
        double kd = elapsed / (double)s.frametime;
        // The cap keeps the conversion to int in range; t is clamped below, since the remainder
        // can then exceed one frame.
        if(kd > 1e9) kd = 1e9;
        k = int(kd);
        t = float((elapsed - k * (double)s.frametime) / s.frametime);
        if(t < 0) t = 0;
        if(t > 1) t = 1;
    }
    if(s.animcode & animloop)
    {
        // n must be at least 1 here; computepartposes rejects empty ranges before it calls.
        frame1 = k % n + f;
        frame2 = frame1 + 1 >= f + n ? f : frame1 + 1;
    }
    else
    {
        frame1 = (k < n - 1 ? k : n - 1) + f;
        frame2 = frame1 + 1 < f + n - 1 ? frame1 + 1 : f + n - 1;
    }
    if(s.animcode & animreverse)
    {
        frame1 = 2 * f + n - 1 - frame1;
        frame2 = 2 * f + n - 1 - frame2;
    }
}

static bool sameselection(const animselection &a, const animselection &cur)
{
    // Only the loop, hold, reverse and elapsed-time bits count, so two numbers sharing the same
    // frames and timing do not start a fade. A basetime that is itself the elapsed time moves on
    // between draws and is therefore not compared.
    const int bits = 0xF00 | animelapsedbase;
    return a.firstframe == cur.firstframe && a.framecount == cur.framecount && (a.animcode & bits) == (cur.animcode & bits) &&
           ((cur.animcode & animelapsedbase) || a.basetime == cur.basetime) && a.frametime == cur.frametime;
}

// picks the variant of an animation number, none when the number has none
static const animvariant *pickvariant(growarray<animvariant> *table, int number, uint32_t seed)
{
    if(number < 0 || number >= animnumbers || !table[number].count) return nullptr;
    // The same seed picks the same variant each time, so a body keeps its choice as long as the
    // basetime stands.
    return &table[number][seed % (uint32_t)table[number].count];
}

bool computepartposes(animmodel::part *p, int animcode, float speed, int basetime, dynbody *d, partpose *poses)
{
    int groupframes = p->meshes ? p->meshes->framecount() : 1;
    for(int i = 0; i < p->animpartcount && i < maxanimparts; i++)
    {
        uint32_t seed = (uint32_t)basetime + (d ? d->animid : 0);
        // A body has two slots, so a part cross-fades only if its index plus its animation parts
        // stay within them; other parts switch at once.
        animblendslot *slot = d && p->index >= 0 && p->index + p->animpartcount <= 2 ? &d->animblend[i + p->index] : nullptr;
        animselection s;
        s.animcode = animcode;
        s.basetime = basetime;
        s.frametime = speed;
        s.seed = seed;
        int number = animcode & animnumbermask;
        if(number == animallframes)
        {
            s.firstframe = 0;
            s.framecount = groupframes;
        }
        else if(!p->anims[i]) p->fallbackanim(s, animcode, seed, d);
        else
        {
            const animvariant *v = pickvariant(p->anims[i], number, seed);
            int second = (animcode >> animsecondshift) & animnumbermask;
            if(second)
            {
                const animvariant *w = pickvariant(p->anims[i], second, seed);
                // The second animation wins only with a higher priority or when the first has no
                // variant; a tie keeps the first. The shift brings its number and loop bits down
                // to bits 0-11.
                if(w && (!v || v->priority < w->priority))
                {
                    v = w;
                    s.animcode = animcode >> animsecondshift;
                }
            }
            if(!v) p->fallbackanim(s, animcode, seed, d);
            else
            {
                s.firstframe = v->firstframe;
                s.framecount = v->framecount;
                // Variant speed is in frames a second: 10 gives 100 ms a frame. Zero or less keeps
                // the caller's speed, which is already in milliseconds a frame.
                if(v->speed > 0) s.frametime = 1000.0f / v->speed;
            }
        }
        if(s.frametime <= 0)
        {
            // run-type animations follow the body's top speed; without a body or speed, 100 ms a frame
            int selected = s.animcode & animnumbermask;
            // The mask has bits 3 to 6 and 12 set: forward, backward, left, right and swim. A
            // topspeed of 100 gives 55 ms a frame.
            bool run = selected <= 12 && ((0x1078 >> selected) & 1);
            s.frametime = run && d && d->topspeed > 0 ? 5500.0f / d->topspeed : 100.0f;
        }
        s.animcode = (s.animcode & 0xFFF) | (animcode & animpassflags);
        // With a second animation present, loops and holds drop the given basetime for one based
        // on animid, so a new basetime does not restart them and bodies can run out of step.
        if((s.animcode & (animloop | animholdfirst | animholdlast)) && ((animcode >> animsecondshift) & animnumbermask))
        {
            s.animcode &= ~animelapsedbase;
            s.basetime = d ? -int(d->animid & 0xFFF) : 0;
        }
        // A hold becomes a single frame before the range check: frames 20 to 27 held last become
        // frame 27 alone.
        if(s.animcode & (animholdfirst | animholdlast))
        {
            if(s.animcode & animholdlast) s.firstframe += s.framecount - 1;
            s.framecount = 1;
        }
        if(s.firstframe < 0) return false;
        // A range that runs past the group is cut short; one that starts past it fails the whole
        // part.
        if((long long)groupframes < (long long)s.firstframe + s.framecount)
        {
            if(s.firstframe >= groupframes) return false;
            s.framecount = groupframes - s.firstframe;
        }
        if(s.framecount < 1) return false;
        if(slot)
        {
            bool live = slot->lastpart == p && slot->switchtime >= 0 && gametime - d->lastdrawn <= animationinterpolationtime;
            if(live && sameselection(s, slot->current))
            {
                if(s.animcode & animelapsedbase) slot->current.basetime = s.basetime;
            }
            else if(live)
            {
                // A change within the first half of a fade keeps the older previous selection,
                // because current has so far had the smaller share of the blend.
                if(gametime - slot->switchtime > animationinterpolationtime / 2) slot->previous = slot->current;
                slot->current = s;
                slot->switchtime = gametime;
            }
            else
            {
                slot->current = slot->previous = s;
                // Dated back two fade lengths so that the test for a running fade fails and a body
                // new to view starts without one.
                slot->switchtime = gametime - 2 * animationinterpolationtime;
            }
            slot->lastpart = p;
        }
        partpose &pose = poses[i];
        pose = partpose();
        pose.owner = p;
        pose.animcode = s.animcode;
        selectionframes(s, pose.frame1, pose.frame2, pose.t);
        if(slot && slot->previous.framecount > 0 && gametime - slot->switchtime < animationinterpolationtime)
        {
            selectionframes(slot->previous, pose.prevframe1, pose.prevframe2, pose.prevt);
            pose.weight = float(gametime - slot->switchtime) / animationinterpolationtime;
        }
    }
    return true;
}
