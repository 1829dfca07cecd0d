#include "zuv/runtime/step.h"

#include <algorithm>
#include <atomic>

#include "host/failure.h"

namespace zuv {
Step::Step(int index, std::string proc, std::string text, int first_line)
    : index_(index), proc_(std::move(proc)), text_(std::move(text)), first_line_(first_line) {
  task_pool_ = pools_.create("task pool");
  host_pool_ = pools_.create("host pool");
  task_.handle = &task_;
  task_.pool = task_pool_->iface();
  task_.parse = &parse_;
}

size_t Step::next_state_slot() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

Step::~Step() {
  // Service families first (they may hold pool blocks), newest first.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) slots_[*it].reset();
  pools_.clear();
}

const std::string *Step::make_string(std::string text) {
  std::lock_guard<std::mutex> lock(strings_mutex_);
  strings_.push_back(std::move(text));  // a deque: addresses stay fixed
  const std::string *handle = &strings_.back();
  string_handles_.insert(handle);
  return handle;
}

const std::string *Step::string_of(const void *handle) const {
  std::lock_guard<std::mutex> lock(strings_mutex_);
  auto it = string_handles_.find(static_cast<const std::string *>(handle));
  return it == string_handles_.end() ? nullptr : *it;
}

void *Step::make_entry(void *routine) {
  if (routine == nullptr) return nullptr;
  // On this platform a routine is callable as it stands: the entry is the routine itself,
  // kept in a registry so that releases can be checked.
  auto &slot = entries_[routine];
  slot.first = routine;
  ++slot.second;
  return routine;
}

bool Step::release_entry(void *entry) {
  auto it = entries_.find(entry);
  if (it == entries_.end()) return false;
  if (--it->second.second == 0) entries_.erase(it);
  return true;
}

bool Step::wrote_error() const {
  return std::any_of(messages_.begin(), messages_.end(),
                     [](const MessageRecord &m) { return m.severity == Severity::error; });
}

void Step::finish(int32_t code) {
  finished_ = true;
  if (forced_failure_) {
    failure_ = *forced_failure_;
  } else if (syntax_errors_ > 0) {
    failure_ = syntax_errors_;
  } else if (code == 0 || code == 4 || code == 112) {
    status_ = code == 0 && warned_ ? 4 : code;
    failure_.reset();
  } else {
    failure_ = code;
    status_ = 0;
  }
  // Whatever the procedure made of a failed allocation, a step that failed or gave up a BY
  // group (with status 112, or with an ERROR that left the status as it was) failed for want of
  // memory.
  if ((failure_ || status_ == 112 || wrote_error()) && !forced_failure_ && ran_out_of_memory()) {
    failure_ = qvrc_nomem;
    status_ = 0;
  }
}

}  // namespace zuv
