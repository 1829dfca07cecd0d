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
  if (s->balance.psshown > 0) {
    const char *t = msg_text(82, &length);
    quoted(list, t, std::min(length, kMaxName));
  }
  if (s->balance.lpsshown) {
    const char *t = msg_text(83, &length);
    quoted(list, t, std::min(length, kMaxName));
  }
  bool changed = false;
  std::string name;
  auto add = [&](const char *text, int32_t textlen, int32_t max) {
    changed = plot_name(text, textlen, &name, max) || changed;
    quoted(list, name.data(), static_cast<int32_t>(name.size()));
  };
  for (int32_t j = 0; j < s->balance.ncontdisp; ++j) {
    if (s->group.assess_drop != nullptr && s->group.assess_drop[j]) continue;
    const char *n = qrn_varname(s, s->balance.contdisplist[j], &length);
    add(n, length, kMaxName);
  }
  for (int32_t k = 0; k < s->balance.nclsdisp; ++k) {
    if (s->group.clsbin == nullptr || !s->group.clsbin[k]) continue;
    char label[qrn_class_label_max];
    add(label, qrn_class_label(&s->input, &s->balance, k, label, sizeof label), qrn_class_label_max);
  }
  if (changed) {
    qvmsg(kCat, msg_quote_in_name);
    s->run.status = zmax(s->run.status, 4);
  }
  s->group.plotprep.plot_namelist = qvstr(list.data(), static_cast<int32_t>(list.size()));
}

void add_group(qrn_plotprep &g, const group_labels &l, int32_t *flag) {
  const int32_t i = g.grp_count++;
  g.grp_lbl_a[i] = l.a, g.grp_lbl_b[i] = l.b, g.grp_lbl_c[i] = l.c;
  if (flag != nullptr) *flag = 1;
}

void sample_groups(qrn_state *s) {
  qrn_plotprep &g = s->group.plotprep;
  const bool noweight = s->weights.wgtcode == qrn_wgt_none;
  add_group(g, kAll, nullptr);
  if (s->group.strata != 0) {
    add_group(g, kRegion, &g.grp_region);
  } else if (s->group.matching) {
    if (s->graphs.nodetails) {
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
  } else if (s->match.matchgiven) {
    add_group(g, kRegion, &g.grp_region);
  } else if (s->graphs.nodetails) {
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
  qrn_plotprep &g = s->group.plotprep;
  g.grp_count3 = std::min(g.grp_count, 3);
  int32_t widest = 0, length = 0;
  for (int32_t i = 0; i < g.grp_count; ++i) {
    msg_text(g.grp_lbl_a[i], &length);
    widest = std::max(widest, length);
  }
  s->output.charslots.wid_cdfobs = std::min(widest, static_cast<int32_t>(sizeof s->output.charslots.row_cdfobs));
  if (s->group.strata != 0) {
    char *slot = s->output.charslots.row_stratum;
    std::memset(slot, ' ', sizeof s->output.charslots.row_stratum);
    s->output.charslots.wid_stratum = qvmsgfmt(slot, sizeof s->output.charslots.row_stratum, kCat, 74, s->group.strata);
    g.grp_nstrata = s->group.strata;
    g.grp_nstrata3 = std::min(s->group.strata, 3);
  }
}

void group_list(qrn_state *s) {
  std::string list;
  int32_t length = 0;
  for (int32_t i = 0; i < s->group.plotprep.grp_count; ++i) {
    const char *t = msg_text(s->group.plotprep.grp_lbl_b[i], &length);
    quoted(list, t, length);
  }
  s->group.plotprep.plot_grouplist = qvstr(list.data(), static_cast<int32_t>(list.size()));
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
  s->group.plotprep = qrn_plotprep{};
  if (s->graphs.plotstddiff) name_list(s);
  if (!s->balance.assess) return;
  sample_groups(s);
  if (s->graphs.plotcdf) cdf_labels(s);
  if (s->graphs.plotbar || s->graphs.plotbox) group_list(s);
}
