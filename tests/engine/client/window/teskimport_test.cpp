// The importer of the earlier game's maps in the real program: its remips are local edits the game
// module hears of, and the world's geometry is built once, when the import is done, however often the
// import remipped on its way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>
#include <string>
#include <vector>
#include "tests/support/programrun.h"

namespace
{
const std::string program = QM_TEST_PROGRAM;
const std::string source = QM_SOURCE_DIR;

void put32(std::vector<unsigned char> &b, int v)
{
    for(int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * i)));
}

// a version 5 file of 16 by 16 squares: solid on the grid's edge, open inside from floor 0 to ceiling
// 8, which makes a few hundred cell arrays, enough for remips on the way at importteskremip 1
bool writeteskfile(const std::string &path)
{
    std::vector<unsigned char> b = { 'T', 'E', 'S', 'K' };
    put32(b, 5);
    put32(b, 916);
    put32(b, 4);
    put32(b, 0);
    b.resize(b.size() + 896 + 64, 0);
    for(int y = 0; y < 16; y++)
        for(int x = 0; x < 16; x++)
        {
            bool open = x > 0 && y > 0 && x < 15 && y < 15;
            if(open) b.insert(b.end(), { 4, 0, 8, 1, 2, 3, 0, 1, 0 });
            else b.insert(b.end(), { 0, 1, 0 });
        }
    gzFile f = gzopen(path.c_str(), "wb9");
    if(!f) return false;
    bool ok = gzwrite(f, b.data(), (unsigned)b.size()) == (int)b.size();
    return gzclose(f) == Z_OK && ok;
}

// the numbers on the line that begins with word, from the output position at on
std::vector<int> numbersafter(const std::string &out, const std::string &word, size_t &at)
{
    std::vector<int> n;
    at = out.find("\n" + word, at);
    if(at == std::string::npos) return n;
    at += word.size() + 1;
    size_t end = out.find('\n', at);
    for(size_t p = at; p < end;)
    {
        char *next = nullptr;
        long v = strtol(out.c_str() + p, &next, 10);
        if(next == out.c_str() + p) break;
        n.push_back((int)v);
        p = next - out.c_str();
    }
    return n;
}
} // namespace

TEST(teskimport, remips_are_local_edits_and_the_world_is_built_once)
{
    std::string home = makescratchfolder("tesk");
    ASSERT_EQ(mkdir((home + "/packages").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((home + "/packages/tesk").c_str(), 0755), 0);
    ASSERT_TRUE(writeteskfile(home + "/packages/tesk/grid.kgz"));
    // each import: remips on the way (1), then only at the end (0)
    std::string script = "recordgeometrybuilds; testgameedits";
    for(const char *remip : { "1", "0" })
        script += std::string("; importteskremip ") + remip + "; importtesk grid; geometrybuilds; testgameedits";
    programrun run = runwindowed(program, { "-gtestgame", "-q" + home, "-x" + script + "; quit" }, source);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(countlines(run.output, "read tesk map packages/tesk/grid.kgz"), 2) << run.output;
    size_t at = 0;
    EXPECT_TRUE(numbersafter(run.output, "edits", at).empty()) << "nothing edited before the imports\n" << run.output;
    for(int remip : { 1, 0 })
    {
        std::vector<int> builds = numbersafter(run.output, "geometry builds", at);
        // the fresh world's empty octree and the finished import
        EXPECT_EQ(builds, std::vector<int>{ 2 }) << "importteskremip " << remip << "\n" << run.output;
        std::vector<int> edits = numbersafter(run.output, "edits", at);
        if(remip) EXPECT_GE(edits.size(), 2u) << "remips on the way and at the end\n" << run.output;
        else EXPECT_EQ(edits.size(), 1u) << "one remip, at the end\n" << run.output;
        for(int op : edits) EXPECT_EQ(op, 9) << "every remip reaches the game as the remip edit";
    }
}
