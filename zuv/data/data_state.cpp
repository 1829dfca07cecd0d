/*
 * Keeps one step's data objects and settles its outputs at the end. The functions at the bottom
 * turn an opaque handle into an object by searching the running step's own lists, and end the step
 * when it is not there. Format objects are made by bind, which stores them under a number and
 * gives them a routine that later formats whatever value the object points to. When the step ends,
 * its output definitions are delivered or discarded in turn, and a failed delivery makes the step
 * abort.
 */
#include "zuv/data/data_state.h"

#include <cstring>
#include <filesystem>

#include "zuv/data/csv.h"
#include "zuv/data/dataset_file.h"
#include "zuv/data/output_definition.h"
#include "zuv/data/record_map.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

constexpr uint64_t kFormatMagic = 0x51564D54464F524Dull;  // marks a format object of ours

// The lookups below dereference their pointer right after this call, so they rely on fail_step
// leaving by some way other than a return.
[[noreturn]] void bad_handle(const char *service, const char *what) {
  Host::current().fail_step("badhandle", {text_arg(service), text_arg(what)});
}

// The format routine of every bound object: formats the value the object points to in the
// object's width, into its output buffer.
int32_t format_object_routine(void *object, int32_t) {
  auto *fo = static_cast<FormatObject *>(object);
  qvfmtobject &o = fo->object;
  // The length is cleared before the checks, so a refused call, which returns 1, leaves no stale
  // length from an earlier value.
  o.outlen = 0;
  if (fo->magic != kFormatMagic || o.value == nullptr || o.out == nullptr || o.width < 1) return 1;
  std::string s;
  if (fo->numeric) {
    if (o.valuelen != 8) return 1;
    double v;
    std::memcpy(&v, o.value, 8);
    s = format_number(fo->format, v, o.width, o.decimals);
  } else {
    if (o.valuelen < 0) return 1;
    s = format_text(fo->format, std::string_view(static_cast<const char *>(o.value), static_cast<size_t>(o.valuelen)),
                    o.width);
  }
  // Text longer than the output buffer is cut: 12 characters with an outcap of 8 give 8. A
  // negative outcap makes n negative, which copies nothing and reports length 0.
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(s.size()), o.outcap);
  if (n > 0) std::memcpy(o.out, s.data(), static_cast<size_t>(n));
  o.outlen = std::max(n, 0);
  return 0;
}

// The log says that a failed step's output data set did not take its place, and whether an
// older one is still there.
void say_not_written(const Dataset &ds) {
  std::string reason;
  const std::string csv = member_file(ds.folder(), ds.member(), kCsvExtension, &reason);
  std::error_code ec;
  // symlink_status does not follow a link, so a link whose target is gone still counts as an older
  // data set. No path at all counts as none.
  const bool old_one = !csv.empty() && std::filesystem::exists(std::filesystem::symlink_status(csv, ec));
  Host::current().host_message(old_one ? "dskept" : "dsnotmade", {text_arg(ds.display_name())});
}

}  // namespace

DataState::DataState() = default;
DataState::~DataState() = default;

DataState &data_state() { return Host::current().require_step().state<DataState>(); }

const FormatLibrary *DataState::formats(const std::string &folder, std::string *why) {
  auto it = libraries_.find(folder);
  if (it == libraries_.end()) {
    auto lib = std::make_unique<FormatLibrary>();
    std::string reason;
    // Only a library that loaded is stored, so a failed folder is tried again at the next call.
    // The pointer returned stays valid while the map grows, since the map owns the library through
    // a unique_ptr.
    if (!lib->load(folder, &reason)) {
      if (why) *why = reason;
      return nullptr;
    }
    it = libraries_.emplace(folder, std::move(lib)).first;
  }
  return it->second.get();
}

FormatObject *DataState::bind(const Variable &v) {
  auto fo = std::make_unique<FormatObject>();
  fo->magic = kFormatMagic;
  fo->handle = next_handle_++;
  fo->numeric = v.numeric;
  fo->format = v.format;
  fo->object.width = v.format_width();
  fo->object.decimals = v.format.kind == FormatKind::fixed ? v.format.decimals : 0;
  fo->object.valuelen = v.numeric ? 8 : v.length;
  fo->object.format = format_object_routine;
  fo->object.host = fo.get();
  // Taken before the move below, which leaves fo empty.
  FormatObject *raw = fo.get();
  objects_.emplace(raw->handle, std::move(fo));
  return raw;
}

FormatObject *DataState::ordinary(const Variable &v) {
  // The variable maps to a handle, not to a pointer, because release erases only from objects_.
  // After a release the old handle finds nothing, and a new object is bound and takes its place.
  auto it = ordinary_.find(&v);
  if (it != ordinary_.end()) {
    auto o = objects_.find(it->second);
    if (o != objects_.end()) return o->second.get();
  }
  FormatObject *fo = bind(v);
  ordinary_[&v] = fo->handle;
  return fo;
}

void DataState::release(uint32_t handle) { objects_.erase(handle); }

void DataState::step_ended(Step &step) {
  Host &host = Host::current();
  // This comes before by_dataset is cleared, as the note names the group that is still current.
  note_group_messages(*this, step);  // a group that the step's end ended
  by_dataset = nullptr;
  std::vector<std::string> lost;
  for (const auto &def : definitions.all()) {
    Dataset &ds = def->target();
    if (step.failed()) {
      def->discard();
      say_not_written(ds);
      continue;
    }
    std::string why;
    if (def->deliver(&why)) {
      // Set at each delivery, so with several outputs the last one delivered is what the session
      // remembers.
      host.session().set_last_dataset(ds.display_name());
      host.host_message("dswritten", {text_arg(ds.display_name()), number_arg(static_cast<double>(ds.written)),
                                      number_arg(ds.variable_count())});
    } else {
      // A write the system refused, of a row or of the last ones, gave its reason when found.
      if (!def->write_failed()) host.host_message("dsnotwritten", {text_arg(ds.display_name()), text_arg(why)});
      lost.push_back(ds.display_name());
    }
  }
  // Thrown only after the loop, so one output that fails does not keep the others from being
  // delivered or reported.
  if (!lost.empty()) throw StepAbort{kHostFailureCode};
}

Dataset &dataset_of(const void *handle, const char *service) {
  Dataset *ds = data_state().datasets.find(handle);
  if (ds == nullptr) bad_handle(service, "data set");
  return *ds;
}

RecordMap &map_of(const void *handle, const char *service) {
  RecordMap *m = data_state().maps.find(handle);
  if (m == nullptr) bad_handle(service, "record map");
  return *m;
}

OutputDefinition &definition_of(const void *handle, const char *service) {
  OutputDefinition *d = data_state().definitions.find(handle);
  if (d == nullptr) bad_handle(service, "output data-set definition");
  return *d;
}

Variable &variable_of(const Dataset &ds, int32_t number, const char *service) {
  Variable *v = ds.variable(number);
  if (v == nullptr) {
    Host::current().fail_step("badvarnum", {text_arg(service), number_arg(number), text_arg(ds.display_name())});
  }
  return *v;
}

}  // namespace zuv
