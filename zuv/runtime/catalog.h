// Message catalogues: numbered texts with a severity and numbered placeholders.
//
// A catalogue file holds one message per line: "NUMBER SEVERITY TEXT", where SEVERITY is
// NOTE, WARNING, ERROR or TEXT (a label or name that is never logged by itself), or NOTE4 for
// a note with which the procedure raises its status to 4, as after a warning. Lines that
// are empty or start with '#' are skipped. The host's own messages live in "host" with names
// instead of numbers. Placeholders in TEXT are "%" followed by the argument's number (1-9)
// and its kind:
//   %Ns  counted text: an int32 length, then the text (a length of -1: NUL-terminated)
//   %Nz  NUL-terminated text
//   %Nd  int32        %Nu  uint32        %Nx  uint32 in hexadecimal (8 digits)
//   %Nf  double, in the shortest form that reads back exactly
// "%%" is a percent sign. Arguments are passed in the order of their numbers.
#pragma once

#include <cstdarg>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

enum class Severity { note, warning, error, text };
const char *severity_name(Severity s);

struct Placeholder {
  int number;  // 1-9
  char kind;   // s z d u x f
};

struct CatalogEntry {
  Severity severity = Severity::text;
  std::string text;
  std::vector<Placeholder> args;  // distinct placeholders, in argument order
  bool raises_status = false;     // NOTE4
};

// One argument as the message received it, for the machine-readable record.
struct MessageArg {
  bool is_number = false;
  double number = 0;
  std::string text;
};

inline MessageArg text_arg(std::string text) {
  MessageArg a;
  a.text = std::move(text);
  return a;
}

inline MessageArg number_arg(double value) {
  MessageArg a;
  a.is_number = true;
  a.number = value;
  return a;
}

struct RenderedMessage {
  std::string text;
  std::vector<MessageArg> args;
};

class Catalog {
 public:
  // Parses a catalogue text; throws std::runtime_error naming the line of a malformed entry.
  void add(const std::string &name, std::string_view text);
  // The catalogues compiled into the host.
  static Catalog embedded();

  const CatalogEntry *find(int catalog, int number) const;
  const CatalogEntry *find_host(const std::string &name) const;

  // Every entry, for checks over whole catalogues.
  const std::map<std::pair<int, int>, CatalogEntry> &numbered() const { return numbered_; }

 private:
  std::map<std::pair<int, int>, CatalogEntry> numbered_;
  std::map<std::string, CatalogEntry> host_;
};

// Parses the placeholders of a text; nullopt when one is malformed or the same number is used
// with two kinds.
std::optional<std::vector<Placeholder>> parse_placeholders(std::string_view text);

// Fills in a message's placeholders from a variable argument list.
RenderedMessage render(const CatalogEntry &entry, va_list args);
RenderedMessage render(const CatalogEntry &entry, const std::vector<MessageArg> &args);

// The shortest decimal form of a double that reads back to the same value.
std::string shortest_double(double value);

}  // namespace zuv
