// Module globals: written once by mcn_main, read by every thread afterwards.
#pragma once

#include <cstdint>

#include "host/hostrec.h"

extern "C" {
extern qvhost *qrn_host;
extern void *qrn_modhandle;
extern qvkernel *qrn_kernel;
extern uint32_t qrn_hostword;
}
