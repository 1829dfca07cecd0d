// STAT=MAH: the distance's dimensions, set by option processing (the VAR= variables, then PS
// and LPS when asked for), and the arrays the covariance phase fills for each BY group.
#pragma once

#include <cstdint>

extern "C" {

struct qrn_mahdist {
  int32_t nvars;                // VAR= variables of the distance
  int32_t *vars;                // the VAR= variables
  int32_t *index;               // per VAR= variable: numeric-list position, then its vector position
  int32_t dims;                 // dimensions: the VAR= variables, then PS and LPS when asked for
  int32_t ps_on, lps_on;        // 1 when PS or LPS is a dimension
  int32_t ps, lps;              // dimensions of PS and LPS
  int32_t cov;                  // qrn_mahcov
  int32_t take_sqrt;            // 1 the distance is the square root of the quadratic form
  double *sscp_ctl, *sscp_trt;  // packed: the cross-products of the controls' and the treated's deviations
  double *cov_inv;              // packed: the covariance, then the inverse the distance uses
  double *dev, *work;           // per dimension: a deviation and the sweep's work
  int32_t covidentity;          // 1 with COV=IDENTITY, which adds the empty table to each group
};

}  // extern "C"
