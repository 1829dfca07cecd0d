#include "zuv/runtime/host.h"

#include "host/threads.h"
#include "zuv/threads/worker.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "host/failure.h"
#include "zuv/kernel/memory_reserve.h"

namespace zuv {
namespace {

const char *exception_name(uint32_t code) {
  switch (code) {
    case qvexc_flt_overflow: return "floating-point overflow";
    case qvexc_flt_divide_by_zero: return "floating-point division by zero";
    case qvexc_flt_invalid: return "invalid floating-point operation";
    case qvexc_flt_underflow: return "floating-point underflow";
    case qvexc_pow_domain: return "power domain error";
    default: return "arithmetic exception";
  }
}

// The module raises floating-point exceptions through this hook: the step ends with an
// error that names the exception.
void raise_exception(uint32_t code) {
  Host &host = Host::current();
  MessageArg name;
  name.text = exception_name(code);
  MessageArg number;
  number.is_number = true;
  number.number = code;
  host.fail_step("fpexception", {name, number});
}

// Whether the step has the host's message that it ran out of memory, or could not hold its
// input, or the procedure's own that it gave up work for want of memory.
bool said_out_of_memory(const Step &step) {
  if (step.memory_refused()) return true;
  for (const MessageRecord &m : step.messages()) {
    if (m.host_name == "nomem" || m.host_name == "dsnomem") return true;
  }
  return false;
}

}  // namespace

Host::Host() : kernel_(*this), catalog_(Catalog::embedded()) {
  if (the_host_ != nullptr) {
    std::fprintf(stderr, "zuv: a second host in one process\n");
    std::abort();
  }
  the_host_ = this;
  for (int c = 0; c < 256; ++c) {
    upcase_[c] = static_cast<uint8_t>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  }
  info_word_ = 0x5A555631u;  // "ZUV1"
  info_.word = &info_word_;
  record_.tables = services_.tables();
  record_.used = used_.data();
  record_.upcase = upcase_.data();
  record_.encoding = kernel_.encoding();
  record_.notask = 1;
  record_.raise = raise_exception;
  record_.info = &info_;
  record_.kernel = kernel_.record();
  install_services(services_);
}

Host::~Host() { the_host_ = nullptr; }

Host *Host::the_host_ = nullptr;

void Host::no_host() {
  std::fprintf(stderr, "zuv: a host service was called with no host\n");
  std::abort();
}

void Host::no_step() {
  std::fprintf(stderr, "zuv: a step service was called between steps\n");
  std::abort();
}

// Runs part of a step; whatever it throws ends the step with a message on the step's line. The
// message itself may find no memory: the step still ends, with the failure it met.
void Host::guarded(Step &step, const std::function<void()> &part) {
  int32_t code = 0;
  std::string what;
  try {
    part();
    return;
  } catch (const StepAbort &abort) {
    step.finish(abort.code);
    return;
  } catch (const std::bad_alloc &) {
    end_step_out_of_memory(step);
    return;
  } catch (const std::exception &e) {
    code = kHostFailureCode;
    what = e.what();
  } catch (...) {
    code = kHostFailureCode;
    what = "an exception of unknown kind";
  }
  try {
    host_message("stepinternal", {number_arg(step.first_line()), text_arg(step.proc()), text_arg(what)},
                 step.first_line());
  } catch (const std::bad_alloc &) {
    release_memory_reserve();
  }
  step.finish(code);
}

void Host::end_step_out_of_memory(Step &step) {
  release_memory_reserve();
  try {
    host_message("nomem", {number_arg(step.first_line())}, step.first_line());
  } catch (const std::bad_alloc &) {
    // Not even the message fits: the failure code still says it.
  }
  step.finish(qvrc_nomem);
}

void Host::run_step(Step &step, qvprocentry entry, const std::function<void()> &settle) {
  run_step(
      step, [entry] { entry(); }, settle);
}

void Host::run_step(Step &step, const std::function<void()> &body, const std::function<void()> &settle) {
  // However the step ends, it is no longer the running one afterwards: the caller destroys it.
  struct Running {
    Host &host;
    ~Running() {
      host.record_.task = nullptr;
      host.record_.hostpool = nullptr;
      host.record_.notask = 1;
      std::lock_guard<std::mutex> ending(host.step_ending_);
      host.step_.store(nullptr, std::memory_order_release);
    }
  } running{*this};
  step_.store(&step, std::memory_order_release);
  record_.task = step.task();
  record_.hostpool = step.host_pool()->iface();
  record_.notask = 0;
  guarded(step, [&] {
    body();
    if (!step.finished()) step.finish(0);
  });
  if (settle) guarded(step, settle);
  // Every family hears of the end, also after one of them failed (the step has failed then, so
  // those after it deliver nothing); one that adds a state of its own makes it heard too.
  for (size_t i = 0; i < step.state_count(); ++i) guarded(step, [&] { step.end_state(i); });
  if (step.failure() == qvrc_nomem && !said_out_of_memory(step)) {
    try {
      host_message("nomem", {number_arg(step.first_line())}, step.first_line());
    } catch (const std::bad_alloc &) {
      release_memory_reserve();
    }
  }
  try {
    log_.end_line_if_pending();
  } catch (const std::bad_alloc &) {
    release_memory_reserve();  // the module's unfinished line is lost, not the step
  }
}

void Host::note_out_of_memory() {
  std::lock_guard<std::mutex> ending(step_ending_);
  if (Step *running = step_.load(std::memory_order_acquire)) running->note_out_of_memory();
}

void Host::host_message(const std::string &name, std::vector<MessageArg> args, std::optional<int> line) {
  MessageRecord rec = log_host_message(name, std::move(args), line);
  Step *running = step();
  if (running == nullptr) return;
  if (rec.severity == Severity::warning) running->note_warning();
  running->record(std::move(rec));
}

MessageRecord Host::log_host_message(const std::string &name, std::vector<MessageArg> args, std::optional<int> line) {
  const CatalogEntry *entry = catalog_.find_host(name);
  MessageRecord rec;
  rec.host_name = name;
  rec.line = line;
  if (entry == nullptr) {
    rec.severity = Severity::error;
    rec.text = "host message '" + name + "' is missing from the host's catalogue";
  } else {
    RenderedMessage r = render(*entry, args);
    rec.severity = entry->severity;
    rec.text = std::move(r.text);
    rec.args = std::move(r.args);
  }
  log_.message(rec.severity, rec.text);
  return rec;
}

void Host::catalog_message(int catalog, int number, const RenderedMessage &message, Severity severity,
                           std::optional<int> line) {
  MessageRecord rec;
  rec.catalog = catalog;
  rec.number = number;
  rec.severity = severity;
  rec.text = message.text;
  rec.args = message.args;
  rec.line = line;
  log_.message(severity, rec.text);
  if (Step *running = step(); running != nullptr) running->record(std::move(rec));
}

void Host::fail_step(const std::string &name, std::vector<MessageArg> args, int32_t code) {
  // A worker thread cannot end the step: its error handler takes it back instead.
  if (threads::current_worker() != nullptr) threads::fail_in_worker(qvthrerr_stepfail);
  host_message(name, std::move(args));
  throw StepAbort{code};
}

double Host::clock_ms() const {
  if (fixed_clock_) return *fixed_clock_;
  using namespace std::chrono;
  const auto now = system_clock::now().time_since_epoch();
  return duration<double, std::milli>(now).count();
}

}  // namespace zuv
