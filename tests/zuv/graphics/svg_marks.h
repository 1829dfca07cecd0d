// Reads the data layer of an SVG the renderer wrote: every mark, axis and tick with its
// attributes, and the map from data values to page positions that each axis states.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zuv::graphics::test {

struct Mark {
  std::string tag, kind, text;
  std::map<std::string, std::string> attrs;
  double num(const std::string &name) const { return std::stod(attrs.at(name)); }
  const std::string &at(const std::string &name) const { return attrs.at(name); }
};

// The elements of the data layer: `<tag class="kind" name="value" ...>text</tag>` or `.../>`.
// (A plain scan: the layer's attribute values can be long.)
inline std::vector<Mark> data_layer(const std::string &svg) {
  std::vector<Mark> marks;
  const size_t start = svg.find("<g id=\"data-layer\"");
  if (start == std::string::npos) return marks;
  const size_t end = svg.find("</g>", start);
  size_t i = svg.find('>', start) + 1;
  while (true) {
    const size_t open = svg.find('<', i);
    if (open == std::string::npos || open >= end) break;
    size_t p = open + 1;
    Mark m;
    while (p < end && svg[p] != ' ' && svg[p] != '>' && svg[p] != '/') m.tag += svg[p++];
    // Attributes: name="value", values without a double quote inside.
    while (p < end && svg[p] == ' ') {
      ++p;
      const size_t eq = svg.find("=\"", p), close = svg.find('"', eq + 2);
      m.attrs[svg.substr(p, eq - p)] = svg.substr(eq + 2, close - eq - 2);
      p = close + 1;
    }
    if (svg.compare(p, 2, "/>") == 0) {
      i = p + 2;
    } else {
      const size_t text_end = svg.find("</", p + 1);
      m.text = svg.substr(p + 1, text_end - p - 1);
      i = svg.find('>', text_end) + 1;
    }
    m.kind = m.attrs["class"];
    marks.push_back(std::move(m));
  }
  return marks;
}

inline std::vector<Mark> marks_of(const std::vector<Mark> &all, const std::string &kind) {
  std::vector<Mark> out;
  for (const Mark &m : all) {
    if (m.kind == kind) out.push_back(m);
  }
  return out;
}

// An axis as the file states it: data limits and the page positions they sit at.
struct AxisMap {
  double lo = 0, hi = 1, from = 0, to = 1;
  bool horizontal = true;
  double at(double v) const { return from + (v - lo) / (hi - lo) * (to - from); }
};

inline AxisMap axis_map(const std::vector<Mark> &all, const std::string &role, const std::string &cell = "0") {
  for (const Mark &m : all) {
    if (m.kind == "axis" && m.at("data-role") == role && m.at("data-cell") == cell) {
      return {m.num("data-lo"), m.num("data-hi"), m.num("data-from"), m.num("data-to"), m.at("data-orient") == "x"};
    }
  }
  return {};
}

}  // namespace zuv::graphics::test
