// test.sh runs every test up to three times and names each one that needed a rerun: a real ctest
// over a small project (a test that fails once, one that always fails, one that passes) gives the
// reporter's lines, and a run where all passed at once gives none.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <string>
#include "tests/support/scratchfolder.h"

namespace
{

std::string outputof(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if(!p) return out;
    char buf[512];
    size_t n;
    while((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// the reruns reported for a project of the given tests, after ctest ran it the way test.sh does
std::string reruns(const std::string &folder, const std::string &tests)
{
    std::ofstream(folder + "/CMakeLists.txt") << "cmake_minimum_required(VERSION 3.16)\nproject(reruns NONE)\nenable_testing()\n"
                                              << tests;
    std::string build = folder + "/build";
    if(system(("cmake -S " + folder + " -B " + build + " > /dev/null 2>&1").c_str()) != 0) return "<cmake failed>";
    std::string log = build + "/ctest-run.log";
    system(("cd " + build + " && ctest -j2 --repeat until-pass:3 > " + log + " 2>&1").c_str());
    return outputof("awk -f " + std::string(QM_SOURCE_DIR) + "/tools/ctestreruns.awk " + log);
}

TEST(testruns, every_rerun_is_named)
{
    std::string folder = makeexitscratchfolder("reruns");
    ASSERT_FALSE(folder.empty());
    std::string flaky = "add_test(NAME flaky COMMAND sh -c \"if [ -e " + folder + "/once ]; then exit 0; fi; touch " + folder +
                        "/once; echo not yet; exit 1\")\n";
    std::string out = reruns(folder, flaky + "add_test(NAME good COMMAND true)\nadd_test(NAME broken/case COMMAND false)\n");
    EXPECT_NE(out.find("rerun: flaky passed only after 1 failed run (Failed)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("rerun: broken/case failed every run (Failed, Failed, Failed)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("good"), std::string::npos) << out;

    // a skipped test runs once and is no rerun
    EXPECT_EQ(reruns(folder, "add_test(NAME good COMMAND true)\nadd_test(NAME skipped COMMAND sh -c \"exit 77\")\n"
                             "set_tests_properties(skipped PROPERTIES SKIP_RETURN_CODE 77)\n"),
              "");
}

} // namespace
