// Safe file writing: the target changes only when every write and the close succeeded.
#include <gtest/gtest.h>
#include "common/safewrite.h"
#include "engine/core/console.h"
#include "tests/engine/core/console/helpers.h"
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <dirent.h>
#include <zlib.h>

namespace
{

// Counts the names that do not begin with a dot, which leaves out "." and "..". A result of 1
// after a write means no second, temporary file is left beside the target; -1 for a folder that
// cannot be opened matches no expected count.
int countentries(const std::string &folder)
{
    int n = 0;
    DIR *d = opendir(folder.c_str());
    if(!d) return -1;
    while(dirent *e = readdir(d))
        if(e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

TEST(safewrite, replacesthetargetwhenallwritessucceeded)
{
    std::string folder = makescratchfolder("safeok");
    std::string path = folder + "/file.txt";
    writefile(path, "old content");
    // A mode unlike the usual one for new files, so the check at the end can tell that the
    // replacement took over the old file's permissions.
    chmod(path.c_str(), 0640);
    safefile out;
    ASSERT_TRUE(beginsafewrite(out, path.c_str()));
    EXPECT_TRUE(safeprintf(out, "line %d\n", 1));
    EXPECT_TRUE(safeputs(out, "second\n"));
    // Writes straight to the stream between the helper calls and the finish; the text must still
    // land in order after the first two lines.
    fprintf(out.file, "third %s\n", std::string(2000, 'x').c_str());
    // Nothing may reach the target before finishsafewrite, even with all the data already handed
    // over.
    EXPECT_EQ(readfile(path), "old content");
    EXPECT_TRUE(finishsafewrite(out));
    EXPECT_EQ(readfile(path), "line 1\nsecond\nthird " + std::string(2000, 'x') + "\n");
    EXPECT_EQ(countentries(folder), 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(safewrite, afailedwritekeepstheoldfileandreports)
{
    std::string folder = makescratchfolder("safefail");
    std::string path = folder + "/file.txt";
    writefile(path, "precious");
    // a file-size limit makes the writes fail the way a full disk does
    signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Lowering just the soft limit lets the test raise it again afterwards. 100 bytes is far below
    // the 100000 written, so the write cannot fit, whether the error shows at once or when
    // buffered data is flushed.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    safefile out;
    bool began = beginsafewrite(out, path.c_str());
    std::string big(100000, 'y');
    if(began) safeputs(out, big.c_str());
    bool finished = began && finishsafewrite(out);
    // The limit covers the whole process, so it goes back before the first assertion; a failing
    // ASSERT returns at once and would leave it in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(began);
    EXPECT_FALSE(finished);
    EXPECT_EQ(readfile(path), "precious");
    EXPECT_EQ(countentries(folder), 1);
    EXPECT_TRUE(recentlinecontains("could not write"));
    EXPECT_EQ(consolelines[0].kind, linekinderror);
}

TEST(safewrite, amissingfolderoratargetthatcannotbereplacedisreported)
{
    safefile out;
    EXPECT_FALSE(beginsafewrite(out, "no_such_folder_here/file.txt"));
    EXPECT_TRUE(recentlinecontains("no_such_folder_here/file.txt"));
    // a non-empty folder in the target's place cannot be renamed over
    std::string folder = makescratchfolder("safedir");
    std::string target = folder + "/target";
    mkdir(target.c_str(), 0755);
    writefile(target + "/inside", "x");
    // Beginning succeeds because the target itself is not touched yet; the obstacle shows only
    // when finishing tries to put the new file in its place.
    ASSERT_TRUE(beginsafewrite(out, target.c_str()));
    safeputs(out, "content");
    EXPECT_FALSE(finishsafewrite(out));
    EXPECT_EQ(readfile(target + "/inside"), "x");
    EXPECT_EQ(countentries(folder), 1);
}

TEST(safewrite, abandoningortheendofscopekeepstheoldfile)
{
    std::string folder = makescratchfolder("safeabandon");
    std::string path = folder + "/file.txt";
    writefile(path, "kept");
    {
        // The inner block ends the life of out without finish or abandon, so its destructor alone
        // has to discard the half-written data.
        safefile out;
        ASSERT_TRUE(beginsafewrite(out, path.c_str()));
        safeputs(out, "half");
    }
    EXPECT_EQ(readfile(path), "kept");
    EXPECT_EQ(countentries(folder), 1);
    safefile out;
    ASSERT_TRUE(beginsafewrite(out, path.c_str()));
    abandonsafewrite(out);
    // After abandoning there is nothing left to finish, and the call must report failure without
    // touching the target.
    EXPECT_FALSE(finishsafewrite(out));
    EXPECT_EQ(readfile(path), "kept");
}

TEST(safewrite, compressedfilesreadbackwithzlib)
{
    std::string folder = makescratchfolder("safegz");
    std::string path = folder + "/map.ogz";
    safefile out;
    // In the zlib style of mode string, the 9 asks for the strongest compression.
    ASSERT_TRUE(beginsafewrite(out, path.c_str(), "wb9"));
    std::string data(50000, 'q');
    EXPECT_TRUE(safewritebytes(out, data.data(), data.size()));
    EXPECT_TRUE(finishsafewrite(out));
    gzFile in = gzopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // Larger than the 50000 bytes written, so surplus data in the file would show up as a larger
    // count.
    std::string back(60000, '\0');
    int n = gzread(in, &back[0], (unsigned)back.size());
    gzclose(in);
    EXPECT_EQ(n, 50000);
    // gzread returns -1 on an error, which must not turn into a huge size here.
    back.resize(n > 0 ? n : 0);
    EXPECT_EQ(back, data);
}

} // namespace
