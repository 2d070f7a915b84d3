#include "engine/core/progress.h"

void progressservice::show(float, const char *, float, const char *, unsigned int) {}
bool progressservice::escapepressed() { return false; }

static progressservice noprogress;
// constant-initialised, so that a service installed from a static initialiser is kept
static progressservice *installed = nullptr;

progressservice &activeprogress() { return installed ? *installed : noprogress; }
void setprogressservice(progressservice *service) { installed = service; }
bool progressdoesnothing() { return !installed; }
