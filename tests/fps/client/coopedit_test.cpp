// Cooperative editing on the fps client: local edits reported to the server, and the other editors'
// edits replayed (or refused) against this client's world, compared cell by cell.
#include <climits>
#include "engine/edit/copypaste.h"
#include "engine/edit/editops.h"
#include "engine/world/octree.h"
#include "fps/coopedit.h"
#include "tests/fps/client/fpsclienttesting.h"
#include "tests/support/worldcells.h"
#include "tests/support/servicefake.h"

namespace
{
cubeselection box(int x, int y, int z, int size, int grid, int orient = 5) { return remotesel(x, y, z, size, grid, orient); }

// a cell edit message as the server relays it: the type, 13 selection ints, the operation's fields
netmessage celledit(int type, const cubeselection &sel, std::initializer_list<int> args = {})
{
    netmessage m = makemsg(type);
    int wire[13];
    selectiontowire(sel, wire);
    for(int v : wire) m.i(v);
    for(int v : args) m.i(v);
    return m;
}

struct cooptest : worldclienttest
{
    void SetUp() override
    {
        worldclienttest::SetUp();
        cl->activemode = modecoopedit;
        for(int cn : { 1, 2 }) read(bundle(cn, packet({ makemsg(msgclienthello, {}, { cn == 1 ? "ann" : "bob", "" }) }, dirup)));
    }
    void TearDown() override
    {
        for(fpsactor *d : cl->remoteactors)
            if(d) releaseeditclipboard(d->copybuffer);
        worldclienttest::TearDown();
    }
    void relayed(int cn, std::initializer_list<netmessage> msgs) { read(bundle(cn, packet(msgs, dirup))); }
};
} // namespace

TEST_F(cooptest, local_edits_are_reported_in_coopedit_only)
{
    cubeselection sel = box(64, 128, 0, 2, 64, 4);
    sel.corner = 2;
    struct
    {
        int op, a, b;
        int type;
        int fields;
    } cases[] = {
        { editopface, 1, 2, msgpushfaces, 15 },          { editoptex, 7, 1, msgpainttexture, 15 },
        { editopmat, 1, 0, msgfillmaterial, 14 },        { editopflip, 0, 0, msgflipselection, 13 },
        { editopcopy, 0, 0, msgcopyselection, 13 },      { editoppaste, 0, 0, msgpasteselection, 13 },
        { editoprotate, -1, 0, msgrotateselection, 14 }, { editopreplace, 3, 4, msgswaptexture, 15 },
        { editopdelcube, 0, 0, msgclearselection, 13 },
    };
    for(auto &k : cases)
    {
        cl->clientcom.sendqueue.clear();
        cl->editperformed(sel, k.op, k.a, k.b, 0);
        auto q = queued(k.type);
        ASSERT_EQ(q.size(), 1u) << netmsgname(k.type);
        std::vector<int> got(q[0].ints.items, q[0].ints.items + q[0].ints.length());
        ASSERT_EQ(got.size(), (size_t)k.fields);
        std::vector<int> want = { 64, 128, 0, 2, 2, 2, 64, 4, 0, 4, 0, 4, 2 };
        if(k.fields > 13) want.push_back(k.a);
        if(k.fields > 14) want.push_back(k.b);
        EXPECT_EQ(got, want) << netmsgname(k.type);
    }
    cl->clientcom.sendqueue.clear();
    cl->editperformed(sel, editopremip, 0, 0, 0);
    EXPECT_EQ(queued(msgoptimizeworld).size(), 1u);
    cl->clientcom.sendqueue.clear();
    cl->activemode = modeffa;
    cl->editperformed(sel, editopface, 1, 0, 0);
    EXPECT_TRUE(queuedmessages().empty()) << "outside coopedit an edit stays local";
}

TEST_F(cooptest, remote_edits_match_the_same_edits_made_here)
{
    // the operations run on this world as local edits give the picture the replays must give
    std::string before = worldbytes();
    cubeselection del = box(0, 0, 0, 2, 64), src = box(256, 256, 0, 1, 128), dst = box(512, 0, 0, 1, 128);
    editclipboard *clip = nullptr;
    // each operation gets its own copy of the selection, as each message does
    cubeselection s[5] = { del, src, src, dst, dst };
    delcubeop(s[0], false);
    edittexop(5, 1, s[1], false);
    copyop(clip, s[2], false);
    pasteop(clip, s[3], false);
    editfaceop(-1, 1, s[4], false);
    releasecopybuffer(clip);
    std::string want = worldbytes();
    ASSERT_NE(want, before);

    ASSERT_TRUE(freshworld(10, true, "testworld"));
    ASSERT_EQ(worldbytes(), before);
    relayed(1, { celledit(msgclearselection, del), celledit(msgpainttexture, src, { 5, 1 }), celledit(msgcopyselection, src) });
    // a second editor's paste uses its own (empty) buffer: nothing changes
    std::string mid = worldbytes();
    relayed(2, { celledit(msgpasteselection, dst) });
    EXPECT_EQ(worldbytes(), mid);
    relayed(1, { celledit(msgpasteselection, dst), celledit(msgpushfaces, dst, { -1, 1 }) });
    EXPECT_EQ(worldbytes(), want);
    EXPECT_TRUE(queuedmessages().empty()) << "replays are not reported again";
}

TEST_F(cooptest, a_new_client_clears_every_copy_so_pastes_agree)
{
    cubeselection src = box(256, 256, 0, 1, 128), dst = box(512, 0, 0, 1, 128);
    copyop(localclipboard, src, false);
    relayed(1, { celledit(msgcopyselection, src) });
    ASSERT_NE(localclipboard, nullptr);
    ASSERT_NE(cl->remoteactors[1]->copybuffer, nullptr);
    // a second hello of a known client keeps the buffers
    relayed(1, { makemsg(msgclienthello, {}, { "ann", "" }) });
    EXPECT_NE(localclipboard, nullptr);
    EXPECT_NE(cl->remoteactors[1]->copybuffer, nullptr);
    // the first hello of a newcomer releases them all: the newcomer has no copy, so nobody keeps one
    relayed(3, { makemsg(msgclienthello, {}, { "cid", "" }) });
    EXPECT_EQ(localclipboard, nullptr);
    EXPECT_EQ(cl->remoteactors[1]->copybuffer, nullptr);
    // a paste now changes no world: not this one, and not a peer's replay of it
    std::string before = worldbytes();
    pasteop(localclipboard, dst, false);
    relayed(1, { celledit(msgpasteselection, dst) });
    EXPECT_EQ(worldbytes(), before);
}

TEST_F(cooptest, unsound_edits_are_skipped_with_an_error)
{
    std::string before = worldbytes();
    cubeselection outside = box(2048, 0, 0, 1, 64), grid3 = box(0, 0, 0, 1, 3), zero = box(0, 0, 0, 0, 64);
    cubeselection badorient = box(0, 0, 0, 1, 64, 6);
    relayed(1,
            { celledit(msgclearselection, outside), celledit(msgclearselection, grid3), celledit(msgclearselection, zero),
              celledit(msgflipselection, badorient), celledit(msgpainttexture, box(0, 0, 0, 1, 64), { 70000, 0 }),
              celledit(msgfillmaterial, box(0, 0, 0, 1, 64), { 77 }), celledit(msgrotateselection, box(0, 0, 0, 1, 64), { 5 }) });
    EXPECT_EQ(worldbytes(), before);
    int errors = 0;
    for(const consoleentry &e : consolelines)
        if(strstr(e.text, "ann sent an edit")) errors++;
    EXPECT_EQ(errors, 7);
    // an entity index far beyond any map, and an unknown type: no entity appears
    relayed(1, { makemsg(msgentitychange, { INT_MAX, 16, 16, 16, entlight, 0, 0, 0, 0 }),
                 makemsg(msgentitychange, { 0, 16, 16, 16, 200, 0, 0, 0, 0 }) });
    EXPECT_EQ(cl->entities.ents.length(), 0);
    EXPECT_TRUE(printed("ann sent an entity edit that does not fit the map, skipped"));
    // a copy larger than a peer's buffer may hold is skipped; the buffer stays empty
    relayed(1, { celledit(msgcopyselection, box(0, 0, 0, 41, 16)) });
    EXPECT_TRUE(printed("ann copied more than 65536 cells, the copy is skipped"));
    EXPECT_EQ(cl->remoteactors[1]->copybuffer, nullptr);
    // the sender keeps editing: a sound edit after them is applied
    relayed(1, { celledit(msgclearselection, box(0, 0, 0, 1, 64)) });
    EXPECT_NE(worldbytes(), before);
}

TEST_F(cooptest, entity_edits_remips_and_new_maps)
{
    relayed(1, { makemsg(msgentitychange, { 2, 160, 320, 480, entlight, 64, 255, 128, 0 }) });
    ASSERT_EQ(cl->entities.ents.length(), 3) << "the entities up to the index are made";
    worldentity *e = cl->entities.ents[2];
    EXPECT_EQ(e->type, entlight);
    EXPECT_EQ(e->position, fvec3(10, 20, 30));
    EXPECT_EQ(e->attrib1, 64);
    EXPECT_EQ(e->attrib2, 255);
    EXPECT_EQ(cl->entities.ents[0]->type, entnone);
    relayed(1, { makemsg(msgoptimizeworld) });
    EXPECT_TRUE(printed("ann remipped"));
    relayed(2, { makemsg(msgblankmap, { 12 }) });
    EXPECT_TRUE(printed("bob started a new map of size 12"));
    EXPECT_EQ(worldspan, 4096);
    relayed(2, { makemsg(msgblankmap, { -1 }) });
    EXPECT_TRUE(printed("bob enlarged the map to size 13"));
    EXPECT_TRUE(queuedmessages().empty());
}

// a zero in place of a missing field would be a new map of size 0 or an edit at the origin: an editing
// message cut by the packet's end is not replayed
TEST_F(cooptest, edits_cut_by_the_packets_end_change_nothing)
{
    std::string before = worldbytes();
    int span = worldspan;
    for(const netmessage &m : { makemsg(msgblankmap, { 12 }), celledit(msgclearselection, box(0, 0, 0, 1, 64)) })
    {
        std::vector<unsigned char> bytes = packet({ m }, dirup);
        bytes.pop_back();
        read(bundle(2, bytes));
        EXPECT_EQ(worldspan, span) << netmsgname(m.type);
        EXPECT_EQ(worldbytes(), before) << netmsgname(m.type);
    }
    EXPECT_FALSE(printed("bob started a new map"));
    EXPECT_FALSE(printed("does not fit the map"));
}

// a new world past the cell budget is refused with its count, and outside coopedit a new world
// message is not a fellow editor's: both leave the world as it was
TEST_F(cooptest, new_maps_past_the_cell_budget_or_outside_coopedit_are_refused)
{
    relayed(2, { makemsg(msgblankmap, { 11 }) });
    ASSERT_EQ(worldspan, 2048);
    relayed(2, { makemsg(msgblankmap, { 20 }) });
    EXPECT_TRUE(printed("newmap 20 would make 19173960 cells, more than the 4194304 a world may hold"));
    EXPECT_FALSE(printed("bob started a new map of size 20"));
    EXPECT_EQ(worldspan, 2048);
    cl->activemode = 0;
    for(int size : { 12, -1 })
    {
        relayed(2, { makemsg(msgblankmap, { size }) });
        EXPECT_EQ(worldspan, 2048) << size;
    }
    EXPECT_FALSE(printed("bob started a new map of size 12"));
    EXPECT_FALSE(printed("bob enlarged the map to size 12"));
    EXPECT_TRUE(queuedmessages().empty());
}

TEST_F(cooptest, leaving_edit_mode_restores_life_or_death)
{
    fpsactor *ann = cl->remoteactors[1];
    ann->lifestate = bodydead;
    relayed(1, { makemsg(msgeditortoggle, { 1 }) });
    EXPECT_EQ(ann->lifestate, bodyediting);
    relayed(1, { makemsg(msgeditortoggle, { 0 }) });
    EXPECT_EQ(ann->lifestate, bodydead);
    ASSERT_EQ(hooked().sounds.size(), 1u);
    EXPECT_TRUE(hooked().sounds[0].number == 23 || hooked().sounds[0].number == 24);
    EXPECT_TRUE(hooked().sounds[0].positioned);
    fpsactor *bob = cl->remoteactors[2];
    bob->lifestate = bodyalive;
    relayed(2, { makemsg(msgeditortoggle, { 1 }), makemsg(msgeditortoggle, { 0 }) });
    EXPECT_EQ(bob->lifestate, bodyalive);
    EXPECT_EQ(hooked().sounds.size(), 1u);
}
