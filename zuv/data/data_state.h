// What the data services keep for one step: the data sets opened, record maps, output
// definitions, bound format objects and the value-label formats of each library. Handles
// handed to the module are the addresses of these objects; every service checks that a
// handle is one of them before it uses it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "host/data.h"
#include "zuv/data/dataset.h"
#include "zuv/data/format.h"
#include "zuv/runtime/step.h"

namespace zuv {

class RecordMap;
class OutputDefinition;

// A format object bound to a variable; the module drives it through its first member.
struct FormatObject {
  qvfmtobject object{};
  uint64_t magic;
  uint32_t handle;
  bool numeric;
  FormatSpec format;
};

// The module holds the address of the first member and the host converts it back to the
// object: only a standard-layout class makes the two addresses one.
static_assert(std::is_standard_layout_v<FormatObject>);

template <typename T>
class Owned {
 public:
  T *add(std::unique_ptr<T> item) {
    T *raw = item.get();
    items_.push_back(std::move(item));
    index_.insert(raw);
    return raw;
  }
  T *find(const void *handle) const {
    // A step holds a few of each, looked up on every call of a service: a scan of so few is
    // cheaper than hashing.
    if (items_.size() <= kScanned) {
      for (const auto &item : items_) {
        if (item.get() == handle) return item.get();
      }
      return nullptr;
    }
    auto it = index_.find(static_cast<const T *>(handle));
    return it == index_.end() ? nullptr : const_cast<T *>(*it);
  }
  void remove(const T *item) {
    index_.erase(item);
    std::erase_if(items_, [item](const std::unique_ptr<T> &p) { return p.get() == item; });
  }
  const std::vector<std::unique_ptr<T>> &all() const { return items_; }

 private:
  static constexpr size_t kScanned = 8;
  std::vector<std::unique_ptr<T>> items_;
  std::unordered_set<const T *> index_;
};

class DataState : public StepState {
 public:
  DataState();
  ~DataState() override;

  Owned<Dataset> datasets;
  Owned<RecordMap> maps;
  Owned<OutputDefinition> definitions;
  const Dataset *by_dataset = nullptr;  // the data set whose BY group is current, if any
  size_t group_first_message = 0;       // the step's first message of the current group
  bool empty_input_said = false;        // the input without observations was reported

  // The value-label formats of the library in folder; null, with the reason, when its
  // formats.json cannot be used.
  const FormatLibrary *formats(const std::string &folder, std::string *why);

  // A new format object for a variable; its handle is never 0.
  FormatObject *bind(const Variable &v);
  FormatObject *ordinary(const Variable &v);  // the variable's own object, made on first use
  void release(uint32_t handle);

  // Delivers the output data sets of a step that ended well; discards them otherwise.
  void step_ended(Step &step) override;

 private:
  std::map<std::string, std::unique_ptr<FormatLibrary>> libraries_;
  std::map<uint32_t, std::unique_ptr<FormatObject>> objects_;
  std::map<const Variable *, uint32_t> ordinary_;
  uint32_t next_handle_ = 1;
};

DataState &data_state();

// Writes a note naming the current BY group when the group had warnings or errors.
void note_group_messages(DataState &state, Step &step);

// The handles of the running step; each ends the step with a host error naming the service
// when the handle is not what it should be.
Dataset &dataset_of(const void *handle, const char *service);
RecordMap &map_of(const void *handle, const char *service);
OutputDefinition &definition_of(const void *handle, const char *service);
Variable &variable_of(const Dataset &ds, int32_t number, const char *service);

}  // namespace zuv
