// Logistic likelihood terms and derivatives, against long double and finite differences.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <vector>

#include "numeric/logistic.h"
#include "tests/numeric/fp_support.h"

namespace {

using quarnel_test::RaiseLog;

const double kEtas[] = {-800.0, -40.0, -1.0, 0.0, 1e-10, 1.0, 40.0, 800.0};
const double kWidths[] = {1e-9, 0.5, 3.0};

double term(int32_t code, double eta, double w = 0.0) {
  const zlogitobs obs{eta, w};
  double out = NAN;
  EXPECT_EQ(zlogitll(code, &obs, 0, &out), 0) << code << " " << eta << " " << w;
  return out;
}

zlogitdrv derivatives(int32_t code, double eta, double w = 0.0) {
  const zlogitobs obs{eta, w};
  zlogitdrv out{NAN, NAN, NAN, NAN, NAN};
  EXPECT_EQ(zlogitder(code, &obs, 0, &out), 0) << code << " " << eta << " " << w;
  return out;
}

// The terms in long double, written from their definitions with a = -|eta| where the
// term is even in eta.
long double reference(int32_t code, long double eta, long double w) {
  const long double a = -std::fabs(eta);
  switch (code) {
    case zlogit_exact: return -a + 2 * log1pl(expl(a));  // -log F'(eta)
    case zlogit_nonevent: return log1pl(expl(eta));      // -log(1 - F)
    case zlogit_event: return log1pl(expl(-eta));        // -log F
    default:
      // F(a + w) - F(a - w) = e^a (1 - e^(-2w)) / ((e^(-w) + e^a)(1 + e^(a - w))), free of the
      // cancellation of the difference.
      return -a - logl(-expm1l(-2 * w)) + logl(expl(-w) + expl(a)) + log1pl(expl(a - w));
  }
}

// The exponential of the kernels loses about |x| units in the last place (its range reduction
// uses one rounded ln 2), and terms that are e^(-|eta|) inherit that.
double exp_tolerance(double eta) { return (4 + 1.25 * (std::fabs(eta) < 709 ? std::fabs(eta) : 0.0)) * DBL_EPSILON; }

void expect_relative(double got, long double want, double tol, const char *what, double eta) {
  const double scale = std::fmax(std::fabs(static_cast<double>(want)), 1e-300);
  EXPECT_LE(std::fabs(got - static_cast<double>(want)) / scale, tol)
      << what << " at eta " << eta << ": " << got << " vs " << static_cast<double>(want);
}

TEST(Logistic, WorkedExamples) {
  RaiseLog raised;
  EXPECT_DOUBLE_EQ(term(zlogit_event, 0.0), std::log(2.0));
  EXPECT_DOUBLE_EQ(term(zlogit_nonevent, 0.0), std::log(2.0));
  EXPECT_DOUBLE_EQ(term(zlogit_exact, 0.0), 2 * std::log(2.0));
  EXPECT_EQ(term(zlogit_event, 800.0), 0.0);
  EXPECT_EQ(term(zlogit_nonevent, 800.0), 800.0);
  EXPECT_TRUE(raised.take().empty());

  const zlogitdrv e = derivatives(zlogit_event, 0.0);
  EXPECT_EQ(e.deta, -0.5);
  EXPECT_EQ(e.deta2, 0.25);
  const zlogitdrv n = derivatives(zlogit_nonevent, 0.0);
  EXPECT_EQ(n.deta, 0.5);
  EXPECT_EQ(n.deta2, 0.25);
  const zlogitdrv x = derivatives(zlogit_exact, 0.0);
  EXPECT_EQ(x.deta, 0.0);
  EXPECT_EQ(x.deta2, 0.5);

  // Any other code leaves the output alone.
  const zlogitobs obs{1.0, 1.0};
  double out = 42.0;
  EXPECT_EQ(zlogitll(7, &obs, 0, &out), 0);
  EXPECT_EQ(out, 42.0);
}

TEST(Logistic, TermsAgainstLongDouble) {
  for (double eta : kEtas) {
    for (int32_t code : {zlogit_exact, zlogit_nonevent, zlogit_event}) {
      expect_relative(term(code, eta), reference(code, eta, 0), exp_tolerance(eta), "term", eta);
    }
    for (double w : kWidths) {
      // Below w = 1.05e-8 the last term is log(2w), which is off by about w.
      const long double want = reference(zlogit_interval, eta, w);
      const double approx = w < 1.053671212772351e-08 ? 2 * w / static_cast<double>(want) : 0.0;
      expect_relative(term(zlogit_interval, eta, w), want, 16 * DBL_EPSILON + approx, "interval term", eta);
    }
  }
}

// Central differences of the term: accurate to about 1e-7 relative for these steps.
TEST(Logistic, DerivativesAgainstFiniteDifferences) {
  for (double eta : kEtas) {
    const double h = 1e-4 * std::fmax(1.0, std::fabs(eta));
    for (int32_t code : {zlogit_exact, zlogit_nonevent, zlogit_event}) {
      const zlogitdrv d = derivatives(code, eta);
      const double fd1 = (term(code, eta + h) - term(code, eta - h)) / (2 * h);
      EXPECT_NEAR(d.deta, fd1, 1e-7 * std::fmax(1.0, std::fabs(fd1))) << code << " " << eta;
      // The second derivative from the first, by differences again.
      const double fd2 = (derivatives(code, eta + h).deta - derivatives(code, eta - h).deta) / (2 * h);
      EXPECT_NEAR(d.deta2, fd2, 1e-7 * std::fmax(1.0, std::fabs(fd2))) << code << " " << eta;
      // And the first derivative in long double: F(eta) - y.
      const long double e = static_cast<long double>(eta);
      if (code == zlogit_nonevent) {
        expect_relative(d.deta, 1 / (1 + expl(-e)), exp_tolerance(eta), "F", eta);
      }
      if (code == zlogit_event) {
        expect_relative(d.deta, -1 / (1 + expl(e)), exp_tolerance(eta), "F - 1", eta);
      }
    }
    for (double w : {0.5, 3.0}) {
      const zlogitobs obs{eta, w};
      zlogitdrv d{};
      if (std::fabs(eta) > 700) {
        // Both ends of the interval lie where e^(-|eta|) underflows: no usable probability.
        EXPECT_EQ(zlogitder(zlogit_interval, &obs, 0, &d), 1);
        continue;
      }
      ASSERT_EQ(zlogitder(zlogit_interval, &obs, 0, &d), 0) << eta;
      const double hw = 1e-4;
      auto fe = [&](double e) { return term(zlogit_interval, e, w); };
      auto fw = [&](double ww) { return term(zlogit_interval, eta, ww); };
      auto near = [](double got, double want, const char *what, double e) {
        EXPECT_NEAR(got, want, 1e-6 * std::fmax(1.0, std::fabs(want))) << what << " " << e;
      };
      near(d.deta, (fe(eta + h) - fe(eta - h)) / (2 * h), "d/deta", eta);
      near(d.dw, (fw(w + hw) - fw(w - hw)) / (2 * hw), "d/dw", eta);
      near(d.deta2, (fe(eta + h) - 2 * fe(eta) + fe(eta - h)) / (h * h), "d2/deta2", eta);
      near(d.dw2, (fw(w + hw) - 2 * fw(w) + fw(w - hw)) / (hw * hw), "d2/dw2", eta);
      const double cross = (term(zlogit_interval, eta + h, w + hw) - term(zlogit_interval, eta + h, w - hw) -
                            term(zlogit_interval, eta - h, w + hw) + term(zlogit_interval, eta - h, w - hw)) /
                           (4 * h * hw);
      near(d.detadw, cross, "d2/deta dw", eta);
    }
  }
}

TEST(Logistic, IntervalLimits) {
  RaiseLog raised;
  // A tiny half-width uses log(2w) for the last term.
  const zlogitobs narrow{0.3, 1e-9};
  double got = 0.0;
  ASSERT_EQ(zlogitll(zlogit_interval, &narrow, 0, &got), 0);
  const long double a = -0.3L, w = 1e-9L;
  const long double others = -a + logl(expl(-w) + expl(a)) + log1pl(expl(a - w));
  EXPECT_NEAR(got, static_cast<double>(others - logl(2 * w)), 16 * DBL_EPSILON * got);
  EXPECT_NEAR(got - static_cast<double>(others - logl(-expm1l(-2 * w))), -1e-9, 1e-12);
  // A degenerate interval cannot be evaluated and writes nothing.
  for (double w : {0.0, -1.0, 1e-310}) {
    const zlogitobs obs{0.5, w};
    double out = 42.0;
    EXPECT_EQ(zlogitll(zlogit_interval, &obs, 0, &out), 1) << w;
    EXPECT_EQ(out, 42.0);
  }
  EXPECT_TRUE(raised.take().empty());
  // A large negative half-width overflows the exponential.
  const zlogitobs wide{0.5, -800.0};
  double out = 42.0;
  EXPECT_EQ(zlogitll(zlogit_interval, &wide, 0, &out), 1);
  EXPECT_EQ(raised.take(), std::vector<uint32_t>{qvexc_flt_overflow});
}

TEST(Logistic, BothAtOnceGiveWhatEachGivesBitForBit) {
  RaiseLog raised;
  auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  const double specials[] = {NAN, -NAN, INFINITY, -INFINITY, -0.0, 5e-324, 709.9, -745.2};
  std::vector<double> etas(std::begin(kEtas), std::end(kEtas));
  etas.insert(etas.end(), std::begin(specials), std::end(specials));
  for (int32_t code : {zlogit_exact, zlogit_nonevent, zlogit_event, zlogit_interval}) {
    for (double eta : etas) {
      for (double w : {1e-9, 0.5, 3.0, 0.0}) {
        const zlogitobs obs{eta, w};
        double t1 = 42.0, t2 = 42.0;
        zlogitdrv d1{1, 2, 3, 4, 5}, d2{1, 2, 3, 4, 5};
        const int32_t r = zlogitll(code, &obs, 0, &t1) | zlogitder(code, &obs, 0, &d1);
        EXPECT_EQ(r, zlogitboth(code, &obs, &t2, &d2)) << code << " " << eta << " " << w;
        EXPECT_EQ(bits(t1), bits(t2)) << code << " " << eta << " " << w;
        const double *a = &d1.deta, *b = &d2.deta;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(bits(a[i]), bits(b[i])) << code << " " << eta << " " << w << " " << i;
      }
    }
  }
  EXPECT_TRUE(raised.take().empty());
}

TEST(Log1p, BothBranchesAccurate) {
  for (double x : {0.03125, -0.03125, 1e-300, 1e-10, -1e-5, 0.01, 0.0312500001, 0.5, -0.5, 3.0}) {
    const double want = static_cast<double>(log1pl(x));
    EXPECT_LE(std::fabs(zlog1p(x) - want), 2 * DBL_EPSILON * std::fabs(want)) << x;
  }
  EXPECT_EQ(zlog1p(0.0), 0.0);
}

}  // namespace
