// Test helpers for the numerical kernels: a hook that records the floating-point exceptions
// the module raises, and a stand-in for the BLAS routines.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/globals.h"
#include "numeric/blas.h"
#include "tests/support/test_host.h"

namespace quarnel_test {

// A real host whose raise hook records the codes and lets the computation go on.
class RaiseLog {
 public:
  RaiseLog() : host_(std::make_unique<zuv::test::TestHost>()) {
    saved_ = qrn_host->raise;
    codes().clear();
    qrn_host->raise = record;
  }
  ~RaiseLog() { qrn_host->raise = saved_; }
  RaiseLog(const RaiseLog &) = delete;
  RaiseLog &operator=(const RaiseLog &) = delete;

  std::vector<uint32_t> take() {
    std::vector<uint32_t> out;
    out.swap(codes());
    return out;
  }
  zuv::test::TestHost &host() { return *host_; }

 private:
  static std::vector<uint32_t> &codes() {
    static std::vector<uint32_t> log;
    return log;
  }
  static void record(uint32_t code) { codes().push_back(code); }

  std::unique_ptr<zuv::test::TestHost> host_;
  void (*saved_)(uint32_t) = nullptr;
};

// Replaces the BLAS record for its lifetime: counts the calls, forwards them to the
// reference routines and then raises the floating-point flags in `raise_flags`.
class BlasStandIn {
 public:
  BlasStandIn() {
    state() = State{};
    saved_ = zblas;
    zblas = &ops_;
  }
  ~BlasStandIn() { zblas = saved_; }
  BlasStandIn(const BlasStandIn &) = delete;
  BlasStandIn &operator=(const BlasStandIn &) = delete;

  void raise_after_call(int flags) { state().raise_flags = flags; }
  int daxpy_calls() const { return state().daxpy_calls; }
  int idamax_calls() const { return state().idamax_calls; }

 private:
  struct State {
    int raise_flags = 0;
    int daxpy_calls = 0;
    int idamax_calls = 0;
  };
  static State &state() {
    static State s;
    return s;
  }
  static void daxpy(const int32_t *n, const double *a, const double *x, const int32_t *incx, double *y,
                    const int32_t *incy);
  static int32_t idamax(const int32_t *n, const double *x, const int32_t *incx) {
    ++state().idamax_calls;
    return zblasref.idamax(n, x, incx);
  }

  static constexpr zblasops ops_ = {daxpy, idamax};
  const zblasops *saved_ = nullptr;
};

}  // namespace quarnel_test
