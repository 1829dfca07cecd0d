// The CSV reader and the typing of columns, on a data set file of arbitrary bytes: read on
// three threads in parts of a few bytes, it gives what one thread gives in one part.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_files.h"
#include "zuv/data/dataset_file.h"

namespace {

std::string outcome(const zuv::Dataset *ds, const std::string &why) {
  if (ds == nullptr) return "refused: " + why;
  std::string out;
  for (int32_t j = 1; j <= ds->variable_count(); ++j) {
    const zuv::Variable &v = *ds->variable(j);
    out += v.name + (v.numeric ? " num " : " char ") + std::to_string(v.length) + ";";
  }
  if (ds->observations() > 0) {
    out.append(reinterpret_cast<const char *>(ds->row(0)), static_cast<size_t>(ds->observations() * ds->row_length()));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &folder = zuv::fuzz::scratch_folder();
  const std::string path = folder + "/d.csv";
  zuv::fuzz::write_file(path, std::string_view(reinterpret_cast<const char *>(data), size));
  std::string why, why_in_parts;
  auto ds = zuv::read_dataset("FUZZ", "D", folder, path, nullptr, &why);
  if (ds == nullptr && why.empty()) __builtin_trap();  // a refusal always says why
  auto in_parts = zuv::read_dataset("FUZZ", "D", folder, path, nullptr, &why_in_parts, 5, 3);
  if (outcome(ds.get(), why) != outcome(in_parts.get(), why_in_parts)) __builtin_trap();
  return 0;
}
