/*
 * Makes a QRNVOUT record from the bytes of a QRNLREG record and adds finished records to the All
 * sample's sums. Two setup functions run first for a group: one turns the views' pointers into
 * byte offsets and block lengths, the other gathers pointers to the sums. The per-record functions
 * then work on whatever record bytes they are handed, independent of the view buffers. Making a
 * record leaves the sums alone, while adding one changes them, so the adding order affects
 * rounding.
 */
#include "analysis/score_records.h"

#include <cmath>
#include <cstring>

#include "analysis/lregview.h"
#include "analysis/scores.h"
#include "host/missing.h"
#include "numeric/kernels.h"
#include "numeric/sparse.h"
#include "numeric/tolerance.h"
#include "state/vecslots.h"

namespace {

constexpr double kHigh = 0.9999999998889777;

// A pointer into the view's buffer becomes a distance from its start, which holds for a record of
// the same layout at another address. A null pointer gives -1, which put and copy take as an
// absent field.
int32_t at(const qrn_recview &v, const void *p) {
  return p == nullptr ? -1 : static_cast<int32_t>(static_cast<const uint8_t *>(p) - v.buffer);
}

// Copies the bytes because a record need not be aligned for doubles. Unlike put it does not test
// for -1, so the field must exist.
double get(const uint8_t *record, int32_t offset) {
  double v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

void put(uint8_t *record, int32_t offset, double v) {
  if (offset >= 0) std::memcpy(record + offset, &v, sizeof v);
}

void copy(uint8_t *out, int32_t to, const uint8_t *in, int32_t from, int32_t bytes) {
  if (to >= 0 && from >= 0 && bytes > 0) std::memcpy(out + to, in + from, static_cast<size_t>(bytes));
}

void minmax(double value, double *lo, double *hi) {
  if (value < *lo) *lo = value;
  if (value > *hi) *hi = value;
}

}  // namespace

extern "C" {

void qrn_score_maker(const qrn_input *input, const qrn_model *model, const qrn_balance *balance,
                     const qrn_weights *weights, const qrn_statvec *statvec, const qrn_work *work,
                     const qrn_group *group, qrn_scoremaker *m) {
  const qrn_recview &in = work->lregview, &out = work->voutview;
  qrn_scorefields &f = m->f;
  f.lobs = at(in, in.slot[qrn_lreg_obs]);
  f.lfreq = at(in, in.slot[qrn_lreg_freq]);
  f.ltreat = at(in, in.slot[qrn_lreg_treat]);
  f.lpsvalue = at(in, in.slot[qrn_lreg_psvalue]);
  f.ldesign = at(in, in.block[qrn_lregb_design]);
  f.lexact = at(in, in.block[qrn_lregb_exact]);
  f.lclsind = at(in, in.block[qrn_lregb_clsind]);
  f.lcov = at(in, in.block[qrn_lregb_cov]);
  f.lidnum = at(in, in.block[qrn_lregb_idnum]);
  f.lidtext = at(in, in.block[qrn_lregb_idtext]);
  f.vobs = at(out, out.slot[qrn_vout_obs]);
  f.vfreq = at(out, out.slot[qrn_vout_freq]);
  f.vtreat = at(out, out.slot[qrn_vout_treat]);
  f.vps = at(out, out.slot[qrn_vout_ps]);
  f.vlps = at(out, out.slot[qrn_vout_lps]);
  f.vatewgt = at(out, out.slot[qrn_vout_atewgt]);
  f.vatestab = at(out, out.slot[qrn_vout_atestab]);
  f.vattwgt = at(out, out.slot[qrn_vout_attwgt]);
  f.vexact = at(out, out.block[qrn_voutb_exact]);
  f.vclsind = at(out, out.block[qrn_voutb_clsind]);
  f.vstats = at(out, out.block[qrn_voutb_stats]);
  f.vidnum = at(out, out.block[qrn_voutb_idnum]);
  f.vidtext = at(out, out.block[qrn_voutb_idtext]);
  int32_t k = 0;
  for (int32_t slot : {qrn_vout_matchid, qrn_vout_matchwgt, qrn_vout_matchate, qrn_vout_stratum}) {
    f.vmissing[k++] = at(out, out.slot[slot]);
  }
  // Block entries are 8-byte doubles: 3 exact variables make 24 bytes. A length of 0 makes copy do
  // nothing.
  f.exactbytes = 8 * model->nexact;
  f.clsbytes = 8 * balance->nclsdisp;
  f.covbytes = 8 * statvec->nvec;
  f.idnumbytes = input->nid > 0 ? 8 * input->nid : 0;
  f.idtextbytes = input->nid > 0 ? weights->idtextlen : 0;
  f.lreglength = in.length;
  f.voutlength = out.length;
  m->model = model;
  m->group = group;
  // The estimates are examined once per group, and only when the scores come from the fit; the
  // result is handed to each dot product.
  m->coef_finite = model->pssource == 0 && zallfinite(group->scores.ps_est, group->designwidth);
  m->ips = qrn_vec_ps_slot(statvec);
  m->ilps = qrn_vec_lps_slot(statvec);
  m->missing = standard_missing();
}

// Stores pointers and resets only the extreme count. The caller must have zeroed the sums and
// inverted the ranges before the first record is added.
void qrn_score_sums(const qrn_model *model, const qrn_balance *balance, qrn_statvec *statvec, const qrn_group *group,
                    qrn_scoresums *s) {
  s->all = &statvec->samp.sample[0];
  s->psr = statvec->samp.psr_all;
  s->group = group;
  s->nstat = statvec->veclen;
  s->ncov = statvec->nvec;
  s->ncls = balance->nclsdisp;
  s->ips = qrn_vec_ps_slot(statvec);
  s->ilps = qrn_vec_lps_slot(statvec);
  s->fitted = model->pssource == 0;
  s->extreme = 0;
}

// Both limits count as outside, so an accepted PS= value leaves ps and 1 - ps nonzero for the
// logit and the weights.
int32_t qrn_score_outside(double ps) { return ps <= ztiny || ps >= kHigh; }

int32_t qrn_score_record(const qrn_scoremaker *m, qrn_work *work, const uint8_t *in, uint8_t *out) {
  const qrn_scorefields &f = m->f;
  const qrn_groupscores &g = m->group->scores;
  const double indicator = get(in, f.ltreat);
  put(out, f.vobs, get(in, f.lobs));
  put(out, f.vfreq, get(in, f.lfreq));
  put(out, f.vtreat, indicator);
  double ps = 0.0, lps = 0.0;
  // A source of 100 supplies the PS itself: 0.8 gives an LPS of log 4, about 1.386. Otherwise the
  // LPS comes first, from the data for 101 or from the fit, and the PS follows from it.
  if (m->model->pssource == 100) {
    ps = get(in, f.lpsvalue);
    if (qrn_score_outside(ps)) return 0;
    lps = std::log(ps / (1.0 - ps));
  } else {
    lps = m->model->pssource == 101 ? get(in, f.lpsvalue)
                                    : qrn_lreg_dot(m->group, work, in + f.ldesign, g.ps_est, m->coef_finite);
    ps = qrn_logistic(lps);
  }
  put(out, f.vps, ps);
  put(out, f.vlps, lps);
  const bool treated = indicator > 0.5;
  // With ps 0.8 and a treated share of 0.4, a treated record gets 1.25, stabilized 0.5 and ATT 1;
  // a control gets 5, stabilized 3 and ATT 4.
  put(out, f.vatewgt, treated ? 1.0 / ps : 1.0 / (1.0 - ps));
  put(out, f.vatestab, treated ? g.p_trt / ps : g.p_ctl / (1.0 - ps));
  put(out, f.vattwgt, treated ? 1.0 : ps / (1.0 - ps));
  // Matching and strata fill their slots later; until then they hold no value.
  for (int32_t slot : f.vmissing) put(out, slot, m->missing);
  copy(out, f.vexact, in, f.lexact, f.exactbytes);
  copy(out, f.vclsind, in, f.lclsind, f.clsbytes);
  copy(out, f.vstats, in, f.lcov, f.covbytes);
  // The scores also go into the statistics block, so that the later loops over statistics treat
  // them like covariates.
  put(out, f.vstats + 8 * m->ips, ps);
  put(out, f.vstats + 8 * m->ilps, lps);
  copy(out, f.vidnum, in, f.lidnum, f.idnumbytes);
  copy(out, f.vidtext, in, f.lidtext, f.idtextbytes);
  return 1;
}

void qrn_score_add(qrn_scoresums *s, const uint8_t *record, const qrn_scorefields *f) {
  const double freq = get(record, f->vfreq), ps = get(record, f->vps);
  const bool treated = get(record, f->vtreat) > 0.5;
  // Counts records, not frequencies, and for fitted scores only; such a record still enters the
  // sums.
  if (s->fitted && qrn_score_outside(ps)) ++s->extreme;
  qrn_sampblock &all = *s->all;
  minmax(ps, &s->psr[treated ? 2 : 0], &s->psr[treated ? 3 : 1]);
  double *clsp = treated ? all.cls_p_trt : all.cls_p_ctl;
  for (int32_t c = 0; c < s->ncls; ++c) {
    if (s->group->clsbin[c]) clsp[c] += freq * get(record, f->vclsind + 8 * c);
  }
  double *mean = treated ? all.mean_trt : all.mean_ctl;
  double *lo = treated ? all.min_trt : all.min_ctl, *hi = treated ? all.max_trt : all.max_ctl;
  const uint8_t *stats = record + f->vstats;
  for (int32_t i = 0; i < s->nstat; ++i) {
    if (i < s->ncov && s->group->stat_excl[i]) continue;
    const double value = get(stats, 8 * i);
    // The mean arrays hold plain sums at this stage; qrn_compute_scores divides them by the group
    // frequencies after the last record.
    mean[i] += freq * value;
    minmax(value, &lo[i], &hi[i]);
  }
}

}  // extern "C"
