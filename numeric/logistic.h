// Negative log-likelihood terms of the standard logistic distribution, F(x) = 1/(1 + e^-x),
// and their derivatives with respect to the linear predictor, for one observation.
//
// The fit calls zlogitll and zlogitboth. zlogitder, the derivatives alone, is the form that
// zlogitboth matches bit for bit, and the tests hold the two to it; zlog1p is the logarithm the
// terms are made with.
#pragma once

#include <cstdint>

extern "C" {

struct zlogitobs {
  double eta;  // linear predictor
  double w;    // half-width of the interval; read by code -3 only
};

// Codes 0, -1 and -2 fill the first two.
struct zlogitdrv {
  double deta;    // d/d eta
  double deta2;   // d2/d eta2
  double dw;      // d/dw
  double detadw;  // d2/(d eta dw)
  double dw2;     // d2/dw2
};

// Response codes.
inline constexpr int32_t zlogit_exact = 0;      // -log F'(eta)
inline constexpr int32_t zlogit_nonevent = -1;  // -log(1 - F(eta))
inline constexpr int32_t zlogit_event = -2;     // -log F(eta)
inline constexpr int32_t zlogit_interval = -3;  // -log(F(eta + w) - F(eta - w))

// The term into *out; returns 1 (out unchanged) for an empty or degenerate interval of code
// -3, else 0. Another code leaves *out unchanged. reserved is ignored (callers pass 0).
int32_t zlogitll(int32_t code, const zlogitobs *obs, int32_t reserved, double *out);
// The derivatives into *out; returns 1 when the interval probability of code -3 is too small.
int32_t zlogitder(int32_t code, const zlogitobs *obs, int32_t reserved, zlogitdrv *out);
// Both at once, from one exponential: what zlogitll and zlogitder give, bit for bit; 1 when
// either would return 1.
int32_t zlogitboth(int32_t code, const zlogitobs *obs, double *term, zlogitdrv *drv);
// log(1 + x), accurate for small x.
double zlog1p(double x);
}
