/*
 * Copies or formats a row's variables into a record buffer or to addresses of their own. plan
 * turns the fields into steps and joins neighbouring plain copies, and get runs those steps for
 * each row. Numbers that need formatting go through a small cache per step, so repeated values are
 * not formatted again.
 */
#include "zuv/data/record_map.h"

#include <cstring>

#include "host/data.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

bool has_text_labels(const FormatSpec &f) {
  return f.kind == FormatKind::labels && f.labels != nullptr && f.labels->character;
}

// A field as a single step; character values without value labels format as they are stored.
MapCopy step_of(const MapField &f) {
  const Variable &v = *f.variable;
  MapCopy c{};
  c.in_buffer = f.destination == nullptr;
  c.source = v.position;
  c.length = f.length;
  // Holds an offset or an address in one integer, so that extends can do the same sum on both;
  // in_buffer tells which it is.
  c.target = c.in_buffer ? f.offset : reinterpret_cast<intptr_t>(f.destination);
  c.field = &f;
  if (v.numeric) {
    c.kind = f.kind == qvmap_formatted ? MapCopy::format_number : MapCopy::copy;
    c.bytes = 8;
  } else if (f.kind == qvmap_formatted && has_text_labels(v.format)) {
    c.kind = MapCopy::format_text;
    c.bytes = v.length;
  } else {
    // A text of 5 in a field of 8 copies 5 bytes and pads 3 blanks; a text of 10 is cut to 8 and
    // is a plain copy.
    c.bytes = std::min(f.length, v.length);
    c.kind = c.bytes == f.length ? MapCopy::copy : MapCopy::pad;
  }
  return c;
}

// Both ends must be adjacent. A text cut from 10 to 8 bytes ends its run, since the next variable
// does not start at the eighth byte of the source.
bool extends(const MapCopy &run, const MapCopy &c) {
  return run.kind == MapCopy::copy && c.kind == MapCopy::copy && run.in_buffer == c.in_buffer &&
         run.source + run.bytes == c.source && run.target + run.bytes == c.target;
}

// The cache is searched by bit pattern, not by value, so NaNs can be found again and 0 and -0 stay
// apart.
void put_number_text(const Variable &v, const uint8_t *at, int32_t width, FormattedTexts &cache, char *to) {
  uint64_t bits;
  std::memcpy(&bits, at, 8);
  const size_t n = static_cast<size_t>(width);
  for (int32_t i = 0; i < cache.count; ++i) {
    if (cache.bits[static_cast<size_t>(i)] == bits) {
      std::memcpy(to, cache.texts.data() + n * static_cast<size_t>(i), n);
      return;
    }
  }
  double x;
  std::memcpy(&x, at, 8);
  const std::string s = format_number(v.format, x, width, v.format.decimals);
  std::memcpy(to, s.data(), s.size());
  if (s.size() != n) return;  // only texts of the full width are kept
  const int32_t slot = cache.next;
  // The entries form a ring: once all are used, the oldest is overwritten.
  cache.next = (cache.next + 1) % FormattedTexts::kEntries;
  if (cache.count < FormattedTexts::kEntries) ++cache.count;
  cache.bits[static_cast<size_t>(slot)] = bits;
  std::memcpy(cache.texts.data() + n * static_cast<size_t>(slot), s.data(), n);
}

}  // namespace

void RecordMap::plan() {
  copies_.clear();
  formatted_.clear();
  for (const MapField &f : fields) {
    MapCopy c = step_of(f);
    if (!copies_.empty() && extends(copies_.back(), c)) {
      copies_.back().bytes += c.bytes;
      copies_.back().length += c.length;
      continue;
    }
    if (c.kind == MapCopy::format_number) {
      // The step keeps an index, not a pointer, because formatted_ may move its elements as it
      // grows.
      c.texts = static_cast<int32_t>(formatted_.size());
      formatted_.emplace_back().texts.resize(static_cast<size_t>(f.length) * FormattedTexts::kEntries);
    }
    copies_.push_back(c);
  }
  planned_ = fields.size();
}

void RecordMap::get(const uint8_t *row, void *buffer) {
  // Only the number of fields is compared, so a field altered in place does not bring a new plan.
  if (planned_ != fields.size()) plan();
  for (const MapCopy &c : copies_) {
    char *to;
    if (c.in_buffer) {
      // A buffer is needed only for steps that write into it; a map whose fields all have their
      // own destinations can pass null.
      if (buffer == nullptr) {
        Host::current().fail_step("nomapbuffer", {text_arg(dataset.display_name()), text_arg(c.field->variable->name)});
      }
      to = static_cast<char *>(buffer) + c.target;
    } else {
      to = reinterpret_cast<char *>(c.target);
    }
    const uint8_t *from = row + c.source;
    switch (c.kind) {
      case MapCopy::copy: std::memcpy(to, from, static_cast<size_t>(c.bytes)); break;
      case MapCopy::pad:
        std::memcpy(to, from, static_cast<size_t>(c.bytes));
        std::memset(to + c.bytes, ' ', static_cast<size_t>(c.length - c.bytes));
        break;
      case MapCopy::format_number:
        put_number_text(*c.field->variable, from, c.length, formatted_[static_cast<size_t>(c.texts)], to);
        break;
      case MapCopy::format_text: {
        const Variable &v = *c.field->variable;
        const std::string s = format_text(
            v.format, std::string_view(reinterpret_cast<const char *>(from), static_cast<size_t>(v.length)), c.length);
        std::memcpy(to, s.data(), s.size());
        break;
      }
    }
  }
}

}  // namespace zuv
