#include "analysis/readdata.h"

#include "analysis/excluded_obs.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "base/text.h"
#include "host/missing.h"
#include "state/blockread.h"
#include "state/inputvars.h"
#include "state/runpool.h"

namespace {

constexpr double kMaxFreq = 2147483647.0;
constexpr double kHuge = 1.3407807929942596e154;

// The phase's records, for its steps.
struct Records {
  const qrn_input *input;
  const qrn_model *model;
  const qrn_balance *balance;
  const qrn_weights *weights;
  const qrn_statvec *statvec;
  qrn_work *work;
  qrn_group *group;
  qrn_run *run;
};

// One request block reads the whole group; it counts the records read through it.
qvdsreqblk group_request(const Records &s) {
  qvdsreqblk req;
  std::memset(&req, 0, sizeof req);
  req.dataset = s.input->inds;
  req.flags = qvreq_sequential | qvreq_countreads;
  req.code = qvreq_next;
  return req;
}

// The next observation of the group into the bound fields; false at the end of the group.
bool next_observation(const Records &s, qvdsreqblk *req) {
  req->obs = nullptr;  // a refused request leaves it as it was
  const int32_t status = qvdsreq(req);
  if (status != 0) qvdsstatus(req, status, 1);
  if (req->obs == nullptr) return false;
  if (s.work->recmap != nullptr) qvmapget(s.work->recmap, nullptr);
  return true;
}

// The first exclusion test that holds: missing score, required numeric value, numeric CLASS
// value, blank character CLASS value.
bool excluded(const Records &s) {
  if (s.model->pssource != 0 && is_missing(s.work->psvalue)) return true;
  for (int32_t i = 0; i < s.model->nnum; ++i) {
    if (s.statvec->extramap[i] < 0 && is_missing(s.work->numdata[i])) return true;
  }
  for (int32_t i = 0; i < s.input->nclsnum; ++i) {
    if (is_missing(s.work->clsnumdata[i])) return true;
  }
  for (int32_t i = 0; i < s.input->nclschar; ++i) {
    if (zlenblank(s.work->clsraw + s.input->rawoffsets[i], static_cast<uint64_t>(s.input->rawlengths[i])) == 0)
      return true;
  }
  return false;
}

// Whether variable k of the exclusion tests' order (analysis/excluded_obs.h) is missing.
bool missing_at(const Records &s, int32_t k) {
  if (k == 0) return s.model->pssource != 0 && is_missing(s.work->psvalue);
  k -= 1;
  if (k < s.model->nnum) return s.statvec->extramap[k] < 0 && is_missing(s.work->numdata[k]);
  k -= s.model->nnum;
  if (k < s.input->nclsnum) return is_missing(s.work->clsnumdata[k]);
  k -= s.input->nclsnum;
  return zlenblank(s.work->clsraw + s.input->rawoffsets[k], static_cast<uint64_t>(s.input->rawlengths[k])) == 0;
}

// An excluded observation counts for every variable it misses.
void count_exclusion(const Records &s, double obs) {
  const int32_t n = qrn_exclusion_vars(s.model, s.input);
  for (int32_t k = 0; k < n; ++k) {
    if (missing_at(s, k)) qrn_exclusion_add(s.model, s.input, s.group, s.run, k, obs);
  }
}

void put(uint8_t *block, const void *from, int64_t bytes) {
  if (block != nullptr && bytes > 0) std::memcpy(block, from, static_cast<size_t>(bytes));
}

void write_data_record(const Records &s, double obs, qrn_recwriter *data) {
  const qrn_recview &v = s.work->dataview;
  *v.slot[qrn_data_obs] = obs;
  *v.slot[qrn_data_freq] = s.work->freqvalue;
  *v.slot[qrn_data_weight] = s.work->weightvalue;
  *v.slot[qrn_data_psvalue] = s.model->pssource != 0 ? s.work->psvalue : 0.0;
  put(v.block[qrn_datab_num], s.work->numdata, 8 * int64_t{s.model->nnum});
  if (s.input->nid > 0) {
    put(v.block[qrn_datab_idnum], s.weights->idnum1, 8 * int64_t{s.input->nid});
    put(v.block[qrn_datab_idtext], s.weights->idtext1, s.weights->idtextlen);
  }
  if (s.input->ncls > 0) {
    put(v.block[qrn_datab_clsnum], s.work->clsnumdata, 8 * int64_t{s.input->nclsnum});
    put(v.block[qrn_datab_clsfmt], s.work->clsfmt, s.input->clsoffsets[s.input->ncls]);
  }
  if (s.input->nclschar > 0) put(v.block[qrn_datab_clsraw], s.work->clsraw, s.input->rawoffsets[s.input->nclschar]);
  qrn_recwriter_put(data, v.buffer);
}

// Each numeric variable's range over the used observations, for the levelization's scales:
// kept here, in the order the records are written, so that no pass of its own reads them again.
void start_ranges(const Records &s) {
  if (s.model->nnum > 0 && s.group->numscale == nullptr) {
    s.group->nummin = qrn_run_doubles(s.run, s.model->nnum);
    s.group->nummax = qrn_run_doubles(s.run, s.model->nnum);
    s.group->numscale = qrn_run_doubles(s.run, s.model->nnum);
  }
  for (int32_t i = 0; i < s.model->nnum; ++i) {
    s.group->nummin[i] = kHuge;
    s.group->nummax[i] = -kHuge;
  }
}

void widen_ranges(const Records &s) {
  const double *__restrict values = s.work->numdata;
  double *__restrict lo = s.group->nummin;
  double *__restrict hi = s.group->nummax;
  const int32_t n = s.model->nnum;
  for (int32_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (is_missing(v)) continue;
    if (v < lo[i]) lo[i] = v;
    if (v > hi[i]) hi[i] = v;
  }
}

// Assess-only variables with a missing value in a used observation leave the group's balance
// statistics, with a warning each.
void drop_incomplete(const Records &s) {
  for (int32_t i = 0; i < s.model->nnum; ++i) {
    if (!s.group->num_missing[i] || s.statvec->extramap[i] < 0) continue;
    const int32_t j = s.statvec->extramap[i];
    s.group->assess_drop[j] = 1;
    s.group->stat_excl[s.balance->contdispindex[j]] = 1;
    const qvvardesc *d = qrn_input_desc(s.input, s.model->numlist[i]);
    qvmsg(kCat, msg_variable_missing_in_group, d != nullptr ? static_cast<int32_t>(d->namelen) : 0,
          d != nullptr ? d->name : "");
    qrn_run_warned(s.run);
  }
}

int32_t read_data(const Records &s) {
  qvufreset(s.work->uf[qrn_uf_skip], 0);
  qvufreset(s.work->uf[qrn_uf_data], 0);
  if (s.input->nfreq == 0) s.work->freqvalue = 1.0;
  if (s.input->nweight == 0) s.work->weightvalue = 1.0;
  // Both files are written a block at a time.
  qrn_recwriter skips, data;
  if (qrn_blockwrite_open(s.run, &skips, s.work->uf[qrn_uf_skip], 4) != 0 ||
      qrn_blockwrite_open(s.run, &data, s.work->uf[qrn_uf_data], s.work->dataview.length) != 0) {
    return 1;
  }
  start_ranges(s);
  qrn_exclusions_clear(s.model, s.input, s.group);
  int64_t obs = 0, used = 0;
  qvdsreqblk req = group_request(s);
  while (next_observation(s, &req)) {
    ++obs;
    int32_t skip = 0;
    if (s.input->nweight != 0 && (is_missing(s.work->weightvalue) || s.work->weightvalue <= 0.0))
      s.work->weightvalue = 0.0;
    if (s.input->nfreq != 0 && (is_missing(s.work->freqvalue) || s.work->freqvalue < 1.0)) s.work->freqvalue = 0.0;
    if (excluded(s)) {
      skip = 1;
      count_exclusion(s, static_cast<double>(obs));
    } else {
      for (int32_t i = 0; s.statvec->nextra > 0 && i < s.model->nnum; ++i) {
        if (s.statvec->extramap[i] >= 0 && is_missing(s.work->numdata[i])) s.group->num_missing[i] = 1;
      }
      // Counts and frequencies beyond 32 bits stop the group: later phases count in int32.
      if ((s.input->nfreq != 0 && s.work->freqvalue > kMaxFreq) || used == INT32_MAX) {
        qrn_blockwrite_close(s.run, &skips);
        qrn_blockwrite_close(s.run, &data);
        qvmsg(kCat, msg_group_too_large);
        s.run->status = zmax(s.run->status, 112);
        return 1;
      }
      if (s.input->nfreq != 0) s.work->freqvalue = std::floor(s.work->freqvalue);
      write_data_record(s, static_cast<double>(obs), &data);
      widen_ranges(s);
      ++used;
    }
    qrn_recwriter_put(&skips, &skip);
  }
  qrn_blockwrite_close(s.run, &skips);
  qrn_blockwrite_close(s.run, &data);
  qrn_note_exclusions(s.model, s.input, s.group, obs, used);
  if (s.balance->assess != 0) drop_incomplete(s);
  s.group->nused = static_cast<int32_t>(used);
  s.group->nread = static_cast<int32_t>(obs);
  return 0;
}

}  // namespace

extern "C" int32_t qrn_read_data(const qrn_input *input, const qrn_model *model, const qrn_balance *balance,
                                 const qrn_weights *weights, const qrn_statvec *statvec, qrn_work *work,
                                 qrn_group *group, qrn_run *run) {
  return read_data({input, model, balance, weights, statvec, work, group, run});
}
