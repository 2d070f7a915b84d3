/*
 * Finds the path behind a file name and opens, reads or lists what is there. usehomefolder and
 * addsearchfolder store folder texts that setfoldertext has cleaned and ended with a separator, so
 * locatefile and scanallfolders can join a name by plain concatenation. openlocated and
 * opencompressed pass their names through locatefile, and readwholefile builds on openlocated. The
 * folder settings are shared globals, so they must be in place before the lookups that depend on
 * them.
 */
#include "common/files.h"
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

fixedstring homefolder;
growarray<char *> packagefolders;

static inline bool isseparator(char c) { return c == '/' || c == '\\'; }

// the segment just before out: from the separator before it (or base) up to out's separator
static char *lastsegment(char *base, char *out)
{
    char *s = out - 1; // the separator ending the segment
    while(s > base && !isseparator(s[-1])) s--;
    return s;
}

// Works in place because out never gets ahead of in; the two may overlap, hence memmove. For
// example "a/./b/../c" keeps "a/", skips "./", writes "b/", takes it back at "../" and ends as
// "a/c".
char *cleanpath(char *path)
{
    char *in = path, *out = path;
    for(;;)
    {
        if(*in == '<')
        {
            // The last '>' before '&' closes the prefix, so a prefix may hold several bracketed
            // options.
            char *close = nullptr;
            for(char *p = in; *p && *p != '&'; p++)
                if(*p == '>') close = p;
            if(!close)
            {
                // an unfinished option prefix: leave the rest as it stands
                memmove(out, in, strlen(in) + 1);
                return path;
            }
            while(in <= close) *out++ = *in++;
        }
        // A leading separator is written before base is set, so ".." cannot remove the root:
        // "/../a" stays as it is.
        if(isseparator(*in))
        {
            *out++ = pathseparator;
            in++;
        }
        char *base = out; // kept segments start here; removals never reach before it
        for(;;)
        {
            char *seg = in;
            while(*in && *in != '&' && !isseparator(*in)) in++;
            int len = int(in - seg);
            if(!isseparator(*in))
            {
                // last segment of the part: kept as it is, even "." or ".."
                memmove(out, seg, len);
                out += len;
                break;
            }
            // An empty segment has length 0 and is copied with its separator, so "a//b" keeps both
            // separators.
            in++;
            if(len == 1 && seg[0] == '.') continue;
            if(len == 2 && seg[0] == '.' && seg[1] == '.' && out > base)
            {
                char *prev = lastsegment(base, out);
                // A kept ".." must not be cancelled by the next one: "../../a" climbs two levels
                // and has to stay whole.
                bool prevdotdot = out - prev == 3 && prev[0] == '.' && prev[1] == '.';
                if(!prevdotdot)
                {
                    out = prev;
                    continue;
                }
            }
            memmove(out, seg, len);
            out += len;
            *out++ = pathseparator;
        }
        // The next part gets its own base, so its ".." cannot eat into the part before the '&'.
        if(*in != '&') break;
        *out++ = *in++;
    }
    *out = '\0';
    return path;
}

const char *cleanpathcopy(const char *path)
{
    static fixedstring buf;
    buf.copy(path);
    return cleanpath(buf.text);
}

const char *parentfolder(const char *path)
{
    static fixedstring buf;
    buf.copy(path);
    char *cut = strrchr(buf.text, '/');
    if(!cut) cut = strrchr(buf.text, '\\');
    // "a/b/c.txt" gives "a/b". Both "name" and "/name" give an empty text, which is why pathexists
    // looks for a separator itself.
    if(cut) *cut = '\0';
    else buf.text[0] = '\0';
    return buf.text;
}

const char *joinpath(const char *folder, const char *name, const char *prefix)
{
    static fixedstring buf;
    buf.copy(prefix ? prefix : "");
    // The options move ahead of the folder: folder "textures", name "<x>wall.png" and prefix
    // "packages/" give "packages/<x>textures/wall.png".
    if(name[0] == '<')
    {
        const char *close = strrchr(name, '>');
        if(close)
        {
            size_t n = close + 1 - name;
            int len = buf.length();
            // buf holds at most 259 characters, so the room left is never negative and the NUL
            // still fits.
            if(n > size_t(fixedstringsize - 1 - len)) n = fixedstringsize - 1 - len;
            memcpy(buf.text + len, name, n);
            buf.text[len + n] = '\0';
            name = close + 1;
        }
    }
    fixedstring rest;
    fixedformat(rest, "%s/%s", folder, name);
    buf.append(rest);
    return buf.text;
}

bool makefolder(const char *path)
{
    fixedstring buf(path);
    int len = buf.length();
    if(len > 0 && isseparator(buf[len - 1])) buf[len - 1] = '\0';
    // mkdir also fails when the folder already exists, so locatefile tests for existence first.
    return mkdir(buf.text, 0777) == 0;
}

// The first character decides, so "wb9" counts as writing, while "r+" and a null mode count as
// reading.
bool iswritemode(const char *mode) { return mode && (mode[0] == 'w' || mode[0] == 'a'); }

bool pathexists(const char *path, const char *mode)
{
    struct stat st;
    if(iswritemode(mode))
    {
        // This refills parentfolder's static buffer, so an earlier parentfolder result does not
        // survive a write-mode call.
        const char *folder = parentfolder(path);
        // a bare name is written in the working directory, which exists
        if(!strchr(path, '/') && !strchr(path, '\\')) return true;
        // "/name": the root folder
        if(!folder[0]) return true;
        return stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
    }
    return stat(path, &st) == 0;
}

// copies folder into buf cleaned, with a separator at the end; false when the separator has no room
static bool setfoldertext(char *buf, const char *folder)
{
    // Refuses an overlong folder before copytext could cut it to a different path. 259 characters
    // pass here because the text may already end with a separator or shrink when cleaned.
    if(strlen(folder) > size_t(fixedstringsize - 1)) return false;
    copytext(buf, folder);
    cleanpath(buf);
    int len = (int)strlen(buf);
    if(len > 0 && !isseparator(buf[len - 1]))
    {
        // The separator and NUL need two cells: 258 characters fit exactly, 259 do not.
        if(len >= fixedstringsize - 1) return false;
        buf[len] = pathseparator;
        buf[len + 1] = '\0';
    }
    return true;
}

bool usehomefolder(const char *folder)
{
    // Filled locally first, so a refused folder leaves the current home folder unchanged.
    fixedstring buf;
    // an empty folder would otherwise turn into the root folder
    if(!folder || !folder[0])
    {
        homefolder.text[0] = '\0';
        return true;
    }
    if(!setfoldertext(buf.text, folder)) return false;
    homefolder = buf;
    return true;
}

bool addsearchfolder(const char *folder)
{
    if(!folder || !folder[0]) return false;
    // setfoldertext assumes a buffer of fixedstringsize cells. Once appended, the list owns it
    // until clearsearchfolders deletes it.
    char *buf = new char[fixedstringsize];
    if(!setfoldertext(buf, folder))
    {
        delete[] buf;
        return false;
    }
    packagefolders.append(buf);
    return true;
}

void clearsearchfolders() { packagefolders.deletearrays(); }

const char *locatefile(const char *name, const char *mode)
{
    static fixedstring candidate;
    if(!homefolder.empty())
    {
        fixedformat(candidate, "%s%s", homefolder.text, name);
        if(pathexists(candidate, mode)) return candidate.text;
        if(iswritemode(mode))
        {
            // Creates missing folders from the top down by ending the text at each separator in
            // turn: "/h/a/b.cfg" tries "/h", then "/h/a". Starting at the second character skips
            // the root separator, which would leave an empty path.
            for(char *sep = candidate.text + 1; *sep; sep++)
            {
                if(!isseparator(*sep)) continue;
                char c = *sep;
                *sep = '\0';
                bool ok = pathexists(candidate.text, "r") || makefolder(candidate.text);
                *sep = c;
                // After a failure the path is still returned, so the caller's open fails and
                // reports it.
                if(!ok) break;
            }
            return candidate.text;
        }
    }
    else if(iswritemode(mode)) return name;
    for(int i = 0; i < packagefolders.count; i++)
    {
        fixedformat(candidate, "%s%s", packagefolders[i], name);
        if(pathexists(candidate, mode)) return candidate.text;
    }
    return name;
}

FILE *openlocated(const char *name, const char *mode) { return fopen(locatefile(name, mode), mode); }

gzFile opencompressed(const char *name, const char *mode) { return gzopen(locatefile(name, mode), mode); }

char *readwholefile(const char *name, size_t *length)
{
    FILE *f = openlocated(name, "rb");
    if(!f) return nullptr;
    long size = -1;
    if(fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    // A failed seek or ftell leaves size at -1, so it takes the same exit as an empty file.
    if(size <= 0 || fseek(f, 0, SEEK_SET) != 0)
    {
        fclose(f);
        return nullptr;
    }
    char *buf = new char[size + 1];
    size_t got = fread(buf, 1, size, f);
    fclose(f);
    // A short read discards the buffer; *length is written only on success.
    if(got != size_t(size))
    {
        delete[] buf;
        return nullptr;
    }
    buf[size] = '\0';
    if(length) *length = size;
    return buf;
}

bool scanfolder(const char *folder, const char *extension, growarray<char *> &list)
{
    DIR *d = opendir(folder && folder[0] ? folder : ".");
    if(!d) return false;
    size_t extlen = extension ? strlen(extension) : 0;
    while(dirent *e = readdir(d))
    {
        const char *n = e->d_name;
        if(!strcmp(n, ".") || !strcmp(n, "..")) continue;
        size_t len = strlen(n);
        if(!extension)
        {
            list.append(duplicatetext(n));
            continue;
        }
        // The length test keeps the index of the dot from going below zero. "a.cfg" with extension
        // "cfg" has its dot at 5 - 3 - 1 = 1 and is listed as "a"; the comparison is
        // case-sensitive.
        if(len > extlen && n[len - extlen - 1] == '.' && !memcmp(n + len - extlen, extension, extlen))
            list.append(duplicatetext(n, len - extlen - 1));
    }
    closedir(d);
    return true;
}

int scanallfolders(const char *folder, const char *extension, growarray<char *> &list)
{
    // The results of all scans gather in the same list, and a folder that cannot be listed does
    // not stop the rest.
    int listed = scanfolder(folder, extension, list) ? 1 : 0;
    fixedstring path;
    if(!homefolder.empty())
    {
        fixedformat(path, "%s%s", homefolder.text, folder);
        if(scanfolder(path, extension, list)) listed++;
    }
    for(int i = 0; i < packagefolders.count; i++)
    {
        fixedformat(path, "%s%s", packagefolders[i], folder);
        if(scanfolder(path, extension, list)) listed++;
    }
    return listed;
}

void swaplittleendian(void *data, int elementsize, int count)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // Mirrors the bytes within each element, so a 4-byte element swaps bytes 0 and 3, then 1 and
    // 2. Doing it twice restores the data, so the same call serves reading and writing.
    unsigned char *p = (unsigned char *)data;
    for(int i = 0; i < count; i++, p += elementsize)
        for(int a = 0, b = elementsize - 1; a < b; a++, b--)
        {
            unsigned char t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
#else
    (void)data;
    (void)elementsize;
    (void)count;
#endif
}
