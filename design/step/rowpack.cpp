/*
 * Packs a dense design row into runs of equal neighbouring values, unpacks it again, and bounds
 * from the effects how many runs a row can need. A caller can size the run array by that bound,
 * since zrowpack returns -1 rather than write past cap.
 */
#include "design/step/rowpack.h"

#include <cstring>

namespace {

// Compared by bits because == would equate -0 with 0 and never match a NaN to itself.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool is_entry(double v) { return !same_bits(v, 0.0); }

// The runs one level of a crossed CLASS member makes in its coding row.
int64_t coding_runs(const zdesinfo *d, const zeffect &e) {
  const bool all_levels = (d->flags & zdes_noint) && &e == &d->effects[0];
  if (all_levels) return 1;
  switch (d->classes[e.cross[0]].param) {
    case zpar_eff:
    case zpar_ref:
    case zpar_ord: return 1;
    case zpar_bath: return 2;
    default: return e.ncols;
  }
}

int64_t effect_runs(const zdesinfo *d, const zeffect &e) {
  if (e.ncols <= 0) return 0;
  int64_t runs = e.ncols;
  if (e.ncefm > 0) return runs;
  if (!(d->flags & zdes_fullrank) || e.ncross == 0) {
    runs = 1;  // one column: the observed combination, or the nesting combination's
  } else if (e.ncross == 1) {
    runs = coding_runs(d, e);
  }
  // Two runs cannot fit in one column, so ncols caps the count.
  return runs < e.ncols ? runs : e.ncols;
}

}  // namespace

extern "C" {

int64_t zrowrunbound(const zdesinfo *d) {
  int64_t total = 0;
  for (int32_t e = 0; e < d->neffects; ++e) total += effect_runs(d, d->effects[e]);
  return total;
}

int32_t zrowpack(const double *row, int32_t ncols, zrowrun *runs, int32_t cap) {
  int32_t n = 0;
  for (int32_t j = 0; j < ncols; ++j) {
    if (!is_entry(row[j])) continue;
    // Row 0 1 1 0 -1 packs to {1, 2, 1} and {4, 1, -1}; the zero ends the first run.
    if (n > 0 && runs[n - 1].col + runs[n - 1].len == j && same_bits(runs[n - 1].value, row[j])) {
      ++runs[n - 1].len;
      continue;
    }
    if (n == cap) return -1;
    runs[n++] = {j, 1, row[j]};
  }
  return n;
}

void zrowunpack(const zrowrun *runs, int32_t n, double *row, int32_t ncols) {
  std::memset(row, 0, sizeof(double) * static_cast<size_t>(ncols > 0 ? ncols : 0));
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t j = 0; j < runs[r].len; ++j) row[runs[r].col + j] = runs[r].value;
  }
}

}  // extern "C"
