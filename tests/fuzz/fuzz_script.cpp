// Runs arbitrary text through the script executor. The executor has no loop or recursion limit of
// its own (scripts may run forever), so inputs that could loop are refused here, not in the engine.
#include "engine/core/script.h"
#include "engine/core/ident.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static bool isseparator(char c) { return strchr(" \t\r\n;[]()\"@$/", c) != nullptr; }

// could this token name an alias the input defines (not a command or variable, which can't be redefined)?
static bool mayname(const std::string &t)
{
    ident *id = lookupident(t.c_str());
    return !id || id->kind == identalias;
}

// an alias that reaches its own name again could recurse without end, and loops may run on.
// Refused: loops, and once the input can define aliases, any computed word ("(", "@" or "$": a sum
// or a value could name an alias) and any name it uses twice. What is left runs only words written
// in the input, so a call needs its name a second time.
static bool mayrunforever(const std::string &text)
{
    static const char *refused[] = { "while", "loop", "exec", "writecfg", "quit" };
    std::vector<std::string> tokens;
    for(size_t i = 0; i < text.size();)
    {
        if(isseparator(text[i])) { i++; continue; }
        size_t j = i;
        while(j < text.size() && !isseparator(text[j])) j++;
        tokens.push_back(text.substr(i, j - i));
        i = j;
    }
    bool defines = false;
    for(const std::string &t : tokens)
    {
        for(const char *r : refused) if(t.find(r) != std::string::npos) return true;
        if(t.find('=') != std::string::npos || t == "alias" || t == "push") defines = true;
    }
    if(!defines) return false;
    if(text.find_first_of("(@$") != std::string::npos) return true;
    for(size_t i = 0; i < tokens.size(); i++)
    {
        if(!mayname(tokens[i])) continue;
        for(size_t j = i + 1; j < tokens.size(); j++) if(tokens[j] == tokens[i]) return true;
    }
    return false;
}

static void emptyalias(ident &id, void *)
{
    if(id.kind != identalias) return;
    while(id.stack) popaliasvalue(&id);
    definealias(id.name, new char[1]());
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if(!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > 2048) return 0;
    std::string text((const char *)data, size);
    text = text.c_str(); // the executor reads up to the first NUL
    if(mayrunforever(text)) return 0;
    overridemode = false;
    delete[] evalscript(text.c_str());
    // forget what the input defined, so the next input starts from the same table
    overridemode = false;
    purgesleeps(false);
    walkidents(emptyalias, nullptr);
    restoreoverridden();
    return 0;
}
