// One procedure step: its task record, pools, host strings, callable entries, messages and
// outcome, and the state that each service family keeps for the step. Everything a step made
// is released when the step ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/hostrec.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/pool.h"
#include "zuv/runtime/statement_places.h"

namespace zuv {

// Thrown by a service that ends the step (qvfail and every host failure). Only the step
// runner catches it.
struct StepAbort {
  int32_t code;
};

// The failure code of a step that a host service had to end.
inline constexpr int32_t kHostFailureCode = 9000;

// A message as it was written, for output.json.
struct MessageRecord {
  std::optional<int> catalog;  // empty for the host's own messages
  int number = 0;
  std::string host_name;  // the host's name for its own messages
  Severity severity = Severity::note;
  std::string text;
  std::vector<MessageArg> args;
  std::optional<int> line;  // program line, when the message is about one
};

class Step;

// State a service family keeps for one step.
struct StepState {
  virtual ~StepState() = default;
  // Called once the step's body has ended, while the step is still the running one and its
  // outcome is known: the place to deliver what the step made. May end the step with a
  // failure (StepAbort).
  virtual void step_ended(Step &) {}
};

class Step {
 public:
  Step(int index, std::string proc, std::string text, int first_line);
  ~Step();
  Step(const Step &) = delete;
  Step &operator=(const Step &) = delete;

  int index() const { return index_; }
  const std::string &proc() const { return proc_; }
  const std::string &text() const { return text_; }  // the statements of the step
  int first_line() const { return first_line_; }
  // Column of the text's first character on its line.
  int first_column() const { return first_column_; }
  void set_first_column(int column) { first_column_ = column; }

  qvtask *task() { return &task_; }
  Pool *task_pool() { return task_pool_; }
  Pool *host_pool() { return host_pool_; }
  PoolSet &pools() { return pools_; }

  // Host string values live as long as the step; a handle is the string's address.
  const std::string *make_string(std::string text);
  const std::string *string_of(const void *handle) const;  // null when not a string of ours

  // Callable entries handed to the module: each maps to the routine it calls.
  void *make_entry(void *routine);
  bool release_entry(void *entry);
  size_t live_entries() const { return entries_.size(); }

  void record(MessageRecord message) { messages_.push_back(std::move(message)); }
  const std::vector<MessageRecord> &messages() const { return messages_; }

  // Where the statement parser is while it runs: the procedure's messages written then are
  // about that token.
  void set_parse_place(int line, int column) { parse_place_ = {line, column}; }
  void clear_parse_place() { parse_place_.reset(); }
  std::optional<std::pair<int, int>> parse_place() const { return parse_place_; }

  // Where each new variable name of the statements was written (by upper-case name; the
  // first place counts), for messages found after the parse.
  void note_name_place(std::string upper_name, int line, int column) {
    name_places_.emplace(std::move(upper_name), std::make_pair(line, column));
  }
  std::optional<std::pair<int, int>> name_place(const std::string &upper_name) const {
    auto it = name_places_.find(upper_name);
    if (it == name_places_.end()) return std::nullopt;
    return it->second;
  }

  // The places of the statements' tokens, and the one the procedure named for the messages
  // it writes after the parse (none: they are about the step as a whole).
  StatementPlaces &places() { return places_; }
  void set_message_place(std::optional<std::pair<int, int>> place) { message_place_ = place; }
  std::optional<std::pair<int, int>> message_place() const { return message_place_; }

  // The host parser's count of syntax errors in the step.
  int syntax_errors() const { return syntax_errors_; }
  void add_syntax_error() { ++syntax_errors_; }

  // A failure the step must end with whatever else happens (the first one set wins): no
  // input data set, or one too large for memory.
  void force_failure(int32_t code) {
    if (!forced_failure_) forced_failure_ = code;
  }
  // Memory ran out during the step (an allocation failed, whether or not the failure was
  // handled): a step that then fails, fails with 1016. Any thread may say so.
  void note_out_of_memory() { out_of_memory_.store(true, std::memory_order_relaxed); }
  bool ran_out_of_memory() const { return out_of_memory_.load(std::memory_order_relaxed); }
  // The procedure gave up work that would need more memory than the step may use, and said so
  // in a message of its own: the step fails with 1016 as after a failed allocation, and needs
  // no message of the host's about it.
  void note_memory_refused() {
    memory_refused_ = true;
    note_out_of_memory();
  }
  bool memory_refused() const { return memory_refused_; }
  // The host wrote a warning in the step: a step that ends well has at least status 4.
  void note_warning() { warned_ = true; }
  // The outcome: a completion status (0, 4, 112) or a failure code.
  void finish(int32_t code);
  bool finished() const { return finished_; }
  bool failed() const { return failure_.has_value(); }
  int32_t status() const { return status_; }
  std::optional<int32_t> failure() const { return failure_; }

  // Per-family state, made on first use and released with the step, newest first. Each
  // kind has a fixed slot, so the services that look their state up on every call pay an
  // index, not a search by type.
  template <typename T>
  T &state() {
    const size_t slot = state_slot<T>();
    if (slot < slots_.size() && slots_[slot] != nullptr) [[likely]]
      return static_cast<T &>(*slots_[slot]);
    return make_state<T>(slot);
  }
  // The families' states in the order they were made; each is told, oldest first, that the
  // step's body has ended.
  size_t state_count() const { return order_.size(); }
  void end_state(size_t i) { slots_[order_[i]]->step_ended(*this); }
  template <typename T>
  T *find_state() {
    const size_t slot = state_slot<T>();
    return slot < slots_.size() ? static_cast<T *>(slots_[slot].get()) : nullptr;
  }

 private:
  int index_;
  std::string proc_;
  std::string text_;
  int first_line_;
  int first_column_ = 1;
  PoolSet pools_;
  Pool *task_pool_;
  Pool *host_pool_;
  qvtask task_{};
  qvparsectx parse_{};
  mutable std::mutex strings_mutex_;
  std::deque<std::string> strings_;
  std::unordered_set<const std::string *> string_handles_;
  std::map<void *, std::pair<void *, int>> entries_;  // entry -> (routine, live count)
  bool wrote_error() const;

  std::vector<MessageRecord> messages_;
  int syntax_errors_ = 0;
  std::optional<std::pair<int, int>> parse_place_;
  std::unordered_map<std::string, std::pair<int, int>> name_places_;
  StatementPlaces places_;
  std::optional<std::pair<int, int>> message_place_;
  std::optional<int32_t> forced_failure_;
  std::atomic<bool> out_of_memory_{false};
  bool memory_refused_ = false;
  bool warned_ = false;
  bool finished_ = false;
  int32_t status_ = 0;
  std::optional<int32_t> failure_;
  // The slot of a kind of state: numbered on first use, the same in every step.
  static size_t next_state_slot();
  template <typename T>
  static size_t state_slot() {
    static const size_t slot = next_state_slot();
    return slot;
  }

  // Out of line, so the lookup of a state that is there stays small enough to inline.
  template <typename T>
  [[gnu::noinline]] T &make_state(size_t slot) {
    auto made = std::make_unique<T>();
    T &ref = *made;
    if (slot >= slots_.size()) slots_.resize(slot + 1);
    slots_[slot] = std::move(made);
    order_.push_back(slot);
    return ref;
  }

  std::vector<std::unique_ptr<StepState>> slots_;  // by state_slot; null where none was made
  std::vector<size_t> order_;                      // slots in the order they were made
};

}  // namespace zuv
