// The data layer of an SVG: one element per mark, axis and tick, whose data-* attributes hold
// the data values (to 17 significant digits, so they read back exactly) and the place on the page.
#pragma once

#include <string>

namespace zuv::graphics {

struct DataLayer {
  std::string elements;
};

// One element: `Record(layer, "rect", "box", cell).value("data-q1", q1).place("x", x).done()`.
// With a null layer every call does nothing.
class Record {
 public:
  Record(DataLayer *layer, const char *tag, const char *kind, size_t cell);
  Record &attr(const char *name, const std::string &value);
  Record &value(const char *name, double v);  // a data value, exactly
  Record &place(const char *name, double v);  // a page position, to a thousandth
  void done(const std::string &content = {});

 private:
  DataLayer *layer_;
  std::string text_, tag_;
};

// Numbers as the data layer writes them: data values exactly, page positions to a thousandth.
std::string exact_number(double x);
std::string page_number(double x);

}  // namespace zuv::graphics
