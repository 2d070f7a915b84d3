// The loading model of the format whose reader comes later.
#include "engine/model/formats.h"

animmodel *loadingmd5 = nullptr;
