// Our templates of the procedure's tables, keyed by template path ("Lumo.Quarnel." followed by
// the table name): column headers and formats, spanning headers, captions and footnotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zuv/output/formats.h"

namespace zuv {

struct ColumnTemplate {
  std::string name;  // a column name, or the template column an ID column names
  std::string header;
  std::string header_var;  // a dynamic variable of the column, else of the table, whose text,
                           // when set, is the header in place of the column's label
  NumberFormat format;
};

// A spanning header over a run of consecutive columns that are members of the span; the run
// ends at the column that end_var names, when that variable is set.
struct SpanTemplate {
  std::string text;      // a fixed text, or
  std::string text_var;  // the dynamic variable whose text heads the run
  std::vector<std::string> members;
  std::string end_var;
};

// A caption or footnote shown when its variable is set: a text variable that is not blank, a
// number that is not zero; always, without a variable. "{}" in the text stands for the
// variable's text.
struct NoteTemplate {
  std::string var;
  std::string text;
};

struct OutputTemplate {
  std::string path;
  std::string title;  // used when the object carries no label
  std::vector<ColumnTemplate> columns;
  std::vector<SpanTemplate> spans;
  std::vector<NoteTemplate> captions;
  std::vector<NoteTemplate> footnotes;

  const ColumnTemplate *column(std::string_view name, std::string_view template_column) const;
};

// The template of a path, or null for a path we have no template of.
const OutputTemplate *find_template(std::string_view path);

}  // namespace zuv
