// The message catalogues that the module and the host both address by number, and the numbers
// of the host's own messages that the module writes.
#pragma once

#include <cstdint>

// The procedure's own catalogue: its messages, option and sample names, table and graph texts.
inline constexpr int32_t qvcat_procedure = 1049;
// The model library's: the levelization of CLASS variables and the preparation of a design
// (172), and the model effects, from the effect parser to the design record (174).
inline constexpr int32_t qvcat_models = 172;
inline constexpr int32_t qvcat_effects = 174;
// The host's: the output labels of the procedure and its tables (0), the messages of the
// procedure frame (129) and of the host's statement library (210).
inline constexpr int32_t qvcat_labels = 0;
inline constexpr int32_t qvcat_frame = 129;
inline constexpr int32_t qvcat_statements = 210;

// Output labels.
enum qvlabel : int32_t {
  qvlabel_procedure = 1,
  qvlabel_datainfo = 2,
  qvlabel_matchinfo = 4,
  qvlabel_psinfo = 5,
  qvlabel_stratainfo = 6,
  qvlabel_varinfo = 7,
  qvlabel_stddiff = 8,
  qvlabel_stratavarinfo = 9,
  qvlabel_stratastddiff = 10,
  qvlabel_largestwgt = 11,
  qvlabel_matchmost = 12,
};

// Messages of the procedure frame (129) and of the statement library (210).
enum qvframe_msg : int32_t { qvmsg_routine_not_callable = 54 };
enum qvstatement_msg : int32_t {
  qvmsg_plots_none_with_others = 1100,
  qvmsg_plots_without_graphics = 1104,
  qvmsg_perform_repeated = 1300,
};
