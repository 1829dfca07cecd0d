// StdDiffPlot and StrataStdDiffPlot: one row per assessed variable (XVar), a marker per sample
// or per stratum at its standardized difference, a line at 0 and the reference band.
#include <map>

#include "zuv/graphics/style.h"
#include "zuv/graphics/template_support.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics {
namespace {

using style::Sample;

struct SampleColumn {
  const char *column;
  const char *flag;  // the dynamic variable that says whether the sample is shown; null: always
  Sample sample;
};

constexpr SampleColumn kSampleColumns[] = {
    {"XAllObsMean", nullptr, Sample::all},
    {"XRegionMean", "_Region", Sample::region},
    {"XRegionWgtMean", "_RegionWgt", Sample::weighted},
    {"XMatchMean", "_Match", Sample::matched},
    {"XMatchWgtMean", "_MatchWgt", Sample::matched_weighted},
    {"XStrMean", "_Strata", Sample::strata_weighted},
};

// The frame both plots share: the variables down the page (or across), the value axis, the
// zero line and the band of small differences.
Cell stddiff_cell(const GraphInput &in, const Extent &data, Scene &scene) {
  const bool vertical = in.dyn_flag("_Vertical");
  Cell cell = oriented_cell(vertical);
  cell.value = value_axis(in, data, style::kStdDiffAxis);
  cell.other = category_axis(in, in.dyn_list("_YTicks"), "");
  cell.other.reversed = !vertical;
  size_for_categories(scene, cell.other.ticks.size(), vertical);
  const std::optional<double> dmin = in.dyn_number("_DMin"), dmax = in.dyn_number("_DMax");
  if (in.dyn_flag("_Band", dmin && dmax) && dmin && dmax && *dmax > *dmin) {
    cell.bands.push_back({*dmin, *dmax, style::kBandGrey});
  }
  cell.lines.push_back({0, false, 0, 0, style::kGrey, false, ""});
  return cell;
}

}  // namespace

Scene stddiff_scene(const GraphInput &in) {
  Scene scene;
  scene.title = scene_title(in);
  Extent data;
  std::vector<MarkerSeries> series;
  for (const SampleColumn &sc : kSampleColumns) {
    if (!in.has_column(sc.column) || (sc.flag != nullptr && !in.dyn_flag(sc.flag, true))) continue;
    MarkerSeries s{style::sample_label(sc.sample), style::sample_marker(sc.sample), {}};
    const GraphInput::Column posc = in.column("XVar"), dc = in.column(sc.column);
    for (size_t r = 0; r < in.rows(); ++r) {
      const auto pos = in.number(r, posc), d = in.number(r, dc);
      if (!pos || !d) continue;
      s.points.push_back({*d, *pos});
      data.add(*d);
    }
    if (!s.points.empty()) series.push_back(std::move(s));
  }
  Cell cell = stddiff_cell(in, data, scene);
  for (const MarkerSeries &s : series) scene.legend.push_back(legend_marker(s.name, s.style));
  cell.series = std::move(series);
  scene.cells.push_back(std::move(cell));
  return scene;
}

Scene strata_stddiff_scene(const GraphInput &in) {
  Scene scene;
  scene.title = scene_title(in);
  Extent data;
  std::map<int, MarkerSeries> strata;
  const GraphInput::Column posc = in.column("XVar"), dc = in.column("XMean"), kc = in.column("XStrata");
  for (size_t r = 0; r < in.rows(); ++r) {
    const auto pos = in.number(r, posc), d = in.number(r, dc), k = in.number(r, kc);
    if (!pos || !d || !k) continue;
    const int stratum = clamped_int(*k, -kMaxCategories, kMaxCategories);
    auto [it, fresh] = strata.try_emplace(stratum);
    if (fresh) it->second = {style::stratum_label(stratum), style::stratum_marker(stratum), {}};
    it->second.points.push_back({*d, *pos});
    data.add(*d);
  }
  Cell cell = stddiff_cell(in, data, scene);
  for (auto &[k, s] : strata) {
    scene.legend.push_back(legend_marker(s.name, s.style));
    cell.series.push_back(std::move(s));
  }
  scene.cells.push_back(std::move(cell));
  return scene;
}

}  // namespace zuv::graphics
