// BarChart and StrataBarChart: per sample group (or stratum) a control bar (XVal0, YVal0) just
// below or left of the group's centre and a treated bar (XVal1, YVal1) just above or right of
// it, each stacked from the levels of the CLASS covariate in row order.
#include <algorithm>
#include <cmath>
#include <map>

#include "zuv/graphics/style.h"
#include "zuv/graphics/template_support.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics {
namespace {

// The colour of a level: RIndex 2 is the first level, 1 the second.
Rgb level_color(int rindex) { return rindex == 2 ? style::kGreen : rindex == 1 ? style::kPurple : style::kOrange; }
constexpr double kControlShare = 0.5;  // control bars are the level colours mixed with white

}  // namespace

Scene bar_scene(const GraphInput &in, bool strata) {
  Scene scene;
  scene.title = scene_title(in);
  const bool vertical = in.dyn_flag("_Vertical");
  const std::optional<double> shown = in.dyn_number("_YEnd");
  const std::string group_text[2] = {in.dyn_text("_XControl"), in.dyn_text("_XTreated")};

  Cell cell = oriented_cell(vertical);
  std::map<double, double> stacked;  // the top of the stack at each bar position
  struct Level {
    std::string text;
    int rindex;
    bool seen[2];
  };
  std::vector<Level> levels;
  Extent data;
  const GraphInput::Column rindexc = in.column("RIndex"), responsec = in.column("Response");
  const GraphInput::Column positions[2] = {in.column("XVal0"), in.column("XVal1")};
  const GraphInput::Column heights[2] = {in.column("YVal0"), in.column("YVal1")};
  for (size_t r = 0; r < in.rows(); ++r) {
    const int rindex = clamped_int(in.number(r, rindexc), 0, 3);
    const std::string response(in.text(r, responsec));
    for (int side = 0; side < 2; ++side) {
      const auto pos = in.number(r, positions[side]);
      const auto height = in.number(r, heights[side]);
      if (!pos || !height) continue;
      if (strata && shown && std::round(*pos) > *shown + 0.5) continue;
      double &top = stacked[*pos];
      const Rgb base = level_color(rindex);
      cell.bars.push_back(
          {response, *pos, 0.13, top, top + *height, side == 0 ? style::tint(base, kControlShare) : base});
      top += *height;
      data.add(top);
      auto it = std::find_if(levels.begin(), levels.end(),
                             [&](const Level &l) { return l.rindex == rindex && l.text == response; });
      if (it == levels.end()) it = levels.insert(levels.end(), Level{response, rindex, {false, false}});
      it->seen[side] = true;
    }
  }
  data.add(0);
  cell.value = value_axis(in, data, in.dyn_text("_XLabel"));
  cell.other = category_axis(in, in.dyn_list("_YTicks"), in.dyn_text("_YLabel"));
  cell.other.reversed = !vertical;
  // The category limits leave the outer bars only partly in view; the axis takes them whole.
  for (const Bar &b : cell.bars) {
    cell.other.lo = std::min(cell.other.lo, b.c - b.half_width - 0.05);
    cell.other.hi = std::max(cell.other.hi, b.c + b.half_width + 0.05);
  }
  size_for_categories(scene, cell.other.ticks.size(), vertical);
  for (int side = 0; side < 2; ++side) {
    for (const Level &l : levels) {
      if (!l.seen[side]) continue;
      const std::string text = group_text[side].empty() ? l.text : group_text[side] + ": " + l.text;
      const Rgb base = level_color(l.rindex);
      scene.legend.push_back(legend_swatch(text, side == 0 ? style::tint(base, kControlShare) : base));
    }
  }
  scene.cells.push_back(std::move(cell));
  return scene;
}

}  // namespace zuv::graphics
