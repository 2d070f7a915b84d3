/*
 * Starts the hook with a function that draws nothing, so drawprogressbar needs no null test.
 */
#include "engine/render/progress.h"

static void noprogress(float, const char *, float, const char *, unsigned int) {}
progresshooks progresshook = { noprogress };
