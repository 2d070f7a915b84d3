/*
 * Talks to the master server over TCP with hand-built HTTP requests, in two separate flows.
 * Registration connects, sends its request and returns with mastersock open; readmasterreply must
 * then be called repeatedly to collect the answer without blocking. The list download waits on a
 * socket of its own behind a progress screen, and updatefrommaster passes the reply body to
 * applymasterlist. Both flows send through masterrequest and share the resolved host in
 * masteraddress. masterhost and masterpath must be filled beforehand, which setmasterlocation
 * does.
 */
#include "engine/net/masterclient.h"
#include "engine/core/progress.h"
#include "engine/net/netnames.h"
#include "engine/net/netprogress.h"
#include "engine/net/resolver.h"
#include "engine/net/serverbrowser.h"
#include "engine/core/console.h"
#include "engine/core/gamemodule.h"
#include "engine/core/ident.h"
#include <cstdio>
#include <cstring>

fixedstring masterhost, masterpath;
ENetAddress masteraddress = { 0, 80 };
ENetAddress masterbind = { 0, 0 };
int masterwaitlimit = 20000;

static ENetSocket mastersock = ENET_SOCKET_NULL;
// Keeps the registration reply between calls of readmasterreply. masterreplylen counts the text
// without its terminator, so it is 4999 at most.
static char masterreply[5000];
static int masterreplylen = 0;

void setmasterlocation(const char *location)
{
    const char *slash = strchr(location, '/');
    if(!slash)
    {
        masterhost.copy("");
        masterpath.copy(location);
        return;
    }
    size_t n = slash - location;
    // A longer host is cut so that the terminator still fits.
    if(n > fixedstringsize - 1) n = fixedstringsize - 1;
    memcpy(masterhost.text, location, n);
    masterhost.text[n] = '\0';
    // The slash stays at the front of the path, as the GET line needs it. Request names are
    // appended directly, so a location ending in "/path" would ask for "/pathregister.do", while
    // "/path/" gives "/path/register.do".
    masterpath.copy(slash);
}

char *formatmasterrequest(const char *path, const char *host, const char *referer, const char *agent)
{
    static const char *format = "GET %s HTTP/1.0\nHost: %s\nReferer: %s\nUser-Agent: %s\n\n";
    // The first pass has no buffer and only measures the text, so that the allocation fits a path
    // of whatever length.
    int n = snprintf(nullptr, 0, format, path, host, referer, agent);
    if(n < 0) n = 0;
    char *text = new char[n + 1];
    snprintf(text, n + 1, format, path, host, referer, agent);
    return text;
}

// a new[] text of a followed by b
static char *concattext(const char *a, const char *b)
{
    size_t na = strlen(a), nb = strlen(b);
    char *text = new char[na + nb + 1];
    memcpy(text, a, na);
    // The extra byte is the terminator of b, which ends the joined text too.
    memcpy(text + na, b, nb + 1);
    return text;
}

static bool sendall(ENetSocket sock, const char *text, size_t length)
{
    while(length > 0)
    {
        ENetBuffer buf;
        buf.data = (void *)text;
        buf.dataLength = length;
        // A send may take less than it was offered: if 200 of 300 bytes go, the next round offers
        // the last 100.
        int sent = enet_socket_send(sock, nullptr, &buf, 1);
        if(sent < 0) return false;
        // Nothing could be taken just now, so this waits up to 250 ms for room and offers the same
        // bytes again.
        if(sent == 0)
        {
            enet_uint32 events = ENET_SOCKET_WAIT_SEND;
            if(enet_socket_wait(sock, &events, 250) < 0) return false;
            continue;
        }
        text += sent;
        length -= sent;
    }
    return true;
}

ENetSocket masterrequest(ENetAddress &address, const char *host, const char *path, const char *referer, const char *agent,
                         const ENetAddress *local)
{
    // The lookup fills in the caller's variable, so a later request made with the same address
    // skips the resolver.
    if(!address.host && !resolvewithprogress(host, address)) return ENET_SOCKET_NULL;
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_STREAM);
    if(sock == ENET_SOCKET_NULL) return ENET_SOCKET_NULL;
    // With no local host given, the system chooses the outgoing address.
    if(local && local->host && enet_socket_bind(sock, local) < 0)
    {
        enet_socket_destroy(sock);
        return ENET_SOCKET_NULL;
    }
    if(connectwithprogress(sock, host, address) < 0) return ENET_SOCKET_NULL; // the socket is gone already
    char *request = formatmasterrequest(path, host, referer, agent);
    bool sent = sendall(sock, request, strlen(request));
    delete[] request;
    if(!sent)
    {
        enet_socket_destroy(sock);
        return ENET_SOCKET_NULL;
    }
    return sock;
}

// one receive appended to the text of length in buf (size bytes, kept terminated); what the socket
// gave, 0 or less at its end or on an error. A full buffer keeps draining the connection, so that
// its end is still seen
static int receivetext(ENetSocket sock, char *buf, int size, int &length)
{
    char scratch[512];
    ENetBuffer data;
    // One cell is reserved for the terminator. With size 5000 and length 4990 there is room for 9
    // bytes; at length 4999 there is none, and further data goes to scratch and is dropped.
    int room = size - 1 - length;
    data.data = room > 0 ? buf + length : scratch;
    data.dataLength = room > 0 ? room : sizeof(scratch);
    int got = enet_socket_receive(sock, nullptr, &data, 1);
    if(got > 0 && room > 0)
    {
        length += got;
        buf[length] = '\0';
    }
    return got;
}

static void closemastersock()
{
    if(mastersock != ENET_SOCKET_NULL) enet_socket_destroy(mastersock);
    mastersock = ENET_SOCKET_NULL;
}

bool masterreplypending() { return mastersock != ENET_SOCKET_NULL; }

void registerwithmaster()
{
    // a long master path is kept whole, not cut at a buffer's size
    char *path = concattext(masterpath, "register.do?action=add");
    // Only one registration is tracked, so an answer still awaited from an earlier one is given up
    // here.
    closemastersock();
    const char *agent = activegameserver ? activegameserver->masteragentname() : "";
    // masteraddress itself is passed, so the resolved host is kept for later requests. On failure
    // mastersock becomes ENET_SOCKET_NULL, which readmasterreply treats as nothing to do.
    mastersock = masterrequest(masteraddress, masterhost, path, agent, agent, &masterbind);
    delete[] path;
    // Without this reset the new reply would be appended to the previous one.
    masterreply[0] = '\0';
    masterreplylen = 0;
}

const char *masterreplybody(const char *reply)
{
    // A header that ends in "\r\n\r\n" is found by its last three characters. The result points at
    // the blank line, not after it, and applymasterlist skips such empty lines.
    const char *body = strstr(reply, "\n\r\n");
    if(!body) body = strstr(reply, "\n\n");
    return body ? body : reply;
}

void readmasterreply()
{
    if(mastersock == ENET_SOCKET_NULL) return;
    for(;;)
    {
        // The wait of 0 ms only polls. If nothing has arrived the socket stays open for a later
        // call; an error or the end of the reply leaves the loop and prints what was collected.
        enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
        if(enet_socket_wait(mastersock, &events, 0) < 0) break;
        if(!events) return;
        // The receive follows a wait that reported data, so a result of 0 can be taken as the end
        // of the connection.
        if(receivetext(mastersock, masterreply, (int)sizeof(masterreply), masterreplylen) <= 0) break;
    }
    closemastersock();
    printf("masterserver reply: %s\n", masterreplybody(masterreply));
    fflush(stdout);
}

const char *retrieveservers(char *buf, int size)
{
    // Done first so that a failed request returns empty text; it needs a size of at least 1.
    buf[0] = '\0';
    char *path = concattext(masterpath, "retrieve.do?item=list");
    // Works on a copy and stores the host only after the request was sent, so an address that
    // resolved but could not be reached is not kept.
    ENetAddress address = masteraddress;
    const char *agent = activegameserver ? activegameserver->masteragentname() : "";
    ENetSocket sock = masterrequest(address, masterhost, path, agent, agent, nullptr);
    delete[] path;
    if(sock == ENET_SOCKET_NULL) return buf;
    masteraddress.host = address.host;
    fixedstring text;
    fixedformat(text, "retrieving servers from %s... (esc to abort)", masterhost.text);
    drawprogress(0, text);
    int start = steadymillis(), length = 0;
    for(;;)
    {
        enet_uint32 events = ENET_SOCKET_WAIT_RECEIVE;
        if(enet_socket_wait(sock, &events, 250) >= 0 && events)
        {
            if(receivetext(sock, buf, size, length) <= 0) break;
        }
        // Checked after received data as well as after idle waits, so a reply that trickles in is
        // also bound by the limit.
        int elapsed = millisbetween(start, steadymillis());
        if(showwaitprogress(elapsed, masterwaitlimit, text) || elapsed > masterwaitlimit)
        {
            // A partial list is thrown away, so that the caller sees no reply instead of half of
            // one.
            buf[0] = '\0';
            enet_socket_destroy(sock);
            return buf;
        }
    }
    enet_socket_destroy(sock);
    return masterreplybody(buf);
}

// one "addserver <name> [port]" line; anything else is refused
static bool readaddserverline(const char *line, const char *end, fixedstring &name)
{
    const char *p = line;
    while(p < end && (*p == ' ' || *p == '\t')) p++;
    static const char word[] = "addserver";
    size_t wordlen = sizeof(word) - 1;
    // At least one character must follow the word, and it must be a space or tab, so "addserverx"
    // is refused.
    if(size_t(end - p) <= wordlen || strncmp(p, word, wordlen) || (p[wordlen] != ' ' && p[wordlen] != '\t')) return false;
    p += wordlen;
    while(p < end && (*p == ' ' || *p == '\t')) p++;
    bool quoted = p < end && *p == '"';
    if(quoted) p++;
    // The scan also stops at a quote. One inside an unquoted name is therefore left over, and the
    // test for the end of the line refuses it.
    const char *namestart = p;
    while(p < end && *p != ' ' && *p != '\t' && *p != '"' && *p != '\r') p++;
    size_t n = p - namestart;
    if(quoted)
    {
        if(p >= end || *p != '"') return false;
        p++;
    }
    // The length is tested before the copy because name has a fixed size.
    if(n == 0 || n > maxservername) return false;
    memcpy(name.text, namestart, n);
    name.text[n] = '\0';
    if(!validservername(name)) return false;
    while(p < end && (*p == ' ' || *p == '\t')) p++;
    if(p < end && *p >= '0' && *p <= '9')
    {
        // Reading stops once the value passes 65535, so it never exceeds 655359 and a long run of
        // digits cannot overflow. The port is only checked; the name is all the caller receives.
        long port = 0;
        while(p < end && *p >= '0' && *p <= '9' && port <= 65535) port = port * 10 + (*p++ - '0');
        if(port < 1 || port > 65535) return false;
    }
    while(p < end && (*p == ' ' || *p == '\t' || *p == '\r')) p++;
    return p == end;
}

int applymasterlist(const char *text, int *ignored)
{
    int taken = 0, refused = 0;
    for(const char *line = text; *line;)
    {
        const char *end = strchr(line, '\n');
        // The last line may lack a newline and then ends at the terminator.
        if(!end) end = line + strlen(line);
        const char *p = line;
        while(p < end && (*p == ' ' || *p == '\t' || *p == '\r')) p++;
        // Blank lines count neither as taken nor as refused.
        if(p < end)
        {
            fixedstring name;
            if(readaddserverline(line, end, name))
            {
                addserver(name);
                taken++;
            }
            else refused++;
        }
        line = *end ? end + 1 : end;
    }
    if(ignored) *ignored = refused;
    return taken;
}

void updatefrommaster()
{
    static char buf[32000];
    const char *reply = retrieveservers(buf, sizeof(buf));
    // HTML in the reply means a web page instead of a list. The test comes before clearservers, so
    // the old list survives such a reply.
    if(!reply[0] || strstr(reply, "<html>") || strstr(reply, "<HTML>"))
    {
        consolemsg(linekinderror, "master server not replying");
    }
    else
    {
        clearservers();
        int ignored = 0;
        applymasterlist(reply, &ignored);
        if(ignored) consolemsg(linekindwarning, "master server list: %d lines that are not addserver lines ignored", ignored);
    }
    refreshservers();
}
static int updatefrommasterreg = registercommand("updatefrommaster", updatefrommaster, "");
