/*
 * Turns the columns a reader has read into the variables of a Dataset, merging what the values
 * show with what the JSON description declares. The size of a row and of the whole data set is
 * checked first and ends in an exception, while a description that does not fit its values ends in
 * false with a reason. After false, ds may already hold the variables of earlier columns, so the
 * caller has to drop it.
 */
#include "zuv/data/dataset_variables.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "zuv/data/dataset_file.h"
#include "zuv/data/row_store.h"

namespace zuv {
namespace {

// Row positions and lengths are 32-bit in the variable descriptors.
constexpr int64_t kMaxRowLength = INT32_MAX / 8 * 8;

// Sizes in 64 bits, checked before anything is laid out or allocated.
void check_row_size(const NamedColumns &columns, const std::vector<size_t> &longest, int64_t rows,
                    const std::string &path) {
  const size_t width = columns.schema.width();
  uint64_t row_bytes = 0;
  for (size_t j = 0; j < width; ++j) {
    const bool text = columns.text[j] != 0;
    const DeclaredVariable *declared = columns.declared[j];
    uint64_t length = !text ? 8 : std::max<uint64_t>(longest[j], 1);
    if (text && declared && declared->length) length = std::max<uint64_t>(length, *declared->length);
    // Each value counts in whole units of 8 bytes. A number, a text of longest value 5 and one of
    // 9 declared as 20 give 8 + 8 + 24 = 40; a text column with nothing but empty values still
    // counts 1 byte, so 8.
    row_bytes += (length + 7) / 8 * 8;
  }
  if (row_bytes > static_cast<uint64_t>(kMaxRowLength)) {
    throw DatasetTooLarge(path + ": an observation of its " + std::to_string(width) + " variables takes " +
                          std::to_string(row_bytes) + " bytes, more than " + std::to_string(kMaxRowLength));
  }
  // Dividing the memory avoids a product of rows and bytes that could overflow, and the test on
  // rows keeps zero out of the divisor.
  if (rows > 0 && row_bytes > machine_memory() / static_cast<uint64_t>(rows)) {
    throw DatasetTooLarge(path + ": its " + std::to_string(rows) + " observations of " + std::to_string(row_bytes) +
                          " bytes need more than the machine's " + std::to_string(machine_memory()) + " bytes");
  }
}

}  // namespace

bool add_variables(Dataset &ds, const NamedColumns &columns, const std::vector<size_t> &longest, int64_t rows,
                   const FormatLibrary *formats, const std::string &path, const std::string &json_path,
                   std::string *why) {
  check_row_size(columns, longest, rows, path);
  const std::vector<std::string> &names = columns.schema.names;
  for (size_t j = 0; j < names.size(); ++j) {
    const bool numeric = !columns.text[j];
    const size_t longest_value = longest[j];
    auto v = std::make_unique<Variable>();
    v->name = names[j];
    v->numeric = numeric;
    // The cap at INT32_MAX keeps the cast in range, because the limit on character length is
    // tested only afterwards.
    v->length = numeric ? 8 : static_cast<int32_t>(std::min<size_t>(std::max<size_t>(longest_value, 1), INT32_MAX));
    if (!numeric && longest_value > static_cast<size_t>(kMaxCharacterLength)) {
      *why =
          path + ": the values of " + names[j] + " are longer than " + std::to_string(kMaxCharacterLength) + " bytes";
      return false;
    }
    if (const DeclaredVariable *d = columns.declared[j]) {
      v->label = d->label;
      if (d->length) {
        if (numeric && *d->length != 8) {
          *why = json_path + ": " + names[j] + " is numeric, so its length is 8";
          return false;
        }
        // A declared length may widen a character variable but not cut its values: with a longest
        // value of 9, 20 is taken and 8 is refused.
        if (!numeric && *d->length < v->length) {
          *why = json_path + ": the length " + std::to_string(*d->length) + " of " + names[j] +
                 " is less than its longest value (" + std::to_string(v->length) + ")";
          return false;
        }
        v->length = *d->length;
      }
      if (!d->format.empty()) {
        std::string reason;
        auto f = parse_format(d->format, numeric, formats, &reason);
        if (!f) {
          *why = json_path + ": the format of " + names[j] + ": " + reason;
          return false;
        }
        v->format = *f;
        v->has_format = true;
      }
    }
    // This waits for the declared length, so that a character variable's default width is its
    // final length.
    if (!v->has_format) v->format = default_format(v->numeric, v->length);
    // Column j becomes variable j + 1; the reader's lay_out_rows relies on this order.
    ds.add_variable(std::move(v));
  }
  return true;
}

}  // namespace zuv
