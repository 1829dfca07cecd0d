// The host: the record handed to the module, the service table behind it, the kernel object,
// the session (options, macro variables, settings), the message catalogues and the log, and
// the step that is running. One host serves a process.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/hostrec.h"
#include "host/image.h"
#include "zuv/kernel/kernel.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/log.h"
#include "zuv/runtime/progress.h"
#include "zuv/runtime/service_table.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace zuv {

class Host {
 public:
  Host();
  ~Host();
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  // The host of this process; there is exactly one while it lives. Inline, as every service
  // call starts here.
  static Host &current() {
    if (the_host_ == nullptr) [[unlikely]]
      no_host();
    return *the_host_;
  }
  static Host *current_or_null() { return the_host_; }

  qvhost *record() { return &record_; }
  ServiceTable &services() { return services_; }
  Kernel &kernel() { return kernel_; }
  Session &session() { return session_; }
  const Catalog &catalog() const { return catalog_; }
  Catalog &catalog() { return catalog_; }
  Log &log() { return log_; }
  Progress &progress() { return progress_; }
  const uint8_t *upcase_table() const { return upcase_.data(); }

  // The step that is running, or null between steps, as the step's own thread sets it. A
  // thread of its own that only marks the step goes through note_out_of_memory instead, as the
  // step may end between its asking and its marking.
  Step *step() { return step_.load(std::memory_order_acquire); }
  // Marks the running step, if any, as having run out of memory. Any thread may: a failed
  // allocation on a drawing or ticking thread does, whatever the step's own thread is doing.
  // It holds the lock the step's end takes, so a mark never reaches a step that has ended.
  void note_out_of_memory();
  Step &require_step() {  // ends the process with a host bug when no step runs
    Step *running = step();
    if (running == nullptr) [[unlikely]]
      no_step();
    return *running;
  }

  // Runs the procedure entry as the given step and records its outcome. Everything the step
  // made is released afterwards, whatever happened.
  // `settle`, when given, runs after the body however it ended and before the step's families
  // are told of its end: the place for work the step started that must be done before its
  // output data sets take their place (its graphs). What it throws ends the step as the body's
  // failures do.
  void run_step(Step &step, qvprocentry entry, const std::function<void()> &settle = {});
  void run_step(Step &step, const std::function<void()> &body, const std::function<void()> &settle = {});

  // Writes a message of the host's own catalogue to the log and the step's record.
  void host_message(const std::string &name, std::vector<MessageArg> args = {}, std::optional<int> line = std::nullopt);
  // Writes it to the log only, and gives the record, for a step's report made after the step.
  MessageRecord log_host_message(const std::string &name, std::vector<MessageArg> args = {},
                                 std::optional<int> line = std::nullopt);
  // Writes a message of a numbered catalogue.
  void catalog_message(int catalog, int number, const RenderedMessage &message, Severity severity,
                       std::optional<int> line = std::nullopt);
  // Ends the running step with a host message and a failure code: the host's own unless the
  // message is about the user's data or statements.
  [[noreturn]] void fail_step(const std::string &name, std::vector<MessageArg> args = {},
                              int32_t code = kHostFailureCode);

  // The clock of qvclockms, in milliseconds; a test can fix it.
  double clock_ms() const;
  void set_clock(std::optional<double> ms) { fixed_clock_ = ms; }

 private:
  [[noreturn]] static void no_host();
  [[noreturn]] static void no_step();
  void guarded(Step &step, const std::function<void()> &part);
  void end_step_out_of_memory(Step &step);

  static Host *the_host_;

  qvhost record_{};
  std::array<uint8_t, qvmodule_limit> used_{};
  std::array<uint8_t, 256> upcase_{};
  qvhostinfo info_{};
  uint32_t info_word_ = 0;
  ServiceTable services_;
  Kernel kernel_;
  Session session_;
  Catalog catalog_;
  Log log_;
  Progress progress_{log_};  // after the log it draws on
  std::atomic<Step *> step_{nullptr};
  std::mutex step_ending_;  // held to mark the running step from another thread, and to end it
  std::optional<double> fixed_clock_;
};

// Installs every service the host provides over the stand-ins of the table.
void install_services(ServiceTable &table);

}  // namespace zuv
