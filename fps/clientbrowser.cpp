// The fps client's columns of the server browser: seven titled lists, one cell per listed server,
// read from the fps status reply's attributes (protocol, mode, minutes left, client limit, master mode).
#include <cstdarg>
#include <cstdio>
#include "engine/ui/gui.h"
#include "fps/client.h"

// Builds the server list one column at a time: servercolumnbegin opens a gui list under its title,
// servercolumncell adds a button per server and reports a click on it, and servercolumnfinish
// closes the list. Servers on another protocol keep their host name, and the last column says why
// the rest is blank.
const char *const servercolumntitles[7] = { "ping ", "players ", "map ", "mode ", "master ", "host ", "description " };

enum
{
    columntitlecolour = 0xffff80,
    columncellcolour = 0xffffdd,
    servercolumns = 7
};

bool fpsclient::servercolumnbegin(g3d_gui *g, int column)
{
    // Nothing has been opened when this returns false, so servercolumnfinish, which closes a list
    // whatever the column, must only follow a true return.
    if(column < 0 || column >= servercolumns) return false;
    g->openlist();
    g->textitem(servercolumntitles[column], columntitlecolour, column == 0 ? "server" : nullptr);
    g->widehits(true);
    return true;
}

void fpsclient::servercolumnfinish(g3d_gui *g, int)
{
    g->widehits(false);
    g->closelist();
}

// one cell: a button in the cell colour; true on a click
static bool cell(g3d_gui *g, const char *icon, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
static bool cell(g3d_gui *g, const char *icon, const char *fmt, ...)
{
    // vsnprintf cuts longer text to 259 characters plus the terminator.
    char text[260];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return (g->buttonitem(text, columncellcolour, icon) & guirelease) != 0;
}

bool fpsclient::servercolumncell(g3d_gui *g, int column, const char *name, const char *description, const char *map, int ping,
                                 const growarray<int> &attr, int players)
{
    if(column < 0 || column >= servercolumns) return false;
    const char *icon = column == 0 ? "server" : nullptr;
    // The length test must come before attr[0], as a reply may carry no attributes.
    bool current = ping >= 0 && attr.length() > 0 && attr[0] == netprotocolrev;
    if(!current)
    {
        if(column == 5) return cell(g, icon, "%s ", name);
        if(column < 6) return cell(g, icon, " ");
        if(ping < 0) return cell(g, icon, "%s", description);
        // An equal revision can't get here: ping is at least 0, so current would have been true.
        // Not older therefore means newer.
        const char *age = attr.empty() ? "unknown" : attr[0] < netprotocolrev ? "older" : "newer";
        return cell(g, icon, "[%s protocol] ", age);
    }
    switch(column)
    {
        case 0: return cell(g, icon, "%d ", ping);
        case 1:
            // The limit is the fourth attribute; 5 players with a limit of 16 give "5/16 ", a
            // shorter reply just "5 ".
            if(attr.length() > 3) return cell(g, icon, "%d/%d ", players, attr[3]);
            return cell(g, icon, "%d ", players);
        case 2: return cell(g, icon, "%.25s ", map);
        case 3:
        {
            bool known = attr.length() >= 2 && attr[1] >= modefirst && attr[1] <= modelast;
            return cell(g, icon, "%s ", known ? modetitle(attr[1]) : "");
        }
        case 4:
        {
            // The range check guards the table index; a value such as 4 leaves the cell blank.
            bool known = attr.length() >= 5 && attr[4] >= 0 && attr[4] <= 3;
            return cell(g, icon, "%s ", known ? mastermodetitles[attr[4]] : "");
        }
        case 5: return cell(g, icon, "%s ", name);
        default: return cell(g, icon, "%.25s", description);
    }
}
