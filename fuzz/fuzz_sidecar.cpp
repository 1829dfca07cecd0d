// The JSON description beside a data set, with a small fixed CSV file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "zuv/data/dataset_file.h"

// Writes the input as d.json next to d.csv and reads the data set, trapping if it is refused
// without a reason.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &folder = zuv::fuzz::scratch_folder();
  const std::string csv = folder + "/d.csv";
  // The CSV never changes, so the static initialiser writes it once per process.
  static const bool made = (zuv::fuzz::write_file(csv, "id,name,x\n1,ann,2.5\n2,bob,.\n"), true);
  (void)made;
  zuv::fuzz::write_file(folder + "/d.json", std::string_view(reinterpret_cast<const char *>(data), size));
  std::string why;
  auto ds = zuv::read_dataset("FUZZ", "D", folder, csv, nullptr, &why);
  if (ds == nullptr && why.empty()) __builtin_trap();
  return 0;
}
