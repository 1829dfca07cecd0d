// The procedure state of one run, kept in qrn_main's frame and passed to every phase. Option
// processing zeroes and fills it; the group reset refreshes the per-group fields. Options are
// held as codes, most of them the number of the catalogue-1049 message that names them. Every
// array comes from one of the run's two pools and goes with the step.
#pragma once

#include <cstdint>

#include "analysis/accum.h"
#include "analysis/scorestate.h"
#include "analysis/workrec.h"
#include "design/desctx.h"
#include "frame/outvars.h"
#include "host/data.h"
#include "host/hostrec.h"
#include "host/parse.h"
#include "levels/design.h"

extern "C" {

// Codes of the options (catalogue-1049 message numbers).
enum qrn_stat : int32_t { qrn_stat_ps = 100, qrn_stat_lps = 101, qrn_stat_mah = 102 };
enum qrn_mahcov : int32_t { qrn_cov_control = 104, qrn_cov_pooled = 105, qrn_cov_identity = 106 };
enum qrn_method : int32_t { qrn_method_greedy = 109, qrn_method_optimal = 110, qrn_method_replace = 111 };
enum qrn_optkind : int32_t { qrn_opt_fixed = 112, qrn_opt_varratio = 113, qrn_opt_full = 114 };
enum qrn_wgtkind : int32_t {
  qrn_wgt_none = 121, qrn_wgt_ate = 122, qrn_wgt_att = 124, qrn_wgt_match = 125, qrn_wgt_matchate = 126,
};
enum qrn_order : int32_t { qrn_order_asc = 128, qrn_order_desc = 129, qrn_order_random = 131 };
enum qrn_region : int32_t {
  qrn_region_cs = 43, qrn_region_psrange = 44, qrn_region_csext = 45, qrn_region_treated = 46,
  qrn_region_treatedext = 47, qrn_region_allobs = 57,
};
enum qrn_outobs : int32_t { qrn_outobs_all = 57, qrn_outobs_region = 60, qrn_outobs_match = 63 };
enum qrn_ratiokind : int32_t { qrn_ratio_none = 0, qrn_ratio_kmean = 1, qrn_ratio_pct = 2, qrn_ratio_ncontrol = 3 };

// The stratum counts (cumulative from entry 0, then per stratum from entry 1) and the
// boundaries and score ranges of the strata.
enum qrn_strn : int32_t {
  qrn_strn_cum_ctl, qrn_strn_cum_trt, qrn_strn_cum_all, qrn_strn_ctl, qrn_strn_trt, qrn_strn_all, qrn_strn_count,
};
enum qrn_strps : int32_t { qrn_strps_bound, qrn_strps_lo, qrn_strps_hi };

// A counted text of up to 256 characters.
struct qrn_lblbuf {
  int16_t len;
  char text[256];
};

// A data set's name as the host gives it: a 16-bit length, then the text.
struct qrn_dsname {
  uint16_t len;
  char text[512];
};

// One ID variable's name: its length and a 32-byte blank-padded copy.
struct qrn_idname {
  int16_t len;
  char *name;
};

// Text slots bound to table and graph columns, each with the width its column is given.
struct qrn_charslots {
  char row_sample[64];  // the sample name of a row (width optwidth)
  char row_var[32];     // the variable of a row (width namewidth)
  char row_resp[256];   // treatment labels run to 256 characters
  char row_desc[32];
  char row_cdfobs[32];
  char row_stratum[32];
  char row_treat[256];
  int32_t wid_resp, wid_desc, wid_cdfobs, wid_stratum, wid_treat;
};

inline constexpr int32_t qrn_nrowslots = 16;
inline constexpr int32_t qrn_ntoprow = 6;

// The table data objects, made once per run.
struct qrn_tables {
  void *psinfo, *stratainfo, *varinfo, *stratavarinfo, *stddiff, *stratastddiff, *largestwgt, *matchmost;
};

// One plot data object per graph kind.
struct qrn_plots {
  void *stddiff, *box, *cdf, *bar, *cloud, *wgtcloud;
  void *stratastddiff, *stratabox, *stratacdf, *stratabar, *stratacloud;
};

// What plot preparation leaves for the graph writers of a BY group: the quoted name and
// label lists and the sample groups the distribution plots show, with their label messages.
struct qrn_plotprep {
  void *plot_namelist, *plot_grouplist;
  int32_t grp_lbl_a[4], grp_lbl_b[4], grp_lbl_c[4];
  int32_t grp_count, grp_count3;
  int32_t grp_region, grp_weighted, grp_matched, grp_matchwgt;
  int32_t grp_nstrata, grp_nstrata3;
};

struct qrn_matchsets;  // the matching work arrays
struct qrn_phasetab;   // the analysis phases the BY-group loop calls

struct qrn_state {
  // ---- run handles
  const qrn_phasetab *phases;  // the analysis phases of a group
  zpool *pool;           // first pool of the run
  zpool *pool2;          // second pool; also the design context's data-source pool
  int32_t status;        // largest severity met: 0, 4 after a warning, 112 after a stopped group
  int32_t psdata;        // 1 when the scores come from the input data
  qvstmt *mainnode;      // PROC and the simple statements
  qvstmt *modelnode;     // the PSMODEL node, or null
  qvstmt *outnode;       // the OUTPUT node, or null
  int32_t pssource;      // 0 fitted, 100 the PS= variable, 101 the LPS= variable

  // ---- strata and matching
  int32_t nstrata;       // strata asked for; 0 without STRATA
  int32_t strata;        // strata of the current group
  int32_t stratashown;
  int32_t stratakey;     // 1 KEY=TREATED, 0 KEY=TOTAL or NONE
  int32_t strataformed;
  int32_t groupflag;
  int32_t treatedsel;    // 0 first level, -1 last, 1 the TREATED= text
  int32_t covidentity;
  int32_t matchgiven;
  int32_t matching;      // matching active in the current group
  int32_t kcontrols;
  int32_t psweight;
  int32_t stat;          // qrn_stat of the distance
  int32_t calscale;      // qrn_stat of the caliper
  int32_t calmult;       // 1 in standard deviations, 0 in units
  int32_t extscale;      // qrn_stat of the region extension
  int32_t extend;
  int32_t extmult;
  int32_t method;        // qrn_method
  int32_t optform;       // qrn_optkind
  int32_t kmin, kmax, kmaxtreated;
  int32_t replace, replacek;
  int32_t order;         // qrn_order
  int32_t region;        // qrn_region
  int32_t caliperon;
  int32_t randomorder;
  int32_t cloudrandom;
  int32_t graphics;
  int32_t ratiokind;     // qrn_ratiokind
  int32_t ncontrol;
  double pctcontrol, kmean;
  double psmin, psmax;
  qrn_lblbuf labels[6];  // group labels 0-1, level values 4-5; option processing puts TREATED= in 4

  // ---- random numbers
  int32_t seed;          // the seed in use
  int32_t randstate;     // running state of the generator for ORDER=RANDOM
  int32_t cloudstate;
  int32_t cloudseed;

  // ---- numeric option values
  double extlower, extupper;
  double caliper;
  double stddiffref;
  double wgtcloudref;

  // ---- data sets
  void *inds;
  void *outds;
  int32_t outobs;        // qrn_outobs
  qrn_dsname indsname, outdsname;

  // ---- variables, lists and counts
  void *recmap;
  int32_t nvars;         // input variables kept for the output data set
  int32_t nby, nfreq, nweight;
  int32_t treatindex;    // position of the treatment variable in the CLASS list
  int32_t colwidth1, colwidth2;
  int32_t *varlist;
  int32_t *idlist, *freqlist, *weightlist, *pslist, *treatlist;
  int16_t treatnamelen;
  char treatname[32];
  qrn_lblbuf *clslabels1, *clslabels2, *clslabels3;  // per displayed CLASS covariate
  int32_t nextra;
  int32_t *extraflags;
  int32_t asswgtgiven, assnlwgiven, assnmmgiven, assswgiven;
  int32_t nid;
  int32_t ntop, nlargest, nmatchmost;
  qrn_idname *idnames;
  int32_t *idtypes, *idoffsets, *idwidths;
  int32_t idtextlen;
  char *idtext1, *idtext2;
  double *idnum1, *idnum2;
  qrn_toplist toplist;
  int32_t nexact;
  int32_t *exactindex;
  int32_t *exactlist;

  // ---- assessment and plots
  int32_t assess;
  int32_t wgtcode;       // qrn_wgtkind
  int32_t stratumwgt;    // with strata: 1 TOTAL, 2 TREATED
  int32_t stabilize;
  int32_t nodetails;
  int32_t allobsno;
  int32_t stddevtreated;
  int32_t stddiffreq, varinforeq;
  int32_t stdbinvar;
  int32_t barfreq;
  int32_t plotstddiff, plotbar, plotbox, plotcloud, plotwgtcloud, plotcdf;
  int32_t nclsdisp, nclsshown;
  int32_t *clsdispindex;
  int32_t nvec, veclen;
  int32_t *vecindex;
  int32_t mahps, mahlps;
  int32_t nmah, mahdims;
  int32_t *mahindex;
  int32_t ncontdisp;
  int32_t nrows;
  int32_t *contdispindex;  // per displayed covariate: numeric-list position, then its vector position
  int32_t *extramap;
  int32_t nonumrows;
  int32_t *mahlist;
  int32_t *clsdisplist, *contdisplist;
  int32_t mahps_on, mahlps_on;
  int32_t mahcov;        // qrn_mahcov
  int32_t mahsqrt;
  int32_t allcov;
  int32_t psshown;       // 1 shown, -1 carried as a hidden row
  int32_t lpsshown;
  int32_t orient;
  int32_t boxps, boxlps;
  int32_t *boxvars;
  int32_t cdfps, cdflps;
  int32_t *cdfvars;
  int32_t cloudps, cloudlps;
  int32_t *cloudvars;
  int32_t *barvars;
  double *mahmat1, *mahmat2, *mahmat3;
  double *mahvec1, *mahvec2;
  qrn_sampstats samp;
  qrn_groupscores scores;  // the fit, the scores and the support region of the group
  // Set while a group is read, cleared by the group reset: an ASSESS VAR= variable left out
  // of the group (one per displayed covariate), a statistic slot left out (veclen), a numeric
  // analysis variable with a missing value in a used observation (nnum).
  int32_t *assess_drop, *stat_excl, *num_missing;

  // ---- model variables and the input record
  int32_t nmodelnum;
  int32_t nnum;
  int32_t ncls, nclschar, nclsnum;
  int32_t *numlist, *clslist, *clscharlist, *clsnumlist;
  char *clsfmt;
  char *clsraw;
  int32_t *clsoffsets, *clswidths;
  int32_t *rawoffsets, *rawlengths;
  double *numdata;
  double *clsnumdata;
  double freqvalue, weightvalue;
  qrn_matchsets *matchsets;
  int32_t *replacebuf;
  zdesctx desctx;
  zdesinfo desinfo;
  qrn_outvars outvars;
  void *outdef;          // the output data set's definition
  double psvalue;

  // ---- work files and record views
  void *uf[qrn_uf_count];
  int32_t nused;
  int64_t *strata_n[qrn_strn_count];  // nstrata + 1 entries each, by qrn_strn
  double *strata_f64[3];              // nstrata + 1 entries each, by qrn_strps
  qrn_recview dataview, voutview, trtview, cntlview;
  qrn_recview lregview;  // laid out per group: the design width follows the group's levels
  uint32_t lregcap;      // length of lregview's buffer

  // ---- the group in model form (levelization)
  double *nummin, *nummax, *numscale;  // per numeric analysis variable
  int32_t *clsbin;       // per displayed CLASS covariate: 1 when it has two levels in the group
  int32_t nclsbin;
  int32_t treatedidx;    // level index of the treated level
  int32_t ntrtrec, nctlrec;
  int64_t ftrt, fctl;    // FREQ totals of the treated and control records
  int32_t designwidth;
  int32_t datarec;       // QRNDATA records the design callbacks have read
  struct qrn_recblocks *datablocks;  // their block reader of QRNDATA; null until the first rewind

  // ---- output objects and widths
  void *outmgrif;
  void *outmgr;
  void *binding;
  qrn_tables tables;
  qrn_plots plots;
  qrn_plotprep plotprep;
  void *qrn_outgroup;
  void *plotgroup;
  char *infolabels, *matchlabels;
  char factvalue[512];
  qrn_charslots charslots;
  double rowslots[qrn_nrowslots];
  double toprow[qrn_ntoprow];
  int32_t stratastddevcol;
  int32_t optwidth, optwidth2;
  int32_t namewidth;
  int32_t infowidth, infovalwidth;
  int32_t matchwidth, matchvalwidth;
};

}  // extern "C"
