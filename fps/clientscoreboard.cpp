// The score table: players grouped by team, sorted, and laid out as a GUI window.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include "engine/core/clocks.h"
#include "engine/core/ident.h"
#include "fps/client.h"

// Players come before spectators. Players are ordered by frags and then by name, spectators by
// name alone. findwinners relies on the frag order to cut its list after the leaders.
bool scoreorderbefore(const fpsactor *a, const fpsactor *b)
{
    bool as = a->lifestate == bodyspectator, bs = b->lifestate == bodyspectator;
    if(as != bs) return bs;
    if(!as && a->frags != b->frags) return a->frags > b->frags;
    return strcmp(a->name.text, b->name.text) < 0;
}

// Orders the groups of the table: named teams before the group without a team, then the higher
// score, the larger group and finally the name.
static bool groupbefore(const scoregroup *a, const scoregroup *b)
{
    // The negations compare only whether each name is null, not the pointers themselves.
    if(!a->team != !b->team) return a->team != nullptr;
    if(a->score != b->score) return a->score > b->score;
    if(a->players.length() != b->players.length()) return a->players.length() > b->players.length();
    // Both names are null here. Such groups count as equal, and the test keeps strcmp from being
    // given a null pointer.
    if(!a->team) return false;
    return strcmp(a->team, b->team) < 0;
}

// The range test needs the capture modes to keep consecutive numbers from modecapture to
// modecaptureregen.
static bool iscapturemode(int m) { return m >= modecapture && m <= modecaptureregen; }
static bool isctfmode(int m) { return m == modectf || m == modeinstactf; }

static void showscoresthunk(void *p, int *down) { ((fpsscoreboard *)p)->showscores(*down != 0); }

fpsscoreboard::fpsscoreboard(fpsclient &owner) : cl(owner)
{
    registerintvar("scoreboard2d", 0, 1, 1, &scoreboard2d, nullptr, identpersist);
    registerintvar("showclientnum", 0, 0, 1, &showclientnum, nullptr, identpersist);
    registerintvar("showpj", 0, 1, 1, &showpj, nullptr, identpersist);
    registerintvar("showping", 0, 1, 1, &showping, nullptr, identpersist);
    registerintvar("showspectators", 0, 1, 1, &showspectators, nullptr, identpersist);
    registerintvar("highlightscore", 0, 1, 1, &highlightscore, nullptr, identpersist);
    registerintvar("showconnecting", 0, 0, 1, &showconnecting, nullptr, identpersist);
    // The command carries this object as its context, and showscoresthunk casts it back to call
    // the method.
    registercontextcommand("showscores", showscoresthunk, "D", this);
}

// The groups are created with new in scoregroupplayers and owned here, so they are deleted before
// the array is released. The spectators are borrowed actors, so only their array goes.
fpsscoreboard::~fpsscoreboard()
{
    scoregroups.deleteobjects();
    scoregroups.release();
    scorespectators.release();
}

void fpsscoreboard::showscores(bool down)
{
    // The origin and start time are taken only when the table goes from hidden to shown. Repeated
    // calls with the key down leave an open window where it is.
    if(down && !cl.scoreboardshown)
    {
        gameservices().menuorigin(origin);
        starttime = realmillis;
    }
    cl.scoreboardshown = down;
}

// Does nothing while the table is hidden. The GUI calls back into fillwindow for the contents, so
// the groups are worked out there and not here.
void fpsscoreboard::queuewindow()
{
    if(cl.scoreboardshown)
        gameservices().queuewindow(this, origin, scoreboard2d ? guiplacealways2d : guiplace2d | guiplacefollow);
}

// Rebuilds the groups and the spectator list from the present players and returns how many groups
// are in use. Only the first n entries of scoregroups are valid afterwards: later ones are left
// from an earlier call and kept for reuse, so callers must go by the returned count and not by the
// array's length.
int fpsscoreboard::scoregroupplayers()
{
    int mode = cl.activemode, n = 0;
    bool teams = modehasteams(mode), capture = iscapturemode(mode), ctf = isctfmode(mode);
    scorespectators.clear();
    for(int k = 0; k < cl.dynentcount(); k++)
    {
        dynbody *b = cl.dynentbyindex(k);
        if(!b || b->bodyrole != bodyplayer) continue;
        fpsactor *d = (fpsactor *)b;
        // A player without a name is left out unless showconnecting is set.
        if(!d->name.text[0] && !showconnecting) continue;
        if(d->lifestate == bodyspectator)
        {
            scorespectators.append(d);
            continue;
        }
        // In a mode without teams, or for an empty team name, the key is null, and all such
        // players share one group.
        const char *team = teams && d->team.text[0] ? d->team.text : nullptr;
        bool taken = false;
        for(int i = 0; i < n; i++)
        {
            scoregroup &g = *scoregroups[i];
            // Skips each group that does not match: a named team needs the same text, and a null
            // team matches only the null group.
            if(team ? !g.team || strcmp(g.team, team) : g.team != nullptr) continue;
            g.players.append(d);
            // Frags are added up only for named teams outside the capture and flag modes, so
            // players with 3 and 5 frags make 8. The capture and flag scores were already complete
            // when the group was made.
            if(g.team && !capture && !ctf) g.score += d->frags;
            taken = true;
        }
        if(taken) continue;
        // A group object from an earlier call is reused when there is one. That is why the team,
        // players and score are all set again below.
        if(n == scoregroups.length()) scoregroups.append(new scoregroup);
        scoregroup &g = *scoregroups[n++];
        g.team = team;
        g.players.clear();
        g.players.append(d);
        if(!team) g.score = 0;
        else if(capture)
        {
            teamscore *found = nullptr;
            for(teamscore &t : cl.capturescores)
                if(!strcmp(t.team.text, team))
                {
                    found = &t;
                    break;
                }
            // A team not yet in the client's capture scores gets a new row there, so building the
            // table can add to shared state. The pointer to the new row is used at once, before a
            // later append could move the array.
            if(!found)
            {
                found = &cl.capturescores.append(teamscore());
                found->team.copy(team);
            }
            g.score = found->score;
        }
        else if(ctf)
        {
            // A flag team's score is the sum over the flags that carry its index.
            int index = flagteamindex(team);
            g.score = 0;
            for(const clientctfflag &f : cl.ctfmode.flags)
                if(f.team == index) g.score += f.score;
        }
        else g.score = d->frags;
    }
    for(int i = 0; i < n; i++)
    {
        growarray<fpsactor *> &p = scoregroups[i]->players;
        std::stable_sort(p.begin(), p.end(), scoreorderbefore);
    }
    std::stable_sort(scorespectators.begin(), scorespectators.end(), scoreorderbefore);
    // Only the groups in use are sorted. Including the leftovers would mix old groups into the
    // first n.
    std::stable_sort(scoregroups.begin(), scoregroups.begin() + n, groupbefore);
    return n;
}

// textitemf of the GUI, formatted here so that this headless client needs only the interface
static void textline(g3d_gui &g, int colour, const char *icon, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
// Text longer than 259 characters is cut by vsnprintf, which keeps the last byte for the
// terminator.
static void textline(g3d_gui &g, int colour, const char *icon, const char *fmt, ...)
{
    char text[260];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    g.textitem(text, colour, icon);
}

// The privilege colours go before the grey of a dead player, so a dead admin stays orange.
static int namecolour(const fpsactor *d, bool deadgrey)
{
    if(d->privilege == privadmin) return 0xff8000;
    if(d->privilege == privmaster) return 0x40ff80;
    return deadgrey && d->lifestate == bodydead ? 0x606060 : 0xffffdd;
}

// Lays out the header, then the groups two to a row, then the spectators. Each list opened must be
// closed on the same path, so the conditions around openlist and closelist have to stay paired.
void fpsscoreboard::fillwindow(g3d_gui &g, bool layout)
{
    (void)layout;
    int mode = cl.activemode;
    // A demo counts as multiplayer, so its table also has the lag and ping columns.
    bool multiplayer = cl.clientcom.remote || cl.clientcom.demoplayback;
    g.beginwindow(starttime, 0.03f, nullptr, false);

    fixedstring header;
    const char *map = cl.currentmapname();
    fixedformat(header, "%s: %s", modetitle(mode), map && map[0] ? map : "[new map]");
    // A negative minutesleft adds nothing to the header, 0 adds ", intermission" and 1 adds ", 1
    // minute remaining". Mode 0 shows the time only in multiplayer.
    if((mode >= 2 || (mode == 0 && multiplayer)) && cl.minutesleft >= 0)
    {
        if(!cl.minutesleft) header.append(", intermission");
        else
        {
            fixedstring rest;
            fixedformat(rest, ", %d %s remaining", cl.minutesleft, cl.minutesleft == 1 ? "minute" : "minutes");
            header.append(rest.text);
        }
    }
    g.textitem(header.text, 0xffff80, "server");

    const playermodeldef &pm = cl.currentplayermodel();
    bool teams = modehasteams(mode), capture = iscapturemode(mode), ctf = isctfmode(mode);
    // A local player with any privilege above none sees the client numbers even with the setting
    // off.
    bool showcn = showclientnum || cl.localactor->privilege > privnone;
    int n = scoregroupplayers();
    // The backdrops are narrower when two groups can stand side by side.
    int width = n >= 2 ? 3 : 5;
    for(int k = 0; k < n; k++)
    {
        // An even group opens a row and the next one joins it. With three groups, 0 and 1 share a
        // row and 2 has its own; the end of the loop closes the rows to match.
        if(!(k & 1)) g.openlist();
        scoregroup &sg = *scoregroups[k];
        bool teamgroup = sg.team && teams;
        bool ownteam = teamgroup && !strcmp(sg.team, cl.localactor->team.text);
        const char *icon = !teamgroup ? pm.icons[0] : ownteam ? pm.icons[1] : pm.icons[2];
        int colour = ownteam ? 0x3030c0 : 0xc03030;

        // The third of these lists is the icon column, closed right after the icons. The outer two
        // stay open until the end of the group.
        g.openlist();
        g.openlist();
        g.openlist();
        if(teamgroup)
        {
            g.openlist();
            g.backdrop(colour, width, 0);
            g.padacross(1);
            g.closelist();
        }
        // An empty heading keeps the icons level with the rows of the other columns, which start
        // with a title.
        g.textitem("", 0, "server");
        // Each column walks sg.players separately, so the list must not change between them or the
        // rows would no longer line up.
        for(fpsactor *d : sg.players)
        {
            bool highlight = d == cl.localactor && highlightscore && multiplayer;
            // The extra list exists only to hold the backdrop, so it is closed under the same test
            // below.
            if(highlight)
            {
                g.openlist();
                g.backdrop(0x808080, width, 0);
            }
            const char *rowicon = icon;
            // the assassin's own view: its targets red, its hunters without a team colour, the rest blue
            if(modehastargets(mode))
                rowicon = cl.assassinmode.istarget(d) ? pm.icons[2] : cl.assassinmode.ishunter(d) ? pm.icons[0] : pm.icons[1];
            g.textitem("", 0, rowicon);
            if(highlight) g.closelist();
        }
        g.closelist();

        if(teamgroup)
        {
            // A team group has two more lists, one around the score line and one for the columns
            // under it. Both are closed after the last column.
            g.openlist();
            // A capture score of 10000 or more is shown as a win instead of a number.
            if(capture && sg.score >= 10000) textline(g, 0xffff80, nullptr, "%s: WIN", sg.team);
            else textline(g, 0xffff80, nullptr, "%s: %d", sg.team, sg.score);
            g.openlist();
        }
        // The capture and flag modes score by team, so they have no frags column.
        if(!capture && !ctf)
        {
            g.openlist();
            g.padacross(7);
            g.textitem("frags", 0xffff80);
            for(fpsactor *d : sg.players) textline(g, 0xffffdd, nullptr, "%d", d->frags);
            g.closelist();
        }
        if(multiplayer)
        {
            if(showpj)
            {
                g.openlist();
                g.padacross(6);
                g.textitem("pj", 0xffff80);
                for(fpsactor *d : sg.players)
                {
                    // A lagged player shows LAG in place of the packet lag figure.
                    if(d->lifestate == bodylagged) g.textitem("LAG", 0xffffdd);
                    else textline(g, 0xffffdd, nullptr, "%d", d->packetlag);
                }
                g.closelist();
            }
            if(showping)
            {
                g.openlist();
                g.textitem("ping", 0xffff80);
                g.padacross(6);
                for(fpsactor *d : sg.players) textline(g, 0xffffdd, nullptr, "%d", d->ping);
                g.closelist();
            }
        }
        g.openlist();
        g.textitem("name", 0xffff80);
        for(fpsactor *d : sg.players) g.textitem(cl.displayname(d), namecolour(d, true));
        g.closelist();
        if(showcn)
        {
            g.padalong(1);
            g.openlist();
            g.textitem("cn", 0xffff80);
            for(fpsactor *d : sg.players) textline(g, 0xffffdd, nullptr, "%d", d->clientnum);
            g.closelist();
        }
        if(teamgroup)
        {
            g.closelist();
            g.closelist();
        }
        g.closelist();
        g.closelist();
        // The row ends after an odd group or after the last one. Otherwise a gap is left for the
        // neighbour that follows.
        if(k + 1 < n && !((k + 1) & 1)) g.closelist();
        else if(k + 1 < n) g.padalong(2);
        else g.closelist();
    }

    if(showspectators && scorespectators.length())
    {
        // Without client numbers the names run three to a row; with them the spectators form two
        // columns, names and numbers.
        if(!showcn)
        {
            textline(g, 0xffff80, "server", "%d spectator%s", scorespectators.length(), scorespectators.length() == 1 ? "" : "s");
            for(int i = 0; i < scorespectators.length(); i++)
            {
                fpsactor *d = scorespectators[i];
                // Five spectators make rows of three and two: lists open at i = 0 and 3 and close
                // at i = 2 and 4, the last because the list ends.
                if(i % 3 == 0)
                {
                    g.openlist();
                    g.textitem("", 0xffffdd, pm.icons[0]);
                }
                else g.padalong(1);
                bool highlight = d == cl.localactor && highlightscore;
                if(highlight)
                {
                    g.openlist();
                    g.backdrop(0x808080, 0, 0);
                }
                g.textitem(cl.displayname(d), namecolour(d, false));
                if(highlight) g.closelist();
                if(i % 3 == 2 || i + 1 == scorespectators.length()) g.closelist();
            }
        }
        else
        {
            // The outer list sets the name column and the number column side by side; both walk
            // the spectators in the same order.
            g.openlist();
            g.openlist();
            g.textitem("spectator", 0xffff80, "server");
            for(fpsactor *d : scorespectators)
            {
                bool highlight = d == cl.localactor && highlightscore;
                if(highlight)
                {
                    g.openlist();
                    g.backdrop(0x808080, 3, 0);
                }
                g.textitem(cl.displayname(d), 0xffffdd, pm.icons[0]);
                if(highlight) g.closelist();
            }
            g.closelist();
            g.padalong(1);
            g.openlist();
            g.textitem("cn", 0xffff80);
            for(fpsactor *d : scorespectators) textline(g, 0xffffdd, nullptr, "%d", d->clientnum);
            g.closelist();
            g.closelist();
        }
    }
    g.endwindow();
}
