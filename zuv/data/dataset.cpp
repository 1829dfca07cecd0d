/*
 * Holds a data set's variables and rows and steps through them group by group. Adding a variable
 * fixes its place in the row and fills its descriptor; set_rows then installs the rows and resets
 * the reading position. After that, next_group finds the bounds of a BY group, or of the whole
 * data set without BY keys, and read_next hands out the rows within those bounds until it returns
 * null.
 */
#include "zuv/data/dataset.h"

#include <algorithm>
#include <cstring>

#include "host/failure.h"
#include "zuv/data/format.h"
#include "zuv/data/key_order.h"
#include "zuv/data/names.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

// Longer text is cut at the field's size, and no terminating zero is written.
void blank_fill(char *field, size_t size, std::string_view text) {
  std::memset(field, ' ', size);
  if (!text.empty()) std::memcpy(field, text.data(), std::min(size, text.size()));
}

// A variable's value in a row as the log shows it: formatted, without its padding.
std::string shown_value(const Variable &v, const uint8_t *row) {
  std::string text;
  if (v.numeric) {
    double x;
    std::memcpy(&x, row + v.position, 8);
    text = format_number(v.format, x, v.format_width(), v.format.decimals);
  } else {
    text = format_text(
        v.format, std::string_view(reinterpret_cast<const char *>(row) + v.position, static_cast<size_t>(v.length)),
        v.format_width());
  }
  // An all-blank value has no first character to cut from and is shown as empty. Otherwise both
  // ends are trimmed: "  12 " has first 2 and last 3, which leaves two characters.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void Variable::describe(int32_t number) {
  desc = qvvardesc{};
  blank_fill(desc.fmtname, sizeof desc.fmtname, has_format ? format.name : std::string_view());
  blank_fill(desc.infmtname, sizeof desc.infmtname, std::string_view());
  desc.fmtnamelen = has_format ? static_cast<int16_t>(format.name.size()) : 0;
  // The descriptor's field has 16 bits, so a larger width is capped instead of wrapping to a
  // negative one.
  desc.fmtwidth = static_cast<int16_t>(std::min(format_width(), 32767));
  desc.fmtdec = format.kind == FormatKind::fixed ? static_cast<int16_t>(format.decimals) : 0;
  desc.varnum = number;
  desc.position = position;
  desc.length = length;
  desc.charlen = numeric ? 0 : length;
  desc.namelen = static_cast<int16_t>(name.size());
  desc.labellen = static_cast<int16_t>(std::min<size_t>(label.size(), 32767));
  desc.type = numeric ? qvvar_num : qvvar_char;
  // These pointers lead into the variable's own strings, so changing the name or label, or moving
  // the variable, calls for describing it again.
  desc.name = name.c_str();
  desc.label = label.c_str();
  desc.host = this;
}

Dataset::Dataset(std::string library, std::string member, std::string folder, bool output)
    : library_(std::move(library)), member_(std::move(member)), folder_(std::move(folder)), output_(output) {}

Variable *Dataset::variable(int32_t number) const {
  if (number < 1 || number > variable_count()) return nullptr;
  return variables_[static_cast<size_t>(number - 1)].get();
}

int32_t Dataset::find(std::string_view name) const {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // Names match whatever their ASCII case and trailing blanks. Variables count from 1, which
  // leaves 0 free to mean not found.
  auto it = numbers_.find(upper_ascii(name));
  return it == numbers_.end() ? 0 : it->second;
}

Variable &Dataset::add_variable(std::unique_ptr<Variable> v) {
  v->position = row_length_;
  // Text takes its length rounded up to a multiple of 8, so a length of 10 takes 16 bytes, and
  // each variable starts at a multiple of 8.
  row_length_ += v->numeric ? 8 : (v->length + 7) / 8 * 8;
  variables_.push_back(std::move(v));
  Variable &added = *variables_.back();
  // Described only after it was appended and placed, since the count is then its own number and
  // the descriptor copies its position.
  added.describe(variable_count());
  numbers_.emplace(upper_ascii(added.name), variable_count());  // the first of a name is found
  return added;
}

void Dataset::set_rows(RowStore rows, int64_t count) {
  rows_ = std::move(rows);
  observations_ = count;
  group_begin_ = 0;
  group_end_ = count;
  next_ = 0;
  current_ = -1;
  started_ = false;
}

void Dataset::attach_by(std::vector<ByKey> keys, bool notsorted) {
  by_ = std::move(keys);
  notsorted_ = notsorted;
}

// The sign is that of ascending order, even for a descending key; check_by_order applies the
// direction. When the rows agree in all keys, differs is left untouched, so callers set it to null
// first.
int Dataset::compare_by(int64_t a, int64_t b, const ByKey **differs) const {
  for (const ByKey &k : by_) {
    const Variable &v = *variable(k.number);
    const uint8_t *x = row(a) + v.position, *y = row(b) + v.position;
    int c;
    if (v.numeric) {
      double p, q;
      std::memcpy(&p, x, 8);
      std::memcpy(&q, y, 8);
      c = compare_keys(p, q);
    } else {
      c = std::memcmp(x, y, static_cast<size_t>(v.length));
      c = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (c != 0) {
      *differs = &k;
      return c;
    }
  }
  return 0;
}

bool Dataset::next_group() {
  // Each group starts where the last one ended, and started_ tells the first call from later ones.
  // Past the last row the group is empty, so read_next returns null and further calls keep
  // returning false.
  group_begin_ = started_ ? group_end_ : 0;
  started_ = true;
  next_ = group_begin_;
  current_ = -1;
  if (group_begin_ >= observations_) {
    group_end_ = group_begin_;
    return false;
  }
  if (by_.empty()) {
    group_end_ = observations_;
    return true;
  }
  // The whole data set is checked before its first group, so that data out of order end the
  // step before any group is analysed.
  if (group_begin_ == 0 && !notsorted_) check_by_order();
  const ByKey *differs = nullptr;
  // Neighbouring rows are compared, so a group is a run of equal keys. With notsorted, the values
  // A A B A make three groups, and A comes up twice.
  int64_t end = group_begin_ + 1;
  while (end < observations_ && compare_by(end - 1, end, &differs) == 0) ++end;
  group_end_ = end;
  return true;
}

void Dataset::check_by_order() const {
  for (int64_t i = 1; i < observations_; ++i) {
    const ByKey *differs = nullptr;
    const int c = compare_by(i - 1, i, &differs);
    // A pair passes when equal or when the sign fits the key's direction: 3 then 5 gives -1, which
    // is right for ascending and wrong for descending. Only the first key that differs counts.
    if (differs == nullptr || (differs->descending ? c >= 0 : c <= 0)) continue;
    const Variable &v = *variable(differs->number);
    Host::current().fail_step(
        "bynotsorted",
        {text_arg(display_name()), text_arg(v.name), number_arg(static_cast<double>(i + 1)),
         number_arg(static_cast<double>(i)), text_arg(differs->descending ? "descending" : "ascending"),
         text_arg(shown_value(v, row(i))), text_arg(shown_value(v, row(i - 1)))},
        qvrc_usrerr);
  }
}

void Dataset::rewind_group() {
  // The bounds stay as they are, so the same group can be read again without searching for its end
  // or checking the order.
  next_ = group_begin_;
  current_ = -1;
}

const uint8_t *Dataset::read_next() {
  if (next_ >= group_end_) {
    current_ = -1;
    return nullptr;
  }
  current_ = next_++;
  return row(current_);
}

}  // namespace zuv
