// The BY group: what the group reset clears, and what reading, levelizing, scoring, matching
// and forming strata leave for the later phases and the writers.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"
#include "state/scorestate.h"

extern "C" {

struct qrn_matchsets;  // the matching work arrays
struct qrn_recblocks;  // a block reader of a work file
struct qrn_exclusion;  // what a variable's missing values excluded (analysis/excluded_obs.h)

// What plot preparation leaves for the graph writers of a BY group: the quoted name and
// label lists and the sample groups the distribution plots show, with their label messages.
struct qrn_plotprep {
  void *plot_namelist, *plot_grouplist;
  int32_t grp_lbl_a[4], grp_lbl_b[4], grp_lbl_c[4];
  int32_t grp_count, grp_count3;
  int32_t grp_region, grp_weighted, grp_matched, grp_matchwgt;
  int32_t grp_nstrata, grp_nstrata3;
};

struct qrn_group {
  int32_t strata;        // strata of the current group
  int32_t stratashown;   // strata shown in the plots of the group, at most 64
  int32_t strataformed;  // 1 when the group's strata were formed
  int32_t matching;      // matching active in the current group
  int32_t groupflag;     // 1 once the group's warning on the strata shown is given
  // Set while a group is read, cleared by the group reset: an ASSESS VAR= variable left out
  // of the group (one per displayed covariate), a statistic slot left out (veclen), a numeric
  // analysis variable with a missing value in a used observation (nnum).
  int32_t *assess_drop, *stat_excl, *num_missing;
  int32_t nused;                       // observations of the group that are used
  int32_t nread;                       // observations of the group read: QRNSKIP's records
  qrn_exclusion *exclusions;           // per variable that can exclude one; null until one is excluded
  zdesctx desctx;                      // the design context of the group's levelization
  int32_t datarec;                     // QRNDATA records the design callbacks have read
  qrn_recblocks *datablocks;           // their block reader of QRNDATA; null until the first rewind
  double *nummin, *nummax, *numscale;  // per numeric analysis variable: the read phase keeps the ranges
  int32_t *clsbin;                     // per displayed CLASS covariate: 1 when it has two levels in the group
  int32_t nclsbin;                     // how many have two levels
  int32_t treatedidx;                  // level index of the treated level
  int32_t ntrtrec, nctlrec;            // treated and control records
  int32_t splitcontrols;               // 1 when the split wrote the control records into QRNCNTL
  int32_t splitbyscore;                // 1 when the split read QRNVOUT sorted by PS (ties by observation)
  int64_t ftrt, fctl;                  // FREQ totals of the treated and control records
  int32_t designwidth;                 // columns of the group's design
  int32_t designruns;                  // runs a QRNLREG design block holds (design/step/rowpack.h); 0: the dense row
  qrn_groupscores scores;              // the fit, the scores and the support region of the group
  qrn_matchsets *matchsets;            // the matching work arrays
  qrn_plotprep plotprep;               // what plot preparation leaves for the graph writers
  // Per CLASS variable that is an effect of the fitted model, where its levels start in
  // levelgroups (-1 for the others); per level, the groups its observations belong to
  // (analysis/fit_separation.h).
  int32_t *levelat;
  uint8_t *levelgroups;
  int64_t levelcap;
};

}  // extern "C"
