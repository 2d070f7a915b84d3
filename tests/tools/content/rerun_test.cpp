// A second run of the content generators changes no committed byte: the model, HUD and sound
// generators run into a scratch folder and every file they write equals the committed one (the
// ogg samples aside: their streams take a new serial number each time), and every committed model
// and sound file is one they write.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <set>
#include <sstream>
#include <string>
#include "tests/support/scratchfolder.h"

namespace
{

std::string readall(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return f ? s.str() : std::string("<missing>");
}
// every file below root/sub, as paths relative to root
std::set<std::string> filesbelow(const std::string &root, const std::string &sub)
{
    static std::set<std::string> *out;
    static size_t cut;
    std::set<std::string> files;
    out = &files;
    cut = root.size() + 1;
    nftw((root + "/" + sub).c_str(),
         [](const char *p, const struct stat *, int kind, struct FTW *)
         {
             if(kind == FTW_F) out->insert(std::string(p).substr(cut));
             return 0;
         },
         16, FTW_PHYS);
    return files;
}

void expectsame(const std::string &fresh, const std::set<std::string> &written)
{
    for(const std::string &f : written)
        EXPECT_TRUE(readall(fresh + "/" + f) == readall(std::string(QM_SOURCE_DIR) + "/" + f))
            << f << " differs from the committed file";
}

TEST(generators, asecondrunchangesnocommittedbyte)
{
    scratchfolder out;
    std::string fresh = std::string(getenv("PWD") ? getenv("PWD") : ".") + "/" + out.path;
    ASSERT_EQ(system((std::string(QM_GENMODELS) + " " + fresh + " > /dev/null").c_str()), 0);
    std::set<std::string> models = filesbelow(fresh, "packages/models");
    EXPECT_GT(models.size(), 150u);
    expectsame(fresh, models);
    for(const std::string &f : filesbelow(QM_SOURCE_DIR, "packages/models"))
        EXPECT_EQ(models.count(f), 1u) << f << " is not generated";

    ASSERT_EQ(system(("cd " + fresh + " && " + QM_GENHUD + " > /dev/null").c_str()), 0);
    std::set<std::string> hud = filesbelow(fresh, "packages/hud");
    for(const std::string &f : filesbelow(fresh, "data")) hud.insert(f);
    for(const std::string &f : filesbelow(fresh, "packages/icons")) hud.insert(f);
    EXPECT_GE(hud.size(), 20u);
    expectsame(fresh, hud);
}

TEST(generators, asecondsoundrunchangesnocommittedbyte)
{
    if(system("command -v sox > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed (tools/deps.sh test installs it)";
    scratchfolder out;
    std::string fresh = std::string(getenv("PWD") ? getenv("PWD") : ".") + "/" + out.path;
    ASSERT_EQ(system((std::string(QM_SOURCE_DIR) + "/tools/makesounds.sh " + fresh + " > /dev/null 2>&1").c_str()), 0);
    std::set<std::string> sounds = filesbelow(fresh, "packages/sounds"), wavs;
    for(const std::string &f : sounds)
        if(f.size() > 4 && f.compare(f.size() - 4, 4, ".wav") == 0) wavs.insert(f);
    EXPECT_EQ(wavs.size(), 66u + 5u);
    wavs.insert("data/sounds.cfg");
    expectsame(fresh, wavs);
    for(const std::string &f : filesbelow(QM_SOURCE_DIR, "packages/sounds"))
        EXPECT_EQ(sounds.count(f), 1u) << f << " is not generated";
}

} // namespace
