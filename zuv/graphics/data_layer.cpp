/*
 * Builds each element of the data layer as text. A Record opens its tag in the constructor, grows
 * by one attribute per call and reaches the layer only in done, which closes the tag; a record
 * without done leaves nothing behind.
 */
#include "zuv/graphics/data_layer.h"

#include <cstdio>

#include "zuv/graphics/text.h"

namespace zuv::graphics {
namespace {

std::string escaped(const std::string &text) {
  std::string out;
  for (const char c : drawable_text(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string page_number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", x);
  return buf;
}

std::string exact_number(double x) {
  char buf[32];
  // At most 24 characters come out (a sign, 17 digits, a point and an exponent such as e-308), so
  // the buffer holds them and the terminator.
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

Record::Record(DataLayer *layer, const char *tag, const char *kind, size_t cell) : layer_(layer) {
  if (layer_ == nullptr) return;
  text_ = std::string("<") + tag + " class=\"" + kind + "\" data-cell=\"" + std::to_string(cell) + "\"";
  tag_ = tag;
}

// Only the value is escaped; the name goes in as given.
Record &Record::attr(const char *name, const std::string &value) {
  if (layer_ != nullptr) text_ += std::string(" ") + name + "=\"" + escaped(value) + "\"";
  return *this;
}

Record &Record::value(const char *name, double v) { return attr(name, exact_number(v)); }
Record &Record::place(const char *name, double v) { return attr(name, page_number(v)); }

void Record::done(const std::string &content) {
  if (layer_ == nullptr) return;
  if (content.empty()) {
    layer_->elements += text_ + "/>\n";
  } else {
    layer_->elements += text_ + ">" + escaped(content) + "</" + tag_ + ">\n";
  }
}

}  // namespace zuv::graphics
