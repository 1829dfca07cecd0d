// The procedure state of one run, kept in qrn_main's frame and passed to every phase. Option
// processing zeroes and fills it; the group reset refreshes the per-group record. Options are
// held as codes (state/codes.h), most of them the number of the procedure catalogue's message
// that names them. Every array comes from one of the run's two pools and goes with the step.
// The state is a record per owner, each with a header of its own, in the order option
// processing sets them, statement by statement; the BY group's record comes last. A phase or a
// writer that needs only some records takes those and includes only their headers.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"
#include "design/record/design.h"
#include "host/data.h"
#include "host/hostrec.h"
#include "host/parse.h"
#include "state/accum.h"
#include "state/balance.h"
#include "state/codes.h"
#include "state/graphs.h"
#include "state/group.h"
#include "state/input.h"
#include "state/mah.h"
#include "state/match.h"
#include "state/model.h"
#include "state/output.h"
#include "state/outvars.h"
#include "state/run.h"
#include "state/scorestate.h"
#include "state/statvec.h"
#include "state/stratify.h"
#include "state/streams.h"
#include "state/support.h"
#include "state/texts.h"
#include "state/weights.h"
#include "state/work.h"
#include "state/workrec.h"

extern "C" {

struct qrn_state {
  qrn_run run;            // the pools, the phase table, the statement nodes, the status
  qrn_matchopts match;    // MATCH: the method, the distance and the number of controls
  qrn_support support;    // PROC REGION=: the support region and its extension
  qrn_streams streams;    // MATCH ORDER= and SEED=
  qrn_stratify stratify;  // STRATA
  qrn_input input;        // the data sets and the variable lists
  qrn_model model;        // PSDATA or PSMODEL: the scores' source, the model variables
  qrn_mahdist mah;        // STAT=MAH: the distance's dimensions and arrays
  qrn_balance balance;    // ASSESS: the displayed covariates and the balance options
  qrn_weights weights;    // PSWEIGHT and ASSESS WEIGHT=: the weights, the top-weight lists
  qrn_graphs graphs;      // PLOTS=
  qrn_statvec statvec;    // the statistics vector and the samples' statistics
  qrn_work work;          // the input record, the work files and their record views
  qrn_output output;      // the output objects, table and graph slots, widths
  qrn_group group;        // the BY group: reset, read, levelized, scored, matched, stratified
};

}  // extern "C"
