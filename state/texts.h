// The texts the state keeps: counted labels, data set and ID variable names, and the widths a
// variable's name and a CLASS level are cut to in a row or a label.
#pragma once

#include <cstdint>

extern "C" {

// A counted text of up to 256 characters.
struct qrn_lblbuf {
  int16_t len;
  char text[256];
};

// A data set's name as the host gives it: a 16-bit length, then the text.
struct qrn_dsname {
  uint16_t len;
  char text[512];
};

// One ID variable's name: its length and a 32-byte blank-padded copy.
struct qrn_idname {
  int16_t len;
  char *name;
};

// A variable's name in a table row or a plot tick is cut to 20 characters, a CLASS level in a
// label to 16; a two-level CLASS covariate's row is labelled name = level.
inline constexpr int32_t qrn_row_name_max = 20;
inline constexpr int32_t qrn_row_level_max = 16;
inline constexpr int32_t qrn_class_label_max = qrn_row_name_max + 3 + qrn_row_level_max;

}  // extern "C"
