/*
 * Renders a step's output tree as fixed-width text. render_listing makes a ListingWriter, which
 * writes the step heading if there is something to list, then walks the nodes in order and lays
 * out each table and factoid as lines in one stream. Widths are measured with display_width, so
 * padding and centering follow the shown width and not the byte count. Lines go out through line,
 * which cuts trailing blanks, so the code that builds them may pad freely.
 */
#include "zuv/output/listing.h"

#include <algorithm>
#include <sstream>

#include "zuv/output/table_layout.h"

namespace zuv {
namespace {

constexpr size_t kColumnGap = 2;
constexpr size_t kFactoidGap = 4;

size_t width_of(const std::string &s) { return display_width(s); }

std::string spaces(size_t n) { return std::string(n, ' '); }

std::string pad_right(const std::string &s, size_t width) {
  const size_t w = width_of(s);
  return w >= width ? s : s + spaces(width - w);
}

std::string pad_left(const std::string &s, size_t width) {
  const size_t w = width_of(s);
  return w >= width ? s : spaces(width - w) + s;
}

// Adds blanks on the left only; for an odd remainder the text sits one place left of the middle. A
// text as wide as the line or wider is returned unchanged.
std::string centered(const std::string &s, size_t width) {
  const size_t w = width_of(s);
  if (w >= width) return s;
  return spaces((width - w) / 2) + s;
}

std::string without_right_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> words_of(const std::string &text) {
  std::istringstream in(text);
  in.exceptions(std::ios::badbit);  // a word that finds no memory is not the end of the text
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Greedy wrap of a header into lines of at most width characters (no word is longer).
std::vector<std::string> wrapped(const std::string &text, size_t width) {
  // "Standard Error of Mean" at width 10 becomes "Standard", "Error of" and "Mean": adding "Error"
  // to the first line would need 8 + 1 + 5 = 14. Blank text gives no lines. For footnotes, a word
  // wider than the limit gets a line to itself.
  std::vector<std::string> lines;
  for (const std::string &w : words_of(text)) {
    if (!lines.empty() && width_of(lines.back()) + 1 + width_of(w) <= width) {
      lines.back() += " " + w;
    } else {
      lines.push_back(w);
    }
  }
  return lines;
}

class ListingWriter {
 public:
  // A stream that cannot grow would swallow the failure and keep what it had: it throws.
  explicit ListingWriter(size_t line_size) : line_size_(line_size) { out_.exceptions(std::ios::badbit); }

  void tree(const OutputTree &t, const std::string &heading) {
    // A step whose tree holds only graphs or empty groups gets no heading, since nothing would
    // follow it.
    if (has_leaf(t.nodes)) {
      line("");
      line(centered(heading, line_size_));
    }
    nodes(t.nodes);
  }

  std::string text() const { return out_.str(); }

 private:
  // Tells whether the tree holds a table or a factoid at some depth. A group does not count by
  // itself, only through its children.
  static bool has_leaf(const OutputNodes &nodes) {
    for (const auto &n : nodes) {
      if (const auto *g = std::get_if<GroupNode>(&n->content)) {
        if (has_leaf(g->children)) return true;
      } else if (!std::holds_alternative<GraphNode>(n->content)) {
        return true;
      }
    }
    return false;
  }

  void nodes(const OutputNodes &list) {
    for (const auto &n : list) {
      if (const auto *g = std::get_if<GroupNode>(&n->content)) nodes(g->children);
      if (const auto *t = std::get_if<TableNode>(&n->content)) table(*t);
      if (const auto *f = std::get_if<FactoidNode>(&n->content)) factoid(*f);
    }
  }

  void line(const std::string &s) { out_ << without_right_blanks(s) << '\n'; }

  // A BY heading when the group differs from the one last shown.
  void heading(const ByValues &by) {
    const std::string text = valid_utf8(by_heading(by));
    if (shown_heading_ && text == last_heading_) return;
    shown_heading_ = true;
    last_heading_ = text;
    if (text.empty()) return;
    const std::string middle = " " + text + " ";
    const size_t w = width_of(middle);
    // Fills the line with dashes on both sides, but with no fewer than three. On a line of 100, a
    // text of 20 gives w = 22 and 39 dashes on each side. The first case also keeps the unsigned
    // subtraction from wrapping.
    const size_t dashes = w + 6 >= line_size_ ? 3 : (line_size_ - w) / 2;
    line("");
    line(std::string(dashes, '-') + middle + std::string(dashes, '-'));
  }

  void title_block(const std::string &title, const std::vector<std::string> &captions, size_t width) {
    line("");
    line(centered(title, width));
    for (const std::string &c : captions) line(centered(c, width));
    line("");
  }

  void table(const TableNode &node) {
    heading(node.by);
    TableLayout t = lay_out_table(node);
    const size_t n = t.columns.size();
    std::vector<size_t> widths(n, 1);
    for (size_t c = 0; c < n; ++c) {
      // A column is as wide as the layout asks, its longest header word or its widest cell,
      // whichever is largest. Counting single words and not the whole header lets long headers
      // wrap without breaking a word.
      widths[c] = std::max<size_t>(1, static_cast<size_t>(t.columns[c].width));
      for (const std::string &w : words_of(t.columns[c].header)) widths[c] = std::max(widths[c], width_of(w));
      for (const auto &row : t.cells) {
        if (c < row.size()) widths[c] = std::max(widths[c], width_of(row[c]));
      }
    }
    // A spanning header needs its text and a few dashes: widen the run's last column.
    const auto span_width = [&](const LaidSpan &s) {
      size_t w = 0;
      for (size_t c = s.first; c <= s.last; ++c) w += widths[c] + (c > s.first ? kColumnGap : 0);
      return w;
    };
    for (const LaidSpan &s : t.spans) {
      const size_t needed = width_of(s.text) + 4;
      const size_t have = span_width(s);
      // Columns of 6 and 8 with the gap of 2 give 16; a text of 20 needs 24, so the last column
      // grows by 8. This must come before total is summed, since the margin and the title's
      // centering depend on the final widths.
      if (needed > have) widths[s.last] += needed - have;
    }
    size_t total = 0;
    for (size_t c = 0; c < n; ++c) total += widths[c] + (c > 0 ? kColumnGap : 0);
    // The comparison guards the unsigned subtraction; a table wider than the line starts at the
    // left edge and runs past it.
    const size_t margin = total < line_size_ ? (line_size_ - total) / 2 : 0;
    const std::string indent = spaces(margin);

    title_block(t.title, t.captions, std::max(line_size_, total));
    if (!t.spans.empty()) {
      std::string s = indent;
      size_t c = 0;
      for (const LaidSpan &span : t.spans) {
        // Columns without a span get blanks of their full width, so that the next span starts
        // exactly over its first column. As c only moves forward, the spans must come in column
        // order.
        for (; c < span.first; ++c) s += spaces(widths[c] + (c > 0 ? kColumnGap : 0));
        if (c > 0) s += spaces(kColumnGap);
        const size_t w = span_width(span);
        const std::string middle = " " + span.text + " ";
        // Cannot wrap: the widening above left at least the text plus 4, and middle takes the text
        // plus 2, so at least one dash stands on each side. An odd remainder goes to the right.
        const size_t left = (w - width_of(middle)) / 2;
        s += std::string(left, '-') + middle + std::string(w - left - width_of(middle), '-');
        c = span.last + 1;
      }
      line(s);
    }
    std::vector<std::vector<std::string>> headers(n);
    size_t header_lines = 0;
    for (size_t c = 0; c < n; ++c) {
      headers[c] = wrapped(t.columns[c].header, widths[c]);
      header_lines = std::max(header_lines, headers[c].size());
    }
    for (size_t l = 0; l < header_lines; ++l) {
      std::string s = indent;
      for (size_t c = 0; c < n; ++c) {
        if (c > 0) s += spaces(kColumnGap);
        // With three header lines, a header of one line has skip = 2 and appears only on the
        // third, next to the data.
        const size_t skip = header_lines - headers[c].size();  // headers sit on the last line
        const std::string h = l < skip ? std::string() : headers[c][l - skip];
        s += t.columns[c].numeric ? pad_left(h, widths[c]) : pad_right(h, widths[c]);
      }
      line(s);
    }
    for (const auto &row : t.cells) {
      std::string s = indent;
      for (size_t c = 0; c < n; ++c) {
        if (c > 0) s += spaces(kColumnGap);
        const std::string cell = c < row.size() ? row[c] : std::string();
        s += t.columns[c].numeric ? pad_left(cell, widths[c]) : pad_right(cell, widths[c]);
      }
      line(s);
    }
    if (!t.footnotes.empty()) {
      line("");
      for (const std::string &f : t.footnotes) {
        // Footnotes wrap at the table's width, but at no less than 40, so that a narrow table does
        // not squeeze them into a column of single words.
        for (const std::string &l : wrapped(f, std::max<size_t>(total, 40))) line(indent + l);
      }
    }
  }

  void factoid(const FactoidNode &node) {
    heading(node.by);
    FactoidLayout f = lay_out_factoid(node);
    size_t label_width = 0, value_width = 0;
    std::vector<std::string> values;
    for (const FactoidLine &l : f.lines) {
      label_width = std::max(label_width, width_of(l.label));
      // Numbers are first padded to the layout's width, so they line up at the right among
      // themselves while the value column as a whole starts at the left.
      values.push_back(l.numeric ? pad_left(l.value, static_cast<size_t>(l.width)) : l.value);
      value_width = std::max(value_width, width_of(values.back()));
    }
    const size_t total = label_width + kFactoidGap + value_width;
    const std::string indent = spaces(total < line_size_ ? (line_size_ - total) / 2 : 0);
    title_block(f.title, {}, std::max(line_size_, total));
    for (size_t i = 0; i < f.lines.size(); ++i) {
      line(indent + pad_right(f.lines[i].label, label_width + kFactoidGap) + values[i]);
    }
  }

  size_t line_size_;
  std::ostringstream out_;
  bool shown_heading_ = false;
  std::string last_heading_;
};

}  // namespace

std::string render_listing(const OutputTree &tree, const std::string &heading, int line_size) {
  // The lower limit of 40 also keeps a negative size from becoming a huge one in the cast to
  // size_t.
  ListingWriter writer(static_cast<size_t>(std::max(line_size, 40)));
  writer.tree(tree, heading);
  return writer.text();
}

}  // namespace zuv
