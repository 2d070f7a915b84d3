// End to end on loopback: a dedicated server, the real client in a window under Xvfb and a protocol
// test client. The client sees the other player arrive, chat passes both ways, its motion reaches the
// test client, and quitting leaves the game cleanly.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <zlib.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include "realgame.h"

namespace
{
const std::string program = QM_FPS_PROGRAM;
const std::string source = QM_SOURCE_DIR;
} // namespace

TEST(fpsclientsystem, real_client_meets_a_test_client_on_a_dedicated_server)
{
    int port = freeportpair();
    ASSERT_GT(port, 0);
    setenv("QM_TEST_GAMEPORT", std::to_string(port).c_str(), 1);
    std::string serverhome = makescratchfolder("fpsserver");
    dedicatedserver server;
    ASSERT_TRUE(server.start(serverhome));

    for(int i = 0; i < 200 && server.output().find("dedicated server started") == std::string::npos; i++) usleep(50000);
    protoclient proto;
    ASSERT_TRUE(proto.connect("127.0.0.1", port, 5000)) << server.output();
    ASSERT_NE(proto.waitfor(msgserverhello), nullptr);
    proto.hello("proto", "good");

    windowdriver window;
    ASSERT_TRUE(window.display.start());
    window.home = makescratchfolder("fpsclient");
    runningprogram &real = window.run;
    // T opens the command line as the player's binding does, and says so: the window turns keys into
    // characters only while the line is open, so the text is typed once it is
    ASSERT_TRUE(window.start(
        program,
        { "-w640", "-t0", "-q" + window.home, "-xbind F6 [quit]; bind T [saycommand; echo typing a line]; connect 127.0.0.1" },
        source));

    // the test client learns of the real one and its number; like every client it then introduces
    // itself again so that the newcomer learns its name
    const protomessage *hello = nullptr;
    for(int waited = 0; waited < 60000 && !hello; waited += 50) hello = waitfrom(proto, msgclienthello, -1, 50);
    ASSERT_NE(hello, nullptr) << real.output() << "\n--- server:\n" << server.output();
    int realcn = hello->sender;
    ASSERT_GE(realcn, 0);
    proto.hello("proto", "good");

    // the real client learns of the test client
    ASSERT_TRUE(waitline(real, proto, "connected: proto", 10000)) << real.output() << "\n--- server:\n" << server.output();

    // chat from the test client reaches the real one
    proto.send({ makemsg(msgchat, {}, { "hello from proto" }) });
    EXPECT_TRUE(waitline(real, proto, "proto: hello from proto", 10000)) << real.output();

    // chat typed into the real client's command line reaches the test client
    window.focus();
    window.send("t");
    EXPECT_TRUE(real.waitforline("typing a line", 10000)) << real.output();
    EXPECT_EQ(window.xdotool({ "type", "hello from real" }), 0);
    window.send("Return");
    const protomessage *chat =
        waitfrom(proto, msgchat, realcn, 10000, [](const netmessage &m) { return strcmp(m.text(0), "hello from real") == 0; });
    EXPECT_NE(chat, nullptr) << real.output();

    // both vote for the start map: the match begins, the server spawns the players, and the real
    // client's motion arrives on channel 0
    proto.send({ makemsg(msgmapsuggest, { 0 }, { "metl4" }) });
    const protomessage *motion = waitfrom(proto, msgplayermotion, realcn, 10000);
    EXPECT_NE(motion, nullptr) << real.output() << "\n--- server:\n" << server.output();

    // quitting leaves the game: the server announces the departure and the program ends normally
    window.send("F6");
    EXPECT_EQ(real.wait(20000), 0) << real.output();
    const protomessage *left = waitfrom(proto, msgplayerleft, -1, 10000);
    ASSERT_NE(left, nullptr) << server.output();
    EXPECT_EQ(left->msg.ints[0], realcn);
    proto.disconnect();
    // both started in fresh homes: neither met a command it lacks or a file it could not open
    const std::string outputs[] = { server.output(), real.output() };
    for(const std::string &out : outputs)
    {
        EXPECT_EQ(out.find("unknown command"), std::string::npos) << out;
        EXPECT_EQ(out.find("could not"), std::string::npos) << out;
    }
}

namespace
{
// one real client on its own display, named, playing the duel map in instagib (one rifle hit kills)
struct fighter : windowdriver
{
    bool start(const char *name)
    {
        if(!display.start()) return false;
        home = makescratchfolder(name);
        std::string script =
            std::string("name ") + name + "; bind F7 [setweapon 4]; bind F8 [attack]; bind F4 [mode 4; connect 127.0.0.1]";
        return windowdriver::start(program, { "-w640", "-t0", "-q" + home, "-lfaceoff", "-x" + script }, source) &&
               afterlocalstart(*this);
    }
};
} // namespace

TEST(fpsclientsystem, two_real_clients_fight_until_one_dies_and_it_respawns)
{
    int port = freeportpair();
    ASSERT_GT(port, 0);
    setenv("QM_TEST_GAMEPORT", std::to_string(port).c_str(), 1);
    std::string serverhome = makescratchfolder("fightserver");
    dedicatedserver server;
    ASSERT_TRUE(server.start(serverhome));
    for(int i = 0; i < 200 && server.output().find("dedicated server started") == std::string::npos; i++) usleep(50000);

    // the first client alone chooses the duel map and the mode; the second joins the match
    fighter a, b;
    ASSERT_TRUE(a.start("alice")) << a.run.output();
    ASSERT_TRUE(a.run.waitforline("game mode is instagib", 60000)) << a.run.output() << "\n--- server:\n" << server.output();
    ASSERT_TRUE(b.start("bob")) << b.run.output();
    ASSERT_TRUE(b.run.waitforline("game mode is instagib", 60000)) << b.run.output() << "\n--- server:\n" << server.output();
    ASSERT_TRUE(a.run.waitforline("connected: bob", 20000)) << a.run.output();

    // a test client watches the match: the server's verdicts and the relayed spawns reach it
    protoclient proto;
    ASSERT_TRUE(proto.connect("127.0.0.1", port, 5000)) << server.output();
    ASSERT_NE(proto.waitfor(msgserverhello), nullptr);
    proto.hello("watcher", "");
    const protomessage *bobhello = nullptr, *alicehello = nullptr;
    for(int waited = 0; waited < 20000 && (!bobhello || !alicehello); waited += 50)
    {
        proto.service(50);
        for(const protomessage &m : proto.received)
            if(m.msg.type == msgclienthello)
            {
                if(!strcmp(m.msg.text(0), "bob")) bobhello = &m;
                if(!strcmp(m.msg.text(0), "alice")) alicehello = &m;
            }
    }
    ASSERT_TRUE(bobhello && alicehello);
    int bobcn = bobhello->sender, alicecn = alicehello->sender;
    // both may have been put at the same start: bob takes new lives until they stand at opposite ends
    auto xof = [&](int cn)
    {
        const protomessage *m = waitfrom(proto, msgplayermotion, cn, 10000);
        return m ? m->msg.ints[motionx] / 16.0f : -1.0f;
    };
    bool apart = false;
    for(int tries = 0; tries < 10 && !apart; tries++)
    {
        proto.clearreceived();
        float ax = xof(alicecn), bx = xof(bobcn);
        ASSERT_GE(ax, 0);
        ASSERT_GE(bx, 0);
        if(fabsf(ax - bx) > 300)
        {
            apart = true;
            break;
        }
        int suicides = countlines(b.run.output(), "you suicided!");
        b.key("k");
        ASSERT_NE(waitfrom(proto, msgkillnotice, -1, 10000), nullptr) << b.run.output();
        // attack brings a new life once bob's own client has him dead
        ASSERT_TRUE(b.run.waitforlines("you suicided!", suicides + 1, 10000)) << b.run.output();
        b.key("F8");
        ASSERT_NE(waitfrom(proto, msgspawnconfirm, bobcn, 10000), nullptr) << b.run.output();
    }
    ASSERT_TRUE(apart);

    // alice holds attack with the rifle until bob dies: she fires again and again, so a shot that leaves
    // before bob's new life has reached her client is followed by one that hits
    proto.clearreceived();
    a.key("F7");
    ASSERT_EQ(a.xdotool({ "keydown", "F8" }), 0);
    const protomessage *kill =
        waitfrom(proto, msgkillnotice, -1, 20000, [](const netmessage &m) { return m.ints.length() >= 2 && m.ints[1] >= 0; });
    a.xdotool({ "keyup", "F8" });
    ASSERT_NE(kill, nullptr) << a.run.output() << "\n--- bob:\n" << b.run.output() << "\n--- server:\n" << server.output();
    EXPECT_EQ(kill->msg.ints[0], bobcn);
    EXPECT_EQ(kill->msg.ints[1], alicecn);
    int reports = 0;
    for(const protomessage &m : proto.received)
        if(m.msg.type == msgdamagereport && m.msg.ints[0] == bobcn && m.msg.ints[1] == alicecn) reports++;
    EXPECT_GE(reports, 1);
    EXPECT_TRUE(a.run.waitforline("you fragged bob", 10000)) << a.run.output();
    EXPECT_TRUE(b.run.waitforline("you got fragged by alice", 10000)) << b.run.output();

    // bob presses attack while dead (his client said so above): a new life, announced to the others
    proto.clearreceived();
    b.key("F8");
    const protomessage *spawned = waitfrom(proto, msgspawnconfirm, bobcn, 20000);
    EXPECT_NE(spawned, nullptr) << b.run.output() << "\n--- server:\n" << server.output();
    proto.disconnect();
}

TEST(fpsclientsystem, a_match_recorded_on_the_server_is_fetched_and_played_back_by_a_real_client)
{
    dedicatedserver server;
    int port = server.startonfreeport("demoserver", true);
    ASSERT_GT(port, 0);

    // two test clients; the admin asks for the next match to be recorded and both vote for it
    protoclient a, b;
    ASSERT_TRUE(a.connect("127.0.0.1", port, 5000)) << server.output();
    ASSERT_NE(a.waitfor(msgserverhello), nullptr);
    a.hello("alice");
    ASSERT_TRUE(b.connect("127.0.0.1", port, 5000));
    ASSERT_NE(b.waitfor(msgserverhello), nullptr);
    b.hello("bob");
    a.send({ makemsg(msgclaimprivilege, { 2 }, { "secret" }) });
    ASSERT_TRUE(b.waittext("alice claimed admin", 5000)) << server.output();
    a.send({ makemsg(msgrecordnextmatch, { 1 }) });
    ASSERT_TRUE(b.waittext("demo recording is enabled for next match"));
    a.send({ makemsg(msgmapsuggest, { 0 }, { "metl4" }) });
    b.send({ makemsg(msgmapsuggest, { 0 }, { "metl4" }) });
    ASSERT_TRUE(a.waittext("recording demo", 5000)) << server.output();
    // the recording takes what the server sends: the chat is in it once it has reached alice
    b.send({ makemsg(msgchat, {}, { "said in the recording" }) });
    ASSERT_NE(waitfrom(a, msgchat, -1, 5000, [](const netmessage &m) { return strcmp(m.text(0), "said in the recording") == 0; }),
              nullptr)
        << server.output();
    a.send({ makemsg(msghaltdemo) });
    bool stored = false;
    for(int t = 0; t < 100 && !stored; t++)
    {
        b.service(50);
        for(const protomessage &m : b.received)
            if(m.msg.type == msgservertext && !strncmp(m.msg.text(0), "demo \"", 6) &&
               strstr(m.msg.text(0), "ffa/default, metl4"))
                stored = true;
    }
    ASSERT_TRUE(stored) << server.output();

    // listed, then fetched on channel 2
    b.clearreceived();
    b.send({ makemsg(msgdemoquery) });
    const protomessage *list = b.waitfor(msgdemocatalog);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->msg.ints[0], 1);
    b.send({ makemsg(msgdemofetch, { 0 }) });
    for(int t = 0; t < 200 && b.files.empty(); t++) b.service(10);
    ASSERT_EQ(b.files.size(), 1u);
    ASSERT_GT(b.files[0].size(), 30u);
    EXPECT_EQ(b.files[0][0], msgdemofile);
    a.disconnect();
    b.disconnect();

    // a real client plays the fetched file back in a local game: the recorded chat and the end
    std::string home = makescratchfolder("demoviewer");
    {
        FILE *f = fopen((home + "/fetched.dmo").c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(b.files[0].data() + 1, 1, b.files[0].size() - 1, f);
        fclose(f);
    }
    windowdriver window;
    ASSERT_TRUE(window.display.start());
    runningprogram &viewer = window.run;
    ASSERT_TRUE(window.start(program, { "-w640", "-t0", "-q" + home, "-xbind F4 [mode -3; map fetched]" }, source));
    ASSERT_TRUE(afterlocalstart(window)) << viewer.output();
    EXPECT_TRUE(viewer.waitforline("playing demo \"fetched.dmo\"", 60000)) << viewer.output();
    EXPECT_TRUE(viewer.waitforline("bob: said in the recording", 20000)) << viewer.output();
    EXPECT_TRUE(viewer.waitforline("demo playback finished", 20000)) << viewer.output();
}

namespace
{
// one real client on its own display in coopedit, with its editing steps bound to keys
struct coopeditor : windowdriver
{
    bool start(const char *name, const std::string &binds)
    {
        if(!display.start()) return false;
        home = makescratchfolder(name);
        std::string script = std::string("name ") + name + "; " + binds + "; bind F4 [mode 1; connect 127.0.0.1]";
        return windowdriver::start(program, { "-w640", "-t0", "-q" + home, "-x" + script }, source) && afterlocalstart(*this);
    }
    // presses the key bound to "savemap name" and waits for that save's line; false on time-out
    bool save(const char *key, const std::string &name)
    {
        std::string line = "wrote map file packages/base/" + name + ".ogz";
        int before = countlines(run.output(), line);
        if(xdotool({ "key", key })) return false;
        return run.waitforlines(line, before + 1, 10000);
    }
    // the cells, entities and header of a map this client saved, uncompressed
    std::string savedmap(const std::string &name) const
    {
        gzFile f = gzopen((home + "/packages/base/" + name + ".ogz").c_str(), "rb");
        if(!f) return "";
        std::string out;
        char buf[65536];
        int n;
        while((n = gzread(f, buf, sizeof(buf))) > 0) out.append(buf, n);
        gzclose(f);
        return out;
    }
};

// saves both editors' worlds until they are the same (the edits of one reach the other through the server,
// in its own time), at most for the time-out; the last saves' contents
void saveuntilsame(coopeditor &ann, coopeditor &bob, std::string &annworld, std::string &bobworld, int timeoutms = 20000)
{
    auto start = std::chrono::steady_clock::now();
    do {
        if(!ann.save("F8", "coopann") || !bob.save("F6", "coopbob")) return;
        annworld = ann.savedmap("coopann");
        bobworld = bob.savedmap("coopbob");
    } while(annworld != bobworld && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutms));
}
} // namespace

TEST(fpsclientsystem, two_real_clients_edit_one_map_together_and_pass_it_on)
{
    dedicatedserver server;
    int port = server.startonfreeport("coopserver");
    ASSERT_GT(port, 0);

    // ann chooses the map in coopedit and edits it; bob joins and saves what he has
    coopeditor ann, bob;
    // entity editing off: the cursor edits the cells even where an entity stands in front of them
    ASSERT_TRUE(ann.start(
        "ann", "bind F6 [edittoggle; entediting 0]; bind F7 [editface 1 0]; bind F8 [savemap coopann]; bind F9 [sendmap]; "
               "bind F10 [remip]"))
        << ann.run.output();
    ASSERT_TRUE(ann.run.waitforline("game mode is coopedit", 60000)) << ann.run.output() << "\n--- server:\n" << server.output();
    ASSERT_TRUE(bob.start("bob", "bind F6 [savemap coopbob]; bind F7 [getmap]")) << bob.run.output();
    ASSERT_TRUE(bob.run.waitforline("game mode is coopedit", 60000)) << bob.run.output() << "\n--- server:\n" << server.output();
    ASSERT_TRUE(ann.run.waitforline("connected: bob", 20000)) << ann.run.output();
    ASSERT_TRUE(bob.save("F6", "coopbob")) << bob.run.output();
    std::string before = bob.savedmap("coopbob");
    ASSERT_FALSE(before.empty());

    // a cell edit by ann: the face under her cursor pushed; both worlds saved and compared cell by cell
    // the cursor picks its face as a frame is drawn: each push comes in a frame after the one before it
    ann.key("F6");
    ann.sync();
    ann.key("F7");
    ann.key("F7");
    std::string annworld, bobworld;
    saveuntilsame(ann, bob, annworld, bobworld);
    EXPECT_TRUE(annworld != before) << "ann's edit changed her world";
    EXPECT_TRUE(annworld == bobworld) << "bob's world holds ann's edit (" << annworld.size() << " and " << bobworld.size()
                                      << " bytes)";

    // a hostile protocol client: an entity edit far beyond any map and a grid of 3 drop it (each sent once
    // the server has taken the sender's hello and told the others)
    protoclient hostile;
    ASSERT_TRUE(hostile.connect("127.0.0.1", port, 5000));
    ASSERT_NE(hostile.waitfor(msgserverhello), nullptr);
    hostile.hello("mallory");
    ASSERT_TRUE(waitline(ann.run, hostile, "connected: mallory", 10000)) << ann.run.output();
    hostile.send({ makemsg(msgentitychange, { 1 << 30, 16, 16, 16, 1, 0, 0, 0, 0 }) });
    EXPECT_TRUE(hostile.waitdisconnect(5000)) << server.output();
    protoclient hostile2;
    ASSERT_TRUE(hostile2.connect("127.0.0.1", port, 5000));
    ASSERT_NE(hostile2.waitfor(msgserverhello), nullptr);
    hostile2.hello("trudy");
    ASSERT_TRUE(waitline(ann.run, hostile2, "connected: trudy", 10000)) << ann.run.output();
    hostile2.send({ makemsg(msgpushfaces, { 0, 0, 0, 1, 1, 1, 3, 5, 0, 2, 0, 2, 0, 1, 0 }) });
    EXPECT_TRUE(hostile2.waitdisconnect(5000)) << server.output();

    // a sound entity edit from a protocol client reaches both editors: a light at index 40 (the map has fewer)
    protoclient lighter;
    ASSERT_TRUE(lighter.connect("127.0.0.1", port, 5000));
    ASSERT_NE(lighter.waitfor(msgserverhello), nullptr);
    lighter.hello("lux");
    ASSERT_TRUE(waitline(ann.run, lighter, "connected: lux", 10000)) << ann.run.output();
    lighter.send({ makemsg(msgentitychange, { 40, 512 * 16, 512 * 16, 600 * 16, 1, 200, 255, 255, 255 }) });
    // the header's entity count (after magic, version, header size and world size) counts the new light;
    // the empty entities made up to its index are not saved
    auto entitycount = [](const std::string &map)
    {
        int n = -1;
        if(map.size() >= 20) memcpy(&n, map.data() + 16, 4);
        return n;
    };
    int entitiesbefore = entitycount(before);
    // bob's saves until the light is in his world, the sender kept connected meanwhile
    bool lit = false;
    for(auto start = std::chrono::steady_clock::now();
        !lit && std::chrono::steady_clock::now() - start < std::chrono::seconds(20);)
    {
        lighter.service(0);
        ASSERT_TRUE(bob.save("F6", "coopbob")) << bob.run.output();
        lit = entitycount(bob.savedmap("coopbob")) == entitiesbefore + 1;
    }
    EXPECT_TRUE(lit) << "the light reached bob's world";
    lighter.service(0);
    EXPECT_FALSE(lighter.disconnected);

    // ann keeps editing: the next push reaches bob too
    ann.key("F7");
    std::string annlater, boblater;
    saveuntilsame(ann, bob, annlater, boblater);
    EXPECT_TRUE(annlater != annworld) << "the second push changed ann's world";
    EXPECT_TRUE(annlater == boblater) << "and bob's the same way";
    EXPECT_EQ(entitycount(boblater), entitiesbefore + 1);
    lighter.disconnect();

    // ann's remip is replayed on bob's world and told in his console
    ann.key("F10");
    EXPECT_TRUE(bob.run.waitforline("ann remipped", 10000)) << bob.run.output() << "\n--- ann:\n" << ann.run.output();

    // ann sends the map; bob fetches it, loads it, and no temporary file is left
    ann.key("F9");
    ASSERT_TRUE(bob.run.waitforline("[ann uploaded map to server, \"/getmap\" to receive it]", 20000))
        << bob.run.output() << server.output();
    bob.key("F7");
    ASSERT_TRUE(bob.run.waitforline("received map", 20000)) << bob.run.output();
    // the map is read and its file removed in the frame that received it, before the next frame's input
    bob.sync();
    std::string output = bob.run.output();
    EXPECT_NE(output.find("read map packages/base/getmap_"), std::string::npos) << output;
    std::string folder = bob.home + "/packages/base";
    bool temporary = false;
    if(DIR *dir = opendir(folder.c_str()))
    {
        while(dirent *e = readdir(dir))
            if(!strncmp(e->d_name, "getmap_", 7)) temporary = true;
        closedir(dir);
    }
    EXPECT_FALSE(temporary) << "the received map's file is removed once it is loaded";
}

// a key bound for play and for spectating runs its play action until the server made the player a
// spectator, then its spectator action
TEST(fpsclientsystem, specbind_actions_run_while_the_real_client_spectates)
{
    dedicatedserver server;
    int port = server.startonfreeport("specserver");
    ASSERT_GT(port, 0);
    windowdriver window;
    ASSERT_TRUE(window.display.start());
    runningprogram &real = window.run;
    ASSERT_TRUE(window.start(program,
                             { "-w640", "-t0", "-q" + makescratchfolder("specclient"),
                               "-xname watcher; bind F5 [echo pressed while playing]; specbind F5 [echo pressed while watching]; "
                               "bind F6 [spectator 1]; bind F4 [connect 127.0.0.1]" },
                             source));
    ASSERT_TRUE(afterlocalstart(window)) << real.output();
    // the local game's start, then the server's
    ASSERT_TRUE(real.waitforline("connected to server", 60000)) << real.output() << "\n--- server:\n" << server.output();
    ASSERT_TRUE(real.waitforlines("game mode is ffa/default", 2, 10000)) << real.output();
    // presses F5 until its line has come count times (each press handled before the lines are counted);
    // false when it did not within ten seconds
    auto pressuntil = [&](const char *line, int count)
    {
        for(auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < std::chrono::seconds(10);)
        {
            window.key("F5");
            if(countlines(real.output(), line) >= count) return true;
        }
        return false;
    };
    window.key("F5");
    EXPECT_EQ(countlines(real.output(), "pressed while playing"), 1) << real.output();
    EXPECT_EQ(countlines(real.output(), "pressed while watching"), 0) << real.output();
    // the play action runs until the server's answer has made the player a spectator
    window.key("F6");
    EXPECT_TRUE(pressuntil("pressed while watching", 1)) << real.output() << "\n--- server:\n" << server.output();
    // and from then on only the spectator's
    int playing = countlines(real.output(), "pressed while playing"),
        watching = countlines(real.output(), "pressed while watching");
    window.key("F5");
    EXPECT_EQ(countlines(real.output(), "pressed while watching"), watching + 1) << real.output();
    EXPECT_EQ(countlines(real.output(), "pressed while playing"), playing) << real.output();
}

namespace
{
// the latest position a client's motion reported to the test client, false when none came
bool latestposition(protoclient &proto, int cn, fvec3 &pos)
{
    proto.service(30);
    for(auto m = proto.received.rbegin(); m != proto.received.rend(); ++m)
        if(m->msg.type == msgplayermotion && m->msg.ints.length() > motionz && m->msg.ints[motioncn] == cn)
        {
            pos = fvec3(m->msg.ints[motionx] / 16.0f, m->msg.ints[motiony] / 16.0f, m->msg.ints[motionz] / 16.0f);
            return true;
        }
    return false;
}

// where the body stands once it has come to rest (it slides on after a key): the client's last three motion
// reports at one place; false when it did not come to rest in time
bool restingposition(protoclient &proto, int cn, fvec3 &pos, int timeoutms)
{
    for(int waited = 0; waited < timeoutms; waited += 30)
    {
        proto.service(30);
        const netmessage *last[3];
        int n = 0;
        for(auto m = proto.received.rbegin(); m != proto.received.rend() && n < 3; ++m)
            if(m->msg.type == msgplayermotion && m->msg.ints.length() > motionz && m->msg.ints[motioncn] == cn)
                last[n++] = &m->msg;
        if(n < 3) continue;
        bool still = true;
        for(int i = 1; i < 3; i++)
            for(int c : { motionx, motiony, motionz }) still = still && last[i]->ints[c] == last[0]->ints[c];
        if(!still) continue;
        pos = fvec3(last[0]->ints[motionx] / 16.0f, last[0]->ints[motiony] / 16.0f, last[0]->ints[motionz] / 16.0f);
        return true;
    }
    return false;
}

// holds a key of the real client until the reported position passes the test, or the time runs out
template <class F> bool holduntil(fighter &f, protoclient &proto, int cn, const char *key, F reached, int timeoutms)
{
    if(f.xdotool({ "keydown", key })) return false;
    fvec3 pos;
    bool done = false;
    for(int waited = 0; waited < timeoutms && !done; waited += 30) done = latestposition(proto, cn, pos) && reached(pos);
    f.xdotool({ "keyup", key });
    return done;
}

// the shortest press the client can see: taken down in one frame and up in a later one
void tap(fighter &f, const char *key)
{
    EXPECT_EQ(f.xdotool({ "keydown", key }), 0);
    f.sync();
    EXPECT_EQ(f.xdotool({ "keyup", key }), 0);
    f.sync();
}
} // namespace

TEST(fpsclientsystem, a_real_client_takes_the_enemy_flag_home_in_ctf)
{
    dedicatedserver server;
    int port = server.startonfreeport("ctfserver");
    ASSERT_GT(port, 0);

    // the real client of team good chooses ctf on the team map; a test client joins the other team
    fighter real;
    ASSERT_TRUE(real.display.start());
    real.home = makescratchfolder("ctfclient");
    ASSERT_TRUE(real.windowdriver::start(
        program,
        { "-w640", "-t0", "-q" + real.home, "-ltwinforts", "-xname runner; team good; bind F4 [mode 17; connect 127.0.0.1]" },
        source));
    ASSERT_TRUE(afterlocalstart(real)) << real.run.output();
    ASSERT_TRUE(real.run.waitforline("game mode is ctf", 60000)) << real.run.output() << "\n--- server:\n" << server.output();
    protoclient proto;
    ASSERT_TRUE(proto.connect("127.0.0.1", port, 5000)) << server.output();
    ASSERT_NE(proto.waitfor(msgserverhello), nullptr);
    proto.hello("guard", "evil");
    const protomessage *hello = nullptr;
    for(int waited = 0; waited < 20000 && !hello; waited += 50)
        hello = waitfrom(proto, msgclienthello, -1, 50, [](const netmessage &m) { return strcmp(m.text(0), "runner") == 0; });
    ASSERT_NE(hello, nullptr) << server.output();
    int cn = hello->sender;
    fvec3 pos;
    for(int waited = 0; waited < 20000 && !latestposition(proto, cn, pos); waited += 30) {}
    ASSERT_GT(pos.x, 0) << real.run.output();

    // the good team starts west facing east along x; the flags stand on the hall's line y = 512:
    // strafe onto the line (within 4 of it: the flags are taken within 16), run east to the evil flag, then
    // back west to the own one. Each strafe is judged where the body comes to rest: far off it is held until
    // the reports show half the way done, near it is a tap (a tap of one frame moves the body about as far as
    // it runs in that frame, more on a loaded machine)
    auto online = [&]()
    {
        for(int tries = 0; tries < 30; tries++)
        {
            if(!restingposition(proto, cn, pos, 10000)) return false;
            float off = pos.y - 512;
            if(fabsf(off) < 4) return true;
            const char *key = off > 0 ? "a" : "d";
            if(fabsf(off) <= 20) tap(real, key);
            else if(!holduntil(
                        real, proto, cn, key, [&](const fvec3 &p) { return fabsf(p.y - 512) <= fabsf(off) / 2; }, 10000))
                return false;
        }
        return false;
    };
    ASSERT_TRUE(online()) << pos.y << "\n" << real.run.output();
    ASSERT_TRUE(holduntil(
        real, proto, cn, "w", [](const fvec3 &p) { return p.x > 874; }, 20000))
        << real.run.output();
    ASSERT_TRUE(waitline(real.run, proto, "you stole the enemy flag", 5000)) << real.run.output() << "\n--- server:\n"
                                                                             << server.output();
    EXPECT_NE(waitfrom(proto, msgflaggrab, -1, 5000), nullptr);
    ASSERT_TRUE(holduntil(
        real, proto, cn, "s", [](const fvec3 &p) { return p.x < 150; }, 20000))
        << real.run.output();
    EXPECT_TRUE(waitline(real.run, proto, "you scored for your team", 5000)) << real.run.output() << "\n--- server:\n"
                                                                             << server.output();
    EXPECT_NE(waitfrom(proto, msgflagcapture, -1, 5000), nullptr);
    std::string out = real.run.output();
    EXPECT_NE(out.find("sound requested: 60\n"), std::string::npos);
    EXPECT_NE(out.find("sound requested: 63\n"), std::string::npos);
    proto.disconnect();
}
