/*
 * Turns the output of a program's steps into one HTML string: a contents list, then a section for
 * each step. render_html_report first runs HtmlWriter over the steps, which walks each output tree
 * and appends markup to one stream, then joins the contents and that text in a page with its style
 * sheet inlined. Contents and sections are built apart and meet only through the ids from step_id.
 * Tables and factoids take their texts from the layout functions; graph files come through the
 * caller's reader and are embedded as base64 data.
 */
#include "zuv/output/html_report.h"

#include <algorithm>
#include <sstream>

#include "zuv/output/step_heading.h"
#include "zuv/output/table_layout.h"

namespace zuv {
namespace {

// Serves element text and quoted attribute values alike, which is why both kinds of quote are
// replaced. It works in one pass, so the ampersands it writes are not escaped again, but a second
// call on its result would turn "&lt;" into "&amp;lt;". Callers therefore escape once, as the last
// step before writing, after valid_utf8 where that is used.
std::string escaped(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Takes three bytes at a time as a 24-bit number and writes it as four 6-bit digits. A short last
// group is filled with zero bits and its unused digits become '='. The single byte "A" (0x41)
// gives v = 0x410000, whose first two digits are both 16, so the result is "QQ==".
std::string base64(const std::string &bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, the exact final
  // length.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    // The cast to unsigned char matters: where char is signed, a byte of 0x80 or above would be
    // sign-extended and its high ones would overwrite the bytes already shifted in.
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // n bytes fill n + 1 digits, hence k <= n; the shifts run 18, 12, 6, 0.
    for (size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// The length test comes first because the subtraction is unsigned and would wrap for a string
// shorter than the tail.
bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

constexpr const char *kStyle = R"(
:root { color-scheme: light; --rule: #c9ced6; --head: #eef1f5; --stripe: #f7f8fa; --ink: #1d232b; --muted: #5b6470; }
body { margin: 0; font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; color: var(--ink); background: #fff; }
main { max-width: 1320px; margin: 0 auto; padding: 24px 32px 48px; }
nav.contents { margin: 16px 0 8px; }
nav.contents h2 { font-size: 1.1rem; font-weight: 600; margin: 0 0 6px; }
nav.contents ol { margin: 0; padding-left: 1.6rem; }
nav.contents li { margin: 2px 0; }
nav.contents a.messages { margin-left: 0.6rem; color: #8a5a00; }
h1 { font-size: 1.35rem; font-weight: 600; margin: 32px 0 8px; padding-bottom: 6px; border-bottom: 2px solid var(--ink); }
h2.by { font-size: 1rem; font-weight: 600; margin: 28px 0 4px; color: var(--muted); }
div.table-box { max-width: 100%; overflow-x: auto; margin: 18px 0 6px; }
table.output { border-collapse: collapse; font-variant-numeric: tabular-nums; }
table.output caption { text-align: left; padding-bottom: 6px; }
table.output caption .title { display: block; font-weight: 600; font-size: 1.02rem; }
table.output caption .caption { display: block; color: var(--muted); font-size: 0.92rem; }
table.output th, table.output td { padding: 4px 10px; border-bottom: 1px solid var(--rule); vertical-align: bottom; }
table.output thead th { background: var(--head); font-weight: 600; }
table.output thead tr:first-child th { border-top: 1px solid var(--ink); }
table.output thead tr:last-child th { border-bottom: 1px solid var(--ink); }
table.output th.span { text-align: center; border-bottom: 1px solid var(--rule); }
table.output tbody tr:nth-child(even) td, table.output tbody tr:nth-child(even) th { background: var(--stripe); }
table.output tbody tr:last-child td, table.output tbody tr:last-child th { border-bottom: 1px solid var(--ink); }
table.output .num { text-align: right; white-space: nowrap; }
table.output thead th.num { white-space: normal; }
table.output .text { text-align: left; }
table.output tbody th { text-align: left; font-weight: normal; }
table.output.factoid td.num { text-align: left; }
p.footnote { margin: 2px 0; color: var(--muted); font-size: 0.9rem; max-width: 60rem; }
figure.graph { margin: 18px 0; }
figure.graph figcaption { font-weight: 600; margin-bottom: 6px; }
figure.graph img { max-width: 100%; height: auto; display: block; }
div.messages { margin: 12px 0; }
div.messages p { margin: 2px 0; padding: 4px 10px; border-left: 4px solid; max-width: 60rem; }
div.messages p.note { border-color: var(--rule); color: var(--muted); }
div.messages p.warning { border-color: #c98a00; background: #fff8e6; }
div.messages p.error { border-color: #b3261e; background: #fdecea; }
div.messages .severity { font-weight: 600; }
)";

// The contents link to this id and HtmlWriter::step puts it on the section, with "-messages" added
// for the message block. Two steps with the same index would share an anchor, so indexes must
// differ within a report.
std::string step_id(const ReportedStep &step) { return "step" + std::to_string(step.index); }

// Only 1 takes the singular: counted(1, "error", "errors") is "1 error", while 0 and 2 take the
// plural.
std::string counted(size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The contents: each step's heading, linked to its section, and for a step with errors or
// warnings a link to them, saying how many.
std::string contents(const std::vector<ReportedStep> &steps) {
  std::ostringstream out;
  out.exceptions(std::ios::badbit);
  out << "<nav class=\"contents\">\n<h2>Contents</h2>\n<ol>\n";
  for (const ReportedStep &step : steps) {
    const std::string id = step_id(step);
    out << "<li><a href=\"#" << id << "\">" << escaped(step_heading(step.index, step.proc, step.tree)) << "</a>";
    // Notes are not counted, so a step that has only notes gets no message link, although its
    // section still shows them.
    size_t errors = 0, warnings = 0;
    if (step.messages != nullptr) {
      for (const MessageRecord &m : *step.messages) {
        errors += m.severity == Severity::error ? 1 : 0;
        warnings += m.severity == Severity::warning ? 1 : 0;
      }
    }
    std::string said;
    if (errors > 0) said = counted(errors, "error", "errors");
    // The comma is added only after an error count: two errors and one warning read "2 errors, 1
    // warning", a lone warning just "1 warning".
    if (warnings > 0) said += (said.empty() ? "" : ", ") + counted(warnings, "warning", "warnings");
    // The target exists whenever this link is written: a counted message has a class in
    // message_class, so HtmlWriter::messages opens the block with this id.
    if (!said.empty()) out << " <a class=\"messages\" href=\"#" << id << "-messages\">" << said << "</a>";
    out << "</li>\n";
  }
  out << "</ol>\n</nav>\n";
  return out.str();
}

// The class of a message's line in the report; null for a message the report leaves out.
const char *message_class(Severity severity) {
  switch (severity) {
    case Severity::note: return "note";
    case Severity::warning: return "warning";
    case Severity::error: return "error";
    case Severity::text: break;  // plain lines of the log
  }
  return nullptr;
}

// Collects the sections of the steps in one stream; call step once for each step in report order,
// then text. The private methods each append a complete piece of markup, so they must be called in
// page order.
class HtmlWriter {
 public:
  // A stream that cannot grow would swallow the failure and keep what it had: it throws.
  explicit HtmlWriter(const GraphFileReader &read_file) : read_file_(read_file) { out_.exceptions(std::ios::badbit); }

  void step(const ReportedStep &step) {
    // The BY heading is remembered only within a step. Without this reset, a step starting with
    // the group the previous step ended on would show no heading for it.
    shown_heading_ = false;
    const std::string id = step_id(step);
    out_ << "<section class=\"step\" id=\"" << id << "\">\n";
    out_ << "<h1>" << escaped(step_heading(step.index, step.proc, step.tree)) << "</h1>\n";
    // Messages come before the output. Either pointer may be null: a step without a tree still
    // gets its section, heading and messages, so its link in the contents has a target.
    if (step.messages != nullptr) messages(*step.messages, id + "-messages");
    if (step.tree != nullptr) nodes(step.tree->nodes);
    out_ << "</section>\n";
  }

  std::string text() const { return out_.str(); }

 private:
  // Walks the tree depth first in stored order. A node's content holds one alternative of a
  // variant, so at most one of these tests succeeds for a node. A group wraps its children in a
  // nested section, with its name as the label when it has no label.
  void nodes(const OutputNodes &list) {
    for (const auto &n : list) {
      if (const auto *g = std::get_if<GroupNode>(&n->content)) {
        out_ << "<section class=\"group\" aria-label=\"" << escaped(valid_utf8(g->label.empty() ? g->name : g->label))
             << "\">\n";
        nodes(g->children);
        out_ << "</section>\n";
      }
      if (const auto *t = std::get_if<TableNode>(&n->content)) table(*t);
      if (const auto *f = std::get_if<FactoidNode>(&n->content)) factoid(*f);
      if (const auto *g = std::get_if<GraphNode>(&n->content)) graph(*g);
    }
  }

  void messages(const std::vector<MessageRecord> &list, const std::string &id) {
    // The block is opened by the first message that is shown, so a list holding nothing but plain
    // log lines leaves no empty box behind.
    bool open = false;
    for (const MessageRecord &m : list) {
      const char *kind = message_class(m.severity);
      if (kind == nullptr) continue;
      if (!open) out_ << "<div class=\"messages\" id=\"" << id << "\">\n";
      open = true;
      out_ << "<p class=\"" << kind << "\"><span class=\"severity\">" << severity_name(m.severity) << ":</span> "
           << escaped(valid_utf8(m.text)) << "</p>\n";
    }
    if (open) out_ << "</div>\n";
  }

  // Writes a BY heading only when its text differs from the last one in this step. An empty text
  // is remembered too, though nothing is written for it: tables of groups A, A, none, A give a
  // heading before the first and the fourth.
  void heading(const ByValues &by) {
    const std::string text = valid_utf8(by_heading(by));
    if (shown_heading_ && text == last_heading_) return;
    shown_heading_ = true;
    last_heading_ = text;
    if (!text.empty()) out_ << "<h2 class=\"by\">" << escaped(text) << "</h2>\n";
  }

  void caption(const std::string &title, const std::vector<std::string> &captions) {
    out_ << "<caption><span class=\"title\">" << escaped(title) << "</span>";
    for (const std::string &c : captions) out_ << "<span class=\"caption\">" << escaped(c) << "</span>";
    out_ << "</caption>\n";
  }

  void table(const TableNode &node) {
    heading(node.by);
    const TableLayout t = lay_out_table(node);
    // In a box of its own that scrolls across, so that a wide table keeps the page's width.
    out_ << "<div class=\"table-box\">\n<table class=\"output\" data-name=\"" << escaped(valid_utf8(node.data.name))
         << "\">\n";
    caption(t.title, t.captions);
    out_ << "<thead>\n";
    if (!t.spans.empty()) {
      out_ << "<tr>";
      // c is the first column not yet covered by the row. Gaps between spans and after the last
      // one are filled with blank cells: with five columns and a span over columns 1 to 2, the
      // cells cover 1, 2 and 2 columns. This relies on the spans being in column order without
      // overlap.
      size_t c = 0;
      for (const LaidSpan &s : t.spans) {
        if (c < s.first) out_ << "<th colspan=\"" << s.first - c << "\"></th>";
        out_ << "<th class=\"span\" colspan=\"" << s.last - s.first + 1 << "\" scope=\"colgroup\">" << escaped(s.text)
             << "</th>";
        c = s.last + 1;
      }
      if (c < t.columns.size()) out_ << "<th colspan=\"" << t.columns.size() - c << "\"></th>";
      out_ << "</tr>\n";
    }
    out_ << "<tr>";
    for (const LaidColumn &c : t.columns) {
      out_ << "<th scope=\"col\" class=\"" << (c.numeric ? "num" : "text") << "\">" << escaped(c.header) << "</th>";
    }
    out_ << "</tr>\n</thead>\n<tbody>\n";
    for (const auto &row : t.cells) {
      out_ << "<tr>";
      // Runs over the columns, not the row's cells, so a row shorter than the header is filled out
      // with empty cells and the grid stays complete.
      for (size_t c = 0; c < t.columns.size(); ++c) {
        out_ << "<td class=\"" << (t.columns[c].numeric ? "num" : "text") << "\">"
             << (c < row.size() ? escaped(row[c]) : std::string()) << "</td>";
      }
      out_ << "</tr>\n";
    }
    out_ << "</tbody>\n</table>\n</div>\n";
    for (const std::string &f : t.footnotes) out_ << "<p class=\"footnote\">" << escaped(f) << "</p>\n";
  }

  // Each line becomes a row with its label as row header. There is no column header, and the
  // caption carries the title alone.
  void factoid(const FactoidNode &node) {
    heading(node.by);
    const FactoidLayout f = lay_out_factoid(node);
    out_ << "<div class=\"table-box\">\n<table class=\"output factoid\" data-name=\"" << escaped(valid_utf8(node.name))
         << "\">\n";
    caption(f.title, {});
    out_ << "<tbody>\n";
    for (const FactoidLine &l : f.lines) {
      out_ << "<tr><th scope=\"row\">" << escaped(l.label) << "</th><td class=\"" << (l.numeric ? "num" : "text")
           << "\">" << escaped(l.value) << "</td></tr>\n";
    }
    out_ << "</tbody>\n</table>\n</div>\n";
  }

  void graph(const GraphNode &node) {
    heading(node.by);
    out_ << "<figure class=\"graph\" data-name=\"" << escaped(valid_utf8(node.name)) << "\">\n";
    // The name stands in for a missing label, both in the visible caption and in the image's
    // alternative text.
    const std::string label = node.label.empty() ? node.name : node.label;
    out_ << "<figcaption>" << escaped(valid_utf8(label));
    // A graph whose description only repeats its label gets it once.
    if (!node.description.empty() && node.description != label) {
      out_ << ": " << escaped(valid_utf8(node.description));
    }
    out_ << "</figcaption>\n";
    // One picture of the graph: the SVG, or the PNG where that is smaller (a cloud of many
    // points, whose SVG holds an image of them anyway).
    std::optional<std::string> picture;
    // Set together with picture, so it is not null wherever a picture is written.
    const char *type = nullptr;
    for (const std::string &file : node.files) {
      const bool svg = ends_with(file, ".svg"), png = ends_with(file, ".png");
      // Calling an empty reader would throw, so without one the files are skipped and the figure
      // keeps only its caption.
      if ((!svg && !png) || !read_file_) continue;
      std::optional<std::string> bytes = read_file_(file);
      // A later file wins only when it is strictly smaller: an SVG of 900 bytes gives way to a PNG
      // of 700, but of two equal sizes the first listed stays. A file the reader cannot deliver is
      // passed over, and the other one can still be used.
      if (!bytes || (picture && picture->size() <= bytes->size())) continue;
      picture = std::move(bytes);
      type = svg ? "image/svg+xml" : "image/png";
    }
    if (picture) {
      // As an image of its own: drawings inlined side by side would share their element ids.
      out_ << "<img alt=\"" << escaped(valid_utf8(label)) << "\" src=\"data:" << type << ";base64," << base64(*picture)
           << "\">\n";
    }
    out_ << "</figure>\n";
  }

  // Held by reference, so the reader must outlive the writer; render_html_report keeps the writer
  // within its own call.
  const GraphFileReader &read_file_;
  std::ostringstream out_;
  bool shown_heading_ = false;
  // Has a meaning only while shown_heading_ is true; step resets the flag and leaves this text as
  // it was.
  std::string last_heading_;
};

}  // namespace

std::string render_html_report(const std::string &program, const std::vector<ReportedStep> &steps,
                               const GraphFileReader &read_file) {
  // The sections are written in full before the page is begun, then placed after the contents,
  // which are made from the same list of steps.
  HtmlWriter writer(read_file);
  for (const ReportedStep &step : steps) writer.step(step);
  std::ostringstream page;
  page.exceptions(std::ios::badbit);
  page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       << "<title>" << escaped(valid_utf8(program)) << "</title>\n<style>" << kStyle << "</style>\n"
       << "</head>\n<body>\n<main>\n"
       << contents(steps) << writer.text() << "</main>\n</body>\n</html>\n";
  return page.str();
}

std::string render_html_report(const std::string &program, const std::vector<const OutputTree *> &steps,
                               const GraphFileReader &read_file) {
  std::vector<ReportedStep> reported;
  for (const OutputTree *tree : steps) {
    // Null trees are dropped and do not use up a number: for {A, null, B} the steps shown are 1
    // and 2. The entries point at the caller's trees, which need to live only until this call
    // returns.
    if (tree != nullptr) reported.push_back({tree, nullptr, static_cast<int>(reported.size()) + 1, std::string()});
  }
  return render_html_report(program, reported, read_file);
}

}  // namespace zuv
