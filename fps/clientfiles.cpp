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

void fpsclientcom::receivemap(bytecursor &p)
{
    if(!modeiscoopedit(cl.activemode)) return;
    if(!mappending)
    {
        consolemsg(lineerrorkind, "received a map that was not asked for, ignored");
        return;
    }
    mappending = false;
    if(p.remaining() > maxmapsend)
    {
        consolemsg(lineerrorkind, "received map of %d bytes is larger than any map sent (%d), ignored", p.remaining(), maxmapsend);
        return;
    }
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
    if(!demopending)
    {
        consolemsg(lineerrorkind, "received a demo that was not asked for, ignored");
        return;
    }
    demopending = false;
    if(p.remaining() > maxstoreddemo)
    {
        consolemsg(lineerrorkind, "received demo of %d bytes is larger than any demo kept (%d), ignored", p.remaining(), maxstoreddemo);
        return;
    }
    fixedstring name, path;
    fixedformat(name, "%d.dmo", cl.framemillis);
    path.copy(locatefile(name.text, "wb"));
    if(!writerest(path.text, p)) return;
    consoleinfo("received demo \"%s\"", name.text);
}

void fpsclientcom::readfilepacket(bytecursor &p)
{
    int type = readpackedint(p);
    if(p.overread()) return;
    if(type == msgmapdata) receivemap(p);
    else if(type == msgdemofile) receivedemo(p);
}
