/*
 * Reads the number into a local, so the caller's value changes only after a successful,
 * non-missing read.
 */
#include "base/macrovar.h"

#include "base/services.h"
#include "host/macros.h"
#include "host/missing.h"

extern "C" bool zmacronum(const char *name, int32_t length, double *value) {
  double v = 0;
  if (qvsymget(name, length, qvsym_double, &v) != 0 || is_missing(v)) return false;
  *value = v;
  return true;
}
