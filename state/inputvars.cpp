/*
 * Looks variables up in the input data set through the host; each failed lookup becomes a null
 * descriptor, which the name lookup turns into an empty name of length 0.
 */
#include "state/inputvars.h"

#include "base/services.h"

extern "C" {

qvvardesc *qrn_input_desc(const qrn_input *input, int32_t varnum) {
  qvvardesc *desc = nullptr;
  if (input->inds == nullptr || varnum < 1) return nullptr;
  if (qvvarinfo(input->inds, varnum, &desc) != 0) return nullptr;
  return desc;
}

const char *qrn_input_varname(const qrn_input *input, int32_t varnum, int32_t *length) {
  const qvvardesc *d = qrn_input_desc(input, varnum);
  *length = d != nullptr ? d->namelen : 0;
  return d != nullptr ? d->name : "";
}

}  // extern "C"
