/*
 * Edits one line of typed text and, when it is entered, runs it as a script's action, a "/"
 * command or chat. Key events arrive in commandlinekey, which changes commandbuf and cursorpos,
 * walks the history or starts a completion step. Entering stores the line in the history, closes
 * the command line and then runs a copy. Completion remembers its progress in completionlength and
 * lastcandidate between Tab presses, so whatever edits the text by key has to reset the length.
 * The history and the completion tables own their strings until clearcommandline frees them.
 */
#include "engine/core/commandline.h"
#include "common/files.h"
#include "engine/core/config.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include "engine/core/keys.h"
#include "engine/core/script.h"
#include "engine/platform/clipboard.h"
#include <cstring>

fixedstring commandbuf;
int cursorpos = -1;
char *inputaction = nullptr, *inputprompt = nullptr;
bool commandlineopen = false;
growarray<historyentry *> history;
int historypos = 0;
keyedtable<completionlist *> completionlists(1024);
keyedtable<completionlist *> commandcompletions(1024);
int completionlength = 0;
fixedstring lastcandidate;

static void nokeymode(bool) {}
static constexpr commandlinehooks commandlinehookdefaults = { nokeymode, nokeymode };
commandlinehooks commandlinehook = commandlinehookdefaults;
static int commandlinehookwired =
    wiretable("commandlinehook", &commandlinehook, &commandlinehookdefaults, sizeof(commandlinehook), commandlinehookwiring,
              { WIRINGSLOT(commandlinehooks, unicode), WIRINGSLOT(commandlinehooks, keyrepeat) });

static char *copyornone(const char *text) { return text ? duplicatetext(text) : nullptr; }
// Two missing texts are equal, but a missing text differs from an empty one.
static bool sametext(const char *a, const char *b) { return a == b || (a && b && !strcmp(a, b)); }

// Null closes the line while "" opens it empty. Both ways drop the action and prompt, so a caller
// that still needs them copies them first, and one that sets them does so afterwards.
void opencommandline(const char *text)
{
    commandlineopen = text != nullptr;
    commandlinehook.unicode(commandlineopen);
    // During editing the key repeat is left as it is, so closing the line can't switch it off
    // there.
    if(!keyhook.editing()) commandlinehook.keyrepeat(commandlineopen);
    commandbuf.copy(text ? text : "");
    delete[] inputaction;
    delete[] inputprompt;
    inputaction = inputprompt = nullptr;
    cursorpos = -1;
    // a new line never continues the completion of an old one
    completionlength = 0;
}

bool commandlinetext(fixedstring &out, int &cursor)
{
    if(!commandlineopen)
    {
        out.copy("");
        cursor = -1;
        return false;
    }
    const char *prompt = inputprompt ? inputprompt : ">";
    fixedformat(out, "%s %s", prompt, commandbuf.text);
    // The cursor index skips the prompt and the blank: with prompt ">", text "abc" and cursorpos 1
    // it is 1 + 1 + 1 = 3, the "b" in "> abc".
    cursor = cursorpos >= 0 ? (int)strlen(prompt) + 1 + cursorpos : -1;
    return true;
}

// A missing text becomes "", because passing null on would close the line instead of opening it.
static void saycommand(const char *text) { opencommandline(text ? text : ""); }
static int registeredsaycommand = registercommand("saycommand", saycommand, "C");

static void inputcommand(const char *text, const char *action, const char *prompt)
{
    // Has to come first, since it frees the action and prompt that the next lines set.
    opencommandline(text);
    if(action && action[0]) inputaction = duplicatetext(action);
    if(prompt && prompt[0]) inputprompt = duplicatetext(prompt);
}
static int registeredinputcommand = registercommand("inputcommand", inputcommand, "sss");

void pasteclipboard()
{
    fixedstring clip;
    if(!readclipboard(clip)) return;
    commandbuf.append(clip);
}

// runs an entered line: the script's action with the alias commandbuf, a "/" command, or chat
static void runentered(const char *text, const char *action)
{
    // An action takes the whole text, even one that starts with "/". The alias is set before the
    // script runs so that the script can read it. Without an action, plain text is dropped when
    // there is no active client.
    if(action)
    {
        definealias("commandbuf", duplicatetext(text));
        runscript(action);
    }
    else if(text[0] == '/') runscript(text + 1);
    else if(activeclientcom) activeclientcom->sendchattext(text);
}

// Stops an entry from replaying itself: "/history 0" is stored before it runs, so entry 0 is that
// very line and would call itself without end.
static bool runninghistory = false;

void runhistory(int n)
{
    if(runninghistory || n < 0 || n >= history.count) return;
    // Entries are stored oldest first, so n counts from the end: with 5 entries, 0 is index 4 and
    // 1 is index 3.
    historyentry *h = history[history.count - 1 - n];
    // the entry may be freed by what it runs only at shutdown; copies keep this call independent
    char *text = duplicatetext(h->text), *action = copyornone(h->action);
    runninghistory = true;
    runentered(text, action);
    runninghistory = false;
    delete[] text;
    delete[] action;
}
static void historycmd(int *n) { runhistory(*n); }
static int registeredhistory = registercommand("history", historycmd, "i");

// Copies the entry's strings, so editing the recalled line leaves the history unchanged. A cursor
// beyond the shorter text goes back to the end.
static void restorehistory(historyentry *h)
{
    commandbuf.copy(h->text);
    if(cursorpos >= commandbuf.length()) cursorpos = -1;
    delete[] inputaction;
    delete[] inputprompt;
    inputaction = copyornone(h->action);
    inputprompt = copyornone(h->prompt);
}

static void enterline()
{
    historyentry *last = history.count ? history.last() : nullptr;
    // Only a repeat of the latest entry is left out, and only if text, action and prompt all
    // match; the same text under another action is a new entry.
    if(!last || strcmp(last->text, commandbuf.text) || !sametext(last->action, inputaction) ||
       !sametext(last->prompt, inputprompt))
    {
        historyentry *h = new historyentry;
        h->text = duplicatetext(commandbuf.text);
        h->action = copyornone(inputaction);
        h->prompt = copyornone(inputprompt);
        history.add() = h;
    }
    historypos = history.count;
    // Text and action are copied because closing the line clears both. It is closed before the run
    // so that a script which opens a new line, as inputcommand does, finds it still open
    // afterwards.
    fixedstring text(commandbuf.text);
    char *action = copyornone(inputaction);
    opencommandline(nullptr);
    runentered(text, action);
    delete[] action;
}

static void removechar(int at)
{
    int len = commandbuf.length();
    // Moves the tail with its terminator: removing index 1 of "abcd" moves 3 bytes, "c", "d" and
    // the zero. The index must be below the length.
    memmove(&commandbuf[at], &commandbuf[at + 1], len - at);
}

// Return and Escape act on release, while the other keys act on press. The switch therefore lists
// their presses only to ignore them.
void commandlinekey(int code, bool pressed, int cha)
{
    int len = commandbuf.length();
    if(!pressed)
    {
        // Return on an empty line closes it like Escape: nothing is stored or run, not even a
        // waiting action.
        if(code == keyescape || ((code == keyreturn || code == keykpenter) && !len))
        {
            historypos = history.count;
            opencommandline(nullptr);
        }
        else if(code == keyreturn || code == keykpenter) enterline();
        return;
    }
    switch(code)
    {
        case keyreturn:
        case keykpenter:
        case keyescape: break;
        case keyup:
            // Since historypos equals the count when no entry is shown, the first press gives the
            // latest entry; at index 0 the key does nothing more.
            if(historypos > 0) restorehistory(history[--historypos]);
            break;
        case keydown:
            // Stops at the latest entry and keeps it shown, rather than going on to an empty line.
            if(historypos + 1 < history.count) restorehistory(history[++historypos]);
            break;
        case keyright:
            // Stepping past the last character turns the index into -1, the form the other
            // branches expect for the end: with length 3, 2 becomes 3 and then -1.
            if(cursorpos >= 0 && ++cursorpos >= len) cursorpos = -1;
            break;
        case keyleft:
            if(cursorpos > 0) cursorpos--;
            else if(cursorpos < 0 && len > 0) cursorpos = len - 1;
            break;
        case keyhome:
            if(len) cursorpos = 0;
            break;
        case keyend: cursorpos = -1; break;
        case keydelete:
            if(cursorpos >= 0 && cursorpos < len)
            {
                removechar(cursorpos);
                // Here len is still the old length. Deleting the "c" of "abc" at cursor 2 leaves
                // "ab", and 2 >= 2 puts the cursor at the end.
                if(cursorpos >= len - 1) cursorpos = -1;
            }
            completionlength = 0;
            break;
        case keybackspace:
            if(cursorpos < 0)
            {
                if(len) commandbuf[len - 1] = '\0';
            }
            else if(cursorpos > 0) removechar(--cursorpos);
            completionlength = 0;
            break;
        case keytab:
            // A line with an action holds an answer, not a command, and completion would put a "/"
            // in front of it.
            if(!inputaction)
            {
                completecommand(commandbuf);
                if(cursorpos >= commandbuf.length()) cursorpos = -1;
            }
            break;
        default:
            if((code == 'v' || code == 'V') && keyhook.controlheld())
            {
                pasteclipboard();
                break;
            }
            completionlength = 0;
            // printable characters only: control codes (Escape's 27 and the like) never enter the text
            if(cha >= 32 && cha != 127 && cha < 256 && len < fixedstringsize - 1)
            {
                if(cursorpos < 0)
                {
                    commandbuf[len] = (char)cha;
                    commandbuf[len + 1] = '\0';
                }
                else
                {
                    // Makes room by moving the tail and its terminator: "b" typed at cursor 1 of
                    // "ac" moves 2 bytes and gives "abc", with the cursor still on "c". The length
                    // test above keeps a byte free for this.
                    memmove(&commandbuf[cursorpos + 1], &commandbuf[cursorpos], len - cursorpos + 1);
                    commandbuf[cursorpos++] = (char)cha;
                }
            }
            break;
    }
}

// Keeps the identifier's own name pointer, not a copy, so the gathered names are valid only as
// long as the identifiers are.
static void collectname(ident &id, void *data) { ((growarray<const char *> *)data)->add() = id.name; }

// the smallest candidate in byte order that starts with typed and comes after lastcandidate
static const char *nextcandidate(const char *const *names, int count, const char *typed, int typedlen)
{
    const char *best = nullptr;
    for(int i = 0; i < count; i++)
    {
        const char *c = names[i];
        if(strncmp(c, typed, typedlen)) continue;
        // Being strictly greater moves each Tab one step on without sorting the names. With "map",
        // "mapmodel" and "say", typing "ma" gives "map", then "mapmodel", then null.
        if(!lastcandidate.empty() && strcmp(c, lastcandidate) <= 0) continue;
        if(!best || strcmp(c, best) < 0) best = c;
    }
    return best;
}

void completecommand(fixedstring &buf)
{
    if(buf[0] != '/')
    {
        fixedstring slashed("/");
        slashed.append(buf);
        buf.copy(slashed);
    }
    // The first Tab fixes how much was typed, not counting the "/": "/ma" gives 2. Later presses
    // still match on "ma", although the text by then holds a whole candidate.
    if(!completionlength)
    {
        completionlength = buf.length() - 1;
        lastcandidate.copy("");
    }
    const char *blank = strchr(buf.text, ' ');
    completionlist *list = nullptr;
    if(blank)
    {
        fixedstring command;
        // The size counts the terminator: in "/map fo" the blank is at index 4, so 4 bytes hold
        // "map" and its zero.
        copytext(command.text, buf.text + 1, (int)(blank - buf.text));
        completionlist **found = commandcompletions.find(command);
        // A removed completion is stored as a null list and is treated like a command that never
        // had one.
        if(found) list = *found;
    }
    fixedstring prefix, typed;
    const char *candidate;
    if(list)
    {
        // The folder is read at the first Tab that needs it, and again only while it has yielded
        // no names; files added later don't appear.
        if(list->type == completefiles && list->entries.empty()) scanallfolders(list->source, list->extension, list->entries);
        int blankpos = (int)(blank - buf.text);
        // One count leaves out the "/" and the other the blank, so the difference is exact: "/map
        // fo" has completionlength 6 and blankpos 4, which leaves the 2 characters "fo".
        int typedlen = completionlength - blankpos;
        if(typedlen < 0) typedlen = 0;
        copytext(prefix.text, buf.text, blankpos + 2);
        copytext(typed.text, blank + 1, typedlen + 1);
        candidate = nextcandidate(list->entries.items, list->entries.count, typed, typed.length());
    }
    else
    {
        growarray<const char *> names;
        walkidents(collectname, &names);
        prefix.copy("/");
        copytext(typed.text, buf.text + 1, completionlength + 1);
        candidate = nextcandidate(names.items, names.count, typed, typed.length());
    }
    // After the last match one Tab leaves the text alone; clearing lastcandidate makes the next
    // one begin again with the first match.
    if(!candidate)
    {
        lastcandidate.copy("");
        return;
    }
    lastcandidate.copy(candidate);
    buf.copy(prefix);
    buf.append(lastcandidate);
}

static bool samelist(const completionlist *l, int type, const char *source, const char *extension)
{
    return l->type == type && !strcmp(l->source, source) && sametext(l->extension, extension);
}

void addcompletion(const char *command, int type, const char *source, const char *extension)
{
    if(overridemode)
    {
        consolemsg(linekinderror, "cannot override complete %s", command);
        return;
    }
    completionlist **entry = commandcompletions.find(command);
    if(!source[0])
    {
        // Only the link is cleared. The key stays for later use, and the list stays because other
        // commands may share it.
        if(entry) *entry = nullptr;
        return;
    }
    fixedstring folder(source);
    if(type == completefiles)
    {
        // Trailing separators go, so that "maps/" and "maps" share one list; a single "/" is kept.
        int len = folder.length();
        while(len > 1 && (folder[len - 1] == '/' || folder[len - 1] == '\\')) folder[--len] = '\0';
        // An empty extension or one with "*" means any file and is stored as none.
        if(extension && (!extension[0] || strchr(extension, '*'))) extension = nullptr;
    }
    else extension = nullptr;
    const char *src = type == completefiles ? folder.text : source;
    // the table key tells lists of one source apart by type and extension
    size_t keylen = strlen(src) + (extension ? strlen(extension) : 0) + 4;
    char *key = new char[keylen];
    // The digit, the separator and the terminator need 3 bytes beside the two texts, and keylen
    // allows 4. Type 0 with "cfg" and "maps" takes 10 of 11.
    snprintf(key, keylen, "%d%s\x01%s", type, extension ? extension : "", src);
    completionlist **existing = completionlists.find(key);
    completionlist *list;
    if(existing && samelist(*existing, type, src, extension))
    {
        list = *existing;
        // The shared list already has its own key, so this one is freed.
        delete[] key;
    }
    else
    {
        list = new completionlist;
        list->key = key;
        list->type = type;
        list->source = duplicatetext(src);
        list->extension = copyornone(extension);
        // A fixed list is split at once, while a folder waits for its first use.
        if(type == completelist) splitlistwords(src, list->entries);
        completionlists.store(list->key, list);
    }
    if(entry) *entry = list;
    else commandcompletions.store(duplicatetext(command), list);
}

static void complete(const char *command, const char *folder, const char *extension)
{
    addcompletion(command, completefiles, folder, extension);
}
static void listcomplete(const char *command, const char *list) { addcompletion(command, completelist, list, nullptr); }
static int registeredcomplete = registercommand("complete", complete, "sss");
static int registeredlistcomplete = registercommand("listcomplete", listcomplete, "ss");

void writecompletions(FILE *f)
{
    // Each command gets a line only if its texts would read back the same. Both branches return
    // after writing, so whatever fails a test reaches the warning at the end.
    commandcompletions.walk(
        [f](const char *command, completionlist *list)
        {
            if(!list) return;
            if(list->type == completelist)
            {
                savedform form = savedtextform(list->source);
                if(form != savednone && savednameok(command))
                {
                    fprintf(f, "listcomplete \"%s\" %c%s%c\n", command, savedopen(form), list->source, savedclose(form));
                    return;
                }
            }
            else if(savednameok(command) && savednameok(list->source) && (!list->extension || savednameok(list->extension)))
            {
                // A missing extension is written as "*", which addcompletion turns back into none.
                fprintf(f, "complete \"%s\" \"%s\" \"%s\"\n", command, list->source, list->extension ? list->extension : "*");
                return;
            }
            consolemsg(linekindwarning, "not saving the completion of %s: its text would not read back unchanged", command);
        });
}

void clearcommandline()
{
    for(historyentry *h : history)
    {
        delete[] h->text;
        delete[] h->action;
        delete[] h->prompt;
        delete h;
    }
    history.release();
    historypos = 0;
    // Only the names are freed here, since several commands can point to one list and it would be
    // freed twice. The keys dangle until the clear that follows.
    commandcompletions.walk([](const char *command, completionlist *) { delete[] command; });
    commandcompletions.clear();
    completionlists.walk(
        [](const char *, completionlist *list)
        {
            list->entries.deletearrays();
            list->entries.release();
            delete[] list->source;
            delete[] list->extension;
            // This string is also the table's key, so the table must not be searched again before
            // it is cleared.
            delete[] list->key;
            delete list;
        });
    completionlists.clear();
    delete[] inputaction;
    delete[] inputprompt;
    // Null pointers and empty tables make a second call harmless, such as the one at exit after an
    // explicit shutdown.
    inputaction = inputprompt = nullptr;
    completionlength = 0;
}

// Defined after the tables and the history, this object is destroyed before them, so they still
// exist when its destructor empties them.
static struct commandlinerelease
{
    ~commandlinerelease() { clearcommandline(); }
} releaseatexit;
