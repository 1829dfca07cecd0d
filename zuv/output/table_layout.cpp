/*
 * Turns a table or factoid node of the output tree into plain strings ready to draw. The table
 * path looks up the template once, settles each column's header and format, and then formats the
 * cells, which pick their format by column position. Spans, captions and footnotes come from the
 * template, so a table without one has none. Visible text passes through valid_utf8 before it is
 * returned, and the node itself is only read.
 */
#include "zuv/output/table_layout.h"

#include "zuv/output/templates.h"

namespace zuv {
namespace {

// The object's own label wins over the template's title, and the bare name is the last resort, so
// an object with neither is headed by its name.
std::string title_of(const std::string &label, const OutputTemplate *tmpl, const std::string &name) {
  if (!label.empty()) return label;
  if (tmpl != nullptr && !tmpl->title.empty()) return tmpl->title;
  return name;
}

// A variable that is not found hides the note, and so does a missing number. The last line relies
// on int32_t being the one type left, because std::get throws on another.
bool note_applies(const DynamicVars &vars, const std::string &name) {
  if (name.empty()) return true;
  const DynamicVar *v = find_dynamic(vars, name);
  if (v == nullptr) return false;
  if (const auto *s = std::get_if<std::string>(&v->value)) return !right_trimmed(*s).empty();
  if (const auto *d = std::get_if<double>(&v->value)) return !is_missing(*d) && *d != 0;
  return std::get<int32_t>(v->value) != 0;
}

std::vector<std::string> notes(const std::vector<NoteTemplate> &templates, const DynamicVars &vars) {
  std::vector<std::string> out;
  for (const NoteTemplate &n : templates) {
    if (!note_applies(vars, n.var)) continue;
    std::string text = n.text;
    // Only the first "{}" is replaced. A note without a variable keeps its text as written, braces
    // included.
    const size_t at = n.var.empty() ? std::string::npos : text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, dynamic_text(vars, n.var));
    out.push_back(std::move(text));
  }
  return out;
}

// The template's header variable when set (the column's own before the table's), else the
// column's label, the template's header, the column's name.
std::string header_of(const OutputColumn &column, const ColumnTemplate *tmpl, const DynamicVars &table_vars) {
  if (tmpl != nullptr && !tmpl->header_var.empty()) {
    std::string text = dynamic_text(column.dynamic, tmpl->header_var);
    if (text.empty()) text = dynamic_text(table_vars, tmpl->header_var);
    if (!text.empty()) return text;
  }
  if (!column.label.empty()) return column.label;
  if (tmpl != nullptr && !tmpl->header.empty()) return tmpl->header;
  return column.name;
}

bool is_member(const SpanTemplate &span, const OutputColumn &column) {
  for (const std::string &m : span.members) {
    // The test for an empty template column keeps a column that has none from matching an empty
    // member name.
    if (m == column.name || (!column.template_column.empty() && m == column.template_column)) {
      return true;
    }
  }
  return false;
}

std::vector<LaidSpan> spans(const OutputTemplate &tmpl, const TableData &data) {
  std::vector<LaidSpan> out;
  const auto &columns = data.columns;
  for (const SpanTemplate &span : tmpl.spans) {
    const std::string text = span.text_var.empty() ? span.text : dynamic_text(data.dynamic, span.text_var);
    if (text.empty()) continue;
    const std::string end = span.end_var.empty() ? std::string() : dynamic_text(data.dynamic, span.end_var);
    size_t first = 0;
    while (first < columns.size() && !is_member(span, columns[first])) ++first;
    if (first == columns.size()) continue;
    size_t last = first;
    // The end column belongs to the run, as the loop stops while standing on it. With columns
    // Variable, TreatedN, TreatedMean, ControlN and both Treated names as members, first is 1 and
    // last is 2; an end of TreatedN would leave last at 1.
    while (columns[last].name != end && last + 1 < columns.size() && is_member(span, columns[last + 1])) {
      ++last;
    }
    // If the span before ended at column 5, a run starting at 5 is dropped and one starting at 6
    // is kept, so the template's order decides which span wins.
    if (!out.empty() && first <= out.back().last) continue;  // runs never overlap
    out.push_back({first, last, text});
  }
  return out;
}

}  // namespace

TableLayout lay_out_table(const TableNode &table) {
  const TableData &data = table.data;
  const OutputTemplate *tmpl = find_template(table.template_path);
  TableLayout out;
  out.title = title_of(table.label, tmpl, data.name);
  std::vector<NumberFormat> formats;
  for (const OutputColumn &c : data.columns) {
    const ColumnTemplate *ct = tmpl ? tmpl->column(c.name, c.template_column) : nullptr;
    LaidColumn laid;
    laid.numeric = !c.is_char;
    laid.header = header_of(c, ct, data.dynamic);
    // One entry is pushed for every column, so that formats[c] belongs to column c. The template's
    // format serves only where the data gives none.
    formats.push_back(c.format.given() || ct == nullptr ? c.format : ct->format);
    if (laid.numeric) laid.width = formats.back().width > 0 ? formats.back().width : kDefaultNumberWidth;
    out.columns.push_back(std::move(laid));
  }
  for (const Row &row : data.rows) {
    std::vector<std::string> cells;
    // Both bounds are needed: cells beyond the last column are dropped, and a short row gives
    // fewer cells than there are columns.
    for (size_t c = 0; c < row.size() && c < formats.size(); ++c) {
      cells.push_back(valid_utf8(cell_display(row[c], formats[c])));
    }
    out.cells.push_back(std::move(cells));
  }
  if (tmpl != nullptr) {
    out.spans = spans(*tmpl, data);
    out.captions = notes(tmpl->captions, data.dynamic);
    out.footnotes = notes(tmpl->footnotes, data.dynamic);
  }
  for (std::string &s : out.captions) s = valid_utf8(s);
  for (std::string &s : out.footnotes) s = valid_utf8(s);
  for (LaidSpan &s : out.spans) s.text = valid_utf8(s.text);
  for (LaidColumn &c : out.columns) c.header = valid_utf8(c.header);
  out.title = valid_utf8(out.title);
  return out;
}

FactoidLayout lay_out_factoid(const FactoidNode &factoid) {
  FactoidLayout out;
  out.title = valid_utf8(title_of(factoid.label, find_template(factoid.template_path), factoid.name));
  for (const FactoidRow &row : factoid.rows) {
    FactoidLine line;
    line.label = valid_utf8(right_trimmed(row.label));
    line.numeric = std::holds_alternative<double>(row.value);
    NumberFormat format = row.format;
    // The default goes into the format as well as the line, so the value is formatted for the same
    // width it is aligned in.
    if (line.numeric && format.width <= 0) format.width = 8;
    line.width = line.numeric ? format.width : 0;
    line.value = valid_utf8(cell_display(row.value, format));
    out.lines.push_back(std::move(line));
  }
  return out;
}

}  // namespace zuv
