#include "zuv/runtime/log.h"

namespace zuv {

Log::~Log() {
  if (!pending_.empty()) end_line();
}

bool Log::open_file(const std::string &path, std::string *why) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto file = std::make_unique<OutputFile>();
  if (!file->create(path) || !file->put_in_place()) {
    if (why != nullptr) *why = file->why();
    return false;
  }
  file_ = std::move(file);
  return true;
}

std::string Log::file_problem() {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_ != nullptr ? file_->why() : std::string();
}

void Log::write_locked(const std::string &text) {
  transcript_ += text;
  if (echo_) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  if (file_ != nullptr) file_->write(text);
}

void Log::message(Severity severity, const std::string &text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pending_.empty()) {
    write_locked(pending_ + "\n");
    pending_.clear();
  }
  std::string out;
  if (severity != Severity::text) {
    out = std::string(severity_name(severity)) + ": ";
  }
  const std::string indent(out.size(), ' ');
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!first) out += indent;
    out += piece;
    out += '\n';
    first = false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  write_locked(out);
}

void Log::line(const std::string &text) { message(Severity::text, text); }

void Log::append(const std::string &text) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      pending_.append(text, start, std::string::npos);
      break;
    }
    pending_.append(text, start, nl - start);
    write_locked(pending_ + "\n");
    pending_.clear();
    start = nl + 1;
  }
}

void Log::end_line_if_pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.empty()) return;
  write_locked(pending_ + "\n");
  pending_.clear();
}

void Log::end_line() {
  std::lock_guard<std::mutex> lock(mutex_);
  write_locked(pending_ + "\n");
  pending_.clear();
}

}  // namespace zuv
