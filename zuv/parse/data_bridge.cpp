// The parser's use of the host's data sets (zuv/data).
#include "zuv/parse/data_bridge.h"

#include "zuv/data/data_state.h"
#include "zuv/data/dataset_file.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/clip.h"
#include "zuv/runtime/host.h"

namespace zuv::parse {
namespace {

constexpr const char *kParser = "the statement parser";

}  // namespace

void *open_input_dataset(const DataSetName &name, std::string *why, bool *too_large) {
  *too_large = false;
  // Just DatasetTooLarge becomes a null result with the flag and the reason set; another exception
  // goes on to the caller. The flag is cleared before the call, so a null for a different reason
  // leaves it false.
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

// Writes one message for all the renamed columns together, but one for each entry of r.character.
// Without remarks it writes nothing.
void note_reading(void *ds, int line, int column) {
  const Dataset &d = dataset_of(ds, kParser);
  const ReadingRemarks &r = d.remarks;
  Host &host = Host::current();
  if (!r.renamed.empty()) {
    std::string list;
    // Pairs of header and variable name are joined with ", " because the message takes the whole
    // list as one argument.
    for (const ReadingRemarks::Renamed &n : r.renamed) {
      list += (list.empty() ? "" : ", ") + quoted_text(n.header) + " as " + n.name;
    }
    host.host_message(
        "dsrenamed",
        {number_arg(line), number_arg(column), text_arg(d.display_name()), text_arg(r.file), text_arg(list)}, line);
  }
  for (const ReadingRemarks::FirstText &t : r.character) {
    host.host_message("dstextcolumn",
                      {number_arg(line), number_arg(column), text_arg(t.variable), text_arg(d.display_name()),
                       number_arg(static_cast<double>(t.line)), text_arg(r.file), text_arg(quoted_text(t.value))},
                      line);
  }
}

std::string dataset_display_name(void *ds) { return dataset_of(ds, kParser).display_name(); }

std::vector<DataVariable> dataset_variables(void *ds) {
  const Dataset &d = dataset_of(ds, kParser);
  std::vector<DataVariable> out;
  // Variable numbers start at 1, so the loop includes variable_count() itself. dump_statements
  // looks names up by these numbers.
  for (int32_t n = 1; n <= d.variable_count(); ++n) {
    const Variable *v = d.variable(n);
    out.push_back(DataVariable{n, v->name, !v->numeric});
  }
  return out;
}

// The keys keep the order of vars, and DESCENDING is carried per variable, while notsorted holds
// for the whole list. The result and the reason are those of data::attach_by.
bool attach_by(void *ds, const std::vector<ByVariable> &vars, bool notsorted, std::string *why) {
  std::vector<ByKey> keys;
  for (const ByVariable &v : vars) keys.push_back(ByKey{v.number, v.descending});
  return data::attach_by(dataset_of(ds, kParser), keys, notsorted, why);
}

}  // namespace zuv::parse
