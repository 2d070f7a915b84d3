// Files the client receives on channel 2: coopedit maps it asked for, loaded and removed again, and
// demos it asked for, kept under its own numbered name; unasked, oversized and out-of-mode files refused.
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include "common/files.h"
#include "engine/core/script.h"
#include "fps/demofiles.h"
#include "tests/support/scratchfolder.h"
#include "tests/fps/client/fpsclienttesting.h"

namespace
{
struct filetest : worldclienttest
{
    scratchfolder home;
    std::string absolute;
    void SetUp() override
    {
        worldclienttest::SetUp();
        char cwd[4096];
        absolute = std::string(getcwd(cwd, sizeof(cwd))) + "/" + home.path;
        ASSERT_TRUE(usehomefolder(absolute.c_str()));
    }
    void TearDown() override
    {
        usehomefolder("");
        worldclienttest::TearDown();
    }
    static bool exists(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    static std::vector<unsigned char> slurp(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<unsigned char> filepacket(int type, const std::vector<unsigned char> &bytes)
    {
        std::vector<unsigned char> p = { (unsigned char)type };
        p.insert(p.end(), bytes.begin(), bytes.end());
        return p;
    }
};
} // namespace

TEST_F(filetest, a_requested_map_is_loaded_and_its_file_removed)
{
    add(entlight, fvec3(100, 200, 300), 77);
    ASSERT_TRUE(writemapfile("base/shared", true));
    std::vector<unsigned char> map = slurp(absolute + "/packages/base/shared.ogz");
    ASSERT_GT(map.size(), 20u);
    ASSERT_TRUE(freshworld(10, true, "testworld"));
    ASSERT_EQ(::entitylist().length(), 0);

    // outside coopedit, or not asked for: nothing is written
    cl->activemode = modeffa;
    cl->clientcom.mappending = true;
    read(filepacket(msgmapdata, map), channelfiles);
    cl->activemode = modecoopedit;
    cl->clientcom.mappending = false;
    read(filepacket(msgmapdata, map), channelfiles);
    EXPECT_TRUE(printed("received a map that was not asked for, ignored"));
    EXPECT_EQ(::entitylist().length(), 0);

    runscript("getmap");
    EXPECT_TRUE(cl->clientcom.mappending);
    cl->framemillis = 4321;
    read(filepacket(msgmapdata, map), channelfiles);
    EXPECT_TRUE(printed("received map"));
    ASSERT_EQ(::entitylist().length(), 1);
    EXPECT_EQ(::entitylist()[0]->attrib1, 77);
    EXPECT_FALSE(exists(absolute + "/packages/base/getmap_4321.ogz")) << "the temporary map is removed";
    EXPECT_FALSE(cl->clientcom.mappending);

    // a map larger than any sent is refused whole
    cl->clientcom.mappending = true;
    read(filepacket(msgmapdata, std::vector<unsigned char>(maxmapsend + 1, 1)), channelfiles);
    EXPECT_TRUE(printed("larger than any map sent"));
    // damaged map bytes are refused by the map reader and the file still goes
    cl->clientcom.mappending = true;
    cl->framemillis = 4400;
    read(filepacket(msgmapdata, std::vector<unsigned char>(map.begin(), map.begin() + map.size() / 2)), channelfiles);
    EXPECT_FALSE(exists(absolute + "/packages/base/getmap_4400.ogz"));
}

TEST_F(filetest, a_requested_demo_stays_under_its_numbered_name)
{
    std::vector<unsigned char> demo = { 1, 2, 3, 4, 5 };
    read(filepacket(msgdemofile, demo), channelfiles);
    EXPECT_TRUE(printed("received a demo that was not asked for, ignored"));
    runscript("getdemo 0");
    EXPECT_TRUE(cl->clientcom.demopending);
    cl->framemillis = 5000;
    read(filepacket(msgdemofile, demo), channelfiles);
    EXPECT_TRUE(printed("received demo \"5000.dmo\""));
    EXPECT_EQ(slurp(absolute + "/5000.dmo"), demo);
    // only the type: an empty demo file
    runscript("getdemo 2");
    cl->framemillis = 6000;
    read(filepacket(msgdemofile, {}), channelfiles);
    EXPECT_TRUE(exists(absolute + "/6000.dmo"));
    EXPECT_TRUE(slurp(absolute + "/6000.dmo").empty());
    // another type on channel 2 is ignored
    int lines = linecount();
    read(filepacket(msgchat, demo), channelfiles);
    EXPECT_EQ(linecount(), lines);
}
