// Type-2 percentiles read from one constituent's sorted work file: by position without a
// frequency variable, by one forward read of (value, frequency) records with one.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/exactread.h"
#include "base/services.h"
#include "host/missing.h"

namespace zpct {

// Slack of a whole-number target: p x n a rounding step away from an integer still is one.
inline constexpr double whole_slack = 1.110223024625157e-13;

struct Reader {
  void *file;
  double n;  // observations, or the total frequency with a frequency variable
  bool freq;
  double current = standard_missing(), previous = standard_missing();
  double cumulative = 0, lastfreq = 0, reads = 0;

  // Positions below n: a constituent's file that holds fewer values has lost some.
  double at(int64_t position) {
    double v = standard_missing();
    qvufseek(file, static_cast<double>(position) * 8);
    qrn_read_exact(file, &v, 8);
    return v;
  }

  // Knots must be asked for in ascending p with a frequency variable.
  double knot(double p) {
    const double t = p * n;
    const double f = std::floor(t + whole_slack);
    const bool whole = std::fabs(t - f) <= whole_slack;
    if (freq) {
      // Each record stands for frequency copies of its value, so the knot is the type-2
      // quantile of the replicated data: copy m + 1, averaged with copy m when t is whole.
      while (cumulative < f + 1) {
        double rec[2] = {standard_missing(), 0};
        if (qvufread(file, rec, 16) != 0) break;
        previous = current;
        ++reads;
        current = rec[0];
        lastfreq = rec[1];
        cumulative += rec[1];
      }
      if (reads == 0) return standard_missing();
      const bool in_previous = f >= 1 && f <= cumulative - lastfreq && !is_missing(previous);
      const double lower = in_previous ? previous : current;
      return whole ? (lower + current) / 2 : current;
    }
    const int64_t k = static_cast<int64_t>(f) - 1;
    const int64_t last = static_cast<int64_t>(n) - 1;
    if (k < 0) return at(0);
    if (k >= last) return at(last);
    const double lo = at(k);
    const double hi = at(k + 1);
    return whole ? (lo + hi) / 2 : hi;
  }
};

}  // namespace zpct
