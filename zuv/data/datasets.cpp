/*
 * Resolves library and member names to data sets and hands them to the running step's state, which
 * keeps them. An input goes through locate, find_member_file, the library's formats and a reader
 * before it is added; an output needs just a usable name and folder. BY keys are attached
 * afterwards to an input that is already open. Refusals are told as null or false with a reason.
 */
#include "zuv/data/datasets.h"

#include <algorithm>
#include <filesystem>

#include "zuv/data/data_state.h"
#include "zuv/data/data_threads.h"
#include "zuv/data/dataset_file.h"
#include "zuv/data/dataset_reader.h"
#include "zuv/data/names.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/paths.h"

namespace zuv::data {
namespace {

// The names are kept in upper case, whatever the caller wrote; the folder is filled in last, once
// it has proved usable.
struct Place {
  std::string library, member, folder;
};

// Both names are checked before either is used to look up a folder or build a path. Here why may
// be null, since prepare_output passes on its caller's pointer.
bool locate(std::string_view library, std::string_view member, Place &place, std::string *why) {
  auto fail = [&](const std::string &reason) {
    if (why) *why = reason;
    return false;
  };
  if (const std::string problem = library_name_problem(library); !problem.empty()) return fail(problem);
  if (!is_valid_name(member)) {
    return fail("'" + std::string(member) +
                "' is not a member name: up to 32 letters, digits and underscores, "
                "not starting with a digit");
  }
  place.library = upper_ascii(library);
  place.member = upper_ascii(member);
  const std::string *folder = Host::current().session().library(place.library);
  if (folder == nullptr) return fail("library " + place.library + " is not assigned");
  const std::string problem = folder_problem(*folder);
  if (!problem.empty())
    return fail("the folder " + *folder + " of library " + place.library + " cannot be used: " + problem);
  place.folder = *folder;
  return true;
}

// The format and file of the member: the first format whose file the folder holds. Null, with
// the reason in *why, when there is none or it cannot be read.
const DatasetFormat *find_member_file(const Place &place, std::string &path, std::string *why) {
  std::string looked_for;
  for (const DatasetFormat &format : dataset_formats()) {
    path = member_file(place.folder, place.member, format.extension, why);
    // An empty path means several spellings match; the search stops with that reason instead of
    // trying the next format.
    if (path.empty()) return nullptr;
    bool present = false;
    const std::string problem = optional_file_problem(path, &present);
    // A file that is there but unreadable also ends the search, so a file of a later format is not
    // taken in its place.
    if (present && !problem.empty()) {
      *why = path + " cannot be read: " + problem;
      return nullptr;
    }
    if (present) return &format;
    looked_for += (looked_for.empty() ? "" : " or ") + place.member + format.extension;
  }
  *why = "data set " + place.library + "." + place.member + " does not exist: there is no " + looked_for + " in " +
         place.folder;
  return nullptr;
}

}  // namespace

Dataset *open_input(std::string_view library, std::string_view member, std::string *why) {
  std::string ignored;
  // find_member_file writes its reasons without testing the pointer, so it must not be null from
  // here on.
  if (why == nullptr) why = &ignored;
  Place place;
  if (!locate(library, member, place, why)) return nullptr;
  std::string path;
  const DatasetFormat *format = find_member_file(place, path, why);
  if (format == nullptr) return nullptr;
  DataState &state = data_state();
  const FormatLibrary *formats = state.formats(place.folder, why);
  // Without the library's formats the data set is refused, even if none of its variables names
  // one.
  if (formats == nullptr) return nullptr;
  const std::unique_ptr<DatasetReader> reader = format->make_reader(data_threads());
  // DatasetTooLarge is not caught here and reaches the caller as an exception, not as null.
  auto ds = read_dataset(*reader, place.library, place.member, place.folder, path, formats, why);
  if (ds == nullptr) return nullptr;
  // The data set joins the step only when wholly read, so a refusal leaves nothing behind in the
  // state.
  return state.datasets.add(std::move(ds));
}

// No file is looked for, so it makes no difference here whether the member exists already.
Dataset *prepare_output(std::string_view library, std::string_view member, std::string *why) {
  Place place;
  if (!locate(library, member, place, why)) return nullptr;
  return data_state().datasets.add(std::make_unique<Dataset>(place.library, place.member, place.folder, true));
}

Dataset *default_input(std::string *why) {
  const std::string &last = Host::current().session().last_dataset();
  const size_t dot = last.find('.');
  if (last.empty() || dot == std::string::npos) {
    if (why) *why = "no data set has been created in this session";
    return nullptr;
  }
  // The name is split at its first period: WORK.LALONDE has it at index 4, which gives WORK and
  // LALONDE. Both parts then pass the same checks as names given by a caller.
  return open_input(std::string_view(last).substr(0, dot), std::string_view(last).substr(dot + 1), why);
}

// All checks come before the change, so a refusal leaves the data set's present BY list as it was.
bool attach_by(Dataset &ds, const std::vector<ByKey> &keys, bool notsorted, std::string *why) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (ds.variable(keys[i].number) == nullptr) {
      if (why) *why = "data set " + ds.display_name() + " has no variable number " + std::to_string(keys[i].number);
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      // Direction is not compared: variable 3 ascending and again descending is still given twice.
      if (keys[j].number == keys[i].number) {
        if (why) *why = "variable " + ds.variable(keys[i].number)->name + " is given twice";
        return false;
      }
    }
  }
  if (ds.is_output()) {
    if (why) *why = "data set " + ds.display_name() + " is an output data set";
    return false;
  }
  ds.attach_by(keys, notsorted);
  return true;
}

}  // namespace zuv::data
