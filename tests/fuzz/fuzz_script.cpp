// Runs arbitrary text through the script executor. Recursion is bounded by the executor, but loops
// may run for ever by design, so inputs that could loop are refused here, not in the engine.
#include "engine/core/script.h"
#include "engine/core/ident.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "common/fixedstring.h"
#include "common/random.h"
#include "engine/world/octree.h"
#include "rpg/objects.h"
#include "engine/core/console.h"
#include "engine/model/model.h"
#include "engine/core/gamemodule.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "fps/client.h"
#include <climits>
#include <unistd.h>
#include <string>
#include <unordered_set>
#include <vector>

static bool isseparator(char c) { return strchr(" \t\r\n;[]()\"@$/", c) != nullptr; }

// could this token name an alias the input defines (not a command or variable, which can't be redefined)?
static bool mayname(const std::string &t)
{
    ident *id = lookupident(t.c_str());
    return !id || id->kind == identalias;
}

// an alias that reaches its own name again could recurse without end, and loops may run on.
// Refused: loops, and once the input can define aliases, any computed word ("(", "@" or "$": a sum
// or a value could name an alias) and any name it uses twice. What is left runs only words written
// in the input, so a call needs its name a second time.
static bool mayrunforever(const std::string &text)
{
    static const char *refused[] = { "while", "loop", "exec", "writecfg", "quit" };
    std::vector<std::string> tokens;
    for(size_t i = 0; i < text.size();)
    {
        if(isseparator(text[i]))
        {
            i++;
            continue;
        }
        size_t j = i;
        while(j < text.size() && !isseparator(text[j])) j++;
        tokens.push_back(text.substr(i, j - i));
        i = j;
    }
    bool defines = false;
    for(const std::string &t : tokens)
    {
        for(const char *r : refused)
            if(t.find(r) != std::string::npos) return true;
        if(t.find('=') != std::string::npos || t == "alias" || t == "push") defines = true;
    }
    if(!defines) return false;
    if(text.find_first_of("(@$") != std::string::npos) return true;
    for(size_t i = 0; i < tokens.size(); i++)
    {
        if(!mayname(tokens[i])) continue;
        for(size_t j = i + 1; j < tokens.size(); j++)
            if(tokens[j] == tokens[i]) return true;
    }
    return false;
}

// the aliases the program starts with and their texts; after an input every other alias was made by
// it and leaves the table, so the next run meets exactly the table this one met
struct startingalias
{
    ident *id;
    std::string text;
};
static std::vector<startingalias> startingaliases;
static std::unordered_set<const ident *> startingidents;

static void notestarting(ident &id, void *)
{
    startingidents.insert(&id);
    if(id.kind == identalias) startingaliases.push_back({ &id, id.content.aliastext ? id.content.aliastext : "" });
}

static void collectmade(ident &id, void *made)
{
    if(id.kind == identalias && !startingidents.count(&id)) ((std::vector<std::string> *)made)->push_back(id.name);
}

// the console prints to standard output: it goes to a file read back after every run
static int capturefd = -1;

static std::string takeoutput()
{
    fflush(stdout);
    std::string out;
    // the file is only rewound, never truncated: what this run wrote ends at the offset
    off_t size = lseek(capturefd, 0, SEEK_CUR);
    if(size > 0)
    {
        out.resize((size_t)size);
        if(pread(capturefd, &out[0], (size_t)size, 0) != size) out.clear();
    }
    lseek(capturefd, 0, SEEK_SET);
    return out;
}

// commands of other parts may keep state of their own that a second run sees; the comparison
// sticks to inputs that use only the script module's commands
static bool usesothercommands(const std::string &text)
{
    static const char *own[] = {
        "push",   "pop",     "alias",    "if",     "exec",       "concat", "result",     "concatword", "format", "at",
        "substr", "listlen", "getalias", "+",      "*",          "-",      "div",        "mod",        "=",      "!=",
        "<",      ">",       "<=",       ">=",     "^",          "!",      "min",        "max",        "&&",     "||",
        "rnd",    "strcmp",  "echo",     "strstr", "strreplace", "sleep",  "clearsleep",
    };
    for(size_t i = 0; i < text.size();)
    {
        if(isseparator(text[i]))
        {
            i++;
            continue;
        }
        size_t j = i;
        while(j < text.size() && !isseparator(text[j])) j++;
        std::string t = text.substr(i, j - i);
        i = j;
        ident *id = lookupident(t.c_str());
        if(!id || (id->kind != identcommand && id->kind != identcontextcmd)) continue;
        bool mine = false;
        for(const char *o : own)
            if(t == o) mine = true;
        if(!mine) return true;
    }
    return false;
}

// every change the input makes is temporary (override mode), so the table can be put back after it
static void putback()
{
    overridemode = false;
    purgesleeps(false);
    restoreoverridden();
    for(startingalias &a : startingaliases)
    {
        while(a.id->stack) popaliasvalue(a.id);
        const char *now = a.id->content.aliastext ? a.id->content.aliastext : "";
        if(a.text != now) definealias(a.id->name, duplicatetext(a.text.c_str()));
    }
    if(identcount() > (int)startingidents.size())
    {
        // a list of this run's own: one kept from run to run frees a name in the run after
        std::vector<std::string> made;
        walkidents(collectmade, &made);
        for(const std::string &name : made) removealias(name.c_str());
    }
    numargs = 0;
}

// runs the text twice; the printed lines and results of both runs
static std::string runtwice(const std::string &text)
{
    std::string log;
    seedrandom(1);
    for(int i = 0; i < 2; i++)
    {
        overridemode = true;
        char *r = evalscript(text.c_str());
        log += takeoutput() + "=> " + (r ? r : "<none>") + "\n";
        delete[] r;
    }
    putback();
    takeoutput();
    return log;
}

// The rpg object world's commands: an input starting with byte 1 runs its further bytes as picks from
// this list, in that order, on a fresh world (the last pick is one frame of the world update)
static const char *const rpgsteps[] = {
    "r_spawn a",
    "r_spawn b",
    "r_contain 1",
    "r_contain 2",
    "r_contain 3",
    "r_contain 0",
    "r_pop",
    "r_swap",
    "r_applydamage 5",
    "r_applydamage 1000",
    "r_applydamage -3",
    "r_use",
    "r_usetype 3",
    "r_usetype 0",
    "r_useamount 1",
    "r_useamount 2",
    "r_maxrange 200",
    "r_ai 2",
    "r_ai 1",
    "r_hp 1",
    "r_action_use [r_swap; r_applydamage 7; r_swap]",
    "r_action_use [r_use]",
    "r_action_use []",
    "r_say hi",
    "r_quest q [r_take a [] []]",
    "r_action x [r_give a]",
    "r_take a [r_pop] [r_swap]",
    "r_give a",
    "r_give b",
    "r_def_maxhp 10 50",
    "r_def_hpregen 0 -1",
    "r_maxhp 100",
    "r_eff_maxhp",
    "r_get_name",
    "r_model m",
    "r_get_t t",
    "r_get_hp",
};
enum
{
    rpgstepcount = sizeof(rpgsteps) / sizeof(rpgsteps[0]) + 1
};
static rpgclientseam rpgseam;
static rpgobjset *rpgworld = nullptr;

static void runrpgsteps(const uint8_t *picks, size_t n)
{
    rpgworld->resetobjectworld();
    for(statcurve &c : statcurves) c = { 0, 0 };
    rpgseam.playerbody->lifestate = bodyalive;
    rpgseam.playerbody->pos = fvec3(512, 512, 600);
    for(size_t i = 0; i < n; i++)
    {
        int k = picks[i] % rpgstepcount;
        if(k == rpgstepcount - 1)
        {
            rpgseam.lastgametime += 10;
            rpgworld->tickobjects(10);
        }
        else delete[] evalscript(rpgsteps[k]);
    }
    putback();
    rpgworld->resetobjectworld();
    takeoutput();
}

// The single-player monsters' script commands: an input starting with byte 2 puts three tagged map
// monsters on a fresh map in mode -2 and runs its further bytes as picks from this list, each with
// arguments from the bytes after it (from a list of edge values, or plain small numbers); the last pick
// is a frame of the monsters' update
static const char *const monstersteps[] = {
    "setstate %d %d %d",
    "ai_set_state %d %d %d %d",
    "ai_get_state",
    "ai_set_gun %d %d",
    "ai_set_freq %d %d",
    "ai_set_rate %d %d",
    "ai_set_speed %d %d",
    "ai_set_health %d %d",
    "ai_set_name %d [a name %d %d]",
    "ai_set_mdlname %d monster/%d/%d",
    "ai_set_vwepname %d vwep/%d/%d",
    "skill %d",
    "killsendsp %d",
    "alias monster_ai_%d [ai_set_state %d %d %d 1]",
    "alias monster_ai_%d [setstate %d %d %d]",
    "endsp",
};
enum
{
    monsterstepcount = sizeof(monstersteps) / sizeof(monstersteps[0]) + 1
};
static fpsclient *monsterclient = nullptr;

static int monsterargument(uint8_t b)
{
    static const int edges[] = { 0, 1, -1, 3, 5, 8, 9, 10, 11, 12, 16, 19999, 20000, 20001, INT_MAX, INT_MIN };
    return b < 32 ? edges[b & 15] : (int)b - 128;
}

static void runmonstersteps(const uint8_t *picks, size_t n)
{
    igameclient *other = activegameclient;
    iclientcom *othercom = activeclientcom;
    icliententities *otherents = activeclientents;
    fpsclient &cl = *monsterclient;
    activegameclient = &cl;
    activeclientcom = &cl.clientcom;
    activeclientents = &cl.entities;
    freshworld(10, true, "");
    const int tags[3] = { 3, 3, 5 };
    for(int i = 0; i < 3; i++)
    {
        worldentity *e = cl.entities.createentity();
        e->type = entmonster;
        e->position = fvec3(400 + 100 * i, 500, 520);
        e->attrib2 = i;
        e->attrib3 = tags[i];
        cl.entities.ents.append(e);
    }
    cl.activemode = modesp;
    cl.framemillis = 10000;
    cl.localactor->pos = fvec3(500, 700, 530);
    cl.monsters.monsterclear(modesp);
    for(size_t i = 0; i < n; i++)
    {
        int k = picks[i] % monsterstepcount;
        if(k == monsterstepcount - 1)
        {
            cl.framemillis += 10;
            cl.monsters.updatemonsters(10);
            continue;
        }
        int a[4] = { 0, 0, 0, 0 };
        for(int j = 0; j < 4 && i + 1 < n; j++) a[j] = monsterargument(picks[++i]);
        char line[160];
        snprintf(line, sizeof(line), monstersteps[k], a[0], a[1], a[2], a[3]);
        delete[] evalscript(line);
    }
    // the monsters and the map go; the next input meets the empty world the others run in
    cl.monsters.monsterclear(0);
    defaultmonstertable(cl.monsters.table);
    cl.monsters.skill = 3;
    cl.monsters.killsendsp = 1;
    cl.clientcom.sendqueue.clear();
    releaseallentities();
    putback();
    freecubearray(octroot);
    octroot = alloccubes(faceempty);
    if(consolelines.length() > 200) clearconsolelines();
    activegameclient = other;
    activeclientcom = othercom;
    activeclientents = otherents;
    takeoutput();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // an empty world for the rpg objects to move in, and the object world with its commands
    freecubearray(octroot);
    octroot = alloccubes(faceempty);
    rpgseam.playerbody = new rpgbody(nullptr, &rpgseam, fvec3(512, 512, 600), 0);
    rpgseam.crosshairpos = fvec3(600, 512, 600);
    rpgworld = new rpgobjset(rpgseam);
    // the fps client with its monster commands, made before the identifiers are noted
    igameclient *rpgclient = activegameclient;
    iclientcom *rpgcom = activeclientcom;
    icliententities *rpgents = activeclientents;
    monsterclient = new fpsclient;
    monsterclient->monsters.monsterclear(modesp);
    activegameclient = rpgclient;
    activeclientcom = rpgcom;
    activeclientents = rpgents;
    // alias calls make arg1.. on first need; made here, a call in one run can't change what "$arg2"
    // prints in the next, so the four runs of an input see the same identifiers
    for(int i = 1; i <= 25; i++)
    {
        char name[8];
        snprintf(name, sizeof(name), "arg%d", i);
        findoraddalias(name);
    }
    // an object placed without a model of its own gets the loot bag's: the model cache keeps it
    // from the first such input on, so it is loaded before the first
    acquiremodel("pallow/moneybag");
    walkidents(notestarting, nullptr);
    // every printed line enters the console's history: the shortest one keeps that cheap
    assignintvar("maxcon", intvarlower("maxcon"), true);
    FILE *f = tmpfile();
    if(!f) return 0;
    capturefd = dup(fileno(f));
    fflush(stdout);
    dup2(capturefd, 1);
    return 0;
}

static void runinput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > 2048) return 0;
    runinput(data, size);
    // the texts this input compiled go from the cache: a run then frees what it made (one that keeps
    // memory is checked for leaks, which costs more than the run) and the next input meets the cache
    // this one met
    forgetcompiledtexts();
    // quests and interned texts outlive a reset of the object world, as they outlive a map in the
    // game: a fresh set frees them (what its player's spawn prints is no run's output)
    if(rpgworld->questlist || rpgworld->namepool.entrycount)
    {
        delete rpgworld;
        rpgworld = new rpgobjset(rpgseam);
        takeoutput();
    }
    return 0;
}

static void runinput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    if(size && data[0] == 1)
    {
        runrpgsteps(data + 1, size - 1);
        return;
    }
    if(size && data[0] == 2)
    {
        runmonstersteps(data + 1, size - 1);
        return;
    }
    text = text.c_str(); // the executor reads up to the first NUL
    if(mayrunforever(text)) return;
    if(usesothercommands(text))
    {
        rpgworld->resetobjectworld();
        runtwice(text);
        rpgworld->resetobjectworld();
        takeoutput();
        return;
    }
    // the plain parser and the compiled texts must agree, run after run
    scriptcaching = false;
    std::string parsed = runtwice(text);
    scriptcaching = true;
    std::string compiled = runtwice(text);
    if(parsed != compiled)
    {
        fprintf(stderr, "compiled run differs\n--- parsed\n%s--- compiled\n%s", parsed.c_str(), compiled.c_str());
        abort();
    }
}
