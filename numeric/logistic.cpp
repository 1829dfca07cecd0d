// Logistic terms, evaluated at -|eta| so that no exponential of a large positive argument is
// formed; the sign of eta is restored afterwards.
#include <cmath>

#include "numeric/expow.h"
#include "numeric/logistic.h"

namespace {

constexpr double kDblMin = 2.225073858507202e-308;
constexpr double kLog2wBelow = 1.053671212772351e-08;  // log(2w) is exact enough below this
constexpr double kTinyProbability = 1.491668147e-153;

// F(a + w) - F(a - w) for a <= 0, from A = e^(a - w) and B = e^(-|a + w|).
double interval_probability(double a, double w, double A, double B) {
  return (a + w > 0.0 ? 1.0 : B) / (1.0 + B) - A / (1.0 + A);
}

}  // namespace

extern "C" {

double zlog1p(double x) {
  if (std::fabs(x) > 0.03125) return std::log(x + 1.0);
  const double u = x / (0.5 * x + 1.0);
  const double z = u * u;
  return u + u * z * ((-0.0023812878804825234 * z + 0.08333333333333427) / (1.0 + -0.178575454351365 * z));
}

// The term, given E = e^-|eta|.
static int32_t term_with(int32_t code, const zlogitobs *obs, double E, double *out) {
  const double eta = obs->eta;
  const double c = -std::fabs(eta);
  const double d = zlog1p(E);  // log(1 + e^-|eta|)
  switch (code) {
    case zlogit_exact: *out = (d - c) + d; return 0;
    case zlogit_nonevent: *out = eta > 0.0 ? d - c : d; return 0;
    case zlogit_event:
      *out = eta > 0.0 ? d : d - c;  // a NaN eta takes the eta <= 0 side
      return 0;
    case zlogit_interval: {
      const double w = obs->w;
      const double S = zexpchk(-w) + E;
      if (S <= kDblMin || w <= kDblMin) return 1;
      const double h = zlog1p(zexpchk(c - w));
      const double g = std::log(S);
      const double l = w < kLog2wBelow ? std::log(2.0 * w) : zlog1p(-zexpchk(-2.0 * w));
      *out = h - c + g - l;
      return 0;
    }
    default: return 0;
  }
}

// The derivatives, given E = e^-|eta|.
static int32_t derivatives_with(int32_t code, const zlogitobs *obs, double E, zlogitdrv *out) {
  const double eta = obs->eta;
  const double D = 1.0 + E;
  switch (code) {
    case zlogit_exact: {
      const double d1 = (1.0 - E) / D;
      out->deta = eta < 0.0 ? -d1 : d1;
      out->deta2 = 2.0 * E / (D * D);
      return 0;
    }
    case zlogit_nonevent:
    case zlogit_event: {
      out->deta2 = E / (D * D);
      // F(eta) is 1/D for eta >= 0 and E/D below; 1 - F(eta) the other way round.
      const bool reciprocal = (eta >= 0.0 && code == zlogit_nonevent) || (eta < 0.0 && code == zlogit_event);
      const double v = reciprocal ? 1.0 / D : E / D;
      out->deta = code == zlogit_nonevent ? v : -v;
      return 0;
    }
    case zlogit_interval: {
      out->deta2 = E / (D * D);
      const double w = obs->w;
      const double a = -std::fabs(eta);
      const double A = zexpchk(a - w);
      const double B = zexpchk(-std::fabs(a + w));
      const double P = interval_probability(a, w, A, B);
      if (std::fabs(P) < kTinyProbability) return 1;
      const double u = B / ((1.0 + B) * (1.0 + B));  // densities at a + w and a - w
      const double v = A / ((1.0 + A) * (1.0 + A));
      const double s1 = (a + w > 0.0 ? -1.0 : 1.0) * ((1.0 - B) / (1.0 + B)) * u;
      const double s2 = ((1.0 - A) / (1.0 + A)) * v;  // density slopes
      const double P2 = P * P;
      double deta = -(u - v) / P;
      double detadw = ((u - v) * (u + v) - (s1 + s2) * P) / P2;
      // Both are odd in eta; the others are even.
      if (eta > 0.0) {
        deta = -deta;
        detadw = -detadw;
      }
      out->deta = deta;
      out->deta2 = ((u - v) * (u - v) - (s1 - s2) * P) / P2;
      out->dw = -(u + v) / P;
      out->detadw = detadw;
      out->dw2 = ((u + v) * (u + v) - (s1 - s2) * P) / P2;
      return 0;
    }
    default: return 0;
  }
}
int32_t zlogitll(int32_t code, const zlogitobs *obs, int32_t, double *out) {
  return term_with(code, obs, zexpchk(-std::fabs(obs->eta)), out);
}

int32_t zlogitder(int32_t code, const zlogitobs *obs, int32_t, zlogitdrv *out) {
  return derivatives_with(code, obs, zexpchk(-std::fabs(obs->eta)), out);
}

int32_t zlogitboth(int32_t code, const zlogitobs *obs, double *term, zlogitdrv *drv) {
  const double E = zexpchk(-std::fabs(obs->eta));
  const int32_t r = term_with(code, obs, E, term);
  return derivatives_with(code, obs, E, drv) | r;
}
}
