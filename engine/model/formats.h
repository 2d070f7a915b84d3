// Every model format: md3 and obj from their own files, md5 with the skeletal base.
#pragma once
#include "engine/model/md3.h"
#include "engine/model/md5.h"
#include "engine/model/obj.h"
