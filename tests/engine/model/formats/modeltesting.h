// Helpers of the model tests: a scratch package folder to write model files into, the md2 writer,
// and a look at what the console printed.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/scratchfolder.h"
#include "tools/md2writer.h"
#include "common/files.h"
#include "engine/core/console.h"
#include "engine/model/model.h"
#include "engine/model/mapmodels.h"

// whether a console line since the test began holds the text
inline bool printed(const char *text)
{
    for(int i = 0; i < consolelines.count; i++)
        if(strstr(consolelines[i].text, text)) return true;
    return false;
}
inline int timesprinted(const char *text)
{
    int n = 0;
    for(int i = 0; i < consolelines.count; i++)
        if(strstr(consolelines[i].text, text)) n++;
    return n;
}

// a box of 8 vertices from (0,0,0) to (255,255,255) in bytes, under the given scale and translation
inline std::vector<uint8_t> boxmd2(int frames = 1, float scale = 1, float tx = 0, float ty = 0, float tz = 0)
{
    const float t[3] = { tx, ty, tz };
    return writemd2(md2box(frames, scale, t));
}

// fixture: a package folder of its own, an empty model cache and table, clean console
struct modeltest : ::testing::Test
{
    scratchfolder folder;

    void SetUp() override
    {
        clearconsolelines();
        addsearchfolder(folder.path.c_str());
        installmodelhooks();
    }
    void TearDown() override
    {
        freeallmodels();
        mapmodeltable.setcount(0);
        clearsearchfolders();
        clearconsolelines();
    }
    // packages/models/<name>/<file> in the scratch folder
    void writefile(const std::string &name, const std::string &file, const std::vector<uint8_t> &bytes)
    {
        std::string dir = "packages";
        makefolder((folder / dir).c_str());
        dir += "/models";
        makefolder((folder / dir).c_str());
        size_t at = 0;
        while((at = name.find('/', at)) != std::string::npos)
        {
            makefolder((folder / (dir + "/" + name.substr(0, at))).c_str());
            at++;
        }
        dir += "/" + name;
        makefolder((folder / dir).c_str());
        folder.write(dir + "/" + file, std::string(bytes.begin(), bytes.end()));
    }
    void writetext(const std::string &name, const std::string &file, const std::string &text)
    {
        writefile(name, file, std::vector<uint8_t>(text.begin(), text.end()));
    }
};
