#include "levels/clswidth.h"

extern "C" {

int32_t zclswidth(const qvvardesc *desc, int32_t rule) {
  if (rule == 0) return 16;
  if (rule > 0) return rule;
  if (desc == nullptr) return 12;
  // A format without a width of its own gives no field; the other rules then decide.
  if ((desc->fmtnamelen != 0 || desc->infmtnamelen != 0) && desc->fmtwidth > 0) {
    return desc->fmtwidth;
  }
  if (desc->type == qvvar_char) return desc->length;
  return 12;
}

}  // extern "C"
