// The loading models of the formats whose readers come later.
#include "engine/model/formats.h"

animmodel *loadingmd3 = nullptr, *loadingmd5 = nullptr, *loadingobj = nullptr;
