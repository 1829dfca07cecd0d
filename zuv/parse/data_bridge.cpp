// The parser's use of the host's data sets (zuv/data).
#include "zuv/parse/data_bridge.h"

#include "zuv/data/data_state.h"
#include "zuv/data/dataset_file.h"
#include "zuv/data/datasets.h"

namespace zuv::parse {
namespace {

constexpr const char *kParser = "the statement parser";

}  // namespace

void *open_input_dataset(const DataSetName &name, std::string *why, bool *too_large) {
  *too_large = false;
  try {
    return data::open_input(name.library, name.member, why);
  } catch (const DatasetTooLarge &e) {
    *too_large = true;
    *why = e.what();
    return nullptr;
  }
}

void *prepare_output_dataset(const DataSetName &name, std::string *why) {
  return data::prepare_output(name.library, name.member, why);
}

void *default_input_dataset(std::string *why, bool *too_large) {
  *too_large = false;
  try {
    return data::default_input(why);
  } catch (const DatasetTooLarge &e) {
    *too_large = true;
    *why = e.what();
    return nullptr;
  }
}

std::string dataset_display_name(void *ds) { return dataset_of(ds, kParser).display_name(); }

std::vector<DataVariable> dataset_variables(void *ds) {
  const Dataset &d = dataset_of(ds, kParser);
  std::vector<DataVariable> out;
  for (int32_t n = 1; n <= d.variable_count(); ++n) {
    const Variable *v = d.variable(n);
    out.push_back(DataVariable{n, v->name, !v->numeric});
  }
  return out;
}

bool attach_by(void *ds, const std::vector<ByVariable> &vars, bool notsorted, std::string *why) {
  std::vector<ByKey> keys;
  for (const ByVariable &v : vars) keys.push_back(ByKey{v.number, v.descending});
  return data::attach_by(dataset_of(ds, kParser), keys, notsorted, why);
}

}  // namespace zuv::parse
