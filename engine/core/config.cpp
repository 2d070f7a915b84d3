/*
 * Writes the client's settings as script lines, choosing for string values and alias texts a form
 * that survives being read again. The writecfg command finds the path and calls writecfgto, which
 * opens a safefile, writes the sections in a fixed order and returns what finishsafewrite reports.
 * Variables and aliases come from two walks over the same idents, with the open file passed
 * through the walk's data pointer. The bracket scan in blockreadsback decides which form a text
 * gets.
 */
#include "engine/core/config.h"
#include "engine/core/wiring.h"
#include "common/files.h"
#include "common/safewrite.h"
#include "engine/core/commandline.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/core/keys.h"
#include <climits>
#include <cstring>

// A default that does nothing lets writecfgto call the hook without a null check.
static void nocrosshairs(FILE *) {}
void (*savecrosshairshook)(FILE *f) = nocrosshairs;
// the client only: the dedicated server writes no configuration
static int savecrosshairshookwired = wirepointer("savecrosshairshook", &savecrosshairshook, nocrosshairs, wiredclient);

bool blockreadsback(const char *text)
{
    size_t length = strlen(text);
    // the writer puts the closing bracket and a line end after the text
    auto at = [&](size_t i) -> char { return i < length ? text[i] : i == length ? ']' : i == length + 1 ? '\n' : '\0'; };
    // Counts open brackets, starting with the one the writer puts before the text.
    int level = 1;
    for(size_t i = 0;;)
    {
        char c = at(i);
        switch(c)
        {
            case '\0': return false; // never closed
            case '\r': return false; // dropped by the reader
            case '@':
            {
                // A run of at-signs is substituted when it is at least as long as the bracket
                // depth: "@x" fails at level 1, while "[echo @x]" passes because one sign meets
                // level 2.
                int n = 0;
                while(at(i + n) == '@') n++;
                if(n >= level) return false; // would be substituted now
                i += n;
                continue;
            }
            case '"':
                // Brackets and slashes inside quotes do not count, so echo "]" passes. An unclosed
                // quote on the last line swallows the added bracket, and the scan then runs on to
                // '\0' and fails.
                for(i++; at(i) && at(i) != '"' && at(i) != '\r' && at(i) != '\n'; i++) {}
                if(at(i) == '"') i++;
                continue;
            case '/':
                if(at(i + 1) == '/') return false; // a comment would be removed
                break;
            case '[': level++; break;
            case ']':
                // For "a ] b" the level reaches 0 at index 2, not at length 5, so the block would
                // end early.
                if(--level == 0) return i == length; // closed exactly by the added bracket
                break;
            default: break;
        }
        i++;
    }
}

bool savednameok(const char *name) { return !strpbrk(name, "\"\r\n"); }

savedform savedtextform(const char *text)
{
    // The block form is tried first because it can hold quotes and line ends; the quoted form
    // serves texts such as "a ] b", whose brackets do not balance.
    if(blockreadsback(text)) return savedblock;
    if(savednameok(text)) return savedquoted;
    return savednone;
}

savedform savedvalueform(const char *text) { return strcmp(text, "=") ? savedtextform(text) : savednone; }

struct cfgwalk
{
    FILE *f;
};

static void writevariable(ident &id, void *data)
{
    FILE *f = ((cfgwalk *)data)->f;
    if(!(id.flags & identpersist)) return;
    switch(id.kind)
    {
        case identintvar: fprintf(f, "%s %d\n", id.name, *id.storage.intvar); break;
        case identfloatvar: fprintf(f, "%s %f\n", id.name, *id.storage.floatvar); break;
        case identstringvar:
        {
            // A null string is written like an empty one, as name [].
            const char *value = *id.storage.stringvar ? *id.storage.stringvar : "";
            savedform form = savedvalueform(value);
            if(form == savednone)
            {
                consolemsg(linekindwarning, "not saving variable %s: its text would not read back unchanged", id.name);
                break;
            }
            fprintf(f, "%s %c%s%c\n", id.name, savedopen(form), value, savedclose(form));
            break;
        }
        default: break;
    }
}

static void writealias(ident &id, void *data)
{
    FILE *f = ((cfgwalk *)data)->f;
    if(id.kind != identalias || !(id.flags & identpersist) || id.overridestate != INT_MAX) return;
    if(strstr(id.name, "nextmap_")) return;
    const char *text = id.content.text;
    if(!text || !text[0]) return;
    // The line is already an alias definition, so a text of "=" can be kept here, unlike in a
    // variable line.
    savedform form = savedtextform(text);
    if(form == savednone || !savednameok(id.name))
    {
        consolemsg(linekindwarning, "not saving alias %s: its text would not read back unchanged", id.name);
        return;
    }
    fprintf(f, "\"%s\" = %c%s%c\n", id.name, savedopen(form), text, savedclose(form));
}

bool writecfgto(const char *path, const char *defaultsname, const char *autoexecname)
{
    safefile out;
    if(!beginsafewrite(out, path)) return false;
    FILE *f = out.file;
    fprintf(f,
            "// automatically written on exit, DO NOT MODIFY\n// delete this file to have %s overwrite these settings\n// modify "
            "settings in game, or put settings in %s to override anything\n\n",
            defaultsname, autoexecname);
    if(activeclientcom) activeclientcom->saveplayerlines(f);
    fputs("\n", f);
    savecrosshairshook(f);
    cfgwalk walk = { f };
    walkidents(writevariable, &walk);
    fputs("\n", f);
    writebindings(f);
    fputs("\n", f);
    walkidents(writealias, &walk);
    fputs("\n", f);
    writecompletions(f);
    return finishsafewrite(out);
}

void writecfg()
{
    if(!activegameclient) return;
    fixedstring name(cleanpathcopy(activegameclient->configfilename()));
    const char *path = locatefile(name, "w");
    if(!path) return;
    fixedstring located(path);
    writecfgto(located, activegameclient->defaultsfilename(), activegameclient->autoexecfilename());
}
static int registeredwritecfg = registercommand("writecfg", writecfg, "");
