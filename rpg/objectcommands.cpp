// The 117 r_* script commands of the object world, registered as context commands bound to the set,
// in their fixed order: r_get_t; setter and getter of every stat; of every attribute; the stat-curve
// definition and effect of every stat; then the text, stack, inventory, dialogue and combat commands.
// All act on the current object (index 0 of the stack); the combat and inventory ones also on index 1.
#include "rpg/objects.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"

namespace
{
// a destroyed set leaves its commands registered with no set: they do nothing
#define RPGSET(s)                                                                                                                \
    if(!s || s->objstack.empty()) return

const char *label(const rpgobj *o) { return o && o->objname ? o->objname : ""; }

// ---- the field families ----

template <int K> void setstatcmd(rpgobjset *s, int *v)
{
    RPGSET(s);
    s->current()->statvalue[K] = *v;
}
template <int K> void getstatcmd(rpgobjset *s)
{
    RPGSET(s);
    setresultint(s->current()->statvalue[K]);
}
template <int K> void setattrcmd(rpgobjset *s, int *v)
{
    RPGSET(s);
    s->current()->*rpgattrfields[K] = *v;
}
template <int K> void getattrcmd(rpgobjset *s)
{
    RPGSET(s);
    setresultint(s->current()->*rpgattrfields[K]);
}
template <int K> void defstatcmd(rpgobjset *s, int *d, int *m)
{
    RPGSET(s);
    statcurves[K] = { *d, *m };
}
template <int K> void effstatcmd(rpgobjset *s)
{
    RPGSET(s);
    setresultint(stateffect(K, s->current()->statvalue[K]));
}

// the family names live as long as the program: the identifier table keeps the pointers
char familynames[4 * rpgstatcount + 2 * rpgattrcount][24];

template <class F> void reg(const char *name, F fn, const char *sig, rpgobjset *s) { registercontextcommand(name, fn, sig, s); }

template <int... K> void regstats(rpgobjset *s, int base, std::integer_sequence<int, K...>)
{
    ((reg(familynames[base + 2 * K], setstatcmd<K>, "i", s), reg(familynames[base + 2 * K + 1], getstatcmd<K>, "", s)), ...);
}
template <int... K> void regattrs(rpgobjset *s, int base, std::integer_sequence<int, K...>)
{
    ((reg(familynames[base + 2 * K], setattrcmd<K>, "i", s), reg(familynames[base + 2 * K + 1], getattrcmd<K>, "", s)), ...);
}
template <int... K> void regcurves(rpgobjset *s, int base, std::integer_sequence<int, K...>)
{
    ((reg(familynames[base + 2 * K], defstatcmd<K>, "ii", s), reg(familynames[base + 2 * K + 1], effstatcmd<K>, "", s)), ...);
}

void makefamilynames()
{
    static bool made = false;
    if(made) return;
    made = true;
    int n = 0;
    for(int k = 0; k < rpgstatcount; k++)
    {
        formattext(familynames[n++], 24, "r_%s", rpgstatnames[k]);
        formattext(familynames[n++], 24, "r_get_%s", rpgstatnames[k]);
    }
    for(int k = 0; k < rpgattrcount; k++)
    {
        formattext(familynames[n++], 24, "r_%s", rpgattrnames[k]);
        formattext(familynames[n++], 24, "r_get_%s", rpgattrnames[k]);
    }
    for(int k = 0; k < rpgstatcount; k++)
    {
        formattext(familynames[n++], 24, "r_def_%s", rpgstatnames[k]);
        formattext(familynames[n++], 24, "r_eff_%s", rpgstatnames[k]);
    }
}

// ---- the other commands ----

void gettcmd(rpgobjset *s, const char *text)
{
    RPGSET(s);
    result(text);
    printf("Hello rpg %s ", text);
    fflush(stdout);
}

void modelcmd(rpgobjset *s, const char *text)
{
    RPGSET(s);
    s->current()->modelname = s->internname(text);
}
void saycmd(rpgobjset *s, const char *text)
{
    RPGSET(s);
    s->current()->saytext = s->internname(text);
}
void actionusecmd(rpgobjset *s, const char *text)
{
    RPGSET(s);
    s->current()->usescript = s->internname(text);
}
void getnamecmd(rpgobjset *s)
{
    RPGSET(s);
    if(s->current()->objname) result(s->current()->objname);
}

void spawncmd(rpgobjset *s, const char *name)
{
    RPGSET(s);
    s->spawnobject(name);
}

// the flags as a decimal number: leading blanks and a sign, up to the first other character
int readdecimal(const char *text)
{
    long long v = strtoll(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : int(v));
}

void containcmd(rpgobjset *s, const char *flags)
{
    RPGSET(s);
    rpgobj *c = s->current(), *n = s->stackat(1);
    // the links form a tree owned from the player and the world: no cycles, no second owner
    if(c == s->playerobj)
    {
        consolemsg(linekinderror, "r_contain: the player cannot be put into %s", label(n));
        return;
    }
    if(c == n || rpgobjset::isinside(n, c))
    {
        consolemsg(linekinderror, "r_contain: %s cannot be put into itself or into what it holds", label(c));
        return;
    }
    if(c->body)
    {
        consolemsg(linekinderror, "r_contain: %s stands in the world and cannot be put into %s", label(c), label(n));
        return;
    }
    s->detachfromholder(c);
    s->containin(c, n, readdecimal(flags));
}

void popcmd(rpgobjset *s)
{
    RPGSET(s);
    rpgobj *top = s->current();
    s->objstack.remove(0);
    s->objstack.append(top);
}

void swapcmd(rpgobjset *s)
{
    RPGSET(s);
    std::swap(s->objstack.items[0], s->objstack.items[1]);
}

// the new choice, or none when the object already has one with that text
chatchoice *addchoice(rpgobjset *s, const char *text, const char *script)
{
    const char *sc = s->internname(script), *t = s->internname(text);
    rpgobj *c = s->current();
    for(chatchoice *ch = c->chatchoices; ch; ch = ch->next)
        if(!strcmp(ch->choicetext, t)) return nullptr;
    chatchoice *ch = new chatchoice;
    ch->choicetext = t;
    ch->choicescript = sc;
    ch->next = c->chatchoices;
    c->chatchoices = ch;
    return ch;
}

void actioncmd(rpgobjset *s, const char *text, const char *script)
{
    RPGSET(s);
    addchoice(s, text, script);
}

void questcmd(rpgobjset *s, const char *text, const char *script)
{
    RPGSET(s);
    chatchoice *ch = addchoice(s, text, script);
    if(!ch) return;
    rpgobj *c = s->current();
    questentry *q = new questentry;
    // the giver's name outlives map changes, so the quest keeps its own interned copy
    q->questgiver = s->internname(label(c));
    q->questtext = c->saytext;
    q->next = s->questlist;
    s->questlist = q;
    ch->choicequest = q;
    consoleinfo("\f2you have accepted a quest for %s", label(c));
}

rpgobj *findcontent(rpgobj *holder, const char *name)
{
    for(rpgobj *o = holder->contents; o; o = o->nextsibling)
        if(o->objname && !strcmp(o->objname, name)) return o;
    return nullptr;
}

void takecmd(rpgobjset *s, const char *item, const char *yes, const char *no)
{
    RPGSET(s);
    rpgobj *c = s->current(), *player = s->playerobj;
    rpgobj *i = findcontent(player, item);
    if(!i)
    {
        runscript(no);
        return;
    }
    if(i == c || rpgobjset::isinside(c, i))
    {
        consolemsg(linekinderror, "r_take: %s cannot be handed over to itself or to what it holds", label(i));
        return;
    }
    s->detachfromholder(i);
    s->containin(i, c, 0);
    consoleinfo("\f2you hand over a %s", label(i));
    if(s->pendingquest)
    {
        consoleinfo("\f2you finish a quest for %s", s->pendingquest->questgiver ? s->pendingquest->questgiver : "");
        s->pendingquest->questdone = true;
    }
    runscript(yes);
}

void givecmd(rpgobjset *s, const char *item)
{
    RPGSET(s);
    rpgobj *i = findcontent(s->current(), item);
    if(!i) return;
    s->detachfromholder(i);
    consoleinfo("\f2you receive a %s", label(i));
    s->containin(i, s->playerobj, 0);
}

void usecmd(rpgobjset *s)
{
    RPGSET(s);
    rpgobj *c = s->current();
    if(c->usetype)
    {
        consoleinfo("\f2using: %s", label(c));
        s->usingobj = c;
        return;
    }
    s->client.applyitem(*s, c, s->playerobj, s->client.playerbody, true);
}

void applydamagecmd(rpgobjset *s, int *amount)
{
    RPGSET(s);
    rpgobj *victim = s->current(), *attacker = s->stackat(1);
    // both must stand in the world, and the dead take no more damage
    if(!victim->body || !attacker->body || victim->body->lifestate == bodydead) return;
    rpgbody *vb = victim->body;
    vb->target = attacker->body;
    long long burst = 5LL * *amount;
    if(burst > 1000) burst = 1000;
    if(burst > 0) gameservices().burst(3, int(burst), 1000, vb->pos);
    fixedstring text;
    fixedformat(text, "@%d", *amount);
    gameservices().spawntextlabel(vb->pos, text.text, 8, 2000);
    long long hp = (long long)victim->hp - *amount;
    victim->hp = hp > INT_MAX ? INT_MAX : (hp < INT_MIN ? INT_MIN : int(hp));
    if(victim->hp > 0) return;
    victim->hp = 0;
    vb->lifestate = bodydead;
    vb->attacking = false;
    vb->lastaction = s->client.lastgametime;
    victim->windowopened = 0;
    consoleinfo("%s killed: %s", label(attacker), label(victim));
    s->scatterloot(victim);
}
} // namespace

void rpgobjset::registercommands(rpgobjset *s)
{
    makefamilynames();
    reg("r_get_t", gettcmd, "s", s);
    regstats(s, 0, std::make_integer_sequence<int, rpgstatcount>());
    regattrs(s, 2 * rpgstatcount, std::make_integer_sequence<int, rpgattrcount>());
    regcurves(s, 2 * rpgstatcount + 2 * rpgattrcount, std::make_integer_sequence<int, rpgstatcount>());
    reg("r_model", modelcmd, "s", s);
    reg("r_spawn", spawncmd, "s", s);
    reg("r_contain", containcmd, "s", s);
    reg("r_pop", popcmd, "", s);
    reg("r_swap", swapcmd, "", s);
    reg("r_say", saycmd, "s", s);
    reg("r_quest", questcmd, "ss", s);
    reg("r_action", actioncmd, "ss", s);
    reg("r_action_use", actionusecmd, "s", s);
    reg("r_take", takecmd, "sss", s);
    reg("r_give", givecmd, "s", s);
    reg("r_use", usecmd, "", s);
    reg("r_applydamage", applydamagecmd, "i", s);
    reg("r_get_name", getnamecmd, "", s);
}
