#include "engine/core/clientservices.h"

namespace
{
noclientservices nothing;
// constant-initialised, so that services installed from a static initialiser are kept
clientservices *installed = nullptr;
}

clientservices &gameservices() { return installed ? *installed : nothing; }
void setgameservices(clientservices *services) { installed = services; }
bool gameservicesdonothing() { return !installed; }
