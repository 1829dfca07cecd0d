// The procedure entry that the module descriptor hands to the host.
#pragma once

extern "C" void qrn_main(void);
