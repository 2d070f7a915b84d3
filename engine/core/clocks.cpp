/*
 * Defines the shared frame clocks, all zero until first advanced.
 */
#include "engine/core/clocks.h"

int realmillis = 0;
int gametime = 0;
int gamestep = 0;
