// What the statement parser needs of the host's data sets: naming and opening them, their
// variables in order, the default input data set and the BY list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuv::parse {

struct DataVariable {
  int32_t number = 0;  // 1 and up, in the data set's order
  std::string name;
  bool character = false;
};

// A data-set name as the user wrote it, split into library and member (upper case).
struct DataSetName {
  std::string library;  // WORK for a one-level name
  std::string member;
  std::string display() const { return library + "." + member; }
};

// The input data set lib.member, or null with the reason in *why; *too_large tells a data set
// that does not fit in memory.
void *open_input_dataset(const DataSetName &name, std::string *why, bool *too_large);
// A handle for the output data set lib.member, written later; null with the reason in *why.
void *prepare_output_dataset(const DataSetName &name, std::string *why);
// The data set a step reads when it names none (the one created last), or null with the
// reason in *why.
void *default_input_dataset(std::string *why, bool *too_large);
// Notes on what reading the input data set's file made of its columns (names that were not
// valid, character variables that hold numbers too), about the place that named it.
void note_reading(void *ds, int line, int column);
// The name of a data set for messages.
std::string dataset_display_name(void *ds);
// The variables of a data set, in order.
std::vector<DataVariable> dataset_variables(void *ds);

struct ByVariable {
  int32_t number;
  bool descending;
};
// Attaches the BY list to the input data set; false with the reason in *why.
bool attach_by(void *ds, const std::vector<ByVariable> &vars, bool notsorted, std::string *why);

}  // namespace zuv::parse
