/*
 * Loads message catalogues from text, checks them while loading, and builds a final message from
 * an entry and its arguments. add reads one message per line and stores its placeholders sorted by
 * number; numbered messages and the host's named ones go into separate tables. Rendering from a
 * va_list reads the arguments in that stored order, so callers must pass them by placeholder
 * number and not by place in the text. Substitution then scans the text again without checking it,
 * relying on the check made by add.
 */
#include "zuv/runtime/catalog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "zuv/catalog/embedded.h"

namespace zuv {

const char *severity_name(Severity s) {
  switch (s) {
    case Severity::note: return "NOTE";
    case Severity::warning: return "WARNING";
    case Severity::error: return "ERROR";
    case Severity::text: return "TEXT";
  }
  return "TEXT";
}

namespace {

// strchr also finds the terminating zero, so that character has to be excluded.
bool is_kind(char c) { return std::strchr("szduxf", c) != nullptr && c != '\0'; }

std::optional<Severity> parse_severity(std::string_view word) {
  // NOTE4 is a note as well; add keeps the difference as a flag in the entry.
  if (word == "NOTE" || word == "NOTE4") return Severity::note;
  if (word == "WARNING") return Severity::warning;
  if (word == "ERROR") return Severity::error;
  if (word == "TEXT") return Severity::text;
  return std::nullopt;
}

std::string hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

}  // namespace

// Zero is handled apart so that negative zero reads "0" and not "-0".
std::string shortest_double(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  // Counts and whole limits read as written ("1000000 observations", not "1e+06"); the
  // shortest text still serves fractions and whole numbers beyond exact integers.
  if (value == 0) return "0";
  // Below 2^53 a double holds whole numbers exactly, and they have at most 16 digits, so buf is
  // large enough. 1e300 takes the other branch and reads "1e+300".
  const bool whole = std::trunc(value) == value && std::fabs(value) < 0x1p53;
  auto res = whole ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                   : std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// Collects the placeholders of a message in order of number: "%2d of %1s" gives 1s, then 2d. A
// number may repeat with the same kind. A second kind for it, a gap such as 1 and 3, or a stray
// percent sign gives nullopt, and so does %10s, as only one digit is read. Text without
// placeholders gives an empty list, which is no failure.
std::optional<std::vector<Placeholder>> parse_placeholders(std::string_view text) {
  std::vector<Placeholder> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    if (i + 2 >= text.size() || text[i + 1] < '1' || text[i + 1] > '9' || !is_kind(text[i + 2])) {
      return std::nullopt;
    }
    Placeholder p{text[i + 1] - '0', text[i + 2]};
    auto same = std::find_if(found.begin(), found.end(), [&](const Placeholder &q) { return q.number == p.number; });
    if (same == found.end()) {
      found.push_back(p);
    } else if (same->kind != p.kind) {
      return std::nullopt;
    }
    i += 2;
  }
  std::sort(found.begin(), found.end(), [](const Placeholder &a, const Placeholder &b) { return a.number < b.number; });
  for (size_t k = 0; k < found.size(); ++k) {
    if (found[k].number != static_cast<int>(k) + 1) return std::nullopt;  // no gaps
  }
  return found;
}

void Catalog::add(const std::string &name, std::string_view text) {
  const bool host = name == "host";
  int catalog = 0;
  if (!host) {
    auto res = std::from_chars(name.data(), name.data() + name.size(), catalog);
    if (res.ec != std::errc() || res.ptr != name.data() + name.size()) {
      throw std::runtime_error("message catalogue '" + name + "' has no number as its name");
    }
  }
  size_t line_no = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') {
      if (end == text.size()) break;
      continue;
    }
    // fail always throws, so the code after each check can rely on it. Entries added before the
    // bad line stay in the tables.
    auto fail = [&](const std::string &why) {
      throw std::runtime_error("message catalogue " + name + ", line " + std::to_string(line_no) + ": " + why);
    };
    size_t sp1 = line.find(' ');
    if (sp1 == std::string_view::npos) fail("expected NUMBER SEVERITY TEXT");
    size_t sp2 = line.find(' ', sp1 + 1);
    std::string_view key = line.substr(0, sp1);
    std::string_view sev = sp2 == std::string_view::npos ? line.substr(sp1 + 1) : line.substr(sp1 + 1, sp2 - sp1 - 1);
    // Only the first two spaces separate fields; later ones belong to the text, and a message
    // without text is allowed.
    std::string_view body = sp2 == std::string_view::npos ? std::string_view() : line.substr(sp2 + 1);
    auto severity = parse_severity(sev);
    if (!severity) fail("unknown severity '" + std::string(sev) + "'");
    auto args = parse_placeholders(body);
    if (!args) fail("malformed placeholder");
    CatalogEntry entry{*severity, std::string(body), *args, sev == "NOTE4"};
    if (host) {
      if (!host_.emplace(std::string(key), std::move(entry)).second) fail("duplicate name");
    } else {
      int number = 0;
      auto res = std::from_chars(key.data(), key.data() + key.size(), number);
      if (res.ec != std::errc() || res.ptr != key.data() + key.size()) fail("bad message number");
      if (!numbered_.emplace(std::make_pair(catalog, number), std::move(entry)).second) {
        fail("duplicate number " + std::to_string(number));
      }
    }
    if (end == text.size()) break;
  }
}

Catalog Catalog::embedded() {
  Catalog c;
  for (const EmbeddedCatalog *e = kEmbeddedCatalogs; e->name != nullptr; ++e) c.add(e->name, e->text);
  return c;
}

const CatalogEntry *Catalog::find(int catalog, int number) const {
  auto it = numbered_.find({catalog, number});
  // The pointer leads into the catalogue's own table, so it must not outlive the catalogue.
  return it == numbered_.end() ? nullptr : &it->second;
}

const CatalogEntry *Catalog::find_host(const std::string &name) const {
  auto it = host_.find(name);
  return it == host_.end() ? nullptr : &it->second;
}

namespace {

std::string arg_text(const MessageArg &a, char kind) {
  if (!a.is_number) return a.text;
  if (kind == 'x') return hex8(static_cast<uint32_t>(a.number));
  if (kind == 'f') return shortest_double(a.number);
  // A double holds each 32-bit integer exactly, so values of kinds d and u come back unchanged.
  return std::to_string(static_cast<long long>(a.number));
}

RenderedMessage substitute(const CatalogEntry &entry, std::vector<MessageArg> args) {
  RenderedMessage out;
  const std::string &t = entry.text;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == '%') {
      out.text += '%';
      ++i;
    } else if (t[i] == '%' && i + 2 < t.size() && t[i + 1] >= '1' && t[i + 1] <= '9') {
      const size_t n = static_cast<size_t>(t[i + 1] - '1');
      // An argument that was not given leaves nothing in the text. Inserted text is not scanned
      // again, so percent signs in it stay as they are.
      if (n < args.size()) out.text += arg_text(args[n], t[i + 2]);
      i += 2;
    } else {
      out.text += t[i];
    }
  }
  out.args = std::move(args);
  return out;
}

}  // namespace

RenderedMessage render(const CatalogEntry &entry, va_list ap) {
  std::vector<MessageArg> args;
  va_list list;
  // Reading a copy leaves the caller's list where it was; the caller still has to end its own.
  va_copy(list, ap);
  for (const Placeholder &p : entry.args) {
    MessageArg a;
    switch (p.kind) {
      case 's': {
        // Kind s takes two arguments, the length before the pointer, and both are read before the
        // null test so that the list stays in step. A negative length means a zero-terminated
        // string.
        int32_t len = va_arg(list, int32_t);
        const char *s = va_arg(list, const char *);
        if (s != nullptr) a.text = len < 0 ? std::string(s) : std::string(s, static_cast<size_t>(len));
        break;
      }
      case 'z': {
        const char *s = va_arg(list, const char *);
        if (s != nullptr) a.text = s;
        break;
      }
      case 'd':
        a.is_number = true;
        a.number = va_arg(list, int32_t);
        break;
      case 'u':
      case 'x':
        a.is_number = true;
        a.number = va_arg(list, uint32_t);
        break;
      case 'f':
        a.is_number = true;
        a.number = va_arg(list, double);
        break;
    }
    args.push_back(std::move(a));
  }
  va_end(list);
  return substitute(entry, std::move(args));
}

RenderedMessage render(const CatalogEntry &entry, const std::vector<MessageArg> &args) {
  return substitute(entry, args);
}

}  // namespace zuv
