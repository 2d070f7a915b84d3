// The fps server's answers on the status socket: the basic reply the server browser lists, and the
// extended replies (uptime, player statistics, team scores); and the master location it falls back on.
#include "fps/server.h"
#include <cstdlib>
#include <cstring>
#include "common/packet.h"
#include "engine/net/serverhost.h"

// Answers one status query with one or more datagrams. fpsserver::answerstatusquery reads the
// first integer of the request: anything but 0 gets the basic reply, while 0 is followed by a
// selector for uptime, player statistics or team scores. The writers append to a reply cursor that
// already carries the request, and fpsstatussend sends each finished datagram. Player statistics
// reuse that one cursor for several datagrams.
void (*fpsstatussend)(bytecursor &reply) = sendstatusreply;
bool (*fpsstatusmore)() = chargestatusreply;

namespace
{
enum
{
    extendedqueryrev = 103
};

void writebasicreply(fpsserver &s, bytecursor &r)
{
    writepackedint(r, s.clients.length());
    writepackedint(r, 5);
    writepackedint(r, netprotocolrev);
    writepackedint(r, s.gamemode);
    writepackedint(r, s.minutesleft);
    writepackedint(r, serverclientlimit);
    writepackedint(r, s.servermastermode);
    writepackedstring(s.mapname, r);
    writepackedstring(s.serverdesc, r);
}

void writeplayerstats(playerrecord *ci, bytecursor &r)
{
    writepackedint(r, -11);
    writepackedint(r, ci->cn);
    writepackedstring(ci->name, r);
    writepackedstring(ci->team, r);
    writepackedint(r, ci->frags);
    writepackedint(r, ci->deaths);
    writepackedint(r, ci->teamkills);
    // Damage dealt as a percentage of damage fired. The floor of 1 avoids a division by zero for a
    // player who has not fired, and 64 bits keep the product from overflowing: 150 dealt of 400
    // fired gives 37.
    long long fired = ci->shotdamage < 1 ? 1 : ci->shotdamage;
    writepackedint(r, (int)((long long)ci->damagedealt * 100 / fired));
    writepackedint(r, ci->combat.health);
    writepackedint(r, ci->combat.armour);
    writepackedint(r, ci->combat.selectedweapon);
    writepackedint(r, ci->privilege);
    writepackedint(r, ci->state);
    // the three address bytes keep their place in the layout, but no address leaves the server
    for(int i = 0; i < 3; i++) r.put(0);
}

struct teamtally
{
    const char *team;
    int score;
};

// Teams match by text, but the tally keeps only the caller's pointer, so the names have to outlive
// it. Adding a score of 0 still lists a team not seen before.
void addscore(growarray<teamtally> &scores, const char *team, int score)
{
    for(teamtally &t : scores)
        if(!strcmp(t.team, team))
        {
            t.score += score;
            return;
        }
    scores.append(teamtally{ team, score });
}

void writeteamscores(fpsserver &s, bytecursor &r)
{
    bool teams = modehasteams(s.gamemode);
    writepackedint(r, teams ? 0 : 1);
    writepackedint(r, s.gamemode);
    writepackedint(r, s.minutesleft);
    if(!teams) return;
    growarray<teamtally> scores;
    bool bases = modehasbases(s.gamemode);
    if(modehasflags(s.gamemode))
    {
        for(const ctfflag &f : s.ctfmode.flags)
            if(f.team == 1 || f.team == 2) addscore(scores, defaultteams[f.team - 1], f.score);
    }
    else if(bases)
    {
        // the capture rules' team scores first, then every other team in play
        for(const teamscore &t : s.capturemode.scores) addscore(scores, t.team, t.score);
        // The 0 leaves existing totals alone and only brings in teams without a score yet.
        for(playerrecord *ci : s.clients)
            if(!ci->team.empty()) addscore(scores, ci->team, 0);
    }
    else
        for(playerrecord *ci : s.clients)
            if(!ci->team.empty()) addscore(scores, ci->team, ci->frags);
    const growarray<capturebase> &list = s.capturemode.bases;
    for(teamtally &t : scores)
    {
        writepackedstring(t.team, r);
        writepackedint(r, t.score);
        if(!bases)
        {
            writepackedint(r, -1);
            continue;
        }
        // the bases this team owns, then their indices
        int owned = 0;
        // The count precedes the indices in the reply, so the list is walked twice: owners good,
        // evil, good make the entry for good end in 2, 0, 2.
        for(const capturebase &b : list)
            if(!strcmp(b.owner, t.team)) owned++;
        writepackedint(r, owned);
        for(int i = 0; i < list.count; i++)
            if(!strcmp(list[i].owner, t.team)) writepackedint(r, i);
    }
}
} // namespace

void fpsserver::answerstatusquery(bytecursor &request, bytecursor &reply)
{
    if(readpackedint(request) != 0)
    {
        writebasicreply(*this, reply);
        fpsstatussend(reply);
        return;
    }
    int query = readpackedint(request);
    writepackedint(reply, -1);
    writepackedint(reply, extendedqueryrev);
    switch(query)
    {
        // Dividing as unsigned gives no negative uptime if the counter passes INT_MAX, and the
        // quotient fits an int.
        case 0: writepackedint(reply, (int)((unsigned)totalmillis / 1000)); break;
        case 2: writeteamscores(*this, reply); break;
        case 1:
        {
            int n = readpackedint(request);
            playerrecord *asked = nullptr;
            // A negative number asks for every player; an unknown one gets 1 and goes out through
            // the shared send at the end.
            if(n >= 0)
            {
                for(playerrecord *ci : clients)
                    if(ci->cn == n) asked = ci;
                if(!asked)
                {
                    writepackedint(reply, 1);
                    break;
                }
            }
            writepackedint(reply, 0);
            // every datagram starts with the request and the three fields written so far
            int head = reply.position;
            writepackedint(reply, -10);
            if(asked) writepackedint(reply, asked->cn);
            else
                for(playerrecord *ci : clients) writepackedint(reply, ci->cn);
            fpsstatussend(reply);
            for(playerrecord *ci : clients)
            {
                if(asked && ci != asked) continue;
                // each further datagram counts against the sender's share of replies
                if(!fpsstatusmore()) return;
                // Rewinding keeps the request and the -1, revision and 0 after it, and overwrites
                // the number list or the previous player's record.
                reply.position = head;
                reply.flags = 0;
                writeplayerstats(ci, reply);
                fpsstatussend(reply);
            }
            // Returning skips the shared send below, which would send the last datagram a second
            // time.
            return;
        }
        default: writepackedint(reply, 1); break;
    }
    fpsstatussend(reply);
}

const char *fpsserver::fallbackmaster()
{
    // Static, because the returned pointer has to stay valid after the call; the next call
    // rewrites the same buffer.
    static fixedstring location;
    const char *host = getenv("QUILLMARROW_MASTERHOST");
    if(!host || !host[0]) return "";
    fixedformat(location, "%s/masterserver/", host);
    return location.text;
}
