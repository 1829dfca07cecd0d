/*
 * Applies the statements that change the session rather than run a procedure. The leading word
 * picks a handler, which parses the remaining text itself, writes to the session held by the host,
 * and on bad input logs a message and returns false. The runner applies them in program order
 * between steps, so a step runs with what the statements before it have set.
 */
#include "zuv/cli/globals.h"

#include <cctype>
#include <string>
#include <vector>

#include "zuv/data/names.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/paths.h"

namespace fs = std::filesystem;

namespace zuv {
namespace {

// The cast is needed because isspace is undefined for negative values, which a byte above 127
// gives where char is signed.
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Words of an OPTIONS statement: "name", "name=value" (blanks allowed around '=').
std::vector<std::pair<std::string, std::string>> option_words(const std::string &body) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  auto skip = [&] {
    while (i < body.size() && blank(body[i])) ++i;
  };
  auto word = [&] {
    size_t j = i;
    while (i < body.size() && !blank(body[i]) && body[i] != '=') ++i;
    return body.substr(j, i - j);
  };
  while (true) {
    skip();
    if (i >= body.size()) break;
    std::string name = word();
    skip();
    std::string value;
    // An empty name means the scan stands on '=', which is consumed here, so each pass moves
    // forward and the loop ends.
    if (i < body.size() && body[i] == '=') {
      ++i;
      skip();
      value = word();
    }
    out.emplace_back(name, value);
  }
  return out;
}

bool apply_libname(Host &host, const ProgramStatement &s, const std::string &rest, const fs::path &program_dir) {
  std::string r = trim(rest);
  // The name ends at a quote as well as at a blank, so LIBNAME a'dir' needs no blank between.
  size_t sp = 0;
  while (sp < r.size() && !blank(r[sp]) && r[sp] != '\'' && r[sp] != '"') ++sp;
  const std::string name = r.substr(0, sp);
  std::string quoted = trim(r.substr(sp));
  // The size test comes first because front and back are undefined on an empty string; it also
  // refuses a lone quote.
  if (!is_valid_name(name, kMaxLibraryLength) || quoted.size() < 2 ||
      (quoted.front() != '\'' && quoted.front() != '"') || quoted.back() != quoted.front()) {
    host.host_message("badlibname", {number_arg(s.line)});
    return false;
  }
  const char q = quoted.front();
  std::string folder;
  // Runs between the outer quotes: 'a''b' gives a'b, and the bound i + 2 keeps the closing quote
  // from counting as half of a pair.
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    folder += quoted[i];
    if (quoted[i] == q && i + 2 < quoted.size() && quoted[i + 1] == q) ++i;  // doubled quote
  }
  fs::path path(folder);
  if (path.is_relative()) path = program_dir / path;
  path = path.lexically_normal();
  // Checked before set_library, so a refused LIBNAME leaves the session's libraries as they were.
  const std::string problem = folder_problem(path.string());
  if (!problem.empty()) {
    host.host_message("nofolder",
                      {number_arg(s.line), text_arg(path.string()), text_arg(upper_ascii(name)), number_arg(s.column),
                       text_arg(problem)},
                      s.line);
    return false;
  }
  host.session().set_library(name, path.string());
  host.host_message("libname", {text_arg(upper_ascii(name)), text_arg(path.string())});
  return true;
}

bool apply_options(Host &host, const ProgramStatement &s, const std::string &rest) {
  bool ok = true;
  for (const auto &[name, value] : option_words(rest)) {
    std::string why;
    // A refused option does not stop the loop: the valid ones before and after it are still set.
    if (!host.session().set_option(name, value, &why)) {
      host.host_message("badoption", {number_arg(s.line), text_arg(why)});
      ok = false;
    }
  }
  return ok;
}

bool apply_let(Host &host, const ProgramStatement &s, const std::string &rest) {
  const size_t eq = rest.find('=');
  if (eq == std::string::npos) {
    host.host_message("badlet", {number_arg(s.line)});
    return false;
  }
  const std::string name = trim(rest.substr(0, eq));
  if (!is_valid_name(name)) {
    host.host_message("badlet", {number_arg(s.line)});
    return false;
  }
  // Only the first '=' divides, so %LET a = b=c sets a to b=c.
  host.session().set_macro(name, trim(rest.substr(eq + 1)));
  return true;
}

}  // namespace

bool apply_global_statement(Host &host, const ProgramStatement &s, const fs::path &program_dir) {
  const std::string t = trim(s.text);
  size_t end = 0;
  while (end < t.size() && !blank(t[end]) && t[end] != '=') ++end;
  const std::string word = upper_ascii(t.substr(0, end));
  const std::string rest = t.substr(end);
  if (word == "LIBNAME") return apply_libname(host, s, rest, program_dir);
  if (word == "OPTIONS" || word == "OPTION") return apply_options(host, s, rest);
  if (word == "%LET") return apply_let(host, s, rest);
  // A RUN or QUIT with no step open reaches here from read_program and does nothing.
  if (word == "RUN" || word == "QUIT") return true;
  host.host_message("badstatement", {number_arg(s.line), text_arg(word)});
  return false;
}

}  // namespace zuv
