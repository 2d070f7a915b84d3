// Shared helpers of the console tests.
#pragma once
#include <string>
#include "engine/core/console.h"

// the newest console line's text ("" when there is none)
inline std::string lastline() { return consolelines.count ? consolelines[0].text : ""; }
// whether any of the newest n lines contains the text
bool recentlinecontains(const char *text, int n = 20);
// a fresh folder under the test's working directory
std::string makescratchfolder(const char *name);
std::string readfile(const std::string &path);
void writefile(const std::string &path, const std::string &content);
