// The QRNLREG records of the levelization phase: the record of a QRNDATA record whose levels and
// design row are in place, the group's counts of the records written, and the pass that makes
// them all on a team (base/team.h). The team's members make the records of a block of QRNDATA
// a chunk each, each with its own copy of the design context, while the calling thread writes
// the block before: every record is the one the pass on one thread makes, written in the same
// order, and the counts are taken in that order.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/group.h"
#include "state/input.h"
#include "state/model.h"
#include "state/run.h"
#include "state/statvec.h"
#include "state/weights.h"
#include "state/work.h"

extern "C" {

// What the records are made of.
struct qrn_lregsources {
  const qrn_weights *weights;
  const qrn_statvec *statvec;
  const qrn_input *input;
  const qrn_model *model;
  const qrn_balance *balance;
  qrn_work *work;
  qrn_group *group;
  qrn_run *run;
};

// The fields of the QRNLREG record in lreg besides its design row, from the QRNDATA record in
// data and the observation's levels, weight and frequency.
void qrn_lreg_fill(const qrn_lregsources *s, const qrn_recview *data, const qrn_recview *lreg, const int32_t *levels,
                   double weight, double freq);

// The group's treated and control counts and frequencies with the record laid out as lreg.
void qrn_lreg_count(qrn_group *group, const qrn_recview *lreg, const uint8_t *record);

// Every QRNLREG record of the group written by a team of members, from QRNDATA's first record
// on, with the counts: 1. 0 when the design or the group is not one a team makes (constructed
// or lookup effects, a filter or a row hook, fewer than 2 members, memory or workers not to be
// had), and nothing was written or read.
int32_t qrn_lreg_rows_team(const qrn_lregsources *s, int32_t members);

// The members the pass over nused records takes of those allowed.
int32_t qrn_lreg_rows_members(int32_t allowed, int32_t nused);

}  // extern "C"
