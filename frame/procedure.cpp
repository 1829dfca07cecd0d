// The procedure entry. Until statements, options and the BY-group loop are in place the step
// ends at once with completion status 0.
#include "frame/procedure.h"

#include "frame/services.h"

extern "C" void qrn_main(void) { qvfail(0, 0); }
