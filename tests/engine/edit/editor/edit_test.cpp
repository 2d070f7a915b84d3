// Selection, guards, the cell operations, undo and redo, copy and paste and the check of remote edits,
// on small generated worlds with the geometry rebuild stubbed.
#include "tests/engine/edit/editor/edittesting.h"
#include "engine/core/lifecycle.h"

// Runs edit commands as script text on small generated worlds and checks the cells, the undo and
// redo lists, the console lines and the operations reported to the game. A test sets editselection
// through select, runs commands that act on it, and often compares worldbytes from before and
// after, so that any stray change to the world shows. Undo groups edits by realmillis, which the
// tests advance by hand when edits must stay apart. The last test checks selections as they would
// arrive from another client, without applying them.
editworld *editworld::current = nullptr;
bool editworld::multiplayer = false;

namespace
{
// Equals 448: the floor's surface is at 512, so these cells span 448 to 512 and their top face is
// the one that gets pushed.
const int floorz = 512 - 64; // the top layer of grid-64 cells of the floor

TEST_F(editworld, FacePushUndoesToTheSameBytesAndRedoes)
{
    std::string before = worldbytes();
    select(128, 128, floorz, 1, 1, 1, 64, 5);
    run("editface 1 1");
    std::string after = worldbytes();
    EXPECT_NE(after, before);
    // The rebuild is a stub that counts, which shows that the edit asked for new geometry.
    EXPECT_GT(rebuilds, 0);
    run("undo");
    EXPECT_EQ(worldbytes(), before);
    run("redo");
    EXPECT_EQ(worldbytes(), after);
    // Drops earlier lines, so the message found below can only come from the second redo.
    clearconsolelines();
    run("redo");
    EXPECT_TRUE(consolesays("nothing more to redo"));
}

// One push moves the face by an eighth of the cell, here 8 of 64 units, so eight pushes bring it
// to the opposite side.
TEST_F(editworld, EightPushesEmptyACellAndANinthChangesNothing)
{
    select(128, 128, floorz, 1, 1, 1, 64, 5);
    for(int i = 0; i < 8; i++)
    {
        run("editface 1 0");
        // Puts each push in an undo group of its own.
        realmillis++;
    }
    octcube &c = findcube(128, 128, floorz, -64);
    // The found cell still has size 64: it was emptied as a whole and not split.
    EXPECT_EQ(lastfoundcube[3], 64);
    EXPECT_TRUE(iscellempty(c));
    std::string emptied = worldbytes();
    run("editface 1 0");
    EXPECT_EQ(worldbytes(), emptied);
}

TEST_F(editworld, UndoLimitsGroupsAndRedoHistory)
{
    std::string before = worldbytes();
    // two edits in one realmillis go back together
    select(128, 128, floorz, 1, 1, 1, 64, 5);
    // realmillis has not moved since the first push, so the single undo below takes back both
    // cells.
    run("editface 1 0");
    select(256, 128, floorz, 1, 1, 1, 64, 5);
    run("editface 1 0");
    run("undo");
    EXPECT_EQ(worldbytes(), before);
    EXPECT_NE(redolist.first, nullptr);
    // any edit after undo empties the redo list
    realmillis++;
    select(128, 256, floorz, 1, 1, 1, 64, 5);
    run("delcube");
    EXPECT_EQ(redolist.first, nullptr);
    // with no room every snapshot goes at once
    clearundos();
    undomegs = 0;
    forcenextundo();
    run("editface 1 0");
    clearconsolelines();
    run("undo");
    EXPECT_TRUE(consolesays("nothing more to undo"));
    // The running total has to follow the dropped snapshots, or later limit checks would count
    // memory that is gone.
    EXPECT_EQ(totalundos, 0);
}

TEST_F(editworld, GuardsAndReports)
{
    select(128, 128, floorz, 1, 1, 1, 64, 5);
    ineditmode = false;
    std::string before = worldbytes();
    run("editface 1 1");
    EXPECT_TRUE(consolesays("operation only allowed in edit mode"));
    EXPECT_EQ(worldbytes(), before);
    // A refused command must not be reported either, or other clients would apply an edit that did
    // not happen here.
    EXPECT_TRUE(game.ops.empty());
    ineditmode = true;
    // Gives undo something to take back, so the refusal below is due to multiplayer and not to an
    // empty list.
    run("editface 1 1");
    multiplayer = true;
    clearconsolelines();
    run("undo");
    EXPECT_TRUE(consolesays("operation not available in multiplayer"));
    multiplayer = false;
    // one report per local operation, none for replays
    game.ops.clear();
    // copy comes before paste, which needs a filled clipboard. Seven commands give seven reports
    // in the same order.
    run("editface -1 0; delcube; flip; rotate 1; editmat water; copy; paste");
    EXPECT_EQ(game.ops,
              (std::vector<int>{ editopface, editopdelcube, editopflip, editoprotate, editopmat, editopcopy, editoppaste }));
    cubeselection remote = editselection;
    // The false at the end marks a replay of another client's edit. Reporting it would send it
    // round again, so the count stays at 7.
    editfaceop(1, 0, remote, false);
    delcubeop(remote, false);
    editmatop(matwater, remote, false);
    EXPECT_EQ(game.ops.size(), 7u);
    // outside the view
    edithook.outsideview = [](const fvec3 &, float) { return true; };
    clearconsolelines();
    run("delcube");
    EXPECT_TRUE(consolesays("selection not in view"));
}

TEST_F(editworld, CopyLeavesTheWorldAndPasteKeepsTerrainInsideAHollowBlock)
{
    // copying at grid 16 over 256-cells splits them, and the split is undone
    std::string before = worldbytes();
    // Covers z from 480 to 512, just under the surface and inside the large cells.
    select(0, 0, 512 - 32, 2, 2, 2, 16, 5);
    run("copy");
    EXPECT_EQ(worldbytes(), before);
    ASSERT_NE(localclipboard, nullptr);
    // a hollow block: a solid cell above the floor and an emptied floor cell below it
    select(512, 512, floorz, 1, 1, 1, 64, 5);
    run("editface -1 1");
    EXPECT_FALSE(iscellempty(findcube(512, 512, 512, -64)));
    // Two cells high from 448, so it takes in the floor cell and the one just raised above it.
    select(512, 512, floorz, 1, 1, 2, 64, 5);
    run("copy");
    ASSERT_EQ(localclipboard->block->cellcount(), 2);
    // The cells run from the selected face inward: index 0 is the raised cell, index 1 the floor
    // cell.
    octcube *cells = localclipboard->block->cells();
    EXPECT_FALSE(iscellempty(cells[0]));
    // Changes the clipboard's copy only; the world's floor cell stays solid.
    setcellfaces(cells[1], faceempty);
    // pasted onto a pushed-down floor cell, the floor cell stays as it was
    select(128, 128, floorz, 1, 1, 1, 64, 5);
    // Two of eight steps leave the cell neither full nor empty, so both a kept and an overwritten
    // cell can be told apart.
    run("editface 1 0; editface 1 0");
    uint32_t floorfaces[3];
    memcpy(floorfaces, findcube(128, 128, floorz, -64).faces, sizeof(floorfaces));
    select(128, 128, floorz, 1, 1, 1, 64, 5);
    run("paste");
    // The selection takes the clipboard's size, growing from one cell to two.
    EXPECT_EQ(editselection.size[2], 2);
    EXPECT_FALSE(iscellempty(findcube(128, 128, 512, -64)));
    EXPECT_EQ(memcmp(findcube(128, 128, floorz, -64).faces, floorfaces, sizeof(floorfaces)), 0);
}

TEST_F(editworld, CopyPasteReproducesTheCells)
{
    select(128, 128, floorz, 1, 1, 1, 64, 5);
    run("editface 1 0; editface 1 0; editmat glass");
    octcube &src = findcube(128, 128, floorz, -64);
    uint32_t faces[3];
    // Copied out, because the comparison comes after edits that may change the tree the reference
    // points into.
    memcpy(faces, src.faces, sizeof(faces));
    run("copy");
    select(640, 640, floorz, 1, 1, 1, 64, 5);
    run("paste");
    octcube &dst = findcube(640, 640, floorz, -64);
    EXPECT_EQ(memcmp(dst.faces, faces, sizeof(faces)), 0);
    EXPECT_EQ(cellmaterial(dst), matglass | matclip);
}

TEST_F(editworld, RotateAndFlipRestoreTheWorld)
{
    select(128, 128, floorz, 2, 2, 1, 64, 5);
    // Set after select; mode 2 of editface moves the one corner that this names.
    editselection.corner = 1;
    run("editface 1 2"); // one corner down: a cell that looks different turned
    select(128, 128, floorz, 2, 3, 1, 64, 5);
    run("rotate 1");
    // A quarter turn needs a square footprint, so the 2 by 3 selection grows to 3 by 3 first.
    EXPECT_EQ(editselection.size[0], 3);
    EXPECT_EQ(editselection.size[1], 3);
    // the cells are split to the grid now; four more quarter turns come back to them
    std::string before = worldbytes();
    run("rotate 1");
    EXPECT_NE(worldbytes(), before);
    // With the turn above these make four, a full circle.
    run("rotate 1; rotate 1; rotate 1");
    EXPECT_EQ(worldbytes(), before);
    run("flip");
    EXPECT_NE(worldbytes(), before);
    run("flip");
    EXPECT_EQ(worldbytes(), before);
    // Another orientation, so the flip runs along a different axis; twice must again change
    // nothing.
    select(128, 128, floorz, 3, 3, 1, 64, 1);
    run("flip; flip");
    EXPECT_EQ(worldbytes(), before);
}

TEST_F(editworld, MaterialsGridAndErrors)
{
    select(128, 128, floorz, 1, 1, 1, 64, 5);
    run("editmat glass");
    EXPECT_EQ(cellmaterial(findcube(128, 128, floorz, -64)), 3 + 16);
    // water replaces the glass, while death is added to the water and does not displace it.
    run("editmat water; editmat death");
    EXPECT_EQ(cellmaterial(findcube(128, 128, floorz, -64)), matwater | matdeath);
    run("editmat air");
    EXPECT_EQ(cellmaterial(findcube(128, 128, floorz, -64)), 0);
    run("editmat foo");
    EXPECT_TRUE(consolesays("unknown material \"foo\""));
    run("replace");
    EXPECT_TRUE(consolesays("can only replace after a texture edit"));
    makeworld(12);
    run("gridpower 12");
    // 2048 is 2 to the power of 11: the step is held below the 12 that was asked for.
    EXPECT_EQ(gridstep, 2048);
}

TEST_F(editworld, ReplaceWarnsThatItCannotBeUndone)
{
    select(128, 128, floorz, 1, 1, 1, 64, 5);
    // The texture edit remembers what it replaced in reptex, and replace refuses to run without
    // one.
    edittexop(9, 0, editselection, true);
    EXPECT_EQ(reptex, 7); // the +z slot of the floor
    lasttex = 3;
    run("replace");
    EXPECT_TRUE(consolesays("cannot be undone"));
    // This cell lies outside the selection: replace changed 7 to lasttex across the world.
    EXPECT_EQ(findcube(0, 0, 0, -64).texture[5], 3);
}

TEST_F(editworld, MapResetCancelsTheSelectionAndEmptiesTheLists)
{
    select(128, 128, floorz, 1, 1, 1, 64, 5);
    run("editface 1 0");
    // Makes sure that there is something to empty, or the checks after the reset would prove
    // nothing.
    ASSERT_NE(undolist.first, nullptr);
    // The editor is reached only through its listener for this event, so the test also fails if
    // that is not registered.
    runlifecycle(lifemapreset);
    EXPECT_FALSE(selectionactive);
    EXPECT_EQ(undolist.first, nullptr);
    EXPECT_EQ(totalundos, 0);
}

TEST_F(editworld, RemoteEditsAreCheckedBeforeReplay)
{
    // A valid edit first, so the refusals below are not just a check that turns everything down.
    EXPECT_TRUE(remoteeditvalid(remotesel(128, 128, floorz, 1, 64, 5), editopface, 1, 0));
    struct
    {
        cubeselection sel;
        // The rows break one rule each: a grid of 0 or 3, which is no power of two; a huge count;
        // orientation 7, past the last one, 5; origins outside the world; 960 + 2 * 64 = 1088,
        // past its edge at 1024; 100, no multiple of the grid 64; a grid as large as the world;
        // then a texture, a material, a face mode and an operation out of range.
        int op, a, b;
    } refused[] = {
        { remotesel(128, 128, floorz, 1, 0, 5), editopface, 1, 0 },
        { remotesel(128, 128, floorz, 1, 3, 5), editopface, 1, 0 },
        { remotesel(0, 0, 0, 1000000, 1, 5), editopdelcube, 0, 0 },
        { remotesel(128, 128, floorz, 1, 64, 7), editopflip, 0, 0 },
        { remotesel(4096, 0, 0, 1, 64, 5), editopdelcube, 0, 0 },
        { remotesel(-64, 0, 0, 1, 64, 5), editopdelcube, 0, 0 },
        { remotesel(960, 0, 0, 2, 64, 5), editopdelcube, 0, 0 },
        { remotesel(100, 0, 0, 1, 64, 5), editopdelcube, 0, 0 },
        { remotesel(0, 0, 0, 1, 1024, 5), editopdelcube, 0, 0 },
        { remotesel(0, 0, 0, 1, 64, 5), editoptex, 70000, 0 },
        { remotesel(0, 0, 0, 1, 64, 5), editopmat, 99, 0 },
        { remotesel(0, 0, 0, 1, 64, 5), editopface, 1, 3 },
        { remotesel(0, 0, 0, 1, 64, 5), 10, 0, 0 },
    };
    for(auto &r : refused) EXPECT_FALSE(remoteeditvalid(r.sel, r.op, r.a, r.b)) << r.sel.grid << " " << r.sel.orient;
    cubeselection s = remotesel(0, 0, 0, 1, 64, 5);
    // Too large for a selection one cell wide.
    s.cxs = 3;
    EXPECT_FALSE(remoteeditvalid(s, editopface, 1, 0));
    s = remotesel(0, 0, 0, 1, 64, 5);
    s.corner = 4;
    // Mode 2 is the one that uses the corner, and corner 4 is past the last of the four, 3.
    EXPECT_FALSE(remoteeditvalid(s, editopface, 1, 2));
}
} // namespace
