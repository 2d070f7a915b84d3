// The bytes of every message the client queues, each built the way its call site builds it: recorded
// when the client still wrote them with format strings, so the codec's writer is held to the same
// bytes, and checked against the shared codec's up layout (decoded and written again, the same bytes).
#include <functional>
#include <string>
#include "tests/fps/client/fpsclienttesting.h"
#include "fps/gamecues.h"

namespace
{
struct wirerow
{
    const char *what;
    std::function<void(fpsclientcom &)> send;
    const char *hex; // the queued record: 2 bytes of length and reliable bit, then the message
};

const int hits[12] = { 3, 1, 120, -40, 0, 100, 5, 0, 400, 0, -100, 0 };
const int selection[15] = { 512, 256, 0, 2, 3, 1, 16, 4, 1, 1, 0, 2, 3, 7, -2 };

// a message and its hit list: the count, then six fields a hit
netmessage withhits(netmessage m, int count)
{
    m.i(count);
    m.ints.appendrange(hits, count * 6);
    return m;
}
// an edit message of the selection and the first n fields
netmessage selectionmsg(int type, int n)
{
    netmessage m;
    m.type = type;
    m.ints.appendrange(selection, n);
    return m;
}

const wirerow wirerows[] = {
    { "gesture", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msggesture)); }, "018013" },
    { "soundcue jump", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgsoundcue, { (int)soundjump })); }, "02000400" },
    { "soundcue quad", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgsoundcue, { (int)soundquadfire })); }, "0200040c" },
    { "selfkill", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgselfkill)); }, "018008" },
    { "blankmap", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgblankmap, { 12 })); }, "02802e0c" },
    { "refillammo", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgrefillammo)); }, "01803c" },
    { "mapsuggest", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgmapsuggest, { 3 }, { "quill1" })); },
      "0980157175696c6c310003" },
    { "chat", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgchat, {}, { "hello there" })); },
      "0d800368656c6c6f20746865726500" },
    { "editortoggle", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgeditortoggle, { 1 })); }, "02802201" },
    { "claimprivilege number", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgclaimprivilege, { 0 }, { "" })); },
      "0380360000" },
    { "claimprivilege password", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgclaimprivilege, { 1 }, { "sesame" })); },
      "09803601736573616d6500" },
    { "haltdemo", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msghaltdemo)); }, "01804c" },
    { "teamchat", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgteamchat, {}, { "go left" })); },
      "098054676f206c65667400" },
    { "unbanall", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgunbanall)); }, "018033" },
    { "banplayer", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgbanplayer, { 7 })); }, "02803207" },
    { "spectatetoggle",
      [](fpsclientcom &c) {
          c.queuegamemessage(makemsg(msgspectatetoggle, { 7, 1 }));
      },
      "0380350701" },
    { "changemastermode", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgchangemastermode, { 2 })); }, "02803102" },
    { "grantmaster", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msggrantmaster, { 4 })); }, "02803804" },
    { "teamassign", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgteamassign, { 4 }, { "blue" })); },
      "07803704626c756500" },
    { "wantmap", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgwantmap)); }, "01802f" },
    { "demoquery", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgdemoquery)); }, "018046" },
    { "demofetch", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgdemofetch, { 2 })); }, "02804802" },
    { "recordnextmatch", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgrecordnextmatch, { 1 })); }, "02804b01" },
    { "deletedemos", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgdeletedemos, { 0 })); }, "02804d00" },
    { "optimizeworld", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgoptimizeworld)); }, "01802d" },
    { "pushfaces", [](fpsclientcom &c) { c.queuegamemessage(selectionmsg(msgpushfaces, 15)); },
      "148024800002800001000203011004010100020307fe" },
    { "painttexture", [](fpsclientcom &c) { c.queuegamemessage(selectionmsg(msgpainttexture, 15)); },
      "148025800002800001000203011004010100020307fe" },
    { "fillmaterial", [](fpsclientcom &c) { c.queuegamemessage(selectionmsg(msgfillmaterial, 14)); },
      "138026800002800001000203011004010100020307" },
    { "flipselection", [](fpsclientcom &c) { c.queuegamemessage(selectionmsg(msgflipselection, 13)); },
      "1280278000028000010002030110040101000203" },
    { "copyselection", [](fpsclientcom &c) { c.queuegamemessage(selectionmsg(msgcopyselection, 13)); },
      "1280288000028000010002030110040101000203" },
    { "pasteselection", [](fpsclientcom &c) { c.queuegamemessage(selectionmsg(msgpasteselection, 13)); },
      "1280298000028000010002030110040101000203" },
    { "rotateselection", [](fpsclientcom &c) { c.queuegamemessage(selectionmsg(msgrotateselection, 14)); },
      "13802a800002800001000203011004010100020307" },
    { "swaptexture", [](fpsclientcom &c) { c.queuegamemessage(selectionmsg(msgswaptexture, 15)); },
      "14802b800002800001000203011004010100020307fe" },
    { "clearselection", [](fpsclientcom &c) { c.queuegamemessage(selectionmsg(msgclearselection, 13)); },
      "12802c8000028000010002030110040101000203" },
    { "flaggrab", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgflaggrab, { 1 })); }, "02804e01" },
    { "entitychange",
      [](fpsclientcom &c) {
          c.queuegamemessage(makemsg(msgentitychange, { 12, 8192, -160, 70000, 14, 0, 3, -1, 0 }));
      },
      "1280230c8000208060ff81701101000e0003ff00" },
    { "itemgrab", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgitemgrab, { 130 })); }, "048017808200" },
    { "latency", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msglatency, { 48 })); }, "02001b30" },
    { "spawnconfirm",
      [](fpsclientcom &c) {
          c.queuegamemessage(makemsg(msgspawnconfirm, { 5, (int)gunpistol }));
      },
      "03800f0506" },
    { "loadmap", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgloadmap, { 0 }, { "quill2" })); },
      "0980147175696c6c320000" },
    { "endlevel", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgendlevel)); }, "01803e" },
    { "respawnrequest", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgrespawnrequest)); }, "01800d" },
    { "fireshot no hits",
      [](fpsclientcom &c) {
          c.queuegamemessage(withhits(makemsg(msgfireshot, { 20000, (int)gunrocket, 1600, -32, 800, 1700, 0, 810 }), 0));
      },
      "14800680204e03804006e080200380a40600802a0300" },
    { "fireshot two hits",
      [](fpsclientcom &c) {
          c.queuegamemessage(withhits(makemsg(msgfireshot, { 1500, (int)gunshotgun, 16, 16, 16, 320, 320, 16 }), 2));
      },
      "1e800680dc05011010108040018040011002030178d800640500809001009c00" },
    { "detonation",
      [](fpsclientcom &c) {
          c.queuegamemessage(withhits(makemsg(msgdetonation, { 2500, (int)gungrenade, 2100 }), 1));
      },
      "0f800780c4090580340801030178d80064" },
    { "weaponswitch", [](fpsclientcom &c) { c.queuegamemessage(makemsg(msgweaponswitch, { (int)gunrifle })); }, "02801204" },
};

std::string hexof(const unsigned char *p, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for(int k = 0; k < n; k++)
    {
        out += digits[p[k] >> 4];
        out += digits[p[k] & 15];
    }
    return out;
}
} // namespace

using wirebytestest = clienttest;

TEST_F(wirebytestest, every_queued_message_keeps_its_recorded_bytes_and_the_codec_writes_the_same)
{
    for(const wirerow &row : wirerows)
    {
        cl->clientcom.sendqueue.clear();
        row.send(cl->clientcom);
        auto &q = cl->clientcom.sendqueue;
        ASSERT_GT(q.length(), 2) << row.what;
        std::string got = hexof(q.items, q.length());
        EXPECT_EQ(got, row.hex) << row.what << "\n        \"" << got << "\" },";
        // one record holding one message the codec reads whole and writes back byte for byte
        int length = q[0] | ((q[1] & 0x7F) << 8);
        ASSERT_EQ(length + 2, q.length()) << row.what;
        bytecursor r(q.items + 2, length);
        netmessage m;
        ASSERT_TRUE(readmessage(r, m, dirup)) << row.what;
        EXPECT_EQ(r.position, length) << row.what;
        unsigned char again[1024];
        bytecursor w(again, sizeof(again));
        ASSERT_TRUE(writemessage(w, m, dirup)) << row.what;
        EXPECT_EQ(hexof(again, w.position), hexof(q.items + 2, length)) << row.what;
        // the record's reliable bit is the delivery the codec names (a packet's own delivery is either)
        int delivery = msgformats[m.type].delivery[dirup];
        if(delivery == deliverreliable) { EXPECT_TRUE(q[1] & 0x80) << row.what; }
        if(delivery == deliverunreliable) { EXPECT_FALSE(q[1] & 0x80) << row.what; }
    }
}

TEST_F(wirebytestest, the_motion_packet_keeps_its_recorded_bytes_and_the_codec_writes_the_same)
{
    fpsactor d;
    d.clientnum = 3;
    d.pos = fvec3(512.5f, 100.25f, 70.0f);
    d.yaw = 270;
    d.pitch = -45;
    d.roll = 2;
    d.velocity = fvec3(5, -6, 7);
    d.fallvelocity = fvec3(11, -12, 13);
    d.contact = contactfall;
    d.lifesequence = 1;
    d.forwardmove = 1;
    d.sidemove = -1;
    unsigned char buf[64];
    bytecursor c(buf, sizeof(buf));
    int length = fpsclientcom::writemotion(c, d);
    EXPECT_EQ(hexof(buf, length), "02038840c40ce0088e02d30205fa07710bf40d07");
    bytecursor r(buf, length);
    netmessage m;
    ASSERT_TRUE(readmessage(r, m, dirup));
    unsigned char again[64];
    bytecursor w(again, sizeof(again));
    ASSERT_TRUE(writemessage(w, m, dirup));
    EXPECT_EQ(hexof(again, w.position), hexof(buf, length));
}

TEST_F(wirebytestest, the_update_packet_keeps_its_recorded_hello_and_echo_bytes)
{
    cl->localactor->name.copy("lee");
    cl->localactor->team.copy("good");
    cl->localactor->lifestate = bodydead; // no motion packet
    cl->framemillis = 1251;
    unsigned char buf[256];
    bytecursor p(buf, sizeof(buf));
    bool reliable = false;
    cl->clientcom.composeupdate(p, reliable, cl->localactor);
    EXPECT_EQ(hexof(buf, p.position), "016c656500676f6f64001980e304");
    EXPECT_TRUE(reliable);
}

TEST_F(wirebytestest, the_map_start_report_keeps_its_recorded_bytes)
{
    cl->clientcom.hellosent = true;
    cl->clientcom.spectating = true; // no echo
    cl->localactor->lifestate = bodydead;
    struct
    {
        int mode;
        const char *hex;
    } cases[] = { { modecapture, "20ff39020180c81280401f8020200280c82b80401f802020" },
                  { modectf, "20ff53020180c01280441f8020200280c02b80441f802020" } };
    for(auto &c : cases)
    {
        cl->activemode = c.mode;
        cl->capture.bases.clear();
        cl->ctfmode.flags.clear();
        if(c.mode == modecapture)
            for(int k = 0; k < 2; k++)
            {
                clientcapturebase &b = cl->capture.bases.add();
                b.pos = fvec3(300.5f + 400 * k, 500, 514);
                b.ammotype = 1 + k;
            }
        else
            for(int k = 0; k < 2; k++)
            {
                clientctfflag &f = cl->ctfmode.flags.add();
                f.homepos = fvec3(300 + 400 * k, 500.25f, 514);
                f.team = 1 + k;
            }
        cl->clientcom.senditems = true;
        unsigned char buf[256];
        bytecursor p(buf, sizeof(buf));
        bool reliable = false;
        cl->clientcom.composeupdate(p, reliable, cl->localactor);
        EXPECT_EQ(hexof(buf, p.position), c.hex) << c.mode;
        EXPECT_TRUE(reliable);
    }
}
