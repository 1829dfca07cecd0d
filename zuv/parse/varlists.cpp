/*
 * Resolves one variable-list element against the variables of a data set. expand_element reads the
 * variables anew on each call, checks that the form has the names it needs, and then either
 * answers itself or passes ranges on to a helper. Failures it detects come back as a status,
 * mostly with a detail text, and without variables. Names are compared in upper case, so a result
 * carries the data set's spelling and not the one written. element_text rebuilds the written form
 * from the same form codes.
 */
#include "zuv/parse/varlists.h"

#include <cctype>

#include "zuv/data/names.h"

namespace zuv::parse {
namespace {

// Position of a variable in the list, by name without regard to case, or -1.
int find(const std::vector<DataVariable> &vars, const std::string &name) {
  const std::string key = upper_ascii(name);
  for (size_t i = 0; i < vars.size(); ++i) {
    if (upper_ascii(vars[i].name) == key) return static_cast<int>(i);
  }
  return -1;
}

// Splits x12 into "x" and "12"; false when the name does not end in digits.
bool split_number(const std::string &name, std::string *stem, std::string *digits) {
  size_t k = name.size();
  while (k > 0 && std::isdigit(static_cast<unsigned char>(name[k - 1]))) --k;
  // A name made only of digits is refused too, since it leaves no stem.
  if (k == name.size() || k == 0) return false;
  *stem = name.substr(0, k);
  *digits = name.substr(k);
  return true;
}

Expansion numbered(const std::vector<DataVariable> &vars, const std::string &first, const std::string &second) {
  Expansion e;
  std::string stem1, stem2, d1, d2;
  if (!split_number(first, &stem1, &d1) || !split_number(second, &stem2, &d2) ||
      upper_ascii(stem1) != upper_ascii(stem2)) {
    e.status = ExpandStatus::bad_range;
    e.detail = "a numbered range joins two names that differ only in their ending number";
    return e;
  }
  // Nine digits fit even a 32-bit long, so std::stol below cannot throw for a value out of range.
  if (d1.size() > 9 || d2.size() > 9) {
    e.status = ExpandStatus::bad_range;
    e.detail = "its numbers are too large";
    return e;
  }
  const long from = std::stol(d1), to = std::stol(d2);
  if (from > to) {
    e.status = ExpandStatus::bad_range;
    e.detail = "its first number is larger than its second";
    return e;
  }
  // Zero-padded ends (x01-x10) give zero-padded names.
  const bool padded = d1.size() == d2.size() && d1.size() > 1 && d1[0] == '0';
  // x01-x03 looks up x01, x02 and x03; x8-x10 has ends of different length and is not padded. The
  // variables come out in the order of their numbers, whatever their order in the data set.
  for (long n = from; n <= to; ++n) {
    std::string digits = std::to_string(n);
    if (padded && digits.size() < d1.size()) digits.insert(0, d1.size() - digits.size(), '0');
    const int at = find(vars, stem1 + digits);
    if (at < 0) {
      e.status = ExpandStatus::not_found;
      e.detail = stem1 + digits;
      // One missing name voids the whole range. It also ends the loop, so x1-x999999999 runs no
      // further than the first gap.
      e.variables.clear();
      return e;
    }
    e.variables.push_back(vars[static_cast<size_t>(at)]);
  }
  return e;
}

// a--b, a-NUMERIC-b, a-CHARACTER-b: the variables from a to b in the data set's order,
// optionally of one type only.
Expansion positional(const std::vector<DataVariable> &vars, const std::string &first, const std::string &second,
                     int type) {
  Expansion e;
  const int a = find(vars, first), b = find(vars, second);
  if (a < 0 || b < 0) {
    e.status = ExpandStatus::not_found;
    e.detail = a < 0 ? first : second;
    return e;
  }
  if (a > b) {
    e.status = ExpandStatus::bad_range;
    e.detail = first + " comes after " + second + " in the data set";
    return e;
  }
  for (int i = a; i <= b; ++i) {
    const DataVariable &v = vars[static_cast<size_t>(i)];
    // The ends serve only as positions: an end of the other type still bounds the range but is
    // left out of the result.
    if (type == 1 && v.character) continue;
    if (type == 2 && !v.character) continue;
    e.variables.push_back(v);
  }
  // Only a typed range can be empty here, because with type 0 the variable at a is always added.
  if (e.variables.empty()) {
    e.status = ExpandStatus::empty;
    e.detail = type == 1 ? "numeric" : "character";
  }
  return e;
}

}  // namespace

Expansion expand_element(void *ds, int form, const std::string &first, const std::string &second) {
  Expansion e;
  if (ds == nullptr) {
    e.status = ExpandStatus::no_dataset;
    return e;
  }
  const std::vector<DataVariable> vars = dataset_variables(ds);
  const bool needs_one = form == qvform_name || form == qvform_prefix;
  // This test needs the two-name forms to have consecutive values from qvform_numbered to
  // qvform_charrange.
  const bool needs_two = form >= qvform_numbered && form <= qvform_charrange;
  if ((needs_one && first.empty()) || (needs_two && (first.empty() || second.empty()))) {
    e.status = ExpandStatus::bad_names;
    return e;
  }
  switch (form) {
    case qvform_name: {
      const int at = find(vars, first);
      if (at < 0) {
        e.status = ExpandStatus::not_found;
        e.detail = first;
      } else {
        e.variables.push_back(vars[static_cast<size_t>(at)]);
      }
      return e;
    }
    case qvform_numbered: return numbered(vars, first, second);
    case qvform_positional: return positional(vars, first, second, 0);
    case qvform_numrange: return positional(vars, first, second, 1);
    case qvform_charrange: return positional(vars, first, second, 2);
    case qvform_prefix: {
      const std::string key = upper_ascii(first);
      for (const DataVariable &v : vars) {
        // A name shorter than the prefix does not match; one equal to it does.
        if (upper_ascii(v.name).compare(0, key.size(), key) == 0) e.variables.push_back(v);
      }
      if (e.variables.empty()) {
        e.status = ExpandStatus::empty;
        e.detail = "prefix";
      }
      return e;
    }
    case qvform_allnum:
    case qvform_allchar:
    case qvform_all:
      for (const DataVariable &v : vars) {
        if ((form == qvform_allnum && v.character) || (form == qvform_allchar && !v.character)) continue;
        e.variables.push_back(v);
      }
      // A list that matches nothing keeps the status ok, unlike an empty prefix or typed range.
      return e;
    default: e.status = ExpandStatus::bad_names; return e;
  }
}

std::string element_text(int form, const std::string &first, const std::string &second) {
  switch (form) {
    case qvform_name: return first;
    case qvform_numbered: return first + "-" + second;
    case qvform_positional: return first + "--" + second;
    case qvform_numrange: return first + "-NUMERIC-" + second;
    case qvform_charrange: return first + "-CHARACTER-" + second;
    case qvform_prefix: return first + ":";
    case qvform_allnum: return "_NUMERIC_";
    case qvform_allchar: return "_CHARACTER_";
    case qvform_all: return "_ALL_";
    default: return first;
  }
}

}  // namespace zuv::parse
