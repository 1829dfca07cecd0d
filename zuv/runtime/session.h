// What a zuv session knows beyond its steps: system options, macro variables and the host
// settings, as the program and the command line give them.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace zuv {

class Session {
 public:
  Session();

  // System options, by upper-case name. Known: THREADS (1 or 0), CPUCOUNT, VALIDVARNAME,
  // GRAPHICS (1 or 0). Returns false, leaving the options as they were, for an unknown option
  // or a bad value; the reason is in *why.
  bool set_option(const std::string &name, const std::string &value, std::string *why);
  std::optional<std::string> option(const std::string &name) const;
  bool threads() const;
  int cpucount() const;
  bool graphics() const;

  // Macro variables; names are not case-sensitive.
  void set_macro(const std::string &name, const std::string &value);
  std::optional<std::string> macro(const std::string &name) const;
  const std::map<std::string, std::string> &macros() const { return macros_; }

  // Libraries: a name (upper case) and its folder. WORK is always there.
  void set_library(const std::string &name, const std::string &folder);
  const std::string *library(const std::string &name) const;
  const std::map<std::string, std::string> &libraries() const { return libraries_; }

  // The data set created last, as LIBRARY.MEMBER: the input of a step that names none.
  void set_last_dataset(std::string name) { last_dataset_ = std::move(name); }
  const std::string &last_dataset() const { return last_dataset_; }

  // Host settings such as DEBUG.
  void set_setting(const std::string &name, const std::string &value);
  const std::string *setting(const std::string &name) const;

 private:
  std::map<std::string, std::string> options_;
  std::map<std::string, std::string> macros_;
  std::map<std::string, std::string> settings_;
  std::map<std::string, std::string> libraries_;
  std::string last_dataset_;
};

}  // namespace zuv
