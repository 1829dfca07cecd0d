// The work files of a BY group and the fixed-length records they hold. Every record except
// QRNSKIP's is a run of 8-byte slots: a few fixed slots, then blocks whose sizes follow from
// the run's counts (a block of count 0 takes no bytes). This is the one place that lays them
// out; a record view points into one record buffer at every fixed slot and block start.
#pragma once

#include <cstdint>

extern "C" {

// Member names of the work files, in the order they are opened (the last six only with a
// cumulative-distribution plot).
enum qrn_workfile : int32_t {
  qrn_uf_skip,
  qrn_uf_data,
  qrn_uf_lreg,
  qrn_uf_vout,
  qrn_uf_treat,
  qrn_uf_cntl,
  qrn_uf_temp,
  qrn_uf_cdft,
  qrn_uf_cdfc,
  qrn_uf_cdfb,
  qrn_uf_tmtrt,
  qrn_uf_tmcnt,
  qrn_uf_tmstr,
  qrn_uf_count,
};
inline constexpr int32_t qrn_uf_basic = qrn_uf_temp + 1;  // opened in every run
extern const char qrn_workfile_names[qrn_uf_count][9];    // blank-padded to 8

// Fixed slots, by index (slot i is at byte 8i).
enum qrn_dataslot : int32_t {
  qrn_data_obs,
  qrn_data_freq,
  qrn_data_weight,
  qrn_data_psvalue,
  qrn_data_fixed,
};
enum qrn_lregslot : int32_t {
  qrn_lreg_obs,
  qrn_lreg_freq,
  qrn_lreg_weight,
  qrn_lreg_psvalue,
  qrn_lreg_treat,
  qrn_lreg_fixed,
};
// A record holds the fixed slots its run reads and no more: those of QRNVOUT and QRNTREAT are
// ordered so that what only some runs read comes last, and a record of such a run ends before
// them (qrn_reccounts, voutslots and trtslots).
enum qrn_voutslot : int32_t {
  qrn_vout_obs,
  qrn_vout_freq,
  qrn_vout_treat,
  qrn_vout_ps,
  qrn_vout_lps,
  qrn_vout_status,
  qrn_vout_atewgt,
  qrn_vout_atestab,
  qrn_vout_attwgt,
  qrn_vout_matchid,
  qrn_vout_matchwgt,
  qrn_vout_matchate,
  qrn_vout_stratum,  // with STRATA
  qrn_vout_fixed,
};
enum qrn_trtslot : int32_t {
  qrn_trt_obs,
  qrn_trt_ps,
  qrn_trt_lps,
  qrn_trt_status,
  qrn_trt_matchwgt,
  qrn_trt_matchate,
  qrn_trt_ncontrols,
  qrn_trt_index,
  qrn_trt_matchid,
  qrn_trt_randkey,  // with ORDER=RANDOM or the plots of units
  qrn_trt_freq,
  qrn_trt_atewgt,
  qrn_trt_atestab,
  qrn_trt_attwgt,  // with the plots of units
  qrn_trt_fixed,
};
enum qrn_cntlslot : int32_t {
  qrn_cntl_unused0,
  qrn_cntl_status,
  qrn_cntl_ps,
  qrn_cntl_lps,
  qrn_cntl_unused4,
  qrn_cntl_matchid,
  qrn_cntl_freq,
  qrn_cntl_atewgt,
  qrn_cntl_atestab,
  qrn_cntl_attwgt,
  qrn_cntl_matchwgt,
  qrn_cntl_matchwgt2,
  qrn_cntl_ntreated,
  qrn_cntl_fixed,
};

// Blocks, by index, in record order.
enum qrn_datablock : int32_t {
  qrn_datab_num,
  qrn_datab_idnum,
  qrn_datab_idtext,
  qrn_datab_clsnum,
  qrn_datab_clsfmt,
  qrn_datab_clsraw,
  qrn_datab_count,
};
enum qrn_lregblock : int32_t {
  qrn_lregb_design,
  qrn_lregb_exact,
  qrn_lregb_clsind,
  qrn_lregb_cov,
  qrn_lregb_idnum,
  qrn_lregb_idtext,
  qrn_lregb_count,
};
enum qrn_voutblock : int32_t {
  qrn_voutb_exact,
  qrn_voutb_clsind,
  qrn_voutb_stats,
  qrn_voutb_idnum,
  qrn_voutb_idtext,
  qrn_voutb_count,
};
enum qrn_trtblock : int32_t { qrn_trtb_exact, qrn_trtb_stats, qrn_trtb_count };
enum qrn_cntlblock : int32_t { qrn_cntlb_stats, qrn_cntlb_count };

inline constexpr int32_t qrn_view_maxslots = 15;
inline constexpr int32_t qrn_view_maxblocks = 6;
// A view has a pointer for every fixed slot and block of each record kind.
static_assert(qrn_data_fixed <= qrn_view_maxslots && qrn_lreg_fixed <= qrn_view_maxslots);
static_assert(qrn_vout_fixed <= qrn_view_maxslots && qrn_trt_fixed <= qrn_view_maxslots);
static_assert(qrn_cntl_fixed <= qrn_view_maxslots);
static_assert(qrn_datab_count <= qrn_view_maxblocks && qrn_lregb_count <= qrn_view_maxblocks);
static_assert(qrn_voutb_count <= qrn_view_maxblocks && qrn_trtb_count <= qrn_view_maxblocks);
static_assert(qrn_cntlb_count <= qrn_view_maxblocks);

// The counts that size the blocks, all fixed per run except the design width.
struct qrn_reccounts {
  int32_t nnum;       // numeric analysis variables
  int32_t nid;        // ID variables
  int32_t idtextlen;  // ID text block, a multiple of 8
  int32_t ncls;       // CLASS variables
  int32_t nclsnum;    // numeric CLASS variables
  int32_t fmtwidth;   // total of the formatted CLASS widths
  int32_t rawwidth;   // total of the character CLASS lengths
  int32_t nexact;     // EXACT= variables
  int32_t nclsind;    // displayed CLASS covariates (indicator slots)
  int32_t ncov;       // covariates of the statistics vector
  int32_t nstat;      // statistic slots: ncov + 2 (PS, LPS)
  int32_t voutslots;  // fixed slots of QRNVOUT: qrn_vout_fixed, or qrn_vout_stratum without STRATA
  int32_t trtslots;   // fixed slots of QRNTREAT: qrn_trt_fixed, or up to qrn_trt_randkey or
                      // qrn_trt_freq when no phase reads those after them
};

// Where the fields of one record kind lie.
struct qrn_reclayout {
  uint32_t length;  // record length in bytes
  uint32_t pad;     // bytes added to reach a multiple of 8
  int32_t nslots;   // fixed slots at the start
  int32_t nblocks;
  uint32_t blockoff[qrn_view_maxblocks];  // offset of each block
  uint32_t blocklen[qrn_view_maxblocks];  // its length (0: absent)
};

// A record view: one buffer of the record length and a pointer at every fixed slot and block
// start. offset1 and offset2 are kept for sort keys: for QRNVOUT the stratum slot and the
// statistics block, for QRNTREAT and QRNCNTL the statistics block.
struct qrn_recview {
  uint32_t length;
  uint32_t pad;
  uint32_t offset1;
  uint32_t offset2;
  uint8_t *buffer;
  uint8_t *buffer2;                    // QRNTREAT only: a second record buffer
  double *slot[qrn_view_maxslots];     // null beyond the kind's fixed slots
  uint8_t *block[qrn_view_maxblocks];  // null for an absent block
};

void qrn_data_layout(const qrn_reccounts *c, qrn_reclayout *l);
// The design block holds the dense row of designwidth doubles, or with designruns > 0 the row
// in compact form: the number of runs in its first slot, then designruns runs of 16 bytes
// (design/step/rowpack.h).
void qrn_lreg_layout(const qrn_reccounts *c, int32_t designwidth, int32_t designruns, qrn_reclayout *l);
void qrn_vout_layout(const qrn_reccounts *c, qrn_reclayout *l);
// The treated and control records: their statistics block has nstat slots, which the caller
// sets to 0 when no phase reads the statistics there.
void qrn_trt_layout(const qrn_reccounts *c, qrn_reclayout *l);
void qrn_cntl_layout(const qrn_reccounts *c, qrn_reclayout *l);

// Points a view into a buffer of the layout's length.
void qrn_view_bind(qrn_recview *view, const qrn_reclayout *l, uint8_t *buffer);

}  // extern "C"
