// The ridge-stabilised Newton-Raphson optimiser on small problems with known answers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "analysis/fit_settings.h"
#include "numeric/kernels.h"
#include "numeric/nrridge.h"

namespace {

// A problem given by plain functions, with counts of the callbacks the optimiser makes.
struct Problem {
  int32_t n = 0;
  std::function<double(const double *x)> f;
  std::function<void(const double *x, double *g, double *H)> derivatives;  // H packed
  std::function<int32_t(Problem &)> converged;

  std::vector<double> hess, grad, parm, prev, block, lower, upper, cmat, crhs;
  znrwork w{};
  znropts o{};
  double ridge = -1.0;
  int objective_calls = 0, update_calls = 0, convergence_calls = 0;

  explicit Problem(int32_t n_) : n(n_), hess(n * (n + 1) / 2), grad(n), parm(n), prev(n) {}

  // The settings of the propensity-score fit; usedefaults would replace them.
  void fit_settings() { o = qrn_fit_optimiser(n); }

  int32_t run(bool bounded, int32_t neq = 0, int32_t nineq = 0) {
    const int64_t m = neq + nineq;
    const int64_t doubles =
        bounded ? n * (n + 1) / 2 + 3 * n : std::max<int64_t>(n * n, n * (n + 1) / 2 + n) + n + m * n + m + n;
    const int64_t ints = bounded ? n : m;
    block.assign(doubles + (ints + 1) / 2, std::nan(""));
    o.nparm = n, o.bounded = bounded, o.neq = neq, o.nineq = nineq, o.nactive = -1;
    w.block = block.data(), w.hess = hess.data(), w.grad = grad.data();
    w.xprev = prev.data(), w.parm = parm.data();
    w.lower = lower.data(), w.upper = upper.data();
    w.cmat = cmat.data(), w.crhs = crhs.data();
    w.clist = nullptr;
    return znrridge(this, &w, &o, &ridge, objective, update, convergence);
  }

  static double objective(void *ctx) {
    Problem &p = *static_cast<Problem *>(ctx);
    ++p.objective_calls;
    return p.f(p.parm.data());
  }
  static int32_t update(void *ctx) {
    Problem &p = *static_cast<Problem *>(ctx);
    ++p.update_calls;
    p.derivatives(p.parm.data(), p.grad.data(), p.hess.data());
    return 0;
  }
  static int32_t convergence(void *ctx) {
    Problem &p = *static_cast<Problem *>(ctx);
    ++p.convergence_calls;
    return p.converged(p);
  }
};

// f = sum over i of (x_i - c_i)^2 plus coupling: 1/2 (x - c)' H (x - c) with H full.
void quadratic(Problem &p, std::vector<double> H, std::vector<double> c) {
  const int n = p.n;
  p.f = [=](const double *x) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) s += 0.5 * (x[i] - c[i]) * H[i * n + j] * (x[j] - c[j]);
    }
    return s;
  };
  p.derivatives = [=](const double *x, double *g, double *Hp) {
    for (int i = 0; i < n; ++i) {
      g[i] = 0.0;
      for (int j = 0; j < n; ++j) g[i] += H[i * n + j] * (x[j] - c[j]);
      for (int j = 0; j <= i; ++j) Hp[zpackidx(i, j)] = H[i * n + j];
    }
  };
}

std::vector<double> identity(int n, double d) {
  std::vector<double> H(n * n, 0.0);
  for (int i = 0; i < n; ++i) H[i * n + i] = d;
  return H;
}

int32_t gradient_small(Problem &p) {
  for (double g : p.grad) {
    if (std::fabs(g) > 1e-9) return 1;
  }
  return 0;
}

// Bound mode: free parameters need a zero gradient; a fixed one is released when the
// gradient points away from its bound into the feasible range.
int32_t bound_kkt(Problem &p) {
  const double *free = p.w.scratch;
  for (int i = 0; i < p.n; ++i) {
    const double g = p.grad[i];
    if (free[i] != 0.0) {
      if (std::fabs(g) > 1e-9) return 1;
      continue;
    }
    const bool at_lower = std::fabs(p.parm[i] - p.lower[i]) < std::fabs(p.parm[i] - p.upper[i]);
    if ((at_lower && g < -1e-12) || (!at_lower && g > 1e-12)) return -(i + 1);
  }
  return 0;
}

// Linear mode: g = A'lambda over the active rows (least squares); converged when the rest of
// g is 0; an active inequality with a negative multiplier is released.
int32_t linear_kkt(Problem &p) {
  const int n = p.n, a = p.o.nactive;
  std::vector<double> M(a * a), r(a), lambda(a);
  for (int i = 0; i < a; ++i) {
    r[i] = zddot(&p.cmat[i * n], p.grad.data(), n);
    for (int j = 0; j < a; ++j) M[i * a + j] = zddot(&p.cmat[i * n], &p.cmat[j * n], n);
  }
  // Gaussian elimination on the small normal equations.
  for (int k = 0; k < a; ++k) {
    for (int i = k + 1; i < a; ++i) {
      const double f = M[i * a + k] / M[k * a + k];
      for (int j = k; j < a; ++j) M[i * a + j] -= f * M[k * a + j];
      r[i] -= f * r[k];
    }
  }
  for (int k = a - 1; k >= 0; --k) {
    double s = r[k];
    for (int j = k + 1; j < a; ++j) s -= M[k * a + j] * lambda[j];
    lambda[k] = s / M[k * a + k];
  }
  for (int j = 0; j < n; ++j) {
    double rest = p.grad[j];
    for (int i = 0; i < a; ++i) rest -= lambda[i] * p.cmat[i * n + j];
    if (std::fabs(rest) > 1e-9) return 1;
  }
  for (int i = 0; i < a; ++i) {
    if (p.w.clist[i] >= p.o.neq && lambda[i] < -1e-12) return -(i + 1);
  }
  return 0;
}

TEST(Optimiser, ConvexQuadraticInOneStep) {
  Problem p(3);
  quadratic(p, {4, 1, 0.5, 1, 3, -0.2, 0.5, -0.2, 2}, {1.0, -2.0, 0.5});
  p.converged = gradient_small;
  p.fit_settings();
  const double f0 = p.f(p.parm.data());
  EXPECT_EQ(p.run(false), znr_converged);
  EXPECT_EQ(p.ridge, 0.0);
  EXPECT_EQ(p.convergence_calls, 1);
  EXPECT_NEAR(p.parm[0], 1.0, 1e-14);
  EXPECT_NEAR(p.parm[1], -2.0, 1e-14);
  EXPECT_NEAR(p.parm[2], 0.5, 1e-14);
  EXPECT_EQ(p.w.fprev, f0);
  EXPECT_NEAR(p.w.fval, 0.0, 1e-28);
  EXPECT_EQ(p.o.nactive, 0);
}

// A wide problem's factorisations call the caller's stop point between their blocks of rows,
// and a throw there (the step ended by a stop) ends the optimiser there.
int g_stop_points = 0;
bool g_stop_throws = false;
void stop_point() {
  ++g_stop_points;
  if (g_stop_throws) throw 1;
}

TEST(Optimiser, AWideProblemCallsTheStopPointWhileItFactors) {
  constexpr int n = 70;
  std::vector<double> H = identity(n, 2.0), c(n);
  for (int i = 0; i + 1 < n; ++i) H[i * n + i + 1] = H[(i + 1) * n + i] = 0.5;
  for (int i = 0; i < n; ++i) c[i] = 0.1 * i - 3;
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    Problem p(n);
    quadratic(p, H, c);
    p.converged = gradient_small;
    p.fit_settings();
    p.o.between = stop_point;
    g_stop_points = 0;
    g_stop_throws = throws;
    if (throws) {
      EXPECT_THROW(p.run(false), int);
      EXPECT_EQ(1, g_stop_points);
      continue;
    }
    EXPECT_EQ(znr_converged, p.run(false));
    EXPECT_EQ(2 * p.convergence_calls, g_stop_points);  // rows 32 and 64 of each factorisation
    for (int i = 0; i < n; ++i) EXPECT_NEAR(c[i], p.parm[i], 1e-12) << i;
  }
}

TEST(Optimiser, BoundsGiveTheCorner) {
  // min (x-2)^2 + (y+1)^2 with 0 <= x <= 1, y >= 0.
  Problem p(2);
  quadratic(p, identity(2, 2.0), {2.0, -1.0});
  p.converged = bound_kkt;
  p.lower = {0.0, 0.0};
  p.upper = {1.0, DBL_MAX};
  p.parm = {0.5, 0.5};
  p.fit_settings();
  EXPECT_EQ(p.run(true), znr_converged);
  EXPECT_NEAR(p.parm[0], 1.0, 1e-14);
  EXPECT_NEAR(p.parm[1], 0.0, 1e-14);
  EXPECT_EQ(p.o.nactive, 2);
  // Both were blocked on the same step ratio; the later parameter wins and is fixed first.
  EXPECT_EQ(p.w.clist[0], 1);
  EXPECT_EQ(p.w.clist[1], 0);
}

TEST(Optimiser, ABoundReleasedByTheConvergenceTest) {
  // Correlated quadratic with its unconstrained minimum at (2.5, -2), x <= 2, y >= 0. From
  // (1.9, 3) the Newton step meets x = 2 first, then y = 0; at (2, 0) the gradient of x
  // points into the range, the test releases x, and the minimum is (0.7, 0).
  Problem p(2);
  quadratic(p, {1.0, 0.9, 0.9, 1.0}, {2.5, -2.0});
  p.converged = bound_kkt;
  p.lower = {-DBL_MAX, 0.0};
  p.upper = {2.0, DBL_MAX};
  p.parm = {1.9, 3.0};
  p.fit_settings();
  EXPECT_EQ(p.run(true), znr_converged);
  EXPECT_NEAR(p.parm[0], 0.7, 1e-13);
  EXPECT_NEAR(p.parm[1], 0.0, 1e-14);
  EXPECT_EQ(p.o.nactive, 1);
  EXPECT_EQ(p.w.clist[0], 1);
  EXPECT_EQ(p.w.clist[1], -1);
  EXPECT_EQ(p.w.scratch[0], 1.0);  // free again
}

TEST(Optimiser, LinearEqualityAndInequality) {
  // min |x - (1, 2, 3)|^2 with x + y + z = 1: the projection onto the plane.
  Problem p(3);
  quadratic(p, identity(3, 2.0), {1.0, 2.0, 3.0});
  p.converged = linear_kkt;
  p.cmat = {1.0, 1.0, 1.0};
  p.crhs = {1.0};
  p.parm = {1.0, 0.0, 0.0};
  p.fit_settings();
  EXPECT_EQ(p.run(false, 1, 0), znr_converged);
  EXPECT_NEAR(p.parm[0], -2.0 / 3, 1e-14);
  EXPECT_NEAR(p.parm[1], 1.0 / 3, 1e-14);
  EXPECT_NEAR(p.parm[2], 4.0 / 3, 1e-14);
  EXPECT_EQ(p.o.nactive, 1);

  // With x >= 0 as well, the step is blocked by the inequality and the minimum is (0, 0, 1).
  Problem q(3);
  quadratic(q, identity(3, 2.0), {1.0, 2.0, 3.0});
  q.converged = linear_kkt;
  q.cmat = {1.0, 1.0, 1.0, 1.0, 0.0, 0.0};
  q.crhs = {1.0, 0.0};
  q.parm = {1.0, 0.0, 0.0};
  q.fit_settings();
  EXPECT_EQ(q.run(false, 1, 1), znr_converged);
  EXPECT_NEAR(q.parm[0], 0.0, 1e-14);
  EXPECT_NEAR(q.parm[1], 0.0, 1e-14);
  EXPECT_NEAR(q.parm[2], 1.0, 1e-14);
  EXPECT_EQ(q.o.nactive, 2);
  // The constraint rows are kept as given, only reordered.
  EXPECT_EQ(q.cmat, (std::vector<double>{1.0, 1.0, 1.0, 1.0, 0.0, 0.0}));
}

TEST(Optimiser, InfeasibleStarts) {
  const struct {
    bool bounded;
    std::vector<double> start;
    int32_t neq, nineq;
  } cases[] = {
      {true, {-0.5, 0.0}, 0, 0},  // below a lower bound
      {true, {0.0, 1.5}, 0, 0},   // above an upper bound
      {false, {0.3, 0.3}, 1, 0},  // x + y = 1 violated
      {false, {0.2, 0.8}, 1, 1},  // x + y = 1 holds, x - y >= 0 does not
  };
  for (const auto &c : cases) {
    Problem p(2);
    quadratic(p, identity(2, 2.0), {0.0, 0.0});
    p.converged = gradient_small;
    p.lower = {0.0, 0.0};
    p.upper = {1.0, 1.0};
    p.cmat = {1.0, 1.0, 1.0, -1.0};
    p.crhs = {1.0, 0.0};
    p.parm = c.start;
    p.fit_settings();
    EXPECT_EQ(p.run(c.bounded, c.neq, c.nineq), znr_infeasible);
    EXPECT_EQ(p.objective_calls, 1);
    EXPECT_EQ(p.update_calls, 1);
    EXPECT_EQ(p.convergence_calls, 0);
  }
}

TEST(Optimiser, NoIterationsAllowed) {
  Problem p(2);
  quadratic(p, identity(2, 2.0), {1.0, 1.0});
  p.converged = gradient_small;
  p.fit_settings();
  p.o.maxiter = 0;
  EXPECT_EQ(p.run(false), znr_iterations);
  EXPECT_EQ(p.objective_calls, 1);
  EXPECT_EQ(p.update_calls, 1);
  EXPECT_EQ(p.convergence_calls, 0);
}

TEST(Optimiser, NegligibleStepsEndTheRun) {
  // At the minimum already: the Newton step is 0, the line search takes no step, and after
  // more than n such iterations the run ends, unless the test reports convergence first.
  for (int converge_at : {0, 2}) {
    Problem p(1);
    quadratic(p, identity(1, 2.0), {1e6});
    p.parm = {1e6};
    p.converged = [converge_at](Problem &q) { return q.convergence_calls == converge_at ? 0 : 1; };
    p.fit_settings();
    EXPECT_EQ(p.run(false), converge_at == 0 ? znr_iterations : znr_converged);
    EXPECT_EQ(p.convergence_calls, 2);
  }
}

TEST(Optimiser, RidgeSequence) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    int n;
    double diagonal;  // Hessian diagonal, off-diagonal 0
    bool defaults;
    double maxridge;  // with the fit settings
    int32_t rc;
    double ridge;
  } cases[] = {
      // -2 on one parameter: the ridge is 2 * factor; 1 gives a zero pivot, 16 suffices.
      {1, -2.0, false, 4096, znr_notpd, 16.0},
      // ... and with a limit of 1 the sequence stops after 0.0625 and 1 at 16.
      {1, -2.0, false, 1.0, znr_ridgelimit, 16.0},
      // Defaults: 0.3125, then 1.25 gives 0.5 on the diagonal.
      {1, -2.0, true, 0, znr_notpd, 1.25},
      // 200 parameters, -I: the ridge adds factor * sqrt(200) / 20100 and would need a factor
      // above 1421; the defaults stop after 0.3125, 1.25, ..., 320 at 1280.
      {200, -1.0, true, 0, znr_ridgelimit, 1280.0},
      // A Hessian that is not a number never factors: 0.0625, 1, 16, 256, 4096, then 65536.
      {2, nan, false, 4096, znr_ridgelimit, 65536.0},
  };
  for (const auto &c : cases) {
    Problem p(c.n);
    quadratic(p, identity(c.n, c.diagonal), std::vector<double>(c.n, 0.0));
    p.converged = [](Problem &) { return 0; };
    std::fill(p.parm.begin(), p.parm.end(), 1.0);
    p.fit_settings();
    p.o.usedefaults = c.defaults;
    if (!c.defaults) p.o.maxridge = c.maxridge;
    EXPECT_EQ(p.run(false), c.rc) << c.n << " " << c.diagonal;
    EXPECT_EQ(p.ridge, c.ridge) << c.n << " " << c.diagonal;
    if (c.rc == znr_ridgelimit) {
      EXPECT_EQ(p.parm, std::vector<double>(c.n, 1.0));  // restored to the iteration's start
    }
  }
}

TEST(Optimiser, NotANumberNeverEndsInSuccess) {
  // The objective is not a number anywhere but at the start: every trial fails, the search
  // falls back to the start, and a test on the change of the parameters (none) would call
  // that convergence.
  Problem p(2);
  quadratic(p, identity(2, 2.0), {3.0, -1.0});
  const auto f = p.f;
  p.f = [f](const double *x) { return x[0] == 0.0 && x[1] == 0.0 ? f(x) : std::nan(""); };
  p.converged = [](Problem &q) { return q.parm == q.prev ? 0 : 1; };
  p.fit_settings();
  EXPECT_EQ(p.run(false), znr_iterations);
  EXPECT_EQ(p.parm, (std::vector<double>{0.0, 0.0}));

  // A gradient that is not a number: the test reports convergence, the optimiser does not.
  Problem g(1);
  quadratic(g, identity(1, 2.0), {1.0});
  g.derivatives = [](const double *, double *gr, double *H) { gr[0] = std::nan(""), H[0] = 2.0; };
  g.converged = [](Problem &) { return 0; };
  g.fit_settings();
  EXPECT_EQ(g.run(false), znr_iterations);
}

}  // namespace
