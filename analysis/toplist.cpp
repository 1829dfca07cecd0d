/*
 * Keeps a fixed-length descending list by insertion, with values, observations and ID blocks in
 * parallel arrays that move together. ID blocks are passed on by pointer, so an insertion
 * allocates nothing.
 */
#include "analysis/toplist.h"

#include <cstring>

extern "C" void qrn_top_list_insert(const qrn_input *input, const qrn_work *work, qrn_weights *weights, int32_t treated,
                                    double value) {
  qrn_toplist &t = weights->toplist;
  const int32_t n = t.top_n;
  if (n < 1) return;
  double *vals = treated ? t.top_val_trt : t.top_val_ctl;
  double *obs = treated ? t.top_obs_trt : t.top_obs_ctl;
  char **text = treated ? t.top_idtext_trt : t.top_idtext_ctl;
  double **num = treated ? t.top_idnum_trt : t.top_idnum_ctl;
  // Offering 7 to 9, 7, 7, 4 stops at index 3, and the 4 drops out.
  int32_t at = 0;
  while (at < n && !(vals[at] < value)) ++at;
  if (at == n) return;

  // The last entry falls off; its ID blocks are reused for the new one.
  char *freetext = text != nullptr ? text[n - 1] : nullptr;
  double *freenum = num != nullptr ? num[n - 1] : nullptr;
  // Runs from the end so that no entry is overwritten before it has moved.
  for (int32_t i = n - 1; i > at; --i) {
    vals[i] = vals[i - 1];
    obs[i] = obs[i - 1];
    if (input->nid > 0) {
      text[i] = text[i - 1];
      num[i] = num[i - 1];
    }
  }
  const qrn_recview &v = work->voutview;
  vals[at] = value;
  obs[at] = *v.slot[qrn_vout_obs];
  if (input->nid > 0) {
    text[at] = freetext;
    num[at] = freenum;
    std::memcpy(num[at], v.block[qrn_voutb_idnum], 8 * static_cast<size_t>(input->nid));
    std::memcpy(text[at], v.block[qrn_voutb_idtext], static_cast<size_t>(weights->idtextlen));
  }
}
