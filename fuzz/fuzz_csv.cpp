// The CSV reader and the typing of columns, on a data set file of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "zuv/data/dataset_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &folder = zuv::fuzz::scratch_folder();
  const std::string path = folder + "/d.csv";
  zuv::fuzz::write_file(path, std::string_view(reinterpret_cast<const char *>(data), size));
  std::string why;
  auto ds = zuv::read_dataset("FUZZ", "D", folder, path, nullptr, &why);
  if (ds == nullptr && why.empty()) __builtin_trap();  // a refusal always says why
  return 0;
}
