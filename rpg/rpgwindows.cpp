// The windows of the rpg world: an object's own window (a creature's say text, dialogue choices and
// trade pages; a thing's worth with "take" and "use"), the player window and the stat lines.
//
// The GUI builds every window twice a frame, once to lay it out and once to draw it; clicks are acted
// on in the drawing pass only, so that an object taken or used up by a click is not touched again
// in the same frame. Dialogue scripts and use scripts may delete any object, so a builder that runs
// one holds what it still needs through watches.
#include "rpg/rpgwindows.h"
#include <climits>
#include <cstdarg>
#include <cstring>
#include "common/fixedstring.h"
#include "engine/core/console.h"
#include "engine/core/script.h"

namespace
{
const int white = 0xFFFFFF, grey = 0xAAAAAA, saycolour = 0xDDFFDD, pagecolour = 0x0FFFFF, attrcolour = 0xFFAAAA;

int addgold(int a, long long b)
{
    long long v = (long long)a + b;
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : int(v));
}

const char *nameof(const rpgobj *o) { return o && o->objname ? o->objname : ""; }

// the text of an item, formatted into 260 characters
struct itemtext : fixedstring
{
    itemtext(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, fmt);
        fixedformatv(*this, fmt, args);
        va_end(args);
    }
};

// A window's longer texts (what a creature says, a quest) are broken at spaces into lines of at most
// this many characters, so that a window above a character stays narrow enough to stand in the view;
// a word longer than a line is cut
const int wraplength = 36;

// the text as text items of at most wraplength characters each ("\f" and the colour letter after it
// take no room), broken after the last space that fits; the icon goes with the first line only
void wrappedtext(g3d_gui &g, const char *text, int colour, const char *icon)
{
    const char *p = text;
    while(*p == ' ') p++;
    do {
        int shown = 0;
        const char *end = p, *lastspace = nullptr;
        for(const char *q = p; *q && *q != '\n'; q++)
        {
            if(*q == '\f' && q[1])
            {
                q++;
                end = q + 1;
                continue;
            }
            if(*q == ' ') lastspace = q;
            if(++shown > wraplength) break;
            end = q + 1;
        }
        if(*end && *end != '\n' && *end != ' ' && lastspace && lastspace > p) end = lastspace;
        fixedstring line;
        size_t n = size_t(end - p) < sizeof(line.text) - 1 ? size_t(end - p) : sizeof(line.text) - 1;
        memcpy(line.text, p, n);
        line.text[n] = '\0';
        g.textitem(line.text, colour, icon);
        icon = nullptr;
        p = end;
        if(*p == '\n') p++;
        while(*p == ' ') p++;
    } while(*p);
}

// a button; true when clicked in the drawing pass
bool button(g3d_gui &g, bool layout, const char *icon, const char *text)
{
    return (g.buttonitem(text, white, icon) & guirelease) && !layout;
}

// a dialogue choice clicked: its script runs with the speaker current and the player at 1 and 2
void choose(rpgobjset &set, rpgobj *speaker, chatchoice *c)
{
    set.pendingquest = c->choicequest;
    if(c->choicescript && c->choicescript[0])
    {
        rpgobjwatch w(set, speaker);
        set.pushobj(set.playerobj);
        set.pushobj(set.playerobj);
        set.pushobj(speaker);
        runscript(c->choicescript);
        // the speaker's choices live as long as the speaker
        if(w.alive()) c->chosen = true;
    }
    set.pendingquest = nullptr;
}

bool hasgoods(const rpgobj *o)
{
    for(const rpgobj *c = o->contents; c; c = c->nextsibling)
        if(c->containflags & containforsale) return true;
    return false;
}

// a ware changes hands: out of the seller's contents, first of the buyer's with the flags
void handover(rpgobjset &set, rpgobj *item, rpgobj *buyer, int flags)
{
    set.detachfromholder(item);
    set.containin(item, buyer, flags);
}
} // namespace

// the choices of a chain oldest first: for a choice, first the older ones behind it, then itself.
// Returns false when a clicked choice's script deleted the speaker (the window must end).
static bool listchatchoices(rpgobj *o, g3d_gui &g, bool layout, chatchoice *first)
{
    growarray<chatchoice *> chain;
    for(chatchoice *c = first; c; c = c->next) chain.append(c);
    rpgobjwatch self(*o->objset, o);
    for(int i = chain.length() - 1; i >= 0; i--)
    {
        chatchoice *c = chain[i];
        if(!(g.buttonitem(c->choicetext ? c->choicetext : "", c->chosen ? grey : white, "chat") & guirelease) || layout) continue;
        choose(*o->objset, o, c);
        if(!self.alive()) return false;
    }
    return true;
}

void rpgobj::fillwindow(g3d_gui &g, bool layout)
{
    rpgobjset &set = *objset;
    rpgobj *player = set.playerobj;
    g.beginwindow(windowopened, 0.015f, &windowtab, true);
    if(trademode == 0)
    {
        g.newtab(nameof(this), white);
        if(saytext) wrappedtext(g, saytext, saycolour, nullptr);
        if(!listchatchoices(this, g, layout, chatchoices))
        {
            g.endwindow();
            return;
        }
        if(ai != 0)
        {
            if(hasgoods(this))
            {
                if(button(g, layout, "coins", "buy")) trademode = 1;
                if(button(g, layout, "coins", "sell")) trademode = 2;
            }
        }
        else
        {
            g.textitem(itemtext("worth %d", worth), grey, "coins");
            if(button(g, layout, "hand", "take") && player && this != player)
            {
                consoleinfo("\f2you take a %s (worth %d gold)", nameof(this), worth);
                set.removefromworld(this);
                if(set.pointedobj == this) set.pointedobj = nullptr;
                set.detachfromholder(this);
                set.containin(this, player, 0);
            }
            if(usetype == 0 && button(g, layout, "hand", "use"))
            {
                rpgobjwatch self(set, this);
                set.client.applyitem(set, this, player, set.client.playerbody, true);
                if(!self.alive())
                {
                    // its last use: nothing of the object may be touched again
                    g.endwindow();
                    return;
                }
            }
        }
    }
    else if(trademode == 1 && player)
    {
        g.newtab(itemtext("buying from: %s", nameof(this)), white);
        // the list as it stood: the successor is read before a click moves an item
        for(rpgobj *item = contents, *next; item; item = next)
        {
            next = item->nextsibling;
            if(!(item->containflags & containforsale)) continue;
            int price = item->worth;
            if(!button(g, layout, "coins", itemtext("%s (%d)", nameof(item), price))) continue;
            if(price > player->gold)
            {
                consoleinfo("\f2you cannot afford this item!");
                continue;
            }
            consoleinfo("\f2you bought %s for %d gold", nameof(item), price);
            player->gold = addgold(player->gold, -(long long)price);
            gold = addgold(gold, price);
            handover(set, item, player, containstats);
        }
        g.textitem(itemtext("you have %d gold", player->gold), grey, "info");
        if(button(g, layout, "coins", "done buying")) trademode = 0;
    }
    else if(trademode == 2 && player)
    {
        g.newtab(itemtext("selling to: %s", nameof(this)), white);
        for(rpgobj *item = player->contents, *next; item; item = next)
        {
            next = item->nextsibling;
            int price = item->worth / 2;
            if(!button(g, layout, "coins", itemtext("%s (%d)", nameof(item), price))) continue;
            if(price > gold) consoleinfo("\f2%s cannot afford to buy %s from you!", nameof(this), nameof(item));
            // a price of 0 (or a negative worth) cannot be sold for
            else if(price <= 0) consoleinfo("\f2you cannot sell %s", nameof(item));
            else
            {
                consoleinfo("\f2you sold %s for %d gold", nameof(item), price);
                player->gold = addgold(player->gold, price);
                gold = addgold(gold, -(long long)price);
                handover(set, item, this, containforsale);
            }
        }
        g.textitem(itemtext("you have %d gold", player->gold), grey, "info");
        if(button(g, layout, "coins", "done selling")) trademode = 0;
    }
    g.endwindow();
}

void showstatlines(const rpgstats &s, g3d_gui &g)
{
    for(int k = 0; k < rpgstatcount; k++)
    {
        int v = s.statvalue[k];
        if(v) g.textitem(itemtext("%s: %d => %d%%", rpgstatnames[k], v, stateffect(k, v)), white, "info");
    }
    for(int k = 0; k < rpgattrcount; k++)
    {
        int v = s.*rpgattrfields[k];
        if(v) g.textitem(itemtext("%s: %d", rpgattrnames[k], v), attrcolour, "info");
    }
}

static void questlines(rpgobjset &set, g3d_gui &g, bool done)
{
    for(questentry *q = set.questlist; q; q = q->next)
        if(q->questdone == done)
            wrappedtext(g, itemtext("%s: %s", q->questgiver ? q->questgiver : "", q->questtext ? q->questtext : ""), grey,
                        "info");
}

void fillplayerwindow(rpgobjset &set, g3d_gui &g, bool layout, int opened, int *tab, int page)
{
    rpgobj *player = set.playerobj;
    g.beginwindow(opened, 0.03f, tab, true);
    if(!player)
    {
        g.endwindow();
        return;
    }
    if(page == playerpagestats)
    {
        g.newtab("stats", pagecolour);
        showstatlines(*player, g);
    }
    else if(page == playerpagequests)
    {
        g.newtab("active quests", pagecolour);
        questlines(set, g, false);
        g.newtab("completed quests", pagecolour);
        questlines(set, g, true);
    }
    else
    {
        g.newtab("inventory", pagecolour);
        rpgobjwatch self(set, player);
        for(rpgobj *item = player->contents; item;)
        {
            // the successor is held before a click, since a use may delete the item (or others)
            rpgobjwatch next(set, item->nextsibling);
            bool clicked = button(g, layout, "coins", itemtext("%s (%d)", nameof(item), item->worth / 2));
            if(clicked && item->usetype != 0)
            {
                consoleinfo("\f2using: %s", nameof(item));
                set.usingobj = item;
            }
            else if(clicked) set.client.applyitem(set, item, player, set.client.playerbody, true);
            if(!self.alive())
            {
                g.endwindow();
                return;
            }
            // a use that deleted the successor ends the list for this frame
            if(!next.alive() || next.obj->holder != player) break;
            item = next.obj;
        }
        g.textitem(itemtext("you have %d gold", player->gold), grey, "info");
    }
    g.endwindow();
}
