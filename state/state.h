// The procedure state of one run, kept in qrn_main's frame and passed to every phase. Option
// processing zeroes and fills it; the group reset refreshes the per-group fields. Options are
// held as codes, most of them the number of the procedure catalogue's message that names
// them. Every array comes from one of the run's two pools and goes with the step. The fields
// come in the order option processing sets them, statement by statement; the BY group's own
// fields come last.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"
#include "design/record/design.h"
#include "host/data.h"
#include "host/hostrec.h"
#include "host/parse.h"
#include "state/accum.h"
#include "state/outvars.h"
#include "state/scorestate.h"
#include "state/workrec.h"

extern "C" {

// Codes of the options (message numbers of the procedure catalogue).
enum qrn_stat : int32_t { qrn_stat_ps = 100, qrn_stat_lps = 101, qrn_stat_mah = 102 };
enum qrn_mahcov : int32_t { qrn_cov_control = 104, qrn_cov_pooled = 105, qrn_cov_identity = 106 };
enum qrn_method : int32_t { qrn_method_greedy = 109, qrn_method_optimal = 110, qrn_method_replace = 111 };
enum qrn_optkind : int32_t { qrn_opt_fixed = 112, qrn_opt_varratio = 113, qrn_opt_full = 114 };
enum qrn_wgtkind : int32_t {
  qrn_wgt_none = 121,
  qrn_wgt_ate = 122,
  qrn_wgt_att = 124,
  qrn_wgt_match = 125,
  qrn_wgt_matchate = 126,
};
enum qrn_order : int32_t { qrn_order_asc = 128, qrn_order_desc = 129, qrn_order_random = 131 };
enum qrn_region : int32_t {
  qrn_region_cs = 43,
  qrn_region_psrange = 44,
  qrn_region_csext = 45,
  qrn_region_treated = 46,
  qrn_region_treatedext = 47,
  qrn_region_allobs = 57,
};
enum qrn_outobs : int32_t { qrn_outobs_all = 57, qrn_outobs_region = 60, qrn_outobs_match = 63 };
enum qrn_ratiokind : int32_t { qrn_ratio_none = 0, qrn_ratio_kmean = 1, qrn_ratio_pct = 2, qrn_ratio_ncontrol = 3 };

// The stratum counts (cumulative from entry 0, then per stratum from entry 1) and the
// boundaries and score ranges of the strata.
enum qrn_strn : int32_t {
  qrn_strn_cum_ctl,
  qrn_strn_cum_trt,
  qrn_strn_cum_all,
  qrn_strn_ctl,
  qrn_strn_trt,
  qrn_strn_all,
  qrn_strn_count,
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

// A variable's name in a table row or a plot tick is cut to 20 characters, a CLASS level in a
// label to 16; a two-level CLASS covariate's row is labelled name = level.
inline constexpr int32_t qrn_row_name_max = 20;
inline constexpr int32_t qrn_row_level_max = 16;
inline constexpr int32_t qrn_class_label_max = qrn_row_name_max + 3 + qrn_row_level_max;

// Text slots bound to table and graph columns, each with the width its column is given.
struct qrn_charslots {
  char row_sample[64];                // the sample name of a row (width optwidth)
  char row_var[qrn_class_label_max];  // the variable of a row (width namewidth)
  char row_resp[256];                 // treatment labels run to 256 characters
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

// STAT=MAH: the distance's dimensions, set by option processing (the VAR= variables, then PS
// and LPS when asked for), and the arrays the covariance phase fills for each BY group.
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
};

struct qrn_matchsets;  // the matching work arrays
struct qrn_phasetab;   // the analysis phases the BY-group loop calls

struct qrn_state {
  // ---- the run: pools, the phase table, the statement nodes (set up before the options)
  const qrn_phasetab *phases;    // the analysis phases of a group
  zpool *pool;                   // first pool of the run
  zpool *pool2;                  // second pool; also the design context's data-source pool
  int32_t status;                // largest severity met: 0, 4 after a warning, 112 after a stopped group
  qvstmt *mainnode;              // PROC and the simple statements
  qvstmt *modelnode;             // the PSMODEL node, or null
  qvstmt *outnode;               // the OUTPUT node, or null
  int32_t colwidth1, colwidth2;  // room of the treatment name (12) and of a level (18) in a label

  // ---- MATCH: the method, the distance and the number of controls
  int32_t matchgiven;               // 1 with a MATCH statement
  int32_t kcontrols;                // K=: controls matched to each treated unit
  int32_t stat;                     // qrn_stat of the distance
  int32_t method;                   // qrn_method
  int32_t optform;                  // qrn_optkind of METHOD=OPTIMAL
  int32_t replace;                  // 1 with METHOD=REPLACE
  int32_t replacek;                 // 1 with METHOD=REPLACE and K= above 1
  int32_t *replacebuf;              // K= slots for the controls of one treated unit, with replacek
  int32_t kmin, kmax, kmaxtreated;  // KMIN=, KMAX= and KMAXTREATED= of the optimal forms
  int32_t ratiokind;                // qrn_ratiokind: how the full-matching control count is given
  int32_t ncontrol;                 // NCONTROL= of full matching
  double pctcontrol, kmean;         // PCTCONTROL= and KMEAN= of full matching
  int32_t caliperon;                // 1 when a caliper limits the matches
  double caliper;                   // CALIPER= value, in units or standard deviations
  int32_t calscale;                 // qrn_stat of the caliper
  int32_t calmult;                  // 1 in standard deviations, 0 in units

  // ---- PROC REGION=: the support region and its extension
  int32_t region;             // qrn_region
  int32_t extend;             // 1 when the region is extended
  int32_t extscale;           // qrn_stat of the region extension
  int32_t extmult;            // 1 the extension is in standard deviations, 0 in units
  double extlower, extupper;  // the extension below and above the region
  double psmin, psmax;        // PSMIN= and PSMAX= of REGION=ALLOBS

  // ---- MATCH ORDER= and SEED=: the random streams
  int32_t order;        // qrn_order of the treated units
  int32_t randomorder;  // 1 with ORDER=RANDOM
  int32_t seed;         // the seed in use
  int32_t randstate;    // running state of the generator for ORDER=RANDOM

  // ---- STRATA
  int32_t nstrata;                    // strata asked for; 0 without STRATA
  int32_t stratakey;                  // 1 KEY=TREATED, 0 KEY=TOTAL or NONE
  int64_t *strata_n[qrn_strn_count];  // nstrata + 1 entries each, by qrn_strn
  double *strata_f64[3];              // nstrata + 1 entries each, by qrn_strps
  int32_t psweight;                   // 1 with a PSWEIGHT statement that is honoured (no MATCH, no STRATA)

  // ---- the data sets and the variable lists (PROC, OUTPUT, BY, FREQ, WEIGHT, ID, CLASS)
  void *inds;                       // the input data set
  void *outds;                      // the OUTPUT data set, or null
  int32_t outobs;                   // qrn_outobs
  qrn_dsname indsname, outdsname;   // their names as the host gives them
  int32_t nvars;                    // input variables kept for the output data set
  int32_t *varlist;                 // their variable numbers
  int32_t nby, nfreq, nweight;      // variables of BY, FREQ and WEIGHT
  int32_t *freqlist, *weightlist;   // the FREQ and WEIGHT variables
  int32_t nid;                      // ID variables; 0 when no table shows them
  int32_t *idlist;                  // the ID variables
  int32_t *treatlist;               // the treatment variable (PSMODEL or PSDATA TREATVAR=)
  int16_t treatnamelen;             // length of the treatment variable's name
  char treatname[32];               // the treatment variable's name
  int32_t treatindex;               // position of the treatment variable in the CLASS list
  int32_t treatedsel;               // 0 first level, -1 last, 1 the TREATED= text
  qrn_lblbuf labels[6];             // group labels 0-1, level values 4-5; option processing puts TREATED= in 4
  int32_t ncls, nclschar, nclsnum;  // CLASS variables: all, character, numeric
  int32_t *clslist, *clscharlist, *clsnumlist;  // the same three lists
  int32_t *clsoffsets, *clswidths;              // per CLASS variable: place and width of its formatted value
  int32_t *rawoffsets, *rawlengths;             // per character CLASS variable: place and length of its raw value

  // ---- PSDATA or PSMODEL: where the scores come from, the model variables
  int32_t psdata;       // 1 when the scores come from the input data
  int32_t pssource;     // 0 fitted, 100 the PS= variable, 101 the LPS= variable
  int32_t *pslist;      // the PS= or LPS= variable
  int32_t nmodelnum;    // continuous model variables
  int32_t nnum;         // numeric analysis variables: the model's, then the added ones
  int32_t *numlist;     // the numeric analysis variables
  int32_t nexact;       // EXACT= variables
  int32_t *exactlist;   // the EXACT= variables
  int32_t *exactindex;  // their positions in the CLASS list
  zdesinfo desinfo;     // the model's design: its classes, levels and columns

  // ---- STAT=MAH
  qrn_mahdist mah;      // the distance's dimensions, and its arrays for the covariance phase
  int32_t covidentity;  // 1 with COV=IDENTITY, which adds the empty table to each group

  // ---- ASSESS: the displayed covariates and the balance options
  int32_t assess;          // 1 with an ASSESS statement
  int32_t allcov;          // 1 with ALLCOV: every design entry is assessed
  int32_t ncontdisp;       // displayed continuous covariates
  int32_t *contdisplist;   // their variables
  int32_t *contdispindex;  // per displayed covariate: numeric-list position, then its vector position
  int32_t nclsdisp;        // displayed CLASS covariates
  int32_t nclsshown;       // those shown in the tables and bar charts
  int32_t *clsdisplist;    // their variables
  int32_t *clsdispindex;   // their positions in the CLASS list
  qrn_lblbuf *clslabels1, *clslabels2, *clslabels3;  // per displayed CLASS covariate
  int32_t psshown;                                   // 1 shown, -1 carried as a hidden row
  int32_t lpsshown;                                  // 1 when LPS is a row of the balance tables
  int32_t nrows;                                     // rows of the balance tables
  int32_t nonumrows;                                 // 1 when no row is numeric: no score and no continuous covariate
  int32_t namewidth;                                 // width of the variable column: names at most 20, CLASS labels 39
  int32_t allobsno;                // 1 the standardized differences divide by the sample's own deviation
  int32_t stddevtreated;           // 1 the deviation of the treated group alone
  int32_t stddiffreq, varinforeq;  // 1 when the std-diff and variable-info tables are asked for
  int32_t stdbinvar;               // 1 the variances of binary covariates follow from their proportions

  // ---- PSWEIGHT and ASSESS WEIGHT=: the weights and the top-weight lists
  int32_t wgtcode;               // qrn_wgtkind
  int32_t stratumwgt;            // with strata: 1 TOTAL, 2 TREATED
  int32_t stabilize;             // 1 stabilized ATE weights
  int32_t asswgtgiven;           // 1 when ASSESS gave WEIGHT=, which PSWEIGHT then overrides
  int32_t assnlwgiven;           // 1 when ASSESS gave NLARGESTWGT=
  int32_t assnmmgiven;           // 1 when ASSESS gave NMATCHMOST=
  int32_t assswgiven;            // 1 when ASSESS gave a stratum weight
  int32_t nlargest, nmatchmost;  // rows of the largest-weight and most-matched tables
  int32_t ntop;                  // the larger of the two
  qrn_toplist toplist;           // the observations of those tables
  int32_t *idtypes;              // per ID variable: 1 numeric, 2 character
  int32_t *idoffsets;            // per ID variable its place in the text block, then the block's length
  int32_t *idwidths;             // per ID variable: its width in the text block
  qrn_idname *idnames;           // per ID variable: its name
  int32_t idtextlen;             // length of the ID text block, a multiple of 8
  char *idtext1, *idtext2;       // ID text blocks: the input record's (and treated row's), the control row's
  double *idnum1, *idnum2;       // ID numbers of the same two

  // ---- PLOTS=
  int32_t graphics;                                                         // 1 when the session draws graphs
  int32_t nodetails;                                                        // 1 with PLOTS(NODETAILS)
  int32_t orient;                                                           // 1 horizontal, 2 vertical
  int32_t plotstddiff, plotbar, plotbox, plotcloud, plotwgtcloud, plotcdf;  // 1 for each plot asked for
  int32_t boxps, boxlps, cdfps, cdflps, cloudps, cloudlps;                  // 1 when PS or LPS has a panel of its own
  int32_t *boxvars, *cdfvars, *cloudvars;  // per displayed covariate: 1 when it has a panel
  int32_t *barvars;                        // per displayed CLASS covariate: 1 when it has a bar chart
  int32_t barfreq;                         // 1 the bar charts show frequencies, 0 proportions
  double stddiffref;                       // reference line of the std-diff plot
  double wgtcloudref;                      // reference multiple of the weight cloud, or missing
  int32_t cloudrandom;                     // 1 when cloud plots are asked for, so their seed is drawn and published
  int32_t cloudseed;                       // that seed
  int32_t cloudstate;                      // the cloud stream's state, reset to the seed for each group

  // ---- the statistics vector: scores, distance dimensions and displayed covariates
  int32_t nvec;         // covariates of the vector
  int32_t veclen;       // slots of the vector: the covariates, then PS and LPS
  int32_t *vecindex;    // per vector slot: its numeric-list position
  int32_t nextra;       // displayed covariates that are not model variables
  int32_t *extraflags;  // per displayed covariate: 1 when it is not a model variable
  int32_t *extramap;    // per numeric analysis variable: its displayed covariate, or -1
  qrn_sampstats samp;   // the statistics of the samples, of all and per stratum

  // ---- the input record, the work files and their record views
  void *recmap;                                       // the map of the input data set's variables onto the fields below
  double *numdata;                                    // the numeric analysis variables of the record
  double *clsnumdata;                                 // the numeric CLASS variables
  char *clsfmt;                                       // the formatted CLASS values, one after another
  char *clsraw;                                       // the raw values of the character CLASS variables
  double freqvalue, weightvalue;                      // FREQ and WEIGHT of the record, 1 without them
  double psvalue;                                     // the PS= or LPS= value of the record
  void *uf[qrn_uf_count];                             // the work files
  qrn_recview dataview, voutview, trtview, cntlview;  // their record layouts
  qrn_recview lregview;                               // laid out per group: the design width follows the group's levels
  uint32_t lregcap;                                   // length of lregview's buffer
  double *designrow;                                  // the dense design row of a record written in compact form
  int32_t designrowcap;                               // its length in doubles

  // ---- output objects, table and graph slots, widths
  void *outmgrif;                     // the host's output manager interface
  void *outmgr;                       // the output manager of the step
  void *binding;                      // the data object being sent
  qrn_tables tables;                  // the table data objects
  qrn_plots plots;                    // the plot data objects
  void *qrn_outgroup;                 // the output group open now, or null
  void *plotgroup;                    // the plot group open now, or null
  char *infolabels, *matchlabels;     // labels of the data-info and match-info tables
  int32_t infowidth, infovalwidth;    // widths of the data-info table's label and value
  int32_t matchwidth, matchvalwidth;  // the same for the match-info table
  char factvalue[512];                // the value of a label-and-value row
  qrn_charslots charslots;            // text slots of table and graph columns
  double rowslots[qrn_nrowslots];     // number slots of a table row
  double toprow[qrn_ntoprow];         // number slots of a top-weight row
  int32_t optwidth, optwidth2;        // the sample column: its width, the widest sample name
  int32_t stratastddevcol;            // 1 when the strata std-diff table has a deviation column
  void *outdef;                       // the output data set's definition
  qrn_outvars outvars;                // the new variables of the output data set

  // ---- the BY group: reset, read, levelized, scored, matched, stratified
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
  zdesctx desctx;                      // the design context of the group's levelization
  int32_t datarec;                     // QRNDATA records the design callbacks have read
  struct qrn_recblocks *datablocks;    // their block reader of QRNDATA; null until the first rewind
  double *nummin, *nummax, *numscale;  // per numeric analysis variable
  int32_t *clsbin;                     // per displayed CLASS covariate: 1 when it has two levels in the group
  int32_t nclsbin;                     // how many have two levels
  int32_t treatedidx;                  // level index of the treated level
  int32_t ntrtrec, nctlrec;            // treated and control records
  int32_t splitcontrols;               // 1 when the split wrote the control records into QRNCNTL
  int64_t ftrt, fctl;                  // FREQ totals of the treated and control records
  int32_t designwidth;                 // columns of the group's design
  int32_t designruns;                  // runs a QRNLREG design block holds (design/step/rowpack.h); 0: the dense row
  qrn_groupscores scores;              // the fit, the scores and the support region of the group
  qrn_matchsets *matchsets;            // the matching work arrays
  qrn_plotprep plotprep;               // what plot preparation leaves for the graph writers
};

}  // extern "C"
