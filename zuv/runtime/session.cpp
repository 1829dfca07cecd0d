/*
 * Stores the session's options, macro variables, libraries and settings in maps keyed by
 * upper-case name, so lookups ignore case. Options are the only ones checked: set_option validates
 * a value before it writes, while the other setters store what they get and replace an earlier
 * value.
 */
#include "zuv/runtime/session.h"

#include "zuv/data/names.h"

#include <charconv>
#include <thread>

namespace zuv {

Session::Session() {
  const unsigned cpus = std::thread::hardware_concurrency();
  options_["THREADS"] = "1";
  // hardware_concurrency() returns 0 when the number is not known, which counts as one processor.
  options_["CPUCOUNT"] = std::to_string(cpus == 0 ? 1 : cpus);
  options_["VALIDVARNAME"] = "V7";
  options_["GRAPHICS"] = "1";
}

bool Session::set_option(const std::string &raw_name, const std::string &raw_value, std::string *why) {
  const std::string name = upper_ascii(raw_name);
  const std::string value = upper_ascii(raw_value);
  auto flag = [&](const char *on) -> bool {
    // An empty value means the bare option and switches it on, as 1 and YES do; 0 and NO switch it
    // off.
    if (!value.empty() && value != "1" && value != "0" && value != "YES" && value != "NO") {
      if (why) *why = "option " + name + " takes no value";
      return false;
    }
    options_[on] = (value == "0" || value == "NO") ? "0" : "1";
    return true;
  };
  if (name == "THREADS") return flag("THREADS");
  if (name == "NOTHREADS") {
    options_["THREADS"] = "0";
    return true;
  }
  if (name == "GRAPHICS") return flag("GRAPHICS");
  if (name == "NOGRAPHICS") {
    options_["GRAPHICS"] = "0";
    return true;
  }
  if (name == "CPUCOUNT") {
    if (value == "ACTUAL") {
      const unsigned cpus = std::thread::hardware_concurrency();
      options_["CPUCOUNT"] = std::to_string(cpus == 0 ? 1 : cpus);
      return true;
    }
    int n = 0;
    auto res = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole text must be a number: "8x" stops at the x and is refused, and a value too large
    // for int sets ec. Storing the parsed n turns "08" into "8".
    if (value.empty() || res.ec != std::errc() || res.ptr != value.data() + value.size() || n < 1 || n > 1024) {
      if (why) *why = "CPUCOUNT= must be ACTUAL or a whole number from 1 to 1024";
      return false;
    }
    options_["CPUCOUNT"] = std::to_string(n);
    return true;
  }
  if (name == "VALIDVARNAME") {
    if (value != "V7" && value != "ANY" && value != "UPCASE") {
      if (why) *why = "VALIDVARNAME= must be V7, ANY or UPCASE";
      return false;
    }
    options_["VALIDVARNAME"] = value;
    return true;
  }
  if (why) *why = "option " + name + " is not known";
  return false;
}

std::optional<std::string> Session::option(const std::string &name) const {
  auto it = options_.find(upper_ascii(name));
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

// at() cannot throw in these three, because the constructor sets each option and none is ever
// removed. stoi relies on CPUCOUNT being stored only as a number.
bool Session::threads() const { return options_.at("THREADS") == "1"; }
int Session::cpucount() const { return std::stoi(options_.at("CPUCOUNT")); }
bool Session::graphics() const { return options_.at("GRAPHICS") == "1"; }

void Session::set_macro(const std::string &name, const std::string &value) { macros_[upper_ascii(name)] = value; }

std::optional<std::string> Session::macro(const std::string &name) const {
  auto it = macros_.find(upper_ascii(name));
  if (it == macros_.end()) return std::nullopt;
  return it->second;
}

void Session::set_library(const std::string &name, const std::string &folder) {
  libraries_[upper_ascii(name)] = folder;
}

const std::string *Session::library(const std::string &name) const {
  auto it = libraries_.find(upper_ascii(name));
  // Points into the map, so a later set_library for the same name changes the text the caller
  // sees; adding other names leaves the pointer valid.
  return it == libraries_.end() ? nullptr : &it->second;
}

void Session::set_setting(const std::string &name, const std::string &value) { settings_[upper_ascii(name)] = value; }

const std::string *Session::setting(const std::string &name) const {
  auto it = settings_.find(upper_ascii(name));
  return it == settings_.end() ? nullptr : &it->second;
}

}  // namespace zuv
