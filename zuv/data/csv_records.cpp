#include "zuv/data/csv_records.h"

#include <algorithm>
#include <cstring>

#include "zuv/data/csv.h"
#include "zuv/data/csv_split.h"
#include "zuv/runtime/interrupts.h"

namespace zuv {

bool CsvRecords::fail(int64_t line, std::string what) {
  problem_.line = line;
  problem_.what = std::move(what);
  return false;
}

bool CsvRecords::unreadable() {
  problem_.unreadable = true;
  return false;
}

bool CsvRecords::read_header(std::vector<std::string> &names, int64_t &line) {
  std::vector<std::string_view> values;
  for (bool first = true;; first = false) {
    if (first) pause_point("read");
    stop_if_asked();  // a window at a time: a long read can be stopped midway
    if (!file_.fill()) return unreadable();
    const std::string_view text = file_.buffered();
    const size_t cut = file_.at_end() ? text.size() : last_record_end(text, count_quotes(text) % 2 != 0);
    if (cut == 0 && !file_.at_end()) {
      file_.widen();
      continue;
    }
    CsvReader reader(text.substr(0, cut));
    try {
      if (reader.next(values)) {
        names.assign(values.begin(), values.end());
        line = line_ + reader.line() - 1;
        file_.consume(reader.position());
        line_ += reader.next_line() - 1;
        return true;
      }
    } catch (const CsvError &e) {
      return fail(line_ + e.line - 1, e.what());
    }
    // Only empty lines so far.
    if (file_.at_end()) return fail(1, "the file has no header row");
    line_ += reader.next_line() - 1;
    file_.consume(cut);
  }
}

// What the parts of a window say about the columns. A column that turns to text here needs
// the values of the parts before that read it as numbers: those of this window come from its
// text still at hand, those of earlier windows from the file again, at the end. The first
// part in file order that turned it holds the value that did.
void CsvRecords::join_columns(size_t count, const std::vector<int64_t> &first_lines, std::vector<char> &text) {
  const size_t width = text.size();
  for (size_t j = 0; j < width; ++j) {
    bool turned = false;
    for (size_t k = 0; k < count; ++k) {
      PartColumn &c = reads_[k].columns[j];
      longest_[j] = std::max(longest_[j], c.longest);
      if (c.text && !text[j] && !turned) first_text_[j] = {first_lines[k] + c.turned_line - 1, std::move(c.turned_by)};
      turned = turned || (c.text && !text[j]);
    }
    if (!turned) continue;
    text[j] = 1;
    for (CsvPart &p : parts_) {
      if (!p.columns[j].text && p.columns[j].had_number) p.reread.push_back(j);
    }
  }
}

// Parts a window is split into: a few per thread, so a thread that the machine holds back
// leaves its share to the others.
constexpr size_t kPartsPerThread = 4;

bool CsvRecords::read_rows(const ColumnSchema &schema, std::vector<char> &text, RowStore &cells) {
  const size_t width = schema.width(), threads = static_cast<size_t>(crew_.threads());
  const size_t count = threads == 1 ? 1 : threads * kPartsPerThread;
  longest_.assign(width, 0);
  first_text_.assign(width, FirstText{});
  reads_.resize(count);
  pieces_.resize(count);
  std::vector<size_t> quotes(count), bounds(count + 1);
  std::vector<int64_t> first_rows(count), first_lines(count);
  std::vector<std::vector<size_t>> again(count);  // the columns each part reads once more
  for (;;) {
    if (!file_.fill()) return unreadable();
    const std::string_view window = file_.buffered();
    if (window.empty()) break;
    const size_t block = (window.size() + count - 1) / count;
    auto block_text = [&](size_t k) { return window.substr(std::min(k * block, window.size()), block); };
    std::fill(quotes.begin(), quotes.end(), 0);
    if (std::memchr(window.data(), '"', window.size()) != nullptr) {
      crew_.run(count, [&](size_t k) { quotes[k] = count_quotes(block_text(k)); });
    }
    size_t total = 0;
    for (size_t q : quotes) total += q;
    const size_t cut = file_.at_end() ? window.size() : last_record_end(window, total % 2 != 0);
    if (cut == 0) {  // not one whole record yet
      file_.widen();
      continue;
    }
    // Part k begins just past the first line end in block k that ends a record.
    const std::string_view whole = window.substr(0, cut);
    size_t before = 0;
    bounds[0] = 0;
    for (size_t k = 1; k < count; ++k) {
      before += quotes[k - 1];
      bounds[k] = std::min(next_record_start(whole, k * block, before % 2 != 0), cut);
    }
    bounds[count] = cut;
    auto part_text = [&](size_t k) { return whole.substr(bounds[k], bounds[k + 1] - bounds[k]); };
    const uint64_t window_offset = file_.buffered_offset();
    file_.consume(cut);
    if (count > 1) file_.read_ahead();  // the window stays as it is until the next fill
    // One thread reads straight into the cells; a crew reads into pieces of their own and
    // copies them over side by side, so the first touch of the cells' memory is shared out.
    const size_t cells_before = cells.size();
    crew_.run(count, [&](size_t k) {
      pieces_[k].clear();
      read_part(part_text(k), schema, text, count == 1 ? cells : pieces_[k], reads_[k]);
    });
    for (size_t k = 0; k < count; ++k) {
      const PartRead &r = reads_[k];
      if (r.failed) return fail(line_ + r.failed_line - 1, r.problem);
      first_rows[k] = k == 0 ? rows_ : first_rows[k - 1] + reads_[k - 1].rows;
      first_lines[k] = line_;
      line_ += r.lines;
    }
    join_columns(count, first_lines, text);
    bool collecting = false;
    for (size_t k = 0; k < count; ++k) {
      again[k].clear();
      for (size_t j = 0; j < width; ++j) {
        const PartColumn &c = reads_[k].columns[j];
        if (text[j] && !c.text && c.had_number) again[k].push_back(j);
      }
      collecting = collecting || !again[k].empty();
    }
    const int64_t window_rows = first_rows[count - 1] + reads_[count - 1].rows - rows_;
    cells.resize(cells_before + static_cast<size_t>(window_rows) * width);
    if (count > 1 || collecting) {
      crew_.run(count, [&](size_t k) {
        PartRead &r = reads_[k];
        if (!pieces_[k].empty()) {
          std::memcpy(cells.data() + static_cast<size_t>(first_rows[k]) * width, pieces_[k].data(),
                      pieces_[k].size() * sizeof(double));
        }
        if (again[k].empty()) return;
        std::vector<TextPiece *> into;
        for (size_t j : again[k]) into.push_back(&r.columns[j].values);
        collect_text(part_text(k), width, again[k], r.rows, into);  // read well a moment ago
      });
    }
    for (size_t k = 0; k < count; ++k) {
      if (reads_[k].rows == 0) continue;
      CsvPart p;
      p.offset = window_offset + bounds[k];
      p.bytes = bounds[k + 1] - bounds[k];
      p.first_row = first_rows[k];
      p.rows = reads_[k].rows;
      p.columns = std::move(reads_[k].columns);
      parts_.push_back(std::move(p));
    }
    rows_ += window_rows;
  }
  return reread_parts(width);
}

// The values of columns that turned to text after the window of a part had gone, the parts
// read side by side.
bool CsvRecords::reread_parts(size_t width) {
  std::vector<size_t> wanted;
  for (size_t k = 0; k < parts_.size(); ++k) {
    if (!parts_[k].reread.empty()) wanted.push_back(k);
  }
  std::vector<char> unreadable_part(wanted.size(), 0), changed_part(wanted.size(), 0);
  crew_.run(wanted.size(), [&](size_t i) {
    CsvPart &p = parts_[wanted[i]];
    std::string bytes;
    if (!file_.read_at(p.offset, p.bytes, bytes)) {
      unreadable_part[i] = 1;
      return;
    }
    std::vector<TextPiece *> into;
    for (size_t j : p.reread) into.push_back(&p.columns[j].values);
    changed_part[i] = !collect_text(bytes, width, p.reread, p.rows, into);
  });
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (unreadable_part[i]) return unreadable();
    if (changed_part[i]) return fail(0, "the file changed while it was read");
  }
  return true;
}

}  // namespace zuv
