#include "engine/core/progress.h"
#include "engine/core/wiring.h"

void progressservice::show(float, const char *, float, const char *, unsigned int) {}
bool progressservice::escapepressed() { return false; }

static progressservice noprogress;
// constant-initialised, so that a service installed from a static initialiser is kept
static progressservice *installed = nullptr;

progressservice &activeprogress() { return installed ? *installed : noprogress; }
void setprogressservice(progressservice *service) { installed = service; }
bool progressdoesnothing() { return !installed; }
// the game client shows its progress; a dedicated server keeps the do-nothing form
static int progresswired = wirecheck("progress", progressdoesnothing, wiredclient);
