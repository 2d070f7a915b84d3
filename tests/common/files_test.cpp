/*
 * Checks path cleaning and joining, then the search for files through the home folder, the package
 * folders and the working directory, and last reading, compression, folder listing and byte order.
 * The path tests work on text alone. The tests on the fixture build real files in a scratch
 * folder. The home folder and package list are shared by the whole process, so the fixture clears
 * them around each test.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "common/files.h"
#include "tests/support/scratchfolder.h"

namespace
{

// cleanpath is given a writable copy, since a literal must not be changed, and the result becomes
// a std::string before buf goes out of scope.
std::string cleaned(const char *s)
{
    char buf[512];
    snprintf(buf, sizeof(buf), "%s", s);
    return cleanpath(buf);
}

TEST(cleanpath, cases)
{
    struct
    {
        // A "." or ".." is folded only when a separator follows it, so "a/b/../.." loses just
        // "b/../" and ends as "a/..". A leading ".." has nothing to cancel and stays. Parts
        // between "&" are cleaned separately, and a closed <...> prefix is kept as it is while the
        // path behind it is cleaned. A "<" that is never closed leaves everything from there on
        // untouched, later parts included.
        const char *in, *out;
    } cases[] = {
        { "data/./foo/../bar.cfg", "data/bar.cfg" },
        { "../x/../y", "../y" },
        { "../../a", "../../a" },
        { "a/b/../../c", "c" },
        { "a/b/../../", "" },
        { "a/b/../..", "a/.." },
        { "./x", "x" },
        { "x/.", "x/." },
        { "x/..", "x/.." },
        { "data\\maps\\a.ogz", "data/maps/a.ogz" },
        { "/abs/./p", "/abs/p" },
        { "/../x", "/../x" },
        { "<dds>data\\a/../b.png", "<dds>data/b.png" },
        { "<mad:0.5/0.5/0.5>data/./b.png", "<mad:0.5/0.5/0.5>data/b.png" },
        { "<noclose\\a/../b", "<noclose\\a/../b" },
        { "a/../b&c\\./d", "b&c/d" },
        { "a/x&<opt>./p/q/../r", "a/x&<opt>p/r" },
        { "a&<open/../b&c/./d", "a&<open/../b&c/./d" },
        { "", "" },
    };
    for(auto &c : cases) EXPECT_EQ(cleaned(c.in), c.out) << "cleaning " << c.in;
}

TEST(cleanpath, copycutsat259)
{
    std::string longpath(300, 'a');
    const char *c = cleanpathcopy(longpath.c_str());
    EXPECT_EQ(strlen(c), 259u);
    EXPECT_STREQ(cleanpathcopy("a\\.\\b"), "a/b");
}

TEST(parentfolder, cases)
{
    // The text is cut at the last separator of either kind, and backslashes in what remains are
    // not converted. A bare name has no parent and gives an empty text.
    EXPECT_STREQ(parentfolder("data/maps/x.ogz"), "data/maps");
    EXPECT_STREQ(parentfolder("data\\x.cfg"), "data");
    EXPECT_STREQ(parentfolder("a\\b/c\\d"), "a\\b");
    EXPECT_STREQ(parentfolder("name"), "");
}

TEST(joinpath, prefixandoptions)
{
    EXPECT_STREQ(joinpath("packages/tex", "masks.jpg", "<ffmask:25>"), "<ffmask:25>packages/tex/masks.jpg");
    // Options in front of the name move ahead of the folder, so that they still lead the joined
    // path.
    EXPECT_STREQ(joinpath("packages/tex", "<dds>a.png"), "<dds>packages/tex/a.png");
    EXPECT_STREQ(joinpath("f", "n.png", "<p>"), "<p>f/n.png");
    EXPECT_STREQ(joinpath("f", "n"), "f/n");
    std::string big(300, 'x');
    EXPECT_EQ(strlen(joinpath(big.c_str(), "n", "<p>")), 259u);
}

struct filesfixture : testing::Test
{
    scratchfolder dir;
    void SetUp() override
    {
        usehomefolder("");
        clearsearchfolders();
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_FALSE(dir.path.empty());
    }
    void TearDown() override
    {
        usehomefolder("");
        clearsearchfolders();
    }
};

bool isfolder(const std::string &p)
{
    // A path that does not exist counts as no folder.
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(filesfixture, foldersgetseparator)
{
    EXPECT_TRUE(usehomefolder((dir / "home").c_str()));
    EXPECT_EQ(std::string(homefolder.text), dir / "home/");
    EXPECT_TRUE(usehomefolder((dir / "home\\").c_str()));
    EXPECT_EQ(std::string(homefolder.text), dir / "home/");
    EXPECT_TRUE(addsearchfolder("pk\\one"));
    ASSERT_EQ(packagefolders.count, 1);
    EXPECT_STREQ(packagefolders[0], "pk/one/");
    // no room left for the separator
    std::string full(259, 'p');
    EXPECT_FALSE(addsearchfolder(full.c_str()));
    EXPECT_FALSE(usehomefolder(full.c_str()));
    EXPECT_EQ(packagefolders.count, 1);
    EXPECT_TRUE(usehomefolder(""));
    EXPECT_TRUE(homefolder.empty());
}

TEST_F(filesfixture, makefolderandpathexists)
{
    EXPECT_TRUE(makefolder((dir / "made/").c_str()));
    EXPECT_TRUE(isfolder(dir / "made"));
    // False also covers a folder that is already there. Only one level is made, so a path with
    // missing parents fails too.
    EXPECT_FALSE(makefolder((dir / "made").c_str()));
    EXPECT_FALSE(makefolder((dir / "no/such/deep").c_str()));
    ASSERT_TRUE(dir.write("made/f.txt", "x"));
    EXPECT_TRUE(pathexists((dir / "made/f.txt").c_str(), "r"));
    EXPECT_FALSE(pathexists((dir / "made/g.txt").c_str(), "rb"));
    // write modes ask only for the folder
    EXPECT_TRUE(pathexists((dir / "made/g.txt").c_str(), "w"));
    EXPECT_TRUE(pathexists((dir / "made\\g.txt").c_str(), "a"));
    EXPECT_FALSE(pathexists((dir / "none/g.txt").c_str(), "wb"));
    // A name without a folder part has no folder to ask for, so writing passes.
    EXPECT_TRUE(pathexists("bare.txt", "w"));
}

TEST_F(filesfixture, locatesearchorder)
{
    std::string h = dir / "H", p1 = dir / "P1", p2 = dir / "P2";
    for(auto &f : { h, p1, p2 }) ASSERT_TRUE(makefolder(f.c_str()));
    ASSERT_TRUE(dir.write("P2/only2.cfg", "two"));
    ASSERT_TRUE(dir.write("P1/both.cfg", "one"));
    ASSERT_TRUE(dir.write("P2/both.cfg", "two"));
    ASSERT_TRUE(dir.write("H/both.cfg", "home"));
    usehomefolder(h.c_str());
    addsearchfolder(p1.c_str());
    addsearchfolder(p2.c_str());

    // Reading tries home first, then the package folders in the order they were added. both.cfg
    // lies in all three and comes from home; only2.cfg is found in the last. A file found nowhere
    // gives back the name as asked for.
    EXPECT_EQ(std::string(locatefile("only2.cfg", "r")), p2 + "/only2.cfg");
    EXPECT_EQ(std::string(locatefile("both.cfg", "rb")), h + "/both.cfg");
    EXPECT_STREQ(locatefile("missing.cfg", "r"), "missing.cfg");

    // writing goes to the home folder and creates the folders on the way
    EXPECT_EQ(std::string(locatefile("saves/deep/x.cfg", "w")), h + "/saves/deep/x.cfg");
    EXPECT_TRUE(isfolder(h + "/saves/deep"));
    FILE *f = openlocated("saves/deep/x.cfg", "w");
    ASSERT_NE(f, nullptr);
    fputs("written", f);
    fclose(f);
    size_t len = 0;
    char *text = readwholefile("saves/deep/x.cfg", &len);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "written");
    EXPECT_EQ(len, 7u);
    delete[] text;
    // the package copy is not the one written
    EXPECT_FALSE(pathexists((p1 + "/saves").c_str(), "r"));
}

TEST_F(filesfixture, nohomewritesasgiven)
{
    // A package folder alone is no place to write: without a home folder the path comes back
    // unchanged.
    addsearchfolder((dir / "P").c_str());
    EXPECT_STREQ(locatefile("some/file.cfg", "w"), "some/file.cfg");
    EXPECT_STREQ(locatefile("some/file.cfg", "a"), "some/file.cfg");
}

TEST_F(filesfixture, readwholefile)
{
    ASSERT_TRUE(dir.write("empty.txt", ""));
    // An empty file gives null just as an absent one does, so the result cannot tell the two
    // apart.
    EXPECT_EQ(readwholefile((dir / "empty.txt").c_str()), nullptr);
    EXPECT_EQ(readwholefile((dir / "absent.txt").c_str()), nullptr);
    // The length is passed because the text contains a zero byte, at which the constructor would
    // otherwise stop.
    std::string bin("a\0b\xff", 4);
    ASSERT_TRUE(dir.write("bin", bin));
    size_t len = 0;
    char *data = readwholefile((dir / "bin").c_str(), &len);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(std::string(data, len), bin);
    // One byte past the reported length is a terminator, so text files can be used as C strings.
    EXPECT_EQ(data[4], '\0');
    delete[] data;
}

TEST_F(filesfixture, compressedroundtrip)
{
    std::string name = dir / "map.gz";
    gzFile w = opencompressed(name.c_str(), "wb9");
    ASSERT_NE(w, nullptr);
    gzwrite(w, "octree", 6);
    gzclose(w);
    gzFile r = opencompressed(name.c_str(), "rb9");
    ASSERT_NE(r, nullptr);
    // The zeroed buffer supplies the terminator that the six stored bytes lack.
    char buf[16] = {};
    EXPECT_EQ(gzread(r, buf, sizeof(buf)), 6);
    gzclose(r);
    EXPECT_STREQ(buf, "octree");
    EXPECT_EQ(opencompressed((dir / "none.gz").c_str(), "rb"), nullptr);
}

// Takes the names over as strings, then frees them and empties the list for the next scan. They
// are sorted because a folder is read in no fixed order.
std::vector<std::string> sortednames(growarray<char *> &list)
{
    std::vector<std::string> v(list.begin(), list.end());
    list.deletearrays();
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(filesfixture, scanfolders)
{
    for(const char *f : { "maps", "H", "H/maps", "P", "P/maps", "maps/sub" }) ASSERT_TRUE(makefolder((dir / f).c_str()));
    for(const char *f : { "maps/a.ogz", "maps/b.ogz", "maps/c.cfg", "maps/.ogz", "maps/xogz", "H/maps/a.ogz", "P/maps/p.ogz" })
        ASSERT_TRUE(dir.write(f, "x"));
    growarray<char *> list;
    EXPECT_TRUE(scanfolder((dir / "maps").c_str(), "ogz", list));
    // The extension is matched with its dot and cut off: ".ogz" leaves an empty name, while "xogz"
    // does not match. Without an extension, names come back whole and subfolders are listed too,
    // but not "." and "..".
    EXPECT_EQ(sortednames(list), (std::vector<std::string>{ "", "a", "b" }));
    EXPECT_TRUE(scanfolder((dir / "maps").c_str(), nullptr, list));
    EXPECT_EQ(sortednames(list), (std::vector<std::string>{ ".ogz", "a.ogz", "b.ogz", "c.cfg", "sub", "xogz" }));
    EXPECT_FALSE(scanfolder((dir / "nothing").c_str(), "ogz", list));
    EXPECT_EQ(list.count, 0);

    usehomefolder((dir / "H").c_str());
    addsearchfolder((dir / "P").c_str());
    addsearchfolder((dir / "Q").c_str());
    // The result counts the folders that could be read, not the files: three names are found here,
    // yet it is 1.
    EXPECT_EQ(scanallfolders((dir / "maps").c_str(), "ogz", list), 1); // only the working directory holds this one
    sortednames(list);
    EXPECT_EQ(scanallfolders("maps", "ogz", list), 2); // home and P; Q and the working directory have none
    EXPECT_EQ(sortednames(list), (std::vector<std::string>{ "a", "p" }));
}

TEST(swaplittleendian, hostislittle)
{
    unsigned short v[2] = { 0x1234, 0xABCD };
    // The arguments are the element size in bytes and the number of elements. The bytes are then
    // put together low one first, 0x34 | 0x12 << 8 = 0x1234, so the check does not lean on the
    // host's own byte order.
    swaplittleendian(v, 2, 2);
    const unsigned char *b = (const unsigned char *)v;
    // the file bytes 34 12 CD AB read as host values
    unsigned short host[2] = { (unsigned short)(b[0] | b[1] << 8), (unsigned short)(b[2] | b[3] << 8) };
    EXPECT_EQ(host[0], 0x1234);
    EXPECT_EQ(host[1], 0xABCD);
}

} // namespace
