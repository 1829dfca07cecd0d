/*
 * Builds the text "name = level" for a displayed CLASS covariate and works out its width, both
 * with the name capped at qrn_row_name_max.
 */
#include "report/classlabel.h"

#include <algorithm>
#include <cstring>

#include "state/inputvars.h"

extern "C" {

int32_t qrn_class_label(const qrn_input *input, const qrn_balance *balance, int32_t k, char *out, int32_t room) {
  int32_t namelen = 0;
  const char *name = qrn_input_varname(input, balance->clsdisplist[k], &namelen);
  namelen = std::min(namelen, qrn_row_name_max);
  const qrn_lblbuf &level = balance->clslabels1[k];
  int32_t n = 0;
  auto put = [&](const char *text, int32_t length) {
    // Text that no longer fits is dropped: with room 10 and a 7-character name, " = " fills the
    // rest and the level adds nothing.
    const int32_t take = std::clamp(length, 0, room - n);
    std::memcpy(out + n, text, static_cast<size_t>(take));
    n += take;
  };
  put(name, namelen);
  put(" = ", 3);
  put(level.text, level.len);
  return n;
}

int32_t qrn_class_label_width(const qrn_input *input, const qrn_balance *balance, int32_t k) {
  int32_t namelen = 0;
  qrn_input_varname(input, balance->clsdisplist[k], &namelen);
  const int32_t level = std::min(input->clswidths[balance->clsdispindex[k]], qrn_row_level_max);
  return std::min(namelen, qrn_row_name_max) + 3 + level;
}

}  // extern "C"
