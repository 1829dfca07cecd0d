#include "design/step/levcode.h"

#include <cmath>
#include <cstring>

#include "numeric/kernels.h"

namespace {

// The value code 4 raises to powers: the unformatted level of a numeric variable, else L + 1.
double polynomial_base(const zclsvar *var, int32_t L) {
  if (var->desc != nullptr && var->desc->type == 1 && var->values != nullptr) {
    double v;
    std::memcpy(&v, static_cast<const uint8_t *>(var->values) + 16 * static_cast<int64_t>(L), sizeof v);
    return v;
  }
  return L + 1.0;
}

}  // namespace

extern "C" {

void zlevcode(const zclsvar *var, double *out, int32_t L, int32_t c, double s) {
  if (c <= 0) return;
  for (int32_t i = 0; i < c; ++i) out[i] = 0.0;
  switch (var->param) {
    case zpar_eff:
    case zpar_ref: {
      const int32_t R = var->ref;
      if (L < R) {
        out[L] = s;
      } else if (L > R) {
        out[L - 1] = s;
      } else if (var->param == zpar_eff) {
        for (int32_t i = 0; i < c; ++i) out[i] = -s;
      }
      return;
    }
    case zpar_poly: {
      const double v = polynomial_base(var, L);
      if (v == 0.0) return;  // a NaN base is not 0 and codes as NaN
      for (int32_t i = 0; i < c; ++i) out[i] = std::pow(v, i + 1.0) * s;
      return;
    }
    case zpar_ord:
      for (int32_t i = 0; i < L; ++i) out[i] = s;
      return;
    case zpar_bath: {
      const double k = c + 1.0;
      const double d = std::sqrt(1.5 * k / (k * k - 1.0)) * s;
      for (int32_t i = 0; i < L; ++i) out[i] = d;
      for (int32_t i = L; i < c; ++i) out[i] = -d;
      return;
    }
    default:  // the orthogonalised codes read the entry's coding matrix
      zscal(out, var->coding + static_cast<int64_t>(L) * c, c, s);
      return;
  }
}

void zkronexp(double *u, int32_t a, const double *v, int32_t n) {
  if (a <= 0 || n <= 0) return;
  // Spread from the last entry down so that none is overwritten before it moves.
  for (int32_t i = a - 1; i >= 1; --i) u[static_cast<int64_t>(i) * n] = u[i];
  for (int32_t i = 0; i < a; ++i) {
    double *block = u + static_cast<int64_t>(i) * n;
    const double t = block[0];
    for (int32_t j = 0; j < n; ++j) block[j] = v[j] * t;
  }
}

void zkronpre(double *u, int32_t a, const double *v, int32_t n) {
  if (a <= 0 || n <= 0) return;
  // Block 0 is the source, so it is written last.
  for (int32_t l = n - 1; l >= 0; --l) {
    double *block = u + static_cast<int64_t>(l) * a;
    const double f = v[l];
    for (int32_t j = 0; j < a; ++j) block[j] = f * u[j];
  }
}

}  // extern "C"
