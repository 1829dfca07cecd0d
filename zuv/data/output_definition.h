// The definition of an output data set: its variables, copied from an input data set or new
// ones whose values come from the module's value slots, and the sequential write. The rows
// go to a temporary file beside the data set's own; when the step ends well the files take
// the data set's place, so a partly written data set never replaces an existing one.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/data.h"
#include "zuv/data/csv_block_writer.h"
#include "zuv/data/dataset.h"

namespace zuv {

class OutputDefinition {
 public:
  OutputDefinition(Dataset &target, int32_t capacity) : target_(target), capacity_(capacity) {}
  ~OutputDefinition();

  Dataset &target() const { return target_; }
  bool failed() const { return failed_; }
  // A write the system refused (a full disk, the file-size limit): its ERROR named the data set
  // and the system's reason when it was found, at a later row or when the rows were delivered.
  bool write_failed() const { return write_failed_; }
  const std::string &failure() const { return failure_; }

  // Each returns 0 or a negative status word; a failure also writes an error and keeps the
  // data set from being written.
  int32_t add_copy(const Dataset &source, int32_t number);
  int32_t add_new(const qvvardesc &desc, const double *slot);
  int32_t create();
  void put();       // the output observation from the sources' current observations and slots
  int32_t write();  // appends the observation last put

  // At the end of the step: the files take the data set's place; false, with the reason,
  // when they cannot.
  bool deliver(std::string *why);
  void discard();

 private:
  struct Output {
    std::unique_ptr<Variable> variable;  // moved into the target by create
    Variable *laid_out = nullptr;
    const Dataset *source = nullptr;
    const Variable *source_variable = nullptr;
    const double *slot = nullptr;
  };
  // Outputs first to last (a slot's alone) moved as one copy of bytes from their source's row.
  struct RowCopy {
    size_t first = 0, last = 0;
    size_t from = 0, to = 0, bytes = 0;
  };
  void plan_copies();
  int32_t fail(int32_t status, const std::string &message_name, const std::string &detail);
  int32_t fail_write(int error);
  int32_t add(Output output);

  Dataset &target_;
  int32_t capacity_;
  std::vector<Output> outputs_;
  std::unordered_set<std::string> names_;  // upper case, for the clash check
  static constexpr int64_t kMaxRowBytes = INT32_MAX / 8 * 8;
  int64_t row_bytes_ = 0;
  bool failed_ = false;
  bool write_failed_ = false;
  std::string failure_;
  bool created_ = false;
  bool assembled_ = false;
  std::vector<uint8_t> row_;
  std::vector<RowCopy> copies_;
  std::unique_ptr<CsvBlockWriter> rows_;  // from create until the rows are delivered or discarded
  std::FILE *file_ = nullptr;
  std::string csv_path_, temp_path_;
};

}  // namespace zuv
