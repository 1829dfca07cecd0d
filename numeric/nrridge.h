// Ridge-stabilised Newton-Raphson minimisation with simple bounds or linear constraints.
//
// The caller supplies the objective, its gradient and packed Hessian, and a convergence test,
// as callbacks given only the caller's context. Where the Hessian of the free directions is not
// safely positive definite, a ridge is added to its diagonal and raised geometrically until
// the Cholesky factorisation succeeds; a backtracking line search accepts the step. In bound
// mode a parameter that reaches a bound is fixed; in linear mode the active constraint rows
// are triangularised by Householder reflectors and the step is taken in their null space.
#pragma once

#include <cstdint>

extern "C" {

struct znropts {
  int32_t nparm;        // n
  int32_t nactive;      // active constraints, kept current by the optimiser
  int32_t neq;          // linear mode: equality rows (the first rows of cmat)
  int32_t nineq;        // linear mode: inequality rows a'x >= b (after the equalities)
  int32_t bounded;      // non-zero: bound mode; zero: linear mode (neq = nineq = 0: none)
  int32_t usedefaults;  // non-zero: the next six settings are overwritten with the defaults
  int32_t maxiter;      // iteration limit (50)
  int32_t finalupd;     // non-zero: update once more before the final check (0)
  int32_t noexpand;     // non-zero: no step expansion in the line search (1)
  double tol;           // pivot tolerance factor (1e-6)
  double maxridge;      // largest ridge factor tried (1024)
  double ridge0;        // first ridge factor (0.3125)
  double ridgefac;      // multiplier of the ridge factor (4)
  // Called between the blocks of rows of each factorisation, when not null: where the caller
  // may end the work (the step's stop point).
  void (*between)(void);
};

// Work block sizes, in doubles followed by int32 entries (m = neq + nineq):
//   linear mode: max(n*n, n(n+1)/2 + n) + n + m*n + m + n doubles, then m ints;
//   bound mode:  n(n+1)/2 + 3n doubles, then n ints unless the caller supplies clist.
struct znrwork {
  double *block;    // caller: the work block the optimiser carves
  double *hess;     // update callback: packed Hessian at parm
  double *grad;     // update callback: gradient at parm
  double *xprev;    // optimiser (caller's array): parm at the start of the iteration
  double *parm;     // start values; the current point; the result
  double *cmat;     // linear mode: m constraint rows of n doubles, reordered active first
  double *crhs;     // linear mode: their right-hand sides, reordered with them
  double *fac;      // optimiser: reduced Hessian and its factor
  double *scratch;  // optimiser: linear mode one row; bound mode free flags (1.0 free)
  double *lower;    // bound mode: bounds per parameter; -DBL_MAX and DBL_MAX for none
  double *upper;
  double *hhvec;   // optimiser, linear mode: reflectors of the active rows
  double *hhbeta;  //   and their scale factors
  double fval;     // objective at parm
  double fprev;    // objective before the last accepted step
  // Linear mode: per position, the index the row had at the start. Bound mode: the
  // parameters fixed at a bound in the order they were fixed, -1 after the last.
  int32_t *clist;
};

typedef double (*znrobjfn)(void *context);   // objective at parm
typedef int32_t (*znrupdfn)(void *context);  // fills grad and hess at parm; result ignored
// 1 (or more) go on; 0 converged; -(q+1) releases active constraint q (linear mode: the row
// position q < nactive; bound mode: parameter q) and goes on.
typedef int32_t (*znrconvfn)(void *context);

// Return codes.
inline constexpr int32_t znr_converged = 0;
inline constexpr int32_t znr_iterations = 1;  // iteration limit, or more than n empty steps
inline constexpr int32_t znr_ridgelimit = 3;  // ridge passed maxridge; parm as at that start
inline constexpr int32_t znr_notpd = 4;       // converged only with a ridge
inline constexpr int32_t znr_infeasible = 5;  // the start violates a bound or constraint

// *ridge receives the ridge factor of the last iteration (0 when none was needed).
int32_t znrridge(void *context, znrwork *work, znropts *opts, double *ridge, znrobjfn objfn, znrupdfn updfn,
                 znrconvfn convfn);
}
