#include "base/exactread.h"

#include "base/services.h"
#include "host/failure.h"

extern "C" {

// Nothing computed from the rest of a file that ends early could be trusted.
void qrn_read_exact(void *file, void *to, uint32_t bytes) {
  if (qvufread(file, to, static_cast<int32_t>(bytes)) == 0) return;
  qvbug("a work file holds fewer records than its pass reads");
  qvfail(qvrc_optfail, 0);
}

}  // extern "C"
