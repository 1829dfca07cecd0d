// The matrix of the Mahalanobis distance of a BY group: the inverse of the covariance of the
// MAH variables, from QRNVOUT and the All sample's means.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/input.h"
#include "state/mah.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/work.h"

extern "C" {

// Always 0. Fills the arrays of the MAH record; QRNVOUT is read through its view's buffer. A
// variable dropped as dependent is a warning (the run's status) that names it.
int32_t qrn_mah_cov(const qrn_input *input, const qrn_statvec *statvec, const qrn_group *group, qrn_work *work,
                    qrn_mahdist *mah, qrn_run *run);

}  // extern "C"
