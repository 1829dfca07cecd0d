// Plot preparation of a BY group: the quoted names of the standardized-difference plot, the
// sample groups the distribution plots show with their three label variants, and the quoted
// labels of the groups for the box and bar plots.
#include "report/plotprep.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/objmsg.h"
#include "base/services.h"
#include "report/classlabel.h"
#include "report/plotnames.h"
#include "report/plotsend.h"
#include "state/codes.h"
#include "state/inputvars.h"

namespace {

using qrn_plot::msg_text;
using qrn_plot::plot_name;

constexpr int32_t kMaxName = qrn_plot::kMaxPlotName;

// Label messages (variants A, B, C) of the sample groups.
struct group_labels {
  // Variant a is measured for the column width of the cumulative plots and b is quoted in the box
  // and bar list; all three are stored per group by add_group.
  int32_t a, b, c;
};
constexpr group_labels kAll{txt_all_obs, txt_all, txt_all_observations},
    kRegion{txt_region_obs, txt_region, txt_region_observations},
    kMatched{txt_matched_obs, txt_matched, txt_matched_observations},
    kWeighted{txt_weighted_obs, txt_weighted, txt_weighted_observations},
    kMatchWgt{txt_weighted_matched_obs, txt_weighted_matched, txt_weighted_matched_observations};

// Appends one quoted entry directly behind the one before, without a separator. Quotes inside the
// text are not escaped, so variable names and CLASS labels go through plot_name first. A negative
// length gives an empty pair of quotes.
void quoted(std::string &list, const char *text, int32_t length) {
  list += '\'';
  list.append(text, static_cast<size_t>(std::max(length, 0)));
  list += '\'';
}

// Builds the tick list of the standardized-difference plots. Its order (score, logit, usable
// covariates, two-level CLASS covariates) must match the order in which those plots number their
// positions, since names and markers are paired by place alone.
void name_list(const qrn_input *input, const qrn_balance *balance, qrn_group *group, qrn_run *run) {
  std::string list;
  int32_t length = 0;
  if (balance->psshown > 0) {
    const char *t = msg_text(txt_ps_row, &length);
    quoted(list, t, std::min(length, kMaxName));
  }
  if (balance->lpsshown) {
    const char *t = msg_text(txt_lps_row, &length);
    quoted(list, t, std::min(length, kMaxName));
  }
  bool changed = false;
  std::string name;
  auto add = [&](const char *text, int32_t textlen, int32_t max) {
    // plot_name stands before the || on purpose: the other way round, the call would be skipped
    // after the first replaced quote and the previous name would be listed again.
    changed = plot_name(text, textlen, &name, max) || changed;
    quoted(list, name.data(), static_cast<int32_t>(name.size()));
  };
  for (int32_t j = 0; j < balance->ncontdisp; ++j) {
    if (group->assess_drop != nullptr && group->assess_drop[j]) continue;
    const char *n = qrn_input_varname(input, balance->contdisplist[j], &length);
    add(n, length, kMaxName);
  }
  for (int32_t k = 0; k < balance->nclsdisp; ++k) {
    if (group->clsbin == nullptr || !group->clsbin[k]) continue;
    char label[qrn_class_label_max];
    // The label is written into the buffer while the arguments are evaluated, so add sees the
    // finished text and its length.
    add(label, qrn_class_label(input, balance, k, label, sizeof label), qrn_class_label_max);
  }
  // However many names were changed, the message is given once per call, and the status is raised
  // to 4 without lowering a higher one.
  if (changed) {
    qvmsg(kCat, msg_quote_in_name);
    run->status = zmax(run->status, 4);
  }
  group->plotprep.plot_namelist = qvstr(list.data(), static_cast<int32_t>(list.size()));
}

// Appends a sample group at the next free index of the three label arrays and raises its flag. All
// observations pass a null flag because that group is present in every case.
void add_group(qrn_plotprep &g, const group_labels &l, int32_t *flag) {
  const int32_t i = g.grp_count++;
  g.grp_lbl_a[i] = l.a, g.grp_lbl_b[i] = l.b, g.grp_lbl_c[i] = l.c;
  if (flag != nullptr) *flag = 1;
}

// Chooses the sample groups in plotting order, with All first. Strata take precedence over
// matching, and matching over plain weighting; nodetails keeps just one group beside All. Matching
// with weights and details gives four: All, Region, Matched and Weighted Matched.
void sample_groups(const qrn_matchopts *match, const qrn_weights *weights, const qrn_graphs *graphs, qrn_group *group) {
  qrn_plotprep &g = group->plotprep;
  const bool noweight = weights->wgtcode == qrn_wgt_none;
  add_group(g, kAll, nullptr);
  if (group->strata != 0) {
    add_group(g, kRegion, &g.grp_region);
  } else if (group->matching) {
    if (graphs->nodetails) {
      if (noweight) {
        add_group(g, kMatched, &g.grp_matched);
      } else {
        add_group(g, kMatchWgt, &g.grp_matchwgt);
      }
    } else {
      add_group(g, kRegion, &g.grp_region);
      add_group(g, kMatched, &g.grp_matched);
      if (!noweight) add_group(g, kMatchWgt, &g.grp_matchwgt);
    }
  } else if (match->matchgiven) {
    // Matching was requested but this group has none, so only the region is shown, even when
    // weights are in use.
    add_group(g, kRegion, &g.grp_region);
  } else if (graphs->nodetails) {
    if (noweight) {
      add_group(g, kRegion, &g.grp_region);
    } else {
      add_group(g, kWeighted, &g.grp_weighted);
    }
  } else {
    add_group(g, kRegion, &g.grp_region);
    if (!noweight) add_group(g, kWeighted, &g.grp_weighted);
  }
}

void cdf_labels(qrn_group *group, qrn_output *output) {
  qrn_plotprep &g = group->plotprep;
  // The capped count stands beside the full one: four groups give 3 here while grp_count stays 4.
  g.grp_count3 = std::min(g.grp_count, 3);
  int32_t widest = 0, length = 0;
  for (int32_t i = 0; i < g.grp_count; ++i) {
    msg_text(g.grp_lbl_a[i], &length);
    widest = std::max(widest, length);
  }
  // The column is as wide as the longest label, but never wider than the slot that holds it.
  output->charslots.wid_cdfobs = std::min(widest, static_cast<int32_t>(sizeof output->charslots.row_cdfobs));
  if (group->strata != 0) {
    char *slot = output->charslots.row_stratum;
    std::memset(slot, ' ', sizeof output->charslots.row_stratum);
    // The text is formatted with the highest stratum number, which has the most digits, so the
    // width returned also holds the lower ones.
    output->charslots.wid_stratum =
        qvmsgfmt(slot, sizeof output->charslots.row_stratum, kCat, txt_stratum_number, group->strata);
    g.grp_nstrata = group->strata;
    g.grp_nstrata3 = std::min(group->strata, 3);
  }
}

void group_list(qrn_group *group) {
  std::string list;
  int32_t length = 0;
  for (int32_t i = 0; i < group->plotprep.grp_count; ++i) {
    const char *t = msg_text(group->plotprep.grp_lbl_b[i], &length);
    quoted(list, t, length);
  }
  group->plotprep.plot_grouplist = qvstr(list.data(), static_cast<int32_t>(list.size()));
}

}  // namespace

// The name is cut before quotes are looked for and blanks trimmed, so a quote beyond the cut does
// not count and blanks left at its end go too. With max 8, mother's age becomes mother"s and
// returns true; with max 6 it becomes mother and returns false.
bool qrn_plot::plot_name(const char *name, int32_t length, std::string *out, int32_t max) {
  out->assign(name, static_cast<size_t>(std::clamp(length, 0, max)));
  const bool quote = out->find('\'') != std::string::npos;
  std::replace(out->begin(), out->end(), '\'', '"');
  while (!out->empty() && out->back() == ' ') out->pop_back();
  return quote;
}

extern "C" void qrn_plot_prep(const qrn_input *input, const qrn_matchopts *match, const qrn_balance *balance,
                              const qrn_weights *weights, const qrn_graphs *graphs, qrn_group *group,
                              qrn_output *output, qrn_run *run) {
  // Clears what the previous BY group left. add_group relies on the zero count and on flags that
  // start at 0.
  group->plotprep = qrn_plotprep{};
  if (graphs->plotstddiff) name_list(input, balance, group, run);
  // The name list above is made without ASSESS as well; everything below needs it.
  if (!balance->assess) return;
  // Has to come before the two label steps, which loop over the groups it adds.
  sample_groups(match, weights, graphs, group);
  if (graphs->plotcdf) cdf_labels(group, output);
  if (graphs->plotbar || graphs->plotbox) group_list(group);
}
