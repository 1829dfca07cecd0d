/*
 * Splits CSV text into records and writes single values back as fields. The reading methods share
 * one position and line counter. next first tries the quick split of a line without quotes, then
 * falls back to a byte scan that notes each value as a span of the text or, if quoted, of
 * scratch_. next_plain passes whole lines without splitting them and stops before a record with a
 * quote, which next can then take.
 */
#include "zuv/data/csv.h"

#include <cstring>

namespace zuv {

// A line without a quote, the usual case, is split with memchr straight into views of the
// text: the same values the general scan gives, without its byte loop and spans.
bool CsvReader::split_plain_line(std::vector<std::string_view> &values) {
  const char *begin = text_.data() + pos_, *end = text_.data() + text_.size();
  const char *eol = static_cast<const char *>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
  const char *stop = eol != nullptr ? eol : end;
  // Nothing has been changed yet, so the general scan starts at the same record.
  if (std::memchr(begin, '"', static_cast<size_t>(stop - begin)) != nullptr) return false;
  // Each comma leaves one more value to take: "a,,b" gives three values, the middle one empty, and
  // "a," gives two.
  for (const char *p = begin;;) {
    const char *comma = static_cast<const char *>(std::memchr(p, ',', static_cast<size_t>(stop - p)));
    if (comma == nullptr) {
      const char *last = stop;
      if (last > p && last[-1] == '\r') --last;  // of a CRLF, or at the end of the text
      values.emplace_back(p, static_cast<size_t>(last - p));
      break;
    }
    values.emplace_back(p, static_cast<size_t>(comma - p));
    p = comma + 1;
  }
  pos_ = static_cast<size_t>(stop - text_.data());
  if (eol != nullptr) {
    ++pos_;
    ++line_;
  }
  return true;
}

void CsvReader::skip_empty_lines() {
  const size_t n = text_.size();
  // A CR without an LF after it is not an empty line; alone at the end of the text it is a record
  // of one empty value.
  while (pos_ < n && (text_[pos_] == '\n' || (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n'))) {
    pos_ += text_[pos_] == '\r' ? 2 : 1;
    ++line_;
  }
}

CsvReader::Ahead CsvReader::next_plain(std::string_view &line) {
  skip_empty_lines();
  if (pos_ >= text_.size()) return Ahead::end;
  const char *begin = text_.data() + pos_, *end = text_.data() + text_.size();
  const char *eol = static_cast<const char *>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
  const char *stop = eol != nullptr ? eol : end;
  if (std::memchr(begin, '"', static_cast<size_t>(stop - begin)) != nullptr) return Ahead::quoted;
  record_line_ = line_;
  // The CR of a CRLF, or at the end of the text, as split_plain_line drops it from the last value.
  line = std::string_view(begin, static_cast<size_t>(stop - begin - (stop > begin && stop[-1] == '\r')));
  pos_ = static_cast<size_t>(stop - text_.data());
  if (eol != nullptr) {
    ++pos_;
    ++line_;
  }
  return Ahead::plain;
}

bool CsvReader::next(std::vector<std::string_view> &values) {
  values.clear();
  spans_.clear();
  scratch_.clear();
  const size_t n = text_.size();
  skip_empty_lines();
  if (pos_ >= n) return false;
  record_line_ = line_;
  if (split_plain_line(values)) return true;
  for (;;) {
    if (pos_ < n && text_[pos_] == '"') {
      const int64_t opened = line_;
      const size_t begin = scratch_.size();
      ++pos_;
      for (;;) {
        const size_t q = text_.find('"', pos_);
        if (q == std::string_view::npos) throw CsvError(opened, "a quoted value is not closed");
        // Line ends inside quotes count too, so later records and errors keep their true line
        // numbers, while record_line_ stays where the record began.
        for (size_t i = pos_; i < q; ++i) line_ += text_[i] == '\n';
        scratch_.append(text_.substr(pos_, q - pos_));
        pos_ = q + 1;
        // A quote right after the closing one is a doubled quote, and the value goes on: "a""b" is
        // gathered as a, then a quote, then b.
        if (pos_ < n && text_[pos_] == '"') {
          scratch_ += '"';
          ++pos_;
          continue;
        }
        break;
      }
      // Offsets are kept instead of views because scratch_ may move as later values are appended;
      // the views are made once the record is complete.
      spans_.push_back({begin, scratch_.size() - begin, true});
      const bool at_end = pos_ >= n || text_[pos_] == ',' || text_[pos_] == '\n' ||
                          (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n');
      if (!at_end) throw CsvError(line_, "a quoted value is followed by more than a comma or the end of the line");
    } else {
      const size_t begin = pos_;
      while (pos_ < n && text_[pos_] != ',' && text_[pos_] != '\n') {
        if (text_[pos_] == '"') throw CsvError(line_, "a quote stands inside a value that is not quoted");
        ++pos_;
      }
      size_t end = pos_;
      // A CR is dropped only before the line end or, below, at the end of the text; one before a
      // comma belongs to the value.
      if (end > begin && end < n && text_[end] == '\n' && text_[end - 1] == '\r') --end;
      if (pos_ >= n && end > begin && text_[end - 1] == '\r') --end;
      spans_.push_back({begin, end - begin, false});
    }
    if (pos_ < n && text_[pos_] == '\r') ++pos_;  // the CR of a CRLF after a quoted value
    if (pos_ < n && text_[pos_] == ',') {
      ++pos_;
      // The loop runs again even at the end of the text, so a trailing comma yields a last, empty
      // value.
      continue;
    }
    if (pos_ < n) {
      ++pos_;  // the line end
      ++line_;
    }
    break;
  }
  values.reserve(spans_.size());
  for (const Span &s : spans_) {
    values.push_back(s.unescaped ? std::string_view(scratch_).substr(s.begin, s.length)
                                 : text_.substr(s.begin, s.length));
  }
  return true;
}

char *write_csv_value(char *out, std::string_view value) {
  // An empty value needs its quotes: a record of just that value would otherwise be an empty line,
  // which the reader skips.
  const bool quote = value.empty() || value.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) {
    std::memcpy(out, value.data(), value.size());
    return out + value.size();
  }
  *out++ = '"';
  for (char c : value) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

void append_csv_value(std::string &out, std::string_view value) {
  const size_t at = out.size();
  // Room for the worst case, every character a doubled quote, then cut to what was written: a"b
  // has 3 characters, gets room for 8 and takes 6. The value must not be a view into out, whose
  // buffer may move here.
  out.resize(at + 2 + 2 * value.size());
  out.resize(static_cast<size_t>(write_csv_value(out.data() + at, value) - out.data()));
}

}  // namespace zuv
