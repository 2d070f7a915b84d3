// The rpg client fixture: a real client on a fresh world, its hooks and the test aliases reset around each test.
#include "tests/rpg/game/rpgclienttesting.h"
#include "common/files.h"
#include "engine/core/ident.h"
#include "engine/world/mapfile.h"
#include "engine/world/physics.h"
#include "engine/world/placement.h"
#include "tests/support/servicefake.h"

void rpgclienttest::SetUp()
{
    clearconsolelines();
    usefakeservices();
    usefakeservices();
    for(statcurve &c : statcurves) c = { 0, 0 };
    savebak = 0;
    addsearchfolder(QM_SOURCE_DIR);
    ASSERT_TRUE(usehomefolder(home.path.c_str()));
    installplacementhook();
    gametime = gamestep = 0;
    resetphysicsclock();
    cl = new rpgclient;
    activegameclient = cl;
    activeclientents = &cl->entities;
    ASSERT_TRUE(freshworld(10, true, ""));
}

void rpgclienttest::TearDown()
{
    emptyworld();
    activegameclient = nullptr;
    activeclientents = nullptr;
    delete cl;
    // the spawn scripts and test aliases go with the test
    std::vector<std::string> names;
    walkidents(
        [](ident &id, void *d)
        {
            if(id.kind == identalias && (!strncmp(id.name, "spawn_", 6) || !strcmp(id.name, "quit")))
                ((std::vector<std::string> *)d)->push_back(id.name);
        },
        &names);
    for(const std::string &n : names) definealias(n.c_str(), duplicatetext(""));
    usehomefolder("");
    clearsearchfolders();
    clearconsolelines();
}
