/*
 * Replaces a file by filling a temporary next to it and renaming that over the target. After
 * beginsafewrite exactly one of file and gz is open, and the write functions, finishsafewrite and
 * abandonsafewrite choose their branch by it. A failed write sticks in failed, so a caller may
 * ignore the single results and test only finishsafewrite.
 */
#include "common/safewrite.h"
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static void printreport(const char *message)
{
    printf("%s\n", message);
    fflush(stdout);
}
void (*safewritereport)(const char *message) = printreport;

static void reportfailure(const char *what, const char *path, int err)
{
    fixedstring msg;
    fixedformat(msg, "could not write \"%s\": %s failed (%s); the old file is kept", path, what, strerror(err));
    safewritereport(msg.text);
}

safefile::~safefile()
{
    // finishsafewrite nulls both pointers, so a finished file is not touched here.
    if(file || gz) abandonsafewrite(*this);
}

bool beginsafewrite(safefile &out, const char *path, const char *gzmode)
{
    // Reusing an object that is still open drops its earlier temporary.
    if(out.file || out.gz) abandonsafewrite(out);
    out.failed = false;
    out.target.copy(path);
    // mkstemp needs the six X at the very end, so a name that did not fit cannot be used.
    if(fixedformat(out.temp, "%s.XXXXXX", path) < 0)
    {
        reportfailure("making a temporary name", path, ENAMETOOLONG);
        return false;
    }
    int fd = mkstemp(out.temp.text);
    if(fd < 0)
    {
        reportfailure("creating a temporary file", path, errno);
        return false;
    }
    // mkstemp makes the file private; give it the rights an ordinary new file would get
    mode_t mask = umask(0);
    // umask can only be read by setting it; this puts back the mask that the call above cleared.
    umask(mask);
    struct stat old;
    // An existing target passes on its own mode; a new file with mask 022 gets 0644.
    fchmod(fd, stat(path, &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask));
    if(gzmode)
    {
        out.gz = gzdopen(fd, gzmode);
        if(!out.gz)
        {
            // errno is saved first because close and remove may change it. The descriptor still
            // belongs to this function, as no stream took it over.
            int err = errno;
            close(fd);
            remove(out.temp.text);
            reportfailure("opening a compressed stream", path, err ? err : ENOMEM);
            return false;
        }
    }
    else
    {
        out.file = fdopen(fd, "wb");
        if(!out.file)
        {
            int err = errno;
            close(fd);
            remove(out.temp.text);
            reportfailure("opening a stream", path, err);
            return false;
        }
    }
    return true;
}

bool safewritebytes(safefile &out, const void *data, size_t length)
{
    if(out.failed || (!out.file && !out.gz))
    {
        out.failed = true;
        return false;
    }
    if(!length) return true;
    if(out.file)
    {
        if(fwrite(data, 1, length, out.file) != length) out.failed = true;
    }
    else
    {
        const char *p = (const char *)data;
        while(length && !out.failed)
        {
            // gzwrite reports its count as an int, so pieces stop at 1 GiB: 3 GiB goes out in
            // three calls.
            unsigned chunk = length > (1u << 30) ? (1u << 30) : (unsigned)length;
            if(gzwrite(out.gz, p, chunk) != (int)chunk) out.failed = true;
            p += chunk;
            length -= chunk;
        }
    }
    return !out.failed;
}

bool safeputs(safefile &out, const char *text) { return safewritebytes(out, text, strlen(text)); }

bool safeprintf(safefile &out, const char *fmt, ...)
{
    if(out.failed) return false;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass for long text needs its own copy.
    va_copy(copy, args);
    char small[512];
    // n is the full length without the terminator even if small was too short: 511 fits, 512 is
    // formatted again on the heap.
    int n = vsnprintf(small, sizeof(small), fmt, args);
    va_end(args);
    bool ok;
    if(n < 0)
    {
        out.failed = true;
        ok = false;
    }
    else if(n < (int)sizeof(small)) ok = safewritebytes(out, small, n);
    else
    {
        char *big = (char *)malloc((size_t)n + 1);
        if(!big)
        {
            out.failed = true;
            ok = false;
        }
        else
        {
            vsnprintf(big, (size_t)n + 1, fmt, copy);
            ok = safewritebytes(out, big, n);
            free(big);
        }
    }
    va_end(copy);
    return ok;
}

bool finishsafewrite(safefile &out)
{
    if(!out.file && !out.gz) return false;
    int err = 0;
    const char *step = nullptr;
    if(out.file)
    {
        // ferror also catches failed writes made directly on out.file, which never set failed.
        if(out.failed || ferror(out.file))
        {
            step = "writing";
            err = EIO;
        }
        else if(fflush(out.file) != 0)
        {
            step = "writing";
            err = errno;
        }
        else if(fsync(fileno(out.file)) != 0 && errno != EINVAL)
        {
            // EINVAL does not lead here: fsync gives it for files that do not support syncing.
            step = "syncing";
            err = errno;
        }
        // The stream is closed even after a failure, but the first failing step is the one
        // reported.
        if(fclose(out.file) != 0 && !step)
        {
            step = "closing";
            err = errno;
        }
        out.file = nullptr;
    }
    else
    {
        int zerr = Z_OK;
        gzerror(out.gz, &zerr);
        if(out.failed || zerr != Z_OK)
        {
            step = "writing";
            err = EIO;
        }
        // the descriptor is closed by gzclose; its result covers the final compressed block
        if(gzclose(out.gz) != Z_OK && !step)
        {
            step = "closing";
            err = errno ? errno : EIO;
        }
        out.gz = nullptr;
    }
    // The rename waits for the close, so buffered data is out before the target changes. Both
    // names share a folder, so one replaces the other in a single step.
    if(!step && rename(out.temp.text, out.target.text) != 0)
    {
        step = "replacing the old file";
        err = errno;
    }
    if(step)
    {
        remove(out.temp.text);
        out.failed = true;
        reportfailure(step, out.target.text, err);
        return false;
    }
    return true;
}

void abandonsafewrite(safefile &out)
{
    if(out.file)
    {
        fclose(out.file);
        out.file = nullptr;
    }
    if(out.gz)
    {
        gzclose(out.gz);
        out.gz = nullptr;
    }
    remove(out.temp.text);
    out.failed = true;
}
