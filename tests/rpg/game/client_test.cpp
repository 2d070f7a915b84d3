// The rpg client headless: the module's registration and fixed network answers, the map start, the
// player's frame and respawn, the "spawn" entities with their 64 name bytes through real map files,
// names from map files as outside input, and a little play on the committed start map.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "common/files.h"
#include "common/packet.h"
#include "engine/core/clocks.h"
#include "engine/core/console.h"
#include "engine/world/lightmaps.h"
#include "engine/world/pvs.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/world/bodies.h"
#include "engine/world/entities.h"
#include "engine/world/mapfile.h"
#include "engine/world/octree.h"
#include "engine/world/physics.h"
#include "engine/world/placement.h"
#include "rpg/rpgclient.h"
#include "tests/rpg/game/rpgclienttesting.h"
#include "tests/support/servicefake.h"

namespace
{
// One client is made by the module's factory and destroyed again, while the fixture's client cl
// answers the remaining questions.
TEST_F(rpgclienttest, the_module_registers_as_rpg_and_its_network_sides_answer_fixed_values)
{
    igame **found = gamemodules().find("rpg");
    ASSERT_NE(found, nullptr);
    igameserver *sv = (*found)->createserverside();
    igameclient *other = (*found)->createclientside();
    ASSERT_NE(dynamic_cast<rpgdummyserver *>(sv), nullptr);
    ASSERT_NE(dynamic_cast<rpgclient *>(other), nullptr);
    // a destroyed client's commands stay registered and do nothing
    delete other;
    // Nothing is expected of these lines themselves: a command that still reached into the deleted
    // client would show as a crash or a sanitizer report.
    eval("map rpgsave; spawnname merchant; showplayergui 1");

    growarray<int> attrs;
    unsigned char buf[64];
    bytecursor p(buf, sizeof(buf));
    EXPECT_EQ(sv->makeclientdata(), nullptr);
    EXPECT_EQ(sv->admitclient(3, 0x7f000001), dropnormal);
    EXPECT_STREQ(sv->masteragentname(), "foo");
    EXPECT_FALSE(sv->flushperiodic());
    EXPECT_EQ(sv->composewelcome(p, 0, nullptr), -1);
    EXPECT_FALSE(sv->protocolmatches("h", "d", "m", 5, attrs, 1));
    EXPECT_EQ(sv->statusport(), 0);
    EXPECT_EQ(sv->gameport(), 0);
    EXPECT_STREQ(sv->fallbackmaster(), "localhost");
    EXPECT_FALSE(sv->parseserverswitch("-x"));
    delete sv;

    // The texts are compared by content, so it does not matter where an answer's string is stored.
    struct
    {
        const char *got, *want;
    } labels[] = {
        { cl->gamelabel(), "rpg" },
        { cl->startmapname(), "rpg_01" },
        { cl->configfilename(), "rpg_config.cfg" },
        { cl->defaultsfilename(), "data/defaults.cfg" },
        { cl->autoexecfilename(), "rpg_autoexec.cfg" },
    };
    for(auto &l : labels) EXPECT_STREQ(l.got, l.want);
    EXPECT_EQ(cl->serverlistfilename(), nullptr);
    iclientcom *com = cl->cominterface();
    bool reliable = false;
    EXPECT_EQ(com->composeupdate(p, reliable, &cl->body), -1);
    EXPECT_TRUE(com->editswitchpermitted());
    EXPECT_EQ(com->channelcount(), 1);
    EXPECT_EQ(cl->entitiesinterface(), &cl->entities);
    EXPECT_TRUE(cl->jumpallowed());
    // With no objects in the world the player's own body is the single dynamic entity, at index 0;
    // index 1 is already past the end and gives null.
    EXPECT_EQ(cl->dynentcount(), 1);
    EXPECT_EQ(cl->dynentbyindex(0), &cl->body);
    EXPECT_EQ(cl->dynentbyindex(1), nullptr);
    cl->attackkey(true);
    EXPECT_TRUE(cl->body.attacking);
    cl->attackkey(false);
    EXPECT_FALSE(cl->body.attacking);
    // a map that does not exist leaves the current one (and its name)
    copytext(cl->mapname, "kept", sizeof(cl->mapname));
    com->requestmap("nosuchmap");
    EXPECT_STREQ(cl->currentmapname(), "kept");
}

TEST_F(rpgclienttest, the_map_start_makes_the_player_and_the_first_frame_only_stamps)
{
    // The map start runs this script with the new player as the current object, which is how he
    // comes by his 7 gold and his maxhp of 5.
    definealias("spawn_player", duplicatetext("r_gold 7; r_maxhp 5"));
    // The curve has to be set before the map starts, because the player's first hp is worked out
    // from it: stateffect(maxhp, 5), not the bare 5.
    statcurves[maxhp] = { 5, 100 };
    carveroom();
    placeentity(entplayerstart, fvec3(400, 400, 258));
    // 300 characters are more than the name buffer takes; 259 and the terminator remain.
    std::string name(300, 'm');
    cl->mapbegun(name.c_str());
    EXPECT_EQ(strlen(cl->mapname), 259u) << "a long name is cut";
    rpgobj *p = cl->playerobj();
    EXPECT_STREQ(p->objname, "player");
    EXPECT_EQ(p->gold, 7);
    EXPECT_EQ(p->hp, stateffect(maxhp, 5));
    EXPECT_EQ(cl->body.owner, p);
    EXPECT_EQ(p->body, &cl->body);
    EXPECT_EQ(cl->body.pos.x, 400);
    // r_get_name reads the current object, so this also shows that the start leaves the player
    // current for later scripts.
    EXPECT_EQ(eval("r_get_name"), "player");
    // an empty name keeps hp and mana 0
    cl->mapbegun("");
    EXPECT_EQ(cl->playerobj()->hp, 0);

    // Both positions are set together, so that the move leaves no difference between the drawn and
    // the physical place for the next frame to work on.
    cl->body.pos = cl->body.physpos = fvec3(500, 500, 300);
    // The first frame begins at 1000 and stamps 1010, the end of its 10 ms. The second begins at
    // 1010, records that as lastgametime and runs the physics.
    gametime = 1000;
    frame();
    EXPECT_EQ(cl->startstamp, 1010);
    EXPECT_EQ(cl->lastgametime, 0) << "the first frame after a map start only stamps";
    EXPECT_EQ(cl->body.pos.z, 300) << "nor moves the player";
    frame();
    EXPECT_EQ(cl->lastgametime, 1010);
    EXPECT_LT(cl->body.pos.z, 300) << "the next frame lets him fall";
}

TEST_F(rpgclienttest, a_fallen_player_is_carried_home_after_five_seconds_with_ten_hp)
{
    carveroom();
    placeentity(entplayerstart, fvec3(300, 300, 258));
    cl->mapbegun("room");
    // Two frames are needed here: the first after a map start does nothing but stamp, so the
    // second is the first that really updates the player.
    gametime = 100;
    frame();
    frame();
    rpgobj *p = cl->playerobj();
    p->mana = 33;
    cl->body.lifestate = bodydead;
    cl->body.attacking = true;
    // The wait before the rescue is counted from lastaction, so this line sets the moment of death
    // that the two checks below measure from.
    cl->body.lastaction = gametime;
    cl->body.pos = cl->body.physpos = fvec3(600, 600, 300);
    int died = gametime;
    gametime = died + 5000;
    frame(1);
    EXPECT_EQ(cl->body.lifestate, bodydead) << "exactly 5000 ms later he still lies there";
    EXPECT_EQ(linesmatching("carried back home"), 0);
    // The limit is strict: a frame at 5000 ms leaves him lying, one at 5001 ms revives him.
    gametime = died + 5001;
    frame(1);
    EXPECT_EQ(cl->body.lifestate, bodyalive);
    EXPECT_FALSE(cl->body.attacking);
    EXPECT_EQ(p->hp, 10);
    // Mana keeps the 33 it had before the fall; the rescue sets hp alone.
    EXPECT_EQ(p->mana, 33);
    EXPECT_EQ(linesmatching("\f2you were found unconscious, and have been carried back home"), 1);
    EXPECT_EQ(cl->body.pos.x, 300);
    // while paused nothing advances, the wait included
    cl->body.lifestate = bodydead;
    // 6000 ms is well beyond the wait, so the zero length of the frame is the one thing that keeps
    // him down.
    cl->body.lastaction = gametime - 6000;
    frame(0);
    EXPECT_EQ(cl->body.lifestate, bodydead);
}

TEST_F(rpgclienttest, entity_kinds_defaults_and_spawnname)
{
    const char *names[] = { "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight", "spawn" };
    // Kinds 0 to 8 index this table directly; the numbers just outside it, 9 and -1, give an empty
    // name instead of reading past an end.
    for(int t = 0; t <= 8; t++) EXPECT_STREQ(cl->entities.entitykindname(t), names[t]);
    EXPECT_STREQ(cl->entities.entitykindname(9), "");
    EXPECT_STREQ(cl->entities.entitykindname(-1), "");
    EXPECT_EQ(cl->entities.entityextrasize(), 64);
    // An entity straight from the factory is in no list, so the test owns it and deletes it below.
    // The cast reaches the rpg fields behind the general entity type.
    rpgmapent *fresh = (rpgmapent *)cl->entities.createentity();
    for(char c : fresh->entname) EXPECT_EQ(c, 0);
    EXPECT_EQ(fresh->lightcolour.x, 1);
    EXPECT_EQ(fresh->lightdir.z, 1);
    EXPECT_EQ(fresh->attached, nullptr);
    // The clearance depends on the type alone here, so the same entity is given one type after the
    // other: 0 for a map model, 4 for a spawn point.
    fresh->type = entmapmodel;
    EXPECT_EQ(cl->entities.dropclearance(fresh), 0);
    fresh->type = entspawn;
    EXPECT_EQ(cl->entities.dropclearance(fresh), 4);
    delete fresh;

    carveroom();
    cl->mapbegun("room");
    eval("spawnname merchant");
    EXPECT_EQ(cl->objects.worldobjs.length(), 0) << "nothing was placed since the map start";

    definealias("spawn_merchant", duplicatetext("r_ai 1; r_gold 50"));
    // The fraction is there to show the conversion: 123.7 is stored as 123 in the whole-number
    // attribute, cut and not rounded.
    cl->body.yaw = 123.7f;
    rpgmapent *spawn = placeentity(entspawn, fvec3(400, 400, 300));
    EXPECT_EQ(spawn->attrib1, 123);
    rpgmapent *light = placeentity(entlight, fvec3(500, 500, 300));
    EXPECT_EQ(light->attrib1, 0) << "only spawn points take the yaw";
    // spawnname works on the entity placed last, now the light, whatever its kind. Of the 80
    // characters 63 fit into the 64 name bytes with the terminator.
    std::string longname(80, 'n');
    cl->entities.spawnname(longname.c_str());
    EXPECT_EQ(strlen(light->entname), 63u);
    EXPECT_EQ(light->type, entlight) << "the light stays a light";
    eval("spawnname merchant");
    EXPECT_STREQ(light->entname, "merchant");
    EXPECT_STREQ(cl->entities.entitylabel(light), "merchant");
    // Naming an entity also makes its object at once, without a new map start: spawn_merchant has
    // run, as the 50 gold shows.
    rpgobj *m = worldobject("merchant");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->gold, 50);
    EXPECT_EQ(m->body->bodyrole, bodyai);
    // The script sets just ai and gold, so this speed and the model below are values the object
    // has without being told.
    EXPECT_EQ(m->body->topspeed, 40);
    EXPECT_STREQ(m->modelname, "pallow/moneybag");
    // The player takes index 0, so the objects run from 1 to length, and the last one is found at
    // length, not at length - 1.
    EXPECT_EQ(cl->dynentcount(), 1 + cl->objects.worldobjs.length());
    EXPECT_EQ(cl->dynentbyindex(cl->objects.worldobjs.length()), m->body);

    // at the next map start the spawn point's object faces its yaw
    cl->mapbegun("room");
    // A map start forgets the entity placed last, so the spawnname that follows has no target.
    EXPECT_EQ(cl->entities.lastedited, nullptr);
    eval("spawnname merchant");
    // The light still carries the name merchant, but a map start makes objects from entities of
    // type entspawn alone, hence one object and not two.
    EXPECT_EQ(cl->objects.worldobjs.length(), 1) << "only the spawn entity spawned; spawnname had nothing to name";
    // an entity the editor deleted since it was placed is not named
    rpgmapent *gone = placeentity(entspawn, fvec3(450, 450, 300));
    // lastedited still points to this entity when it is freed. The command has to learn from the
    // entity list that it is gone, before reading through the pointer, and then clears it.
    entitylist().remove(entitylist().find(gone));
    delete gone;
    eval("spawnname merchant");
    EXPECT_EQ(cl->objects.worldobjs.length(), 1);
    EXPECT_EQ(cl->entities.lastedited, nullptr);
}

// a spawn script that leaves another object current gives the body to that one
TEST_F(rpgclienttest, the_body_goes_to_whatever_the_spawn_script_leaves_current)
{
    carveroom();
    // The box is current when its script starts; r_spawn makes a coin and leaves that on top, so
    // the coin receives the body at the box's spawn point.
    definealias("spawn_box", duplicatetext("r_spawn coin"));
    definealias("spawn_coin", duplicatetext("r_worth 3"));
    // Popping the thief leaves the player current. He already has a body, so the placing is
    // refused with a console line, and the thief stays out of the world.
    definealias("spawn_thief", duplicatetext("r_pop"));
    rpgmapent *e = placeentity(entspawn, fvec3(400, 400, 300));
    // The names are written straight into the entities, so that both scripts run during the map
    // start below and not through spawnname.
    copytext(e->entname, "box", entnamesize);
    rpgmapent *f = placeentity(entspawn, fvec3(500, 400, 300));
    copytext(f->entname, "thief", entnamesize);
    cl->mapbegun("room");
    EXPECT_NE(worldobject("coin"), nullptr);
    EXPECT_EQ(worldobject("box"), nullptr) << "the box stays without a body";
    EXPECT_EQ(worldobject("thief"), nullptr);
    EXPECT_EQ(cl->playerobj()->body, &cl->body) << "the player is never placed again";
    EXPECT_EQ(linesmatching("cannot be placed in the world"), 1);
    EXPECT_EQ(cl->objects.worldobjs.length(), 1);
}

TEST_F(rpgclienttest, spawn_names_survive_saving_and_objects_own_no_entity_storage)
{
    // Each run of the script adds one to the alias, which makes the number of spawns countable: 1
    // after naming, 2 after loading.
    definealias("spawn_merchant", duplicatetext("r_ai 1; merchants = (+ $merchants 1)"));
    definealias("merchants", duplicatetext("0"));
    carveroom();
    placeentity(entplayerstart, fvec3(300, 300, 258));
    cl->mapbegun("room");
    rpgmapent *e = placeentity(entspawn, fvec3(400, 400, 300));
    eval("spawnname merchant");
    EXPECT_STREQ(aliasvalue("merchants"), "1");
    // bytes after the terminator are the file's too
    for(int i = 20; i < 64; i++) e->entname[i] = char('A' + i % 26);
    char bytes[64];
    // The bytes are kept aside because loading the map replaces the entities, and e cannot be
    // relied on after that.
    memcpy(bytes, e->entname, 64);
    ASSERT_TRUE(writemapfile("rpgsave", false));
    ASSERT_TRUE(readmapfile("rpgsave", nullptr));
    EXPECT_STREQ(aliasvalue("merchants"), "2") << "the map start ran spawn_merchant";
    rpgmapent *loaded = nullptr;
    for(worldentity *w : entitylist())
        if(w && w->type == entspawn) loaded = (rpgmapent *)w;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(memcmp(loaded->entname, bytes, 64), 0);
    rpgobj *m = worldobject("merchant");
    ASSERT_NE(m, nullptr);
    // internname gives the same pointer for the same text, so comparing addresses shows that the
    // object's name lies in the pool and not inside the entity.
    EXPECT_EQ(m->objname, cl->objects.internname("merchant")) << "the object holds the pool's copy";
    // deleting the entity leaves the object's name in place (ASan would see a freed name)
    for(int i = 0; i < entitylist().length(); i++)
        if(entitylist()[i] == loaded) entitylist().remove(i);
    delete loaded;
    EXPECT_STREQ(m->objname, "merchant");
}

TEST_F(rpgclienttest, names_from_map_files_are_cut_and_never_run_as_script)
{
    // If the name x;quit were joined to spawn_ and run as script text, it would split at the
    // semicolon into spawn_x and quit. Either one would overwrite ran, so the value none proves
    // that neither ran.
    definealias("spawn_x", duplicatetext("ran = spawn_x"));
    definealias("quit", duplicatetext("ran = quit"));
    definealias("ran", duplicatetext("none"));
    carveroom();
    cl->mapbegun("room");
    rpgmapent *a = placeentity(entspawn, fvec3(400, 400, 300));
    // All 64 bytes are filled, leaving no terminator; readers of the name have to stop at the
    // array's end by themselves.
    memset(a->entname, 'A', 64);
    rpgmapent *b = placeentity(entspawn, fvec3(500, 400, 300));
    copytext(b->entname, "x;quit", entnamesize);
    ASSERT_TRUE(writemapfile("hostile", false));
    // Placing and saving may have printed lines of their own; clearing them makes the count below
    // belong to the load alone.
    clearconsolelines();
    ASSERT_TRUE(readmapfile("hostile", nullptr));
    EXPECT_STREQ(aliasvalue("ran"), "none");
    // The whole of spawn_x;quit is looked up as a single command name, which does not exist.
    EXPECT_EQ(linesmatching("unknown command: spawn_x;quit"), 1);
    std::string cut(63, 'A');
    rpgobj *o = worldobject(cut.c_str());
    ASSERT_NE(o, nullptr) << "the unterminated name ends after 63 bytes";
    EXPECT_NE(worldobject("x;quit"), nullptr);
    rpgmapent *loaded = nullptr;
    for(worldentity *w : entitylist())
        if(w && w->type == entspawn)
        {
            // The break keeps the first spawn point in the list, the one filled with A, and not
            // the x;quit one placed after it.
            loaded = (rpgmapent *)w;
            break;
        }
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->entname[63], 'A') << "the 64 bytes are kept for saving";
    // The label is cut to 63 characters for display, while the stored array keeps its last byte.
    EXPECT_EQ(cl->entities.entitylabel(loaded), cut);
}

TEST_F(rpgclienttest, on_the_start_map_a_goblin_hunts_and_strikes_the_player)
{
    // The hook is a plain function pointer, so the lambda below can capture nothing; the test
    // object and the real routine reach it through statics.
    static rpgclienttest *self;
    static void (*realstrike)(rpgobjset &, rpgbody *, const fvec3 &, rpgobj *);
    self = this;
    // The real routine has to be fetched before the hook is replaced, or the wrapper would call
    // itself without end.
    realstrike = cl->strikewithitem;
    cl->strikewithitem = [](rpgobjset &set, rpgbody *b, const fvec3 &aim, rpgobj *weapon)
    {
        // A striker without an owner or a name is recorded as an empty string, so the check for
        // the first striker cannot read through null.
        self->strikes.push_back(b->owner && b->owner->objname ? b->owner->objname : "");
        realstrike(set, b, aim, weapon);
    };
    execfile("data/game_rpg.cfg");
    ASSERT_TRUE(readmapfile("base/rpg_01", nullptr));
    EXPECT_STREQ(cl->currentmapname(), "base/rpg_01");
    // the map comes baked: lit and culled
    EXPECT_GT(lightmappages.count, 0);
    EXPECT_GT(viewcells.count, 0);
    EXPECT_EQ(eval("r_get_name"), "player");
    for(const char *n : { "merchant", "elder", "goblin", "rat", "mushroom", "gem" }) EXPECT_NE(worldobject(n), nullptr) << n;
    // every spawn point has its script
    for(worldentity *w : entitylist())
        if(w && w->type == entspawn)
        {
            std::string alias = std::string("spawn_") + ((rpgmapent *)w)->entname;
            EXPECT_TRUE(isidentdefined(alias.c_str())) << alias;
        }
    rpgobj *goblin = worldobject("goblin");
    ASSERT_NE(goblin, nullptr);
    EXPECT_EQ(goblin->ai, 2);
    rpgobj *p = cl->playerobj();
    EXPECT_GT(p->hp, 100) << "the player's charm raises his hp";
    ASSERT_NE(cl->objects.usingobj, nullptr);
    EXPECT_STREQ(cl->objects.usingobj->objname, "sword");
    // The hp before the fight is kept because it depends on what the player carries, and no fixed
    // number would serve.
    int full = p->hp;
    // the player walks up to the goblin
    cl->body.pos = cl->body.physpos = goblin->body->pos + fvec3(30, 0, 0);
    gametime = 1000;
    frame();
    // At 10 ms a frame the goblin has about three seconds to come the 30 units and strike; the
    // loop ends with the first strike of anyone.
    for(int i = 0; i < 300 && strikes.empty(); i++) frame();
    ASSERT_FALSE(strikes.empty()) << "nobody struck";
    EXPECT_EQ(strikes[0], "goblin");
    EXPECT_EQ(goblin->body->aistate, (int)aihunt);
    EXPECT_EQ(goblin->body->target, &cl->body);
    // the club's use script takes the player's hp until he falls
    EXPECT_LT(p->hp, full) << "the club hurts";
    // One point of hp makes the next hit that hurts deadly, which keeps the fight short. The bound
    // of 1000 frames ends the loop if no hit comes.
    p->hp = 1;
    for(int i = 0; i < 1000 && cl->body.lifestate != bodydead; i++) frame();
    ASSERT_EQ(cl->body.lifestate, bodydead);
    EXPECT_EQ(linesmatching("goblin killed: player"), 1);
    int died = cl->body.lastaction;
    // The fall is stamped with the time of the frame it happened in, so the wait can be measured
    // from lastaction to the millisecond.
    EXPECT_EQ(died, cl->lastgametime);
    while(gametime < died + 5000) frame(std::min(10, died + 5000 - gametime));
    // The loop shortens its last step to fit, so the clock stands at exactly died + 5000. This
    // frame works at that time and moves on by 1 ms; the next works at 5001.
    frame(1);
    EXPECT_EQ(cl->body.lifestate, bodydead) << "5000 ms after the fall";
    frame(1);
    EXPECT_EQ(cl->body.lifestate, bodyalive) << "5001 ms after the fall";
    EXPECT_EQ(p->hp, 10);
    EXPECT_EQ(linesmatching("\f2you were found unconscious, and have been carried back home"), 1);
    // The height is taken from the player himself, so the distance measures x and y alone and how
    // far he has settled to the floor does not count.
    EXPECT_LT(cl->body.pos.dist(fvec3(200, 256, cl->body.pos.z)), 1) << "back at the player start";
}

// the player's projectile applies its item to every object one step passes through, until the item
// is used up: a used-up item is never applied again
TEST_F(rpgclienttest, the_players_projectile_hits_what_one_step_passes_until_the_item_is_gone)
{
    definealias("spawn_post", duplicatetext("r_model nosuchmodel"));
    definealias("hits", duplicatetext(""));
    carveroom();
    placeentity(entplayerstart, fvec3(300, 500, 258));
    for(float x : { 400.0f, 410.0f })
    {
        rpgmapent *e = placeentity(entspawn, fvec3(x, 500, 300));
        copytext(e->entname, "post", entnamesize);
    }
    struct
    {
        int useamount;
        const char *hits;
    } cases[] = { { 0, "postpost" }, { 1, "post" } };
    for(auto &c : cases)
    {
        cl->mapbegun("room");
        ASSERT_EQ(cl->objects.worldobjs.length(), 2);
        rpgobj *a = cl->objects.worldobjs[0], *b = cl->objects.worldobjs[1];
        // The posts are set to exact places after the map start, so that where the spawning put
        // them has no effect on the projectile's path.
        a->body->pos = fvec3(400, 500, 300);
        b->body->pos = fvec3(410, 500, 300);
        definealias("hits", duplicatetext(""));
        rpgobj *spell = new rpgobj(&cl->objects, cl->objects.internname("spell"));
        cl->objects.containin(spell, cl->playerobj(), 0);
        // The script starts with the spell on top of the stack; r_pop uncovers the target, whose
        // name is then appended without a space, giving postpost for two hits.
        spell->usescript = cl->objects.internname("r_pop; hits = (concatword $hits (r_get_name))");
        spell->useamount = c.useamount;
        // The flight is set up by hand instead of through a strike, which would depend on aim,
        // mana and the attack rate.
        cl->body.projectileflying = true;
        cl->body.projectileitem = spell;
        cl->body.projectilepos = fvec3(395, 500, 292);
        cl->body.projectiledir = fvec3(1, 0, 0);
        cl->body.projectilerange = 200;
        cl->body.lifestate = bodydead; // the player stands still meanwhile
        // The death is stamped as new, so the 5000 ms wait cannot run out during these frames and
        // carry the player home.
        cl->body.lastaction = gametime;
        gametime += 10;
        frame();
        // In 100 ms the projectile goes from x 395 to 415, past the posts at 400 and 410. The
        // frame before it was the one that only stamps.
        frame(100); // one step of 20 units passes both posts
        EXPECT_STREQ(aliasvalue("hits"), c.hits) << c.useamount;
        EXPECT_FALSE(cl->body.projectileflying);
        // The pointer is compared and not read through, since a used-up spell has been destroyed.
        if(c.useamount) { EXPECT_EQ(cl->playerobj()->contents == spell, false) << "used up"; }
        cl->body.lifestate = bodyalive;
    }
}

TEST_F(rpgclienttest, the_player_window_opens_switches_and_closes_and_attack_strikes_with_the_weapon)
{
    static fvec3 origin(7, 8, 9);
    fakeservices().on.menuorigin = [](fvec3 &v) { v = origin; };
    // The opening time doubles as the open flag, with 0 for closed, so the clock must not stand at
    // 0 here.
    realmillis = 4321;
    struct
    {
        int page;
        int opened, shown;
    } steps[] = {
        { 1, 4321, 1 }, { 1, 0, 1 },    // the open page again closes it
        { 1, 4321, 1 }, { 2, 4321, 2 }, // another page switches without closing
        { 0, 0, 2 },    { 0, 0, 2 },    // 0 closes, and keeps a closed window closed
        { 5, 4321, 5 },
    };
    for(auto &st : steps)
    {
        // The steps share one window and their order matters: the second call with page 1 closes
        // it because the first opened it, and page 2 then switches a window that is open.
        cl->showplayergui(st.page);
        EXPECT_EQ(cl->playerwindowopened, st.opened) << st.page;
        EXPECT_EQ(cl->playerwindowpage, st.shown) << st.page;
    }
    EXPECT_EQ(cl->playerwindowpos.x, 7);

    static std::vector<rpgobj *> weapons;
    weapons.clear();
    cl->strikewithitem = [](rpgobjset &, rpgbody *, const fvec3 &, rpgobj *w) { weapons.push_back(w); };
    carveroom();
    cl->mapbegun("room");
    frame();
    // Each frame with the key held asks for one strike. Without a chosen item the player object
    // itself is passed as the weapon; the frame after the release adds nothing.
    cl->attackkey(true);
    frame();
    rpgobj *staff = new rpgobj(&cl->objects, cl->objects.internname("staff"));
    cl->objects.containin(staff, cl->playerobj(), 1);
    cl->objects.usingobj = staff;
    frame();
    cl->attackkey(false);
    frame();
    EXPECT_EQ(weapons, (std::vector<rpgobj *>{ cl->playerobj(), staff })) << "bare hands, then the chosen weapon";
}

// Escape backs out of the rpg windows one press at a time: the player window, then every open object
// window; an object window closed so stays closed while the player stays near and opens again once he
// has walked away and come back
TEST_F(rpgclienttest, escape_closes_the_player_window_then_the_object_windows_until_the_player_walks_away)
{
    definealias("spawn_trader", duplicatetext("r_ai 1; r_model nosuchmodel"));
    carveroom();
    placeentity(entplayerstart, fvec3(300, 500, 258));
    rpgmapent *e = placeentity(entspawn, fvec3(330, 500, 258));
    copytext(e->entname, "trader", entnamesize);
    cl->mapbegun("room");
    // An opened window stores this clock and 0 means closed, so a zero clock would make an open
    // window look shut.
    realmillis = 100;
    frame();
    // The second frame is the one that updates the world and finds the trader within reach, which
    // opens his window.
    frame();
    rpgobj *trader = worldobject("trader");
    ASSERT_TRUE(trader && trader->body);
    ASSERT_NE(trader->windowopened, 0) << "30 units away";
    cl->showplayergui(1);
    ASSERT_NE(cl->playerwindowopened, 0);
    EXPECT_TRUE(cl->closegamewindows());
    EXPECT_EQ(cl->playerwindowopened, 0);
    EXPECT_NE(trader->windowopened, 0) << "one window per press";
    EXPECT_TRUE(cl->closegamewindows());
    EXPECT_EQ(trader->windowopened, 0);
    EXPECT_FALSE(cl->closegamewindows()) << "nothing left to close";
    const fvec3 near = trader->body->pos;
    // The trader is moved instead of the player. At 30 and 60 units he is still within reach, so
    // the closing by Escape holds.
    for(float x : { 330.0f, 360.0f })
    {
        trader->body->pos = fvec3(x, near.y, near.z);
        frame();
        EXPECT_EQ(trader->windowopened, 0) << "still near, at " << x - 300;
    }
    trader->body->pos = fvec3(300 + 97, near.y, near.z);
    // A frame has to run while the trader stands 97 units away, for that is when the closing is
    // forgotten; moving him out and back between two frames would go unnoticed.
    frame();
    trader->body->pos = near;
    frame();
    EXPECT_NE(trader->windowopened, 0) << "opened again after the player was out of reach";
}

TEST_F(rpgclienttest, movement_sounds_by_body_and_event)
{
    static std::vector<std::string> played;
    played.clear();
    // An @ after the name marks a sound given a position, which tells the player's own sounds from
    // those placed in the world.
    fakeservices().on.emitnamedsound = [](const char *name, const fvec3 *pos)
    { played.push_back(std::string(name) + (pos ? "@" : "")); };
    rpgbody other(nullptr, cl, fvec3(1, 2, 3), 0), npc(nullptr, cl, fvec3(1, 2, 3), 0);
    npc.bodyrole = bodyai;
    struct
    {
        // For floor 1 is a jump and -1 a landing, for water 1 and -1 pick the two splashes, and
        // the splash comes first. A body that is neither local nor an npc makes the splash alone.
        physbody *b;
        bool local;
        int floor, water;
        std::vector<std::string> want;
    } cases[] = {
        { &cl->body, true, 1, 0, { "morv/jump" } },     { &cl->body, true, -1, 1, { "free/splash1", "morv/land" } },
        { &cl->body, true, 0, -1, { "free/splash2" } }, { &npc, false, 1, 1, { "free/splash1@", "morv/jump@" } },
        { &other, false, -1, -1, { "free/splash2@" } },
    };
    for(auto &c : cases)
    {
        played.clear();
        cl->physicsevent(c.b, c.local, c.floor, c.water, 0);
        EXPECT_EQ(played, c.want);
    }
    played.clear();
    worldentity e;
    cl->entities.entitynoise(&e);
    EXPECT_EQ(played, std::vector<std::string>{ "free/rumble@" });
}

// the generator run again (baking as it does) writes the committed start map, with the module's id
// and name bytes
TEST_F(rpgclienttest, the_map_generator_writes_the_committed_start_map)
{
    // (a tool that exits: what it holds at the end is no leak)
    ASSERT_EQ(system(("ASAN_OPTIONS=detect_leaks=0 " + std::string(QM_GENRPGMAP) + " " + home.path + " > /dev/null").c_str()), 0);
    growarray<uint8_t> written, committed;
    ASSERT_TRUE(readmapimage((home.path + "/packages/base/rpg_01.ogz").c_str(), written));
    ASSERT_TRUE(readmapimage(QM_SOURCE_DIR "/packages/base/rpg_01.ogz", committed));
    // Equal lengths are asserted first because the memcmp below reads as many bytes from both
    // images.
    ASSERT_EQ(written.length(), committed.length());
    EXPECT_EQ(memcmp(written.items, committed.items, written.length()), 0);
    // Right after the header stands a byte of value 3, then the three letters of the module's
    // name.
    EXPECT_EQ(memcmp(written.items + mapheadersize, "\x03rpg", 4), 0) << "the rpg module's id";
    auto text = [](const std::string &path)
    {
        std::string out;
        // A file that cannot be opened reads as an empty string.
        if(FILE *f = fopen(path.c_str(), "rb"))
        {
            char buf[4096];
            for(size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) out.append(buf, n);
            fclose(f);
        }
        return out;
    };
    EXPECT_EQ(text(home.path + "/packages/base/rpg_01.cfg"), text(QM_SOURCE_DIR "/packages/base/rpg_01.cfg"));
}
} // namespace
