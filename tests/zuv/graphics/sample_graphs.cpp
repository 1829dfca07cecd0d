/*
 * Builds graph nodes for the rendering tests, mostly from one simulated study that is made on
 * first use and then shared. Each public function fills a GraphFixture in the same way: it
 * declares the data columns, sets the dynamic variables, appends rows whose cells follow the
 * column order, and returns the node. Box, bar and CDF samples pick units through the sample
 * groups, the strata versions through the stratum number. The two standardized difference samples
 * use fixed or computed numbers instead of the study. A cell that does not apply to its row holds
 * kDot, the missing value.
 */
#include "tests/zuv/graphics/sample_graphs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace zuv::graphics::test {
namespace {

// These texts serve both as Response or Treatment cells and as the _XControl and _XTreated
// dynamics of the bar charts, so the two uses agree only while they share these constants.
const std::string kTrt = "treat = 1 (Treated)", kCtl = "treat = 0 (Control)";
// Used both to declare a text column and to pad its cells; change the two together. The CDF rows
// write 32 out instead.
constexpr size_t kLabelWidth = 32;

// A small deterministic generator: the same study in every run, on every machine.
struct Lcg {
  uint64_t s = 12345;
  double uniform() {
    // Unsigned arithmetic wraps modulo 2^64 by definition, so the sequence does not depend on the
    // platform.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps the top 53 bits and the divisor is 2^53, so the result is in [0, 1) and
    // exact in a double.
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
  // Box-Muller transform of two uniform draws. Since uniform() can return 0 but not 1, 1 -
  // uniform() lies in (0, 1] and the logarithm stays finite.
  double normal() { return std::sqrt(-2 * std::log(1 - uniform())) * std::cos(2 * M_PI * uniform()); }
};

// Quotes each item and joins them with nothing between: {"All", "Region"} becomes 'All''Region'.
// Quotes inside an item are not escaped. The fixture comes back so that calls can be chained.
GraphFixture &tick_list(GraphFixture &f, const char *name, const std::vector<std::string> &items) {
  std::string text;
  for (const std::string &i : items) text += "'" + i + "'";
  return f.dyn(name, text);
}

std::vector<std::string> strata_ticks(int s) {
  std::vector<std::string> t;
  // From ten strata on, one-digit labels get a trailing space to match the width of the two-digit
  // ones: s = 12 gives "1 " to "9 ", then "10"; s = 5 gives plain "1" to "5".
  for (int k = 1; k <= s; ++k) t.push_back(s < 10 || k >= 10 ? std::to_string(k) : std::to_string(k) + " ");
  return t;
}

// The highest stratum number in use, 0 if no unit has one. A stratum below it may still be empty,
// so callers must cope with that.
int nstrata() {
  int n = 0;
  for (const Unit &u : study()) n = std::max(n, u.stratum);
  return n;
}

// The sample groups of a matched study, as plot preparation lists them.
struct Group {
  const char *legend;  // the "Obs" text
  const char *tick;
  std::function<bool(const Unit &)> in;
};
// The order matters: box and bar samples index the first three entries as k - 1, next to tick
// lists written out as All, Region, Matched. The last two entries select the same units, so their
// CDF curves coincide.
const std::vector<Group> &groups() {
  static const std::vector<Group> g = {
      {"All Obs", "All", [](const Unit &) { return true; }},
      {"Region Obs", "Region", [](const Unit &u) { return u.status >= 1; }},
      {"Matched Obs", "Matched", [](const Unit &u) { return u.status == 2; }},
      {"Weighted Matched Obs", "Weighted Matched", [](const Unit &u) { return u.status == 2; }},
  };
  return g;
}

}  // namespace

// The vector is built once and never changed afterwards, so pointers to its units stay valid for
// the CDF categories.
const std::vector<Unit> &study() {
  static const std::vector<Unit> units = [] {
    Lcg g;
    std::vector<Unit> u;
    for (int i = 0; i < 120; ++i) {
      const bool treated = i < 40;
      // The score is drawn on the logit scale and mapped back into (0, 1). A treated unit centres
      // on 0.6, a score of about 0.65; a control centres on -0.9, about 0.29.
      const double lp = (treated ? 0.6 : -0.9) + 0.9 * g.normal();
      const double ps = 1 / (1 + std::exp(-lp));
      const double age = (treated ? 29 : 25) + 6 * g.normal();
      // The weight is the inverse probability of the arm the unit is in: a score of 0.25 gives 4
      // if treated and 1.33 if control. Status 1 and stratum 0 are provisional, because the region
      // is known only once all scores exist.
      u.push_back({treated, ps, std::round(age), treated ? 1 / ps : 1 / (1 - ps), 1, 0});
    }
    // The region runs from the lowest treated score to the highest control score. The start values
    // 1 and 0 are the far ends of the score range, so the first unit of each arm replaces them.
    double lo = 1, hi = 0;
    for (const Unit &x : u) {
      if (x.treated) lo = std::min(lo, x.ps);
      if (!x.treated) hi = std::max(hi, x.ps);
    }
    int matched = 0;
    // Every treated unit in the region is matched. The short circuit means that matched++ runs
    // only for controls in the region, so the first, third, fifth and so on are matched and the
    // others keep status 1.
    for (Unit &x : u) {
      if (x.ps < lo || x.ps > hi)
        x.status = 0;
      else if (x.treated || matched++ % 2 == 0)
        x.status = 2;
      // Five strata of equal width. With lo = 0.2 and hi = 0.8, a score of 0.5 gives 2.5, cut to
      // 2, hence stratum 3. The score equal to hi would give 5, and min holds it in stratum 5.
      if (x.status > 0) x.stratum = 1 + std::min(4, static_cast<int>((x.ps - lo) / (hi - lo) * 5));
    }
    return u;
  }();
  return units;
}

GraphNode stddiff_sample(bool vertical) {
  GraphFixture f("StdDiffPlot", "StdDiffPhnt", "Standardized Mean Differences");
  f.label("Standardized Mean Differences");
  for (const char *c :
       {"XVar", "XAllObsMean", "XRegionMean", "XRegionWgtMean", "XMatchMean", "XMatchWgtMean", "XStrMean"})
    f.num(c);
  f.dyn("_Ps", 1)
      .dyn("_X", 1)
      .dyn("_Vertical", vertical ? 1 : 0)
      .dyn("_Band", 1)
      .dyn("_Region", 1)
      .dyn("_RegionWgt", 0);
  f.dyn("_Match", 1).dyn("_MatchWgt", 0).dyn("_Strata", 0);
  tick_list(f, "_YTicks", {"Prop Score", "age", "educ", "black", "hispan", "married", "nodegree", "re74", "re75"});
  f.dyn("_YEnd", 9.0).dyn("_YIncr", 1.0).dyn("_XMin", -1.5).dyn("_XMax", 1.5).dyn("_YMin", 0.0).dyn("_YMax", 10.0);
  f.dyn("_DMin", -0.25).dyn("_DMax", 0.25);
  const double all[] = {1.2, 0.24, 0.04, 1.31, -0.26, -0.83, 0.25, -0.72, -0.29};
  const double region[] = {1.05, 0.2, 0.06, 1.2, -0.2, -0.7, 0.2, -0.6, -0.22};
  const double matched[] = {0.01, -0.05, 0.08, 0.02, 0.1, -0.12, 0.04, -0.09, 0.13};
  // Seven cells for the seven columns declared above. The missing ones belong to the statistics
  // that are switched off: _RegionWgt, _MatchWgt and _Strata are 0. Positions 1 to 9 follow the
  // order of the tick list.
  for (int p = 0; p < 9; ++p) f.row({p + 1.0, all[p], region[p], kDot, matched[p], kDot, kDot});
  f.row({kDot, kDot, kDot, kDot, kDot, kDot, kDot});
  return f.node();
}

GraphNode strata_stddiff_sample() {
  GraphFixture f("StrataStdDiffPlot", "StrataStdDiffPhnt", "Standardized Mean Differences within Strata");
  f.label("Standardized Mean Differences within Strata");
  for (const char *c : {"XVar", "XMean", "XMean0", "XStrata"}) f.num(c);
  f.dyn("_Ps", 1).dyn("_X", 1).dyn("_Vertical", 0);
  tick_list(f, "_YTicks", {"Prop Score", "age", "educ", "black"});
  f.dyn("_YEnd", 4.0).dyn("_YIncr", 1.0).dyn("_XMin", -1.0).dyn("_XMax", 1.0).dyn("_YMin", 0.0).dyn("_YMax", 5.0);
  f.dyn("_DMin", -0.25).dyn("_DMax", 0.25);
  for (int p = 1; p <= 4; ++p) {
    // The factor k % 3 + 1 is 1 to 3, so values stay within 0.3 and some leave the band of 0.25: p
    // = 1, k = 2 gives 0.3 * sin(5), about -0.29.
    for (int k = 1; k <= 5; ++k) f.row({double(p), 0.1 * std::sin(p * 3.0 + k) * (k % 3 + 1), kDot, double(k)});
  }
  f.row({kDot, kDot, kDot, kDot});
  return f.node();
}

GraphNode box_sample(bool vertical) {
  GraphFixture f("BoxPlot", "BoxPhnt", "Prop Score");
  f.label("Box Plots of the Distributions");
  f.num("YVal").text("Response", kLabelWidth).num("XVal").num("XFrq").num("XWgt");
  f.dyn("_ETitle", std::string("Distribution of Prop Score")).dyn("_Vertical", vertical ? 1 : 0);
  f.dyn("_YMax", vertical ? 3.5 : 3.9).dyn("_YLabel", std::string("Observations")).dyn("_YEnd", 3.0);
  f.dyn("_XLabel", std::string("Propensity Score")).dyn("_XMin", 0.0).dyn("_XMax", 1.0);
  tick_list(f, "_YTicks", {"All", "Region", "Matched"}).dyn("_YMin", 0.5);
  for (int k = 1; k <= 3; ++k) {
    for (bool treated : {true, false}) {
      for (const Unit &u : study()) {
        if (u.treated != treated || !groups()[k - 1].in(u)) continue;
        // The arms sit on either side of the tick: for k = 2 treated units are at 2.15 and
        // controls at 1.85. Frequency and weight are 1, so each unit counts once.
        f.row({k + (treated ? 0.15 : -0.15), padded(treated ? kTrt : kCtl, kLabelWidth), u.ps, 1.0, 1.0});
      }
    }
  }
  return f.node();
}

// The argument sets only the axis limits and ticks; rows of every stratum are still sent. With
// shown = 3 the axis ends at 3.9 while stratum 5 has rows at 4.85 and 5.15.
GraphNode strata_box_sample(int shown) {
  GraphFixture f("StrataBoxPlot", "StrataBoxPhnt", "age");
  f.label("Box Plots within Strata");
  f.num("YVal").text("Response", kLabelWidth).num("XVal").num("XFrq").num("XWgt");
  f.dyn("_ETitle", std::string("Distribution of age within Strata")).dyn("_Vertical", 0);
  f.dyn("_YMax", shown + 0.9).dyn("_YLabel", std::string("Stratum")).dyn("_YEnd", double(shown));
  f.dyn("_XLabel", std::string("age")).dyn("_XMin", 5.0).dyn("_XMax", 50.0);
  tick_list(f, "_YTicks", strata_ticks(shown)).dyn("_YMin", 0.5);
  for (const Unit &u : study()) {
    if (u.stratum < 1) continue;
    f.row({u.stratum + (u.treated ? 0.15 : -0.15), padded(u.treated ? kTrt : kCtl, kLabelWidth), u.age, 1.0, 1.0});
  }
  return f.node();
}

GraphNode bar_sample(bool frequencies) {
  GraphFixture f("BarChart", "BarPhnt", "married");
  f.label("Bar Charts of CLASS Covariates");
  f.num("XVal0").num("YVal0").num("XVal1").num("YVal1").text("Response", 3).num("RIndex");
  f.dyn("_ETitle", std::string(frequencies ? "Frequencies of married" : "Proportions of married"));
  f.dyn("_XLabel", std::string(frequencies ? "Frequency of married Levels" : "Proportion of married Levels"));
  f.dyn("_Vertical", 0).dyn("_YMax", 3.8).dyn("_YLabel", std::string("Observations")).dyn("_YEnd", 3.0);
  // The frequency limit of 96 leaves room above the longest possible bar, the 80 controls.
  f.dyn("_XControl", kCtl).dyn("_XTreated", kTrt).dyn("_XMin", 0.0).dyn("_XMax", frequencies ? 96.0 : 1.09);
  tick_list(f, "_YTicks", {"All", "Region", "Matched"}).dyn("_YMin", 0.8);
  for (int k = 1; k <= 3; ++k) {
    double n[2] = {0, 0}, yes[2] = {0, 0};
    for (const Unit &u : study()) {
      if (!groups()[k - 1].in(u)) continue;
      n[u.treated] += 1;
      // The study has no marital status, so an age divisible by 3 stands for "Yes". Ages are
      // rounded to whole numbers, which makes the comparison with 0 exact. The bool index puts
      // controls in slot 0 and treated in slot 1.
      yes[u.treated] += std::fmod(u.age, 3) == 0 ? 1 : 0;
    }
    const double pc = yes[0] / n[0], pt = yes[1] / n[1];
    // Multiplying by the arm's size turns proportions back into counts: 12 of 30 is 0.4, and 0.4 *
    // 30 and 0.6 * 30 give bars of 12 and 18.
    const double sc = frequencies ? n[0] : 1, st = frequencies ? n[1] : 1;
    // Controls fill the first pair of value columns and treated units the second, with the other
    // pair missing. The Yes and No rows of an arm share one position and add up to its whole.
    f.row({k - 0.15, pc * sc, kDot, kDot, padded("Yes", 3), 2.0});
    f.row({k - 0.15, (1 - pc) * sc, kDot, kDot, padded("No", 3), 1.0});
    f.row({kDot, kDot, k + 0.15, pt * st, padded("Yes", 3), 2.0});
    f.row({kDot, kDot, k + 0.15, (1 - pt) * st, padded("No", 3), 1.0});
  }
  return f.node();
}

GraphNode strata_bar_sample() {
  const int s = nstrata();
  GraphFixture f("StrataBarChart", "StrataBarPhnt", "married");
  f.label("Bar Charts within Strata");
  f.num("XVal0").num("YVal0").num("XVal1").num("YVal1").text("Response", 3).num("RIndex");
  f.dyn("_ETitle", std::string("Proportions of married within Strata"));
  f.dyn("_XLabel", std::string("Proportion of married Levels"));
  f.dyn("_Vertical", 1).dyn("_YMax", s + 0.2).dyn("_YLabel", std::string("Stratum")).dyn("_YEnd", double(s));
  f.dyn("_XControl", kCtl).dyn("_XTreated", kTrt).dyn("_XMin", 0.0).dyn("_XMax", 1.09);
  tick_list(f, "_YTicks", strata_ticks(s)).dyn("_YMin", 0.8);
  for (int k = 1; k <= s; ++k) {
    double n[2] = {0, 0}, yes[2] = {0, 0};
    for (const Unit &u : study()) {
      if (u.stratum != k) continue;
      n[u.treated] += 1;
      yes[u.treated] += std::fmod(u.age, 3) == 0 ? 1 : 0;
    }
    // A stratum may hold no unit of one arm. Its proportion is then missing instead of 0 / 0, and
    // the No rows below test for that before taking the complement.
    const double pc = n[0] > 0 ? yes[0] / n[0] : kDot, pt = n[1] > 0 ? yes[1] / n[1] : kDot;
    f.row({k - 0.15, pc, kDot, kDot, padded("Yes", 3), 2.0});
    f.row({k - 0.15, is_missing(pc) ? kDot : 1 - pc, kDot, kDot, padded("No", 3), 1.0});
    f.row({kDot, kDot, k + 0.15, pt, padded("Yes", 3), 2.0});
    f.row({kDot, kDot, k + 0.15, is_missing(pt) ? kDot : 1 - pt, padded("No", 3), 1.0});
  }
  return f.node();
}

namespace {

// The rows of the CDF data objects: per category the treated and control curves, then the bands.
struct CdfCategory {
  std::string text;
  // Points into study(). The order is needed because cdf_rows accumulates steps from left to
  // right.
  std::vector<const Unit *> units;  // sorted by score
};

// Writes all curves first, then all bands, into the same eight columns: curve rows leave the four
// limits missing, band rows leave YVal missing.
void cdf_rows(GraphFixture &f, const std::vector<CdfCategory> &cats, double lo, double hi) {
  auto row = [&](const std::string &cat, const std::string &trt, double x, double y, double t0, double t1, double c0,
                 double c1) {
    f.row({padded(cat, 32), padded(trt, 32), x, y, t0, t1, c0, c1});
  };
  for (const CdfCategory &c : cats) {
    for (bool treated : {true, false}) {
      const std::string &trt = treated ? kTrt : kCtl;
      double total = 0, y = 0;
      for (const Unit *u : c.units) total += u->treated == treated;
      row(c.text, trt, lo, 0, kDot, kDot, kDot, kDot);
      for (const Unit *u : c.units) {
        if (u->treated != treated) continue;
        // Each unit adds an equal share in percent: with 40 treated units a step is 2.5. An arm
        // without units never reaches the division, yet still gets its rows at lo and hi.
        y += 100 / total;
        row(c.text, trt, u->ps, y, kDot, kDot, kDot, kDot);
      }
      // Ends the curve at exactly 100, whatever rounding the sum has gathered. The all-missing row
      // after it separates this curve from the next.
      row(c.text, trt, hi, 100, kDot, kDot, kDot, kDot);
      row(c.text, trt, kDot, kDot, kDot, kDot, kDot, kDot);
    }
  }
  for (const CdfCategory &c : cats) {
    double nt = 0, nc = 0, t = 0, cc = 0;
    for (const Unit *u : c.units) (u->treated ? nt : nc) += 1;
    double b[4] = {kDot, kDot, kDot, kDot};
    for (const Unit *u : c.units) {
      // One row before and one after the update, both at the same score, make the band edges
      // vertical steps. For the first unit the earlier row is still all missing.
      row(c.text, kCtl, u->ps, kDot, b[0], b[1], b[2], b[3]);
      (u->treated ? t : cc) += u->treated ? 100 / nt : 100 / nc;
      // Only the band of the higher curve has height; the other collapses onto the lower curve.
      // With treated at 50 and control at 20, T spans 20 to 50 and C is 20 to 20; swapped, T is 20
      // to 20 and C spans 20 to 50.
      if (t > cc) {
        b[0] = cc, b[1] = t, b[2] = cc, b[3] = cc;
      } else {
        b[0] = t, b[1] = t, b[2] = t, b[3] = cc;
      }
      row(c.text, kCtl, u->ps, kDot, b[0], b[1], b[2], b[3]);
    }
    row(c.text, kCtl, kDot, kDot, kDot, kDot, kDot, kDot);
  }
}

GraphFixture cdf_fixture(const char *graph, const char *data, const char *first, int nrow, int panel, size_t ncats,
                         const std::string &suffix) {
  GraphFixture f(graph, data, "Prop Score" + suffix);
  f.text(first, 32).text("Treatment", 32);
  for (const char *c : {"XVal", "YVal", "TMin", "TMax", "CMin", "CMax"}) f.num(c);
  f.dyn("_ETitle", std::string("Cumulative Distribution of Prop Score"));
  f.dyn("_DesignWidth", std::string("defaultdesignheight")).dyn("_NRow", nrow).dyn("_NCol", 1);
  f.dyn("_XLabel", std::string("Propensity Score")).dyn("_XMin", 0.0).dyn("_XMax", 1.0);
  // The panel number is sent only when the categories overflow one panel, as the four sample
  // groups do with three rows.
  if (ncats > static_cast<size_t>(nrow)) f.render_dyn("_PanelNum", panel);
  return f;
}

std::vector<const Unit *> sorted_units(const std::function<bool(const Unit &)> &in) {
  std::vector<const Unit *> v;
  for (const Unit &u : study()) {
    // The loop variable must stay a reference, or this would store the address of a temporary
    // copy.
    if (in(u)) v.push_back(&u);
  }
  // Units with equal scores keep their study order, so the rows come out the same in each run.
  std::stable_sort(v.begin(), v.end(), [](const Unit *a, const Unit *b) { return a->ps < b->ps; });
  return v;
}

}  // namespace

// Rows of all four groups are sent whichever panel is asked for; the argument changes only the
// title suffix and _PanelNum.
GraphNode cdf_sample(int panel) {
  std::vector<CdfCategory> cats;
  for (const Group &g : groups()) cats.push_back({g.legend, sorted_units(g.in)});
  GraphFixture f = cdf_fixture("CDFPlot", "CDFPhnt", "Obs", 3, panel, cats.size(), " Panel " + std::to_string(panel));
  f.label("Cumulative Distribution Plots");
  cdf_rows(f, cats, 0.0, 1.0);
  return f.node();
}

GraphNode strata_cdf_sample(int panel) {
  std::vector<CdfCategory> cats;
  for (int k = 1; k <= nstrata(); ++k) {
    cats.push_back({"Stratum " + std::to_string(k), sorted_units([k](const Unit &u) { return u.stratum == k; })});
  }
  GraphFixture f = cdf_fixture("StrataCDFPlot", "StrataCdfPhnt", "Stratum", 3, panel, cats.size(),
                               " Panel " + std::to_string(panel));
  f.label("Cumulative Distribution Plots within Strata");
  cdf_rows(f, cats, 0.0, 1.0);
  return f.node();
}

GraphNode cloud_sample() {
  GraphFixture f("CloudPlot", "CloudPhnt", "Prop Score");
  f.label("Cloud Plots of Observed Values");
  f.num("XVal").num("YVal1").num("YVal2").num("YVal3").text("Response", kLabelWidth);
  f.dyn("_ETitle", std::string("Observed Values of Prop Score")).dyn("_Vertical", 0);
  f.dyn("_XMin", 0.0).dyn("_XMax", 1.0);
  tick_list(f, "_YTicks", {"Control", "Treated"});
  f.dyn("_XLabel", std::string("Observations")).dyn("_YLabel", std::string("Propensity Score")).dyn("_Match", 1);
  for (bool treated : {true, false}) {
    for (const Unit &u : study()) {
      if (u.treated != treated) continue;
      // The status selects which of the three value columns holds the score, so each row has
      // exactly one value.
      const double v[3] = {u.status == 0 ? u.ps : kDot, u.status == 1 ? u.ps : kDot, u.status == 2 ? u.ps : kDot};
      f.row({treated ? 4.0 : 2.0, v[0], v[1], v[2], padded(treated ? kTrt : kCtl, kLabelWidth)});
    }
  }
  return f.node();
}

GraphNode strata_cloud_sample() {
  const int s = nstrata();
  GraphFixture f("StrataCloudPlot", "StrataCloudPhnt", "age");
  f.label("Cloud Plots within Strata");
  f.num("XVal").num("YVal1").num("YVal2");
  f.dyn("_ETitle", std::string("Observed Values of age within Strata")).dyn("_Vertical", 1);
  f.dyn("_YMin", 0.0).dyn("_YMax", s + 1.0).dyn("_Cont", 1).dyn("_XMin", 5.0).dyn("_XMax", 50.0);
  tick_list(f, "_YTicks", strata_ticks(s));
  f.dyn("_XLabel", std::string("Stratum")).dyn("_YLabel", std::string("age")).dyn("_YEnd", double(s));
  for (const Unit &u : study()) {
    if (u.stratum < 1) continue;
    // There is no Response column here: the arm shows only in which value column is filled, the
    // first for treated, the second for controls.
    f.row({double(u.stratum), u.treated ? u.age : kDot, u.treated ? kDot : u.age});
  }
  return f.node();
}

GraphNode weight_cloud_sample() {
  double n_trt = 0, wmax = 0;
  for (const Unit &u : study()) {
    n_trt += u.treated;
    wmax = std::max(wmax, u.weight);
  }
  const double p = n_trt / static_cast<double>(study().size());
  GraphFixture f("WgtCloudPlot", "WgtCloudPhnt", "Distribution of Weights");
  f.label("Distribution of Weights");
  f.num("XVal").num("YVal1").num("YVal2").text("Response", kLabelWidth);
  f.dyn("_ETitle", std::string("Distribution of Weights")).dyn("_Vertical", 1);
  // With 40 of 120 units treated p is 1/3, so the references are 30 for treated and 15 for
  // controls. The axis maximum below takes in both as well as the largest weight.
  f.dyn("_AttWgt", 0).dyn("_AteWgt", 1).dyn("_StabWgt", 0).dyn("_TrtWgtRef", 10 / p).dyn("_CntlWgtRef", 10 / (1 - p));
  f.dyn("_XMin", 0.0).dyn("_XMax", std::max({wmax, 10 / p, 10 / (1 - p)}));
  tick_list(f, "_YTicks", {"Control", "Treated"});
  f.dyn("_XLabel", std::string("Observations")).dyn("_YLabel", std::string("ATE Weight"));
  for (bool treated : {true, false}) {
    for (const Unit &u : study()) {
      if (u.treated != treated) continue;
      // Units outside the region go into the first value column, and those inside, matched or not,
      // into the second.
      f.row({treated ? 4.0 : 2.0, u.status == 0 ? u.weight : kDot, u.status == 0 ? kDot : u.weight,
             padded(treated ? kTrt : kCtl, kLabelWidth)});
    }
  }
  return f.node();
}

}  // namespace zuv::graphics::test
