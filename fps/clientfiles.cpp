// Files the server sends on channel 2: a coopedit map asked for with getmap, loaded from a temporary
// file that is removed afterwards, and a demo asked for with getdemo, kept in the home folder. A file
// is written only in answer to this client's own request, under a name this client makes, and only
// within the size a transfer may have.
#include <cstdio>
#include "common/files.h"
#include "engine/core/console.h"
#include "engine/world/mapfile.h"
#include "fps/client.h"
#include "fps/demofiles.h"
#include "fps/messages.h"

// the rest of the packet into a new file at path; false when it cannot be created
static bool writerest(const char *path, bytecursor &p)
{
    FILE *f = fopen(path, "wb");
    if(!f) return false;
    int n = p.remaining();
    bool ok = n <= 0 || fwrite(p.data + p.position, 1, (size_t)n, f) == (size_t)n;
    p.position = p.maximum;
    return fclose(f) == 0 && ok;
}

// a file is taken only in answer to the request waiting for it, and only within the size such a file has
static bool acceptfile(bool &pending, const bytecursor &p, int limit, const char *what)
{
    if(!pending)
    {
        consolemsg(lineerrorkind, "received a %s that was not asked for, ignored", what);
        return false;
    }
    pending = false;
    if(p.remaining() <= limit) return true;
    consolemsg(lineerrorkind, "received %s of %d bytes is larger than any %s sent (%d), ignored", what, p.remaining(), what,
               limit);
    return false;
}

void fpsclientcom::receivemap(bytecursor &p)
{
    if(!modeiscoopedit(cl.activemode)) return;
    if(!acceptfile(mappending, p, maxmapsend, "map")) return;
    fixedstring oldname(cl.currentmapname()), name, file, path;
    fixedformat(name, "getmap_%d", cl.framemillis);
    fixedformat(file, "packages/base/%s.ogz", name.text);
    path.copy(locatefile(file.text, "wb"));
    if(!writerest(path.text, p))
    {
        remove(path.text);
        return;
    }
    consoleinfo("received map");
    readmapfile(name.text, oldname.empty() ? nullptr : oldname.text);
    remove(path.text);
}

void fpsclientcom::receivedemo(bytecursor &p)
{
    if(!acceptfile(demopending, p, maxstoreddemo, "demo")) return;
    fixedstring name, path;
    fixedformat(name, "%d.dmo", cl.framemillis);
    path.copy(locatefile(name.text, "wb"));
    if(!writerest(path.text, p)) return;
    consoleinfo("received demo \"%s\"", name.text);
}

void fpsclientcom::readfilepacket(bytecursor &p)
{
    netmessage m;
    if(!readmessage(p, m, dirdown) || (m.type != msgmapdata && m.type != msgdemofile)) return;
    bytecursor file(m.bytes.items, m.bytes.count);
    if(m.type == msgmapdata) receivemap(file);
    else receivedemo(file);
}
