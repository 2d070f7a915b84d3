/*
 * Defines the globals through which tests steer and read the recording gui, and registers script
 * commands that write to menulog, so a test can run a menu action and read what it did.
 */
#include "menutesting.h"
#include "engine/core/ident.h"

std::string recorder, clicklabel, overlabel, menulog;
int slidervalue = -1;
const char *fieldtext = nullptr;

namespace
{
// Joins entries with a bar: "a" then "b" gives "a|b".
void addlog(const std::string &s) { menulog += (menulog.empty() ? "" : "|") + s; }
void testlog(const char *a, const char *b) { addlog(std::string(a) + (b[0] ? std::string(" ") + b : "")); }
// the network's connect in a test: what it was asked to connect to
void testconnect(const char *name) { addlog(std::string("connect ") + name); }
void testqueue() { queuevaraction("queued", 7, ""); }
int testslidervar = registerintvar("testslidervar", 5, 6, 10, &testslidervar, nullptr, 0);
int registered = (registercommand("testlog", testlog, "ss"), registercommand("connect", testconnect, "s"),
                  registercommand("testqueue", testqueue, ""), 0);
} // namespace
