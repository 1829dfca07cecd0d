// Cumulative distribution plots: the empirical distribution of a variable among treated and
// control units as step curves, with the band between them that shows which group is ahead,
// per sample group (CDFPlot) or per stratum (StrataCDFPlot), drawn in panels of up to three.
#include "report/plot_cdf.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "base/keys.h"
#include "base/services.h"
#include "base/text.h"
#include "host/files.h"
#include "host/missing.h"
#include "report/plotparts.h"
#include "report/plotsend.h"
#include "report/plotsort.h"
#include "report/plotunits.h"
#include "state/codes.h"

namespace {

using namespace qrn_plot;

enum : int32_t { kXVal = 0, kYVal = 1, kTMin = 2, kTMax = 3, kCMin = 4, kCMax = 5 };

using family = titled_family;
constexpr family kCdf{txt_cdf_plots, txt_cdf_plots_label, txt_cumulative_distribution_of, "CDFPhnt", "CDFPlot", false};
constexpr family kStrataCdf{txt_strata_cdf_plots,
                            txt_strata_cdf_plots_label,
                            txt_strata_cumulative_distribution_of,
                            "StrataCdfPhnt",
                            "StrataCDFPlot",
                            true};

void define(const qrn_plotrecs *rec, const family &f, const plotted &v, int32_t per_panel) {
  void *d = create(rec->output, f.data);
  (f.strata ? rec->output->plots.stratacdf : rec->output->plots.cdf) = d;
  set_desc(rec->output, v);
  const bool vertical = rec->graphs->orient == 2;
  dyn_text(d, "_ETitle", title(f.title, v.name, v.namelen));
  dyn_text(d, "_DesignWidth", qvstr(vertical ? "defaultdesignwidth" : "defaultdesignheight", -1));
  dyn_number(d, "_NRow", vertical ? 1 : per_panel);
  dyn_number(d, "_NCol", vertical ? per_panel : 1);
  dyn_text(d, "_XLabel", qvstr(v.label, std::min(v.labellen, 40)));
  // The per-stratum axis spans the units in strata; the curves still end at the group's limits.
  dyn_number(d, "_XMin", f.strata ? rec->vec->samp.str_vec[0][v.slot] : rec->vec->samp.axis_lo1[v.slot]);
  dyn_number(d, "_XMax", f.strata ? rec->vec->samp.str_vec[1][v.slot] : rec->vec->samp.axis_hi1[v.slot]);
  qrn_charslots &c = rec->output->charslots;
  if (f.strata) {
    column_text(rec->output, d, "Stratum", c.row_stratum, c.wid_stratum);
  } else {
    column_text(rec->output, d, "Obs", c.row_cdfobs, c.wid_cdfobs);
  }
  column_text(rec->output, d, "Treatment", c.row_treat, c.wid_treat);
  double *r = rec->output->rowslots;
  for (const auto &[name, slot] : {std::pair{"XVal", kXVal},
                                   {"YVal", kYVal},
                                   {"TMin", kTMin},
                                   {"TMax", kTMax},
                                   {"CMin", kCMin},
                                   {"CMax", kCMax}}) {
    column_num(rec->output, d, name, &r[slot]);
  }
  end_defs(d);
}

// A sample group of the curves: its label, the status a unit must pass, and the share of a
// unit in its treatment group's curve.
struct sample {
  int32_t label;
  double floor;  // negative: every unit
  double (*share)(const qrn_plotrecs *, const unit &, bool treated);
};

double share_of(double amount, double total) { return amount * 100 / total; }
// The weighted curves share the weight times FREQ, so that a FREQ statement does not stop them
// short of 100.
double all_share(const qrn_plotrecs *rec, const unit &u, bool t) {
  const qrn_sampblock &b = rec->vec->samp.sample[0];
  return share_of(u.freq, t ? b.n_trt : b.n_ctl);
}
double region_share(const qrn_plotrecs *rec, const unit &u, bool t) {
  const qrn_sampblock &b = rec->vec->samp.sample[1];
  return share_of(u.freq, t ? b.n_trt : b.n_ctl);
}
double matched_share(const qrn_plotrecs *rec, const unit &u, bool t) {
  const qrn_sampblock &b = rec->vec->samp.sample[2];
  return share_of(u.freq, t ? b.n_trt : b.n_ctl);
}
double weighted_share(const qrn_plotrecs *rec, const unit &u, bool t) {
  const qrn_sampblock &b = rec->vec->samp.sample[3];
  return weighted_weight(rec->weights, u) * u.freq * (100 / (t ? b.w_trt : b.w_ctl));
}
double matchwgt_share(const qrn_plotrecs *rec, const unit &u, bool t) {
  const qrn_sampblock &b = rec->vec->samp.sample[3];
  const double m = rec->weights->wgtcode == qrn_wgt_matchate ? u.matchate : u.matchwgt;
  return m * u.freq * (100 / (t ? b.w_trt : b.w_ctl));
}

int32_t samples(const qrn_plotrecs *rec, sample *out) {
  const qrn_plotprep &g = rec->group->plotprep;
  int32_t n = 0;
  out[n++] = {txt_all_obs, -1, all_share};
  if (g.grp_region) out[n++] = {txt_region_obs, 0.1, region_share};
  if (g.grp_weighted) out[n++] = {txt_weighted_obs, 0.1, weighted_share};
  if (g.grp_matched) out[n++] = {txt_matched_obs, 1.1, matched_share};
  if (g.grp_matchwgt) out[n++] = {txt_weighted_matched_obs, 1.1, matchwgt_share};
  return n;
}

bool passes(const sample &g, const unit &u) { return g.floor < 0 || u.status > g.floor; }

// A unit as the sorted work file of the curves and the band holds it: the slots the samples'
// filters and shares read, the weights already chosen by the weight kind, and the score, by
// which the split ordered the treated and control files. The file is sorted by the plotted value;
// ties keep the order of QRNVOUT, which the band reads, and are put in the order of the split
// for the curves, so that each curve takes its units in the order a sort of its own file by
// value gives them.
struct sorted_unit {
  double value, freq, status, treat;
  double weighted;  // the unit's weight in the Weighted sample
  double matched;   // and in the Matched-weighted curves
  double ps;
};
constexpr uint32_t kSortedUnitLength = sizeof(sorted_unit);

sorted_unit sorted_of(const qrn_plotrecs *rec, const unit &u) {
  const double matched = rec->weights->wgtcode == qrn_wgt_matchate ? u.matchate : u.matchwgt;
  return {u.value, u.freq, u.status, u.treat, weighted_weight(rec->weights, u), matched, u.ps};
}

// The unit back as the shares read it: every weight of the Weighted sample's kind is the one
// chosen, and so is every matched weight.
unit unit_of(const uint8_t *record) {
  sorted_unit s;
  std::memcpy(&s, record, sizeof s);
  return unit{s.value, s.freq, s.status, s.weighted, s.weighted, s.weighted, s.matched, s.matched, s.treat, 0, s.ps};
}

bool same_key(const sorted_unit &a, const sorted_unit &b) { return zkeycmp(&a, &b, -1, 0) == 0; }
bool score_before(const sorted_unit &a, const sorted_unit &b) {
  return zkeycmp(&a, &b, -1, offsetof(sorted_unit, ps)) < 0;
}

// Where the units of the curves come from in `file`, sorted by value: each run of one value
// ordered by score as the split ordered them (ties in score keep the file's order). Null when
// no unit moves, or when the file cannot be read or the memory had (*failed then).
int32_t *split_order(const qrn_plotrecs *rec, void *file, int32_t n, bool *failed) {
  *failed = false;
  sorted_unit last{};
  bool moves = false;
  int32_t index = 0;
  const bool read = walk_records(rec->run, file, kSortedUnitLength, n, [&](const uint8_t *record) {
    sorted_unit u;
    std::memcpy(&u, record, sizeof u);
    moves = moves || (index++ > 0 && same_key(last, u) && score_before(u, last));
    last = u;
  });
  if (!read || !moves) {
    *failed = !read;
    return nullptr;
  }
  zpool *pool = rec->run->pool2;
  auto *from = static_cast<int32_t *>(pool->alloc(pool, int64_t{n} * 4, 0));
  auto *scores = static_cast<double *>(pool->alloc(pool, int64_t{n} * 8, 0));
  if (from == nullptr || scores == nullptr) {
    qvnomem(static_cast<int32_t>(std::min<int64_t>(int64_t{n} * (from == nullptr ? 4 : 8), INT32_MAX)));
    for (void *p : {static_cast<void *>(from), static_cast<void *>(scores)}) {
      if (p != nullptr) pool->free(pool, p, -1, 0);
    }
    *failed = true;
    return nullptr;
  }
  const auto by_score = [&](int32_t x, int32_t y) { return zkeycmp(&scores[x], &scores[y], -1, 0) < 0; };
  int32_t first = 0;
  index = 0;
  walk_records(rec->run, file, kSortedUnitLength, n, [&](const uint8_t *record) {
    sorted_unit u;
    std::memcpy(&u, record, sizeof u);
    if (index > 0 && !same_key(last, u)) {
      std::stable_sort(from + first, from + index, by_score);
      first = index;
    }
    from[index] = index;
    scores[index++] = u.ps;
    last = u;
  });
  std::stable_sort(from + first, from + index, by_score);
  pool->free(pool, scores, -1, 0);
  return from;
}

// The inverse order of `from`, in place: place from[i] takes i.
void invert(int32_t *from, int32_t n) {
  // Each cycle is walked once; a place done is marked by its complement.
  for (int32_t i = 0; i < n; ++i) {
    if (from[i] < 0) continue;
    int32_t place = i, next = from[i];
    while (next != i) {
      const int32_t after = from[next];
      from[next] = ~place;
      place = next;
      next = after;
    }
    from[i] = ~place;
  }
  for (int32_t i = 0; i < n; ++i) from[i] = ~from[i];
}

void set_obs(const qrn_plotrecs *rec, int32_t label) {
  int32_t length = 0;
  const char *text = msg_text(label, &length);
  put_text(rec->output->charslots.row_cdfobs, sizeof rec->output->charslots.row_cdfobs, text, length);
}

void set_treat(const qrn_plotrecs *rec, bool treated) {
  const qrn_lblbuf &l = rec->input->labels[treated ? 0 : 1];
  put_text(rec->output->charslots.row_treat, sizeof rec->output->charslots.row_treat, l.text, l.len);
}

void point(const qrn_plotrecs *rec, void *d, double x, double y) {
  rec->output->rowslots[kXVal] = x;
  rec->output->rowslots[kYVal] = y;
  row(rec->output, d);
}

// The band values after a unit: the treated lead over [C, T] or the control lead over [T, C].
void band(double *r, double t, double c) {
  if (t > c) {
    r[kTMin] = c, r[kTMax] = t, r[kCMin] = c, r[kCMax] = c;
  } else {
    r[kTMin] = t, r[kTMax] = t, r[kCMin] = t, r[kCMax] = c;
  }
}

int32_t panel_count(int32_t categories, int32_t per_panel) {
  if (categories <= 0) return 0;
  return per_panel >= 1 ? (categories + per_panel - 1) / per_panel : categories;
}

// One render per panel of `per_panel` categories; the description names the panel when
// there is more than one.
void panels(const qrn_plotrecs *rec, const family &f, const plotted &v, void *graph, int32_t categories,
            int32_t per_panel) {
  void *label = qvstrmsg(kCat, f.group_label);
  const int32_t count = panel_count(categories, per_panel);
  for (int32_t panel = 1; panel <= count; ++panel) {
    void *desc = desc_string(rec->output);
    if (per_panel != categories) {
      char text[8];
      std::memset(text, ' ', sizeof text);
      const int32_t n = qvmsgfmt(text, sizeof text, kCat, txt_panel, panel);
      std::string d(v.name, static_cast<size_t>(v.namelen));
      d += ' ';
      d.append(text, zlenblank(text, static_cast<uint64_t>(std::clamp(n, 0, 8))));
      desc = qvstr(d.data(), static_cast<int32_t>(d.size()));
    }
    render(rec->output, f.graph, label, desc, graph, panel);
  }
}

// A failed sort ends the rows and unbinds, so that the group can be closed.
int32_t sort_failed(const qrn_plotrecs *rec, void *d) {
  finish(rec->output, d);
  return 1;
}

// A unit in a stratum as the sorted work file of the per-stratum curves and band holds it.
struct stratum_unit {
  double stratum, value, freq, treat;
};
constexpr uint32_t kStratumUnitLength = sizeof(stratum_unit);

// Per stratum k, the FREQ totals of its treated and control units.
struct stratum_totals {
  std::map<int64_t, double> trt, ctl;
};

void set_stratum(const qrn_plotrecs *rec, int64_t k) {
  char *slot = rec->output->charslots.row_stratum;
  std::memset(slot, ' ', sizeof rec->output->charslots.row_stratum);
  qvmsgfmt(slot, sizeof rec->output->charslots.row_stratum, kCat, txt_stratum_number, static_cast<int32_t>(k));
}

// The family's graphs; 1 when a sort failed, after the group is closed.
int32_t each_cdf(const qrn_plotrecs *rec, qrn_group *strata_group, const family &f,
                 void (*data)(const qrn_plotrecs *, int32_t), int32_t (*rows)(const qrn_plotrecs *, int32_t)) {
  open_family(rec->output, f.group_name, f.group_label);
  rec->output->charslots.wid_resp = resp_width(rec->input);
  if (f.strata) warn_strata_shown(strata_group, rec->run);
  const auto one = [&](int32_t p) {
    data(rec, p);
    return rows(rec, p);
  };
  int32_t failed = 0;
  if (rec->graphs->cdfps > 0) failed = one(rec->balance->ncontdisp);
  if (failed == 0 && rec->graphs->cdflps) failed = one(rec->balance->ncontdisp + 1);
  for (int32_t j = 0; failed == 0 && j < rec->balance->ncontdisp; ++j) {
    if (rec->graphs->cdfvars != nullptr && rec->graphs->cdfvars[j] &&
        !(rec->group->assess_drop != nullptr && rec->group->assess_drop[j]))
      failed = one(j);
  }
  // Each variable writes its units over the last one's, in the same pages; they go with the family.
  qvufreset(rec->work->uf[qrn_uf_tmstr], qvuf_empty);
  close_family(rec->output);
  return failed;
}

}  // namespace

extern "C" {

void qrn_plot_cdf_data(const qrn_plotrecs *rec, int32_t p) {
  define(rec, kCdf, plotted_at(rec->input, rec->balance, rec->vec, p), rec->group->plotprep.grp_count3);
}

void qrn_plot_strata_cdf_data(const qrn_plotrecs *rec, int32_t p) {
  define(rec, kStrataCdf, plotted_at(rec->input, rec->balance, rec->vec, p), rec->group->plotprep.grp_nstrata3);
}

int32_t qrn_plot_cdf_rows(const qrn_plotrecs *rec, int32_t p) {
  const plotted v = plotted_at(rec->input, rec->balance, rec->vec, p);
  void *d = rec->output->plots.cdf;
  void *graph = bind(rec->output, d, kCdf.data);
  const double lo = rec->vec->samp.axis_lo1[v.slot], hi = rec->vec->samp.axis_hi1[v.slot];
  // Every unit once, sorted by the plotted value where it lies: the band's order, and with the
  // runs of one value put in the split's order, each curve's.
  void *units = rec->work->uf[qrn_uf_tmstr];
  const int32_t nall = rec->group->nused;
  const zsortfld key = slot_key(offsetof(sorted_unit, value));
  sorted_unit buffer{};
  const bool sorted = write_records(rec->run, units, kSortedUnitLength,
                                    [&](const record_put &put) {
                                      walk_vout(rec->work, rec->group, v.slot, [&](const unit &u) {
                                        const sorted_unit s = sorted_of(rec, u);
                                        put(&s);
                                      });
                                    }) &&
                      sort_in_place(rec->run, units, kSortedUnitLength, nall, &buffer, &key, 1);
  bool failed = !sorted;
  int32_t *from = nullptr;
  if (!failed && rec->group->splitbyscore) from = split_order(rec, units, nall, &failed);
  if (!failed && from != nullptr) failed = !arrange(rec->run, units, kSortedUnitLength, nall, from);
  const auto give_up = [&] {
    if (from != nullptr) rec->run->pool2->free(rec->run->pool2, from, -1, 0);
    return sort_failed(rec, d);
  };
  if (failed) return give_up();
  const auto each_sorted = [&](const auto &each) {
    walk_records(rec->run, units, kSortedUnitLength, nall, [&](const uint8_t *record) { each(unit_of(record)); });
  };

  sample groups[5];
  const int32_t ngroups = samples(rec, groups);
  double *r = rec->output->rowslots;
  for (int32_t i = 0; i < ngroups; ++i) {
    const sample &g = groups[i];
    set_obs(rec, g.label);
    for (const bool treated : {true, false}) {
      set_treat(rec, treated);
      clear_slots(rec->output);
      point(rec, d, lo, 0);
      each_sorted([&](const unit &u) {
        if ((u.treat >= 0.5) != treated || !passes(g, u)) return;
        point(rec, d, u.value, r[kYVal] + g.share(rec, u, treated));
      });
      point(rec, d, hi, 100);
      point(rec, d, standard_missing(), standard_missing());
    }
  }
  // The band's order again.
  if (from != nullptr) {
    invert(from, nall);
    if (!arrange(rec->run, units, kSortedUnitLength, nall, from)) return give_up();
    rec->run->pool2->free(rec->run->pool2, from, -1, 0);
    from = nullptr;
  }
  for (int32_t i = 0; i < ngroups; ++i) {
    const sample &g = groups[i];
    set_obs(rec, g.label);
    clear_slots(rec->output);
    double tsum = 0, csum = 0;
    each_sorted([&](const unit &u) {
      if (!passes(g, u)) return;
      r[kXVal] = u.value;
      row(rec->output, d);
      const bool treated = u.treat >= 0.5;
      (treated ? tsum : csum) += g.share(rec, u, treated);
      band(r, tsum, csum);
      row(rec->output, d);
    });
    clear_slots(rec->output);
    row(rec->output, d);
  }
  finish(rec->output, d);
  panels(rec, kCdf, v, graph, rec->group->plotprep.grp_count, rec->group->plotprep.grp_count3);
  return 0;
}

int32_t qrn_plot_strata_cdf_rows(const qrn_plotrecs *rec, int32_t p) {
  const plotted v = plotted_at(rec->input, rec->balance, rec->vec, p);
  void *d = rec->output->plots.stratacdf;
  void *graph = bind(rec->output, d, kStrataCdf.data);
  const double lo = rec->vec->samp.axis_lo1[v.slot], hi = rec->vec->samp.axis_hi1[v.slot];
  // The units in strata once, sorted by stratum and value where they lie: the band's order, and
  // each curve's, as ties keep the order of QRNVOUT.
  void *units = rec->work->uf[qrn_uf_tmstr];
  int32_t nall = 0;
  stratum_totals totals;
  const bool written = write_records(rec->run, units, kStratumUnitLength, [&](const record_put &put) {
    walk_vout(rec->work, rec->group, v.slot, [&](const unit &u) {
      if (!in_stratum(u.stratum)) return;
      const bool treated = u.treat >= 0.5;
      const stratum_unit s{u.stratum, u.value, u.freq, u.treat};
      put(&s);
      ++nall;
      (treated ? totals.trt : totals.ctl)[static_cast<int64_t>(u.stratum)] += u.freq;
    });
  });
  const zsortfld keys[2] = {slot_key(offsetof(stratum_unit, stratum)), slot_key(offsetof(stratum_unit, value))};
  stratum_unit buffer{};
  if (!written || !sort_in_place(rec->run, units, kStratumUnitLength, nall, &buffer, keys, 2))
    return sort_failed(rec, d);
  const auto each_sorted = [&](const auto &each) {
    walk_records(rec->run, units, kStratumUnitLength, nall, [&](const uint8_t *record) {
      stratum_unit s;
      std::memcpy(&s, record, sizeof s);
      each(s);
    });
  };

  double *r = rec->output->rowslots;
  for (const bool treated : {true, false}) {
    set_treat(rec, treated);
    std::memset(rec->output->charslots.row_stratum, ' ', sizeof rec->output->charslots.row_stratum);
    clear_slots(rec->output);
    int64_t open = 0;
    const auto &total = treated ? totals.trt : totals.ctl;
    each_sorted([&](const stratum_unit &u) {
      if ((u.treat >= 0.5) != treated) return;
      const int64_t k = static_cast<int64_t>(u.stratum);
      if (k != open) {
        if (open != 0) point(rec, d, hi, 100);
        open = k;
        set_stratum(rec, k);
        point(rec, d, lo, 0);
      }
      point(rec, d, u.value, r[kYVal] + share_of(u.freq, total.at(k)));
    });
    // An empty file sends no closing row.
    if (open != 0) point(rec, d, hi, 100);
    point(rec, d, standard_missing(), standard_missing());
  }

  clear_slots(rec->output);
  int64_t open = 0;
  double tsum = 0, csum = 0;
  const auto edge = [&](double x, double level) {
    r[kXVal] = x;
    r[kTMin] = r[kTMax] = r[kCMin] = r[kCMax] = level;
    row(rec->output, d);
  };
  each_sorted([&](const stratum_unit &u) {
    const int64_t k = static_cast<int64_t>(u.stratum);
    if (k != open) {
      if (open != 0) edge(hi, 100);
      open = k;
      set_stratum(rec, k);
      edge(lo, 0);
      tsum = csum = 0;
    }
    r[kXVal] = u.value;
    row(rec->output, d);
    const bool treated = u.treat >= 0.5;
    (treated ? tsum : csum) += share_of(u.freq, (treated ? totals.trt : totals.ctl).at(k));
    band(r, tsum, csum);
    row(rec->output, d);
  });
  if (open != 0) edge(hi, 100);
  clear_slots(rec->output);
  row(rec->output, d);
  finish(rec->output, d);
  panels(rec, kStrataCdf, v, graph, rec->group->plotprep.grp_nstrata, rec->group->plotprep.grp_nstrata3);
  return 0;
}

int32_t qrn_plot_cdf(const qrn_input *input, const qrn_balance *balance, const qrn_weights *weights,
                     const qrn_graphs *graphs, const qrn_statvec *vec, const qrn_group *group, qrn_work *work,
                     qrn_output *output, qrn_run *run) {
  const qrn_plotrecs rec{input, balance, weights, graphs, vec, group, nullptr, work, output, run};
  return each_cdf(&rec, nullptr, kCdf, qrn_plot_cdf_data, qrn_plot_cdf_rows);
}

int32_t qrn_plot_cdf_count(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_group *group,
                           int32_t strata) {
  const qrn_plotprep &g = group->plotprep;
  const int32_t panels_each =
      strata ? panel_count(g.grp_nstrata, g.grp_nstrata3) : panel_count(g.grp_count, g.grp_count3);
  return panels_each * position_count(balance, group, graphs->cdfps, graphs->cdflps, graphs->cdfvars);
}

int32_t qrn_plot_strata_cdf(const qrn_input *input, const qrn_balance *balance, const qrn_weights *weights,
                            const qrn_graphs *graphs, const qrn_statvec *vec, qrn_group *group, qrn_work *work,
                            qrn_output *output, qrn_run *run) {
  const qrn_plotrecs rec{input, balance, weights, graphs, vec, group, nullptr, work, output, run};
  return each_cdf(&rec, group, kStrataCdf, qrn_plot_strata_cdf_data, qrn_plot_strata_cdf_rows);
}

}  // extern "C"
