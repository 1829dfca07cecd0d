/*
 * Turns a render's dynamic variables and data into the axes, page sizes, legend entries and point
 * offsets that plot templates share. A template gathers its values in an Extent, hands it to
 * value_axis, which calls nice_ticks, and builds the other axis with category_axis. The tick count
 * of that axis then goes to size_for_categories, so the axis has to be made first.
 */
#include "zuv/graphics/template_support.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace zuv::graphics {
namespace {

std::string tick_text(double x, int decimals) {
  // Rounding noise around zero would otherwise print as -0 or -0.00.
  if (std::fabs(x) < 1e-12) x = 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}

}  // namespace

int clamped_int(std::optional<double> x, int lo, int hi) {
  if (!x || std::isnan(*x)) return lo;
  // Clamping happens while the value is still a double, so 1e300 or infinity becomes hi instead of
  // overflowing the cast.
  return static_cast<int>(std::clamp(std::round(*x), static_cast<double>(lo), static_cast<double>(hi)));
}

std::vector<Tick> nice_ticks(double lo, double hi, int target) {
  std::vector<Tick> ticks;
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo) return ticks;
  const double raw = (hi - lo) / std::max(1, target);
  if (!std::isfinite(raw) || raw <= 0) return ticks;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude;
  // Takes the first round step not below raw: 0 to 10 with target 6 gives raw 1.67 and step 2, so
  // ticks at 0, 2, ... 10.
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    step = m * magnitude;
    if (step >= raw) break;
  }
  int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  // A step of 0.25 gets one decimal from its logarithm, which cannot show it, so a second is
  // added.
  if (std::fabs(std::round(step / std::pow(10.0, -decimals)) * std::pow(10.0, -decimals) - step) > 1e-9 * step)
    ++decimals;
  const double first = std::ceil(lo / step - 1e-9) * step;
  for (int i = 0; i < 1000; ++i) {
    // Multiplying, rather than adding step each time, keeps rounding errors from piling up.
    const double at = first + i * step;
    if (at > hi + 1e-9 * step) break;
    ticks.push_back({at, tick_text(at, decimals)});
  }
  return ticks;
}

void Extent::add(double x) {
  if (!std::isfinite(x)) return;
  if (!any) {
    lo = hi = x;
    any = true;
  } else {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
}

Axis value_axis(const GraphInput &in, const Extent &data, std::string label) {
  Axis a;
  a.label = std::move(label);
  a.grid = true;
  const std::optional<double> lo = in.dyn_number("_XMin"), hi = in.dyn_number("_XMax");
  const double pad = data.any ? std::max(1e-9, 0.05 * (data.hi - data.lo)) : 0.5;
  a.lo = lo ? *lo : data.any ? data.lo - pad : 0;
  a.hi = hi ? *hi : data.any ? data.hi + pad : 1;
  // Equal limits, such as 5 and 5, are opened to 4.5 and 5.5 so the axis has a length.
  if (!(a.hi > a.lo)) {
    a.lo -= 0.5;
    a.hi += 0.5;
  }
  a.ticks = nice_ticks(a.lo, a.hi);
  return a;
}

Axis category_axis(const GraphInput &in, const std::vector<std::string> &labels, std::string label) {
  Axis a;
  a.label = std::move(label);
  size_t n = std::min<size_t>(labels.size(), kMaxCategories);
  // _YEnd overrides the label count: 5 with three labels adds ticks named 4 and 5.
  if (in.has_dyn("_YEnd")) n = static_cast<size_t>(clamped_int(in.dyn_number("_YEnd"), 0, kMaxCategories));
  for (size_t i = 0; i < n; ++i)
    a.ticks.push_back({static_cast<double>(i + 1), i < labels.size() ? labels[i] : std::to_string(i + 1)});
  const std::optional<double> lo = in.dyn_number("_YMin"), hi = in.dyn_number("_YMax");
  a.lo = lo ? *lo : 0.5;
  a.hi = hi ? *hi : static_cast<double>(n) + 0.5;
  return a;
}

Cell oriented_cell(bool vertical) {
  Cell cell;
  cell.value_vertical = vertical;
  // A caller that assigns a whole new axis to other, as bar_scene does, must set reversed again.
  cell.other.reversed = !vertical;
  return cell;
}

void size_for_categories(Scene &scene, size_t categories, bool vertical) {
  const double need = 140 + 26.0 * static_cast<double>(categories);
  if (vertical) {
    scene.width = std::clamp(need, 640.0, 1800.0);
    scene.height = 480;
  } else {
    scene.width = 640;
    scene.height = std::clamp(need, 360.0, 1800.0);
  }
}

LegendEntry legend_marker(std::string text, MarkerStyle style) {
  LegendEntry e;
  e.text = std::move(text);
  e.glyph = LegendGlyph::marker;
  e.marker = style;
  return e;
}

LegendEntry legend_swatch(std::string text, Rgb color) {
  LegendEntry e;
  e.text = std::move(text);
  e.glyph = LegendGlyph::swatch;
  e.color = color;
  return e;
}

LegendEntry legend_line(std::string text, Rgb color, bool dashed) {
  LegendEntry e;
  e.text = std::move(text);
  e.glyph = LegendGlyph::line;
  e.color = color;
  e.dashed = dashed;
  return e;
}

double jitter(size_t row, double value, double spread) {
  // splitmix64 of the row number and the value's bits.
  uint64_t z = static_cast<uint64_t>(row) * 0x9E3779B97F4A7C15ull ^ std::bit_cast<uint64_t>(value);
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits fit a double exactly, so u stays below 1.
  const double u = static_cast<double>(z >> 11) / 9007199254740992.0;
  return (u - 0.5) * spread;
}

std::string scene_title(const GraphInput &in) {
  std::string t = in.dyn_text("_ETitle");
  if (t.empty()) t = in.node().label;
  if (t.empty()) t = in.node().name;
  return t;
}

}  // namespace zuv::graphics
