// The scoring phase's records: the QRNVOUT record made from a QRNLREG record (its scores, the
// three weights, the copied blocks) and the All sample's sums that each record adds to, taken
// apart so that the phase can make the records on a team and add them up in record order on
// one thread, with the bits of the pass that does both record by record.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/group.h"
#include "state/input.h"
#include "state/model.h"
#include "state/statvec.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

// Where the fields the phase reads and writes lie in the two records (-1: the record has no
// such slot), and the lengths of the blocks copied.
struct qrn_scorefields {
  int32_t lobs, lfreq, ltreat, lpsvalue, ldesign, lexact, lclsind, lcov, lidnum, lidtext;
  int32_t vobs, vfreq, vtreat, vps, vlps, vatewgt, vatestab, vattwgt, vexact, vclsind, vstats, vidnum, vidtext;
  int32_t vmissing[4];  // the slots that stay without a value until matching or strata
  int32_t exactbytes, clsbytes, covbytes, idnumbytes, idtextbytes;
  uint32_t lreglength, voutlength;
};

// What a record's scores are made of.
struct qrn_scoremaker {
  qrn_scorefields f;
  const qrn_model *model;
  const qrn_group *group;
  int32_t coef_finite;  // the fitted estimates are all finite
  int32_t ips, ilps;    // the PS and LPS statistic slots
  double missing;
};

// The All sample's sums and ranges that the records add to, in the statistics vector.
struct qrn_scoresums {
  qrn_sampblock *all;
  double *psr;  // the PS ranges of the control and the treated group
  const qrn_group *group;
  int32_t nstat, ncov, ncls;
  int32_t ips, ilps;
  int32_t fitted;   // the scores are the fit's: those numerically 0 or 1 are counted
  int64_t extreme;  // fitted scores numerically 0 or 1
};

void qrn_score_maker(const qrn_input *input, const qrn_model *model, const qrn_balance *balance,
                     const qrn_weights *weights, const qrn_statvec *statvec, const qrn_work *work,
                     const qrn_group *group, qrn_scoremaker *m);
void qrn_score_sums(const qrn_model *model, const qrn_balance *balance, qrn_statvec *statvec, const qrn_group *group,
                    qrn_scoresums *s);

// A score from the data outside (0, 1): its records stop the phase.
int32_t qrn_score_outside(double ps);

// The QRNVOUT record `out` (whose bytes the record does not fill stay as they are) of the
// QRNLREG record `in`, for scores computed (LPS from the fit or from the data) or, with a PS=
// value, taken from the data; 0 when a PS= value lies outside (0, 1), and out is then
// unfinished. work's row buffer takes a compact row unpacked.
int32_t qrn_score_record(const qrn_scoremaker *m, qrn_work *work, const uint8_t *in, uint8_t *out);

// The sums of a QRNVOUT record made by qrn_score_record, to be added in record order.
void qrn_score_add(qrn_scoresums *s, const uint8_t *record, const qrn_scorefields *f);

}  // extern "C"
