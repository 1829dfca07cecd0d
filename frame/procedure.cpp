// The procedure entry: the parse set-up and option processing of the step. The BY-group loop
// and the output are not in place yet, so the step then ends with completion status 0.
#include "frame/procedure.h"

#include "frame/options.h"
#include "frame/parsectl.h"
#include "frame/services.h"
#include "frame/state.h"

extern "C" void qrn_main(void) {
  qrn_state state;
  zparseinit();
  qvlogmode(nullptr, 2);
  qrn_parse_options(&state);
  qvfail(0, 0);
}
