// Prototypes of the host services as the module calls them (the generated stubs).
#pragma once

#include "host/service_list.h"

extern "C" {
#define QV_SERVICE(M, F, NAME, RET, PARAMS) RET NAME PARAMS;
#include "host/services.def"
#undef QV_SERVICE
}
