/*
 * Names entity types through the fps protocol's shared fpsenttypename lookup.
 */
#include "fps/baseclient.h"
#include "fps/combat.h"
#include "fps/protocol.h"

const char *fpsbaseclient::entitykindname(int type) { return fpsenttypename(type); }
