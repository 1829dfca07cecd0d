// A weighted logistic regression fitted in memory with the module's optimiser and kernels,
// the way the propensity-score fit drives them: with its settings and its convergence test on
// the relative change of the parameters, the negative log-likelihood from the logistic terms,
// gradient by axpy and Hessian by packed rank-one updates. Shared by the tests and the
// benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/fit_settings.h"
#include "numeric/kernels.h"
#include "numeric/logistic.h"
#include "numeric/nrridge.h"

namespace quarnel_test {

struct LogitData {
  int32_t k = 0;          // columns, the intercept's included
  std::vector<double> x;  // one row of k values per observation
  std::vector<double> y;  // 1 event, 0 non-event
  std::vector<double> w;  // weights
  int32_t rows() const { return static_cast<int32_t>(y.size()); }
};

class LogitFit {
 public:
  explicit LogitFit(const LogitData &data)
      : d_(data),
        k_(data.k),
        hess_(k_ * (k_ + 1) / 2),
        grad_(k_),
        parm_(k_),
        prev_(k_),
        block_(k_ * (k_ + 5) + (k_ + 1) / 2) {}

  // Runs the optimiser from the logit of the weighted event share; returns its code.
  int32_t run() {
    double events = 0.0, total = 0.0;
    for (int32_t i = 0; i < d_.rows(); ++i) events += d_.w[i] * d_.y[i], total += d_.w[i];
    std::fill(parm_.begin(), parm_.end(), 0.0);
    parm_[0] = std::log(events / (total - events));
    work_ = znrwork{};
    work_.block = block_.data();
    work_.hess = hess_.data();
    work_.grad = grad_.data();
    work_.xprev = prev_.data();
    work_.parm = parm_.data();
    opts_ = qrn_fit_optimiser(k_);
    iterations_ = 0;
    passes_ = 0;
    derivatives_at_.clear();
    return znrridge(this, &work_, &opts_, &ridge_, objective, update, converged);
  }

  const std::vector<double> &parm() const { return parm_; }
  double fval() const { return work_.fval; }
  double ridge() const { return ridge_; }
  int iterations() const { return iterations_; }
  int passes() const { return passes_; }  // over the data, as the propensity-score fit counts them

 private:
  static int32_t code(double y) { return y == 1.0 ? zlogit_event : zlogit_nonevent; }

  static double objective(void *ctx) {
    LogitFit &f = *static_cast<LogitFit *>(ctx);
    ++f.passes_;
    double sum = 0.0;
    for (int32_t i = 0; i < f.d_.rows(); ++i) {
      const double *xi = &f.d_.x[static_cast<size_t>(i) * f.k_];
      const zlogitobs obs{zddot(xi, f.parm_.data(), f.k_), 0.0};
      double term = 0.0;
      zlogitll(code(f.d_.y[i]), &obs, 0, &term);
      sum += f.d_.w[i] * term;
    }
    return sum;
  }

  static int32_t update(void *ctx) {
    LogitFit &f = *static_cast<LogitFit *>(ctx);
    const size_t bytes = sizeof(double) * f.parm_.size();
    if (f.derivatives_at_.size() == f.parm_.size() &&
        std::memcmp(f.derivatives_at_.data(), f.parm_.data(), bytes) == 0) {
      return 0;  // still stored, as in the propensity-score fit
    }
    ++f.passes_;
    f.derivatives_at_ = f.parm_;
    zdfill(0.0, f.hess_.data(), static_cast<int32_t>(f.hess_.size()));
    zdfill(0.0, f.grad_.data(), f.k_);
    for (int32_t i = 0; i < f.d_.rows(); ++i) {
      const double *xi = &f.d_.x[static_cast<size_t>(i) * f.k_];
      const zlogitobs obs{zddot(xi, f.parm_.data(), f.k_), 0.0};
      zlogitdrv drv{};
      zlogitder(code(f.d_.y[i]), &obs, 0, &drv);
      zsyrpk(xi, f.k_, f.d_.w[i] * drv.deta2, f.hess_.data());
      zaxpy(f.grad_.data(), xi, f.k_, -f.d_.w[i] * drv.deta);
    }
    zscal(f.grad_.data(), f.grad_.data(), f.k_, -1.0);
    return 0;
  }

  static int32_t converged(void *ctx) {
    LogitFit &f = *static_cast<LogitFit *>(ctx);
    ++f.iterations_;
    return qrn_fit_converged(f.parm_.data(), f.prev_.data(), f.k_, qrn_fit_tolerance);
  }

  const LogitData &d_;
  int32_t k_;
  std::vector<double> hess_, grad_, parm_, prev_, block_;
  znrwork work_{};
  znropts opts_{};
  double ridge_ = 0.0;
  int iterations_ = 0;
  int passes_ = 0;
  std::vector<double> derivatives_at_;  // the point of the stored gradient and Hessian
};

}  // namespace quarnel_test
