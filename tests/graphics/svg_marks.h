// Reads the data layer of an SVG the renderer wrote: every mark, axis and tick with its
// attributes, and the map from data values to page positions that each axis states.
#pragma once

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace zuv::graphics::test {

struct Mark {
  std::string tag, kind, text;
  std::map<std::string, std::string> attrs;
  double num(const std::string &name) const { return std::stod(attrs.at(name)); }
  const std::string &at(const std::string &name) const { return attrs.at(name); }
};

inline std::vector<Mark> data_layer(const std::string &svg) {
  std::vector<Mark> marks;
  const size_t start = svg.find("<g id=\"data-layer\"");
  if (start == std::string::npos) return marks;
  const std::string layer = svg.substr(start, svg.find("</g>", start) - start);
  static const std::regex element(R"re(<(\w+) class="([\w-]+)"([^>]*?)(/>|>([^<]*)</\w+>))re");
  static const std::regex attribute(R"re(([\w-]+)="([^"]*)")re");
  for (auto it = std::sregex_iterator(layer.begin(), layer.end(), element); it != std::sregex_iterator(); ++it) {
    Mark m{(*it)[1], (*it)[2], (*it)[5], {}};
    const std::string attrs = (*it)[3];
    for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attribute); a != std::sregex_iterator(); ++a) {
      m.attrs[(*a)[1]] = (*a)[2];
    }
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
