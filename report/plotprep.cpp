// Plot preparation of a BY group: the quoted names of the standardized-difference plot, the
// sample groups the distribution plots show with their three label variants, and the quoted
// labels of the groups for the box and bar plots.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/objmsg.h"
#include "base/services.h"
#include "report/classlabel.h"
#include "report/plotnames.h"
#include "report/plotsend.h"
#include "report/writers.h"
#include "state/optsupport.h"

namespace {

using qrn_plot::msg_text;
using qrn_plot::plot_name;

constexpr int32_t kMaxName = qrn_plot::kMaxPlotName;

// Label messages (variants A, B, C) of the sample groups.
struct group_labels {
  int32_t a, b, c;
};
constexpr group_labels kAll{59, 58, 57}, kRegion{62, 61, 60}, kMatched{65, 64, 63}, kWeighted{70, 69, 68},
    kMatchWgt{73, 72, 71};

void quoted(std::string &list, const char *text, int32_t length) {
  list += '\'';
  list.append(text, static_cast<size_t>(std::max(length, 0)));
  list += '\'';
}

void name_list(qrn_state *s) {
  std::string list;
  int32_t length = 0;
  if (s->psshown > 0) {
    const char *t = msg_text(82, &length);
    quoted(list, t, std::min(length, kMaxName));
  }
  if (s->lpsshown) {
    const char *t = msg_text(83, &length);
    quoted(list, t, std::min(length, kMaxName));
  }
  bool changed = false;
  std::string name;
  auto add = [&](const char *text, int32_t textlen, int32_t max) {
    changed = plot_name(text, textlen, &name, max) || changed;
    quoted(list, name.data(), static_cast<int32_t>(name.size()));
  };
  for (int32_t j = 0; j < s->ncontdisp; ++j) {
    if (s->assess_drop != nullptr && s->assess_drop[j]) continue;
    const char *n = qrn_varname(s, s->contdisplist[j], &length);
    add(n, length, kMaxName);
  }
  for (int32_t k = 0; k < s->nclsdisp; ++k) {
    if (s->clsbin == nullptr || !s->clsbin[k]) continue;
    char label[qrn_class_label_max];
    add(label, qrn_class_label(s, k, label, sizeof label), qrn_class_label_max);
  }
  if (changed) {
    qvmsg(kCat, msg_quote_in_name);
    s->status = zmax(s->status, 4);
  }
  s->plotprep.plot_namelist = qvstr(list.data(), static_cast<int32_t>(list.size()));
}

void add_group(qrn_plotprep &g, const group_labels &l, int32_t *flag) {
  const int32_t i = g.grp_count++;
  g.grp_lbl_a[i] = l.a, g.grp_lbl_b[i] = l.b, g.grp_lbl_c[i] = l.c;
  if (flag != nullptr) *flag = 1;
}

void sample_groups(qrn_state *s) {
  qrn_plotprep &g = s->plotprep;
  const bool noweight = s->wgtcode == qrn_wgt_none;
  add_group(g, kAll, nullptr);
  if (s->strata != 0) {
    add_group(g, kRegion, &g.grp_region);
  } else if (s->matching) {
    if (s->nodetails) {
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
  } else if (s->matchgiven) {
    add_group(g, kRegion, &g.grp_region);
  } else if (s->nodetails) {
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

void cdf_labels(qrn_state *s) {
  qrn_plotprep &g = s->plotprep;
  g.grp_count3 = std::min(g.grp_count, 3);
  int32_t widest = 0, length = 0;
  for (int32_t i = 0; i < g.grp_count; ++i) {
    msg_text(g.grp_lbl_a[i], &length);
    widest = std::max(widest, length);
  }
  s->charslots.wid_cdfobs = std::min(widest, static_cast<int32_t>(sizeof s->charslots.row_cdfobs));
  if (s->strata != 0) {
    char *slot = s->charslots.row_stratum;
    std::memset(slot, ' ', sizeof s->charslots.row_stratum);
    s->charslots.wid_stratum = qvmsgfmt(slot, sizeof s->charslots.row_stratum, kCat, 74, s->strata);
    g.grp_nstrata = s->strata;
    g.grp_nstrata3 = std::min(s->strata, 3);
  }
}

void group_list(qrn_state *s) {
  std::string list;
  int32_t length = 0;
  for (int32_t i = 0; i < s->plotprep.grp_count; ++i) {
    const char *t = msg_text(s->plotprep.grp_lbl_b[i], &length);
    quoted(list, t, length);
  }
  s->plotprep.plot_grouplist = qvstr(list.data(), static_cast<int32_t>(list.size()));
}

}  // namespace

bool qrn_plot::plot_name(const char *name, int32_t length, std::string *out, int32_t max) {
  out->assign(name, static_cast<size_t>(std::clamp(length, 0, max)));
  const bool quote = out->find('\'') != std::string::npos;
  std::replace(out->begin(), out->end(), '\'', '"');
  while (!out->empty() && out->back() == ' ') out->pop_back();
  return quote;
}

extern "C" void qrn_plot_prep(qrn_state *s) {
  s->plotprep = qrn_plotprep{};
  if (s->plotstddiff) name_list(s);
  if (!s->assess) return;
  sample_groups(s);
  if (s->plotcdf) cdf_labels(s);
  if (s->plotbar || s->plotbox) group_list(s);
}
