// What the fit's passes read of a QRNLREG record, and a record's logistic term: shared by the
// passes on one thread (fit.cpp) and those shared by a team (fit_team.cpp), which must compute
// every record's values alike.
#pragma once

#include <cstdint>
#include <cstring>

#include "analysis/fit.h"
#include "host/missing.h"
#include "numeric/logistic.h"

namespace qrn_fitrows {

inline double field(const uint8_t *record, uint32_t offset) {
  double v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

inline bool any_missing(const double *x, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (is_missing(x[i])) return true;
  }
  return false;
}

inline double record_factor(const uint8_t *rec, const qrn_lregfields &f) {
  return field(rec, f.weight) * field(rec, f.freq);
}
inline double record_indicator(const uint8_t *rec, const qrn_lregfields &f) { return field(rec, f.treat); }
inline const double *record_design(const uint8_t *rec, const qrn_lregfields &f) {
  return reinterpret_cast<const double *>(rec + f.design);
}

inline int32_t record_code(const uint8_t *rec, const qrn_lregfields &f) {
  return record_indicator(rec, f) > 0.5 ? zlogit_event : zlogit_nonevent;
}

// A record's term of the log-likelihood at the linear predictor eta, and with derivatives its
// first and second derivatives in eta.
inline void logistic_term(qrn_fitterm &t, int32_t code, double eta, bool derivatives) {
  const zlogitobs obs{eta, 0.0};
  t.term = 0.0;
  if (!derivatives) {
    zlogitll(code, &obs, 0, &t.term);
    return;
  }
  zlogitdrv d{};
  zlogitboth(code, &obs, &t.term, &d);
  t.d1 = d.deta;
  t.d2 = d.deta2;
}

}  // namespace qrn_fitrows
