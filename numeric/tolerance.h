// The two tolerances that the procedure's phases and writers share, under one name each.
#pragma once

extern "C" {

// The least total, share, bound distance or divisor that counts as more than nothing: group
// totals, the support region's and the strata's bounds, scores read from the data, the
// caliper's bound, divisors of the matched and strata balance, and the plot's bands.
inline constexpr double ztiny = 1.110223024625157e-10;

// The same for the shares and variances of CLASS indicators in the All and Region samples.
inline constexpr double ztinyshare = 1.110223024625157e-16;

}  // extern "C"
