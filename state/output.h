// The output objects: the output manager, the table and plot data objects, the slots of table
// and graph columns with their widths, and the output data set's new variables.
#pragma once

#include <cstdint>

#include "state/outvars.h"
#include "state/texts.h"

extern "C" {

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

inline constexpr int32_t qrn_rowcols = 8;       // fields of a plot data object whose rows are gathered
inline constexpr int32_t qrn_rowlayouts = 4;    // plot data objects defined last, whose layouts are kept
inline constexpr int32_t qrn_rowbytes = 16384;  // room for the rows gathered

// Where the columns of a plot data object are bound: each field's slot and its bytes, a field
// being one column or several bound one after another.
struct qrn_rowlayout {
  void *data;      // the data object; null for none
  int32_t ncols;   // fields; -1: more than qrn_rowcols, whose rows go one at a time
  int32_t length;  // bytes of a row
  const void *slot[qrn_rowcols];
  int32_t width[qrn_rowcols];
};

// The rows of the plot data object being sent, gathered to go to the host many at a time.
struct qrn_rowgather {
  qrn_rowlayout layouts[qrn_rowlayouts];
  int32_t next;     // the layout the next data object defined takes
  int32_t sending;  // 1 + the layout of the rows being gathered; 0 for none
  int32_t nrows;    // rows gathered and not yet sent
  unsigned char bytes[qrn_rowbytes];
};

struct qrn_output {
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
  qrn_rowgather rows;                 // the plot rows on their way to the host
  double toprow[qrn_ntoprow];         // number slots of a top-weight row
  int32_t optwidth, optwidth2;        // the sample column: its width, the widest sample name
  int32_t stratastddevcol;            // 1 when the strata std-diff table has a deviation column
  void *outdef;                       // the output data set's definition
  qrn_outvars outvars;                // the new variables of the output data set
};

}  // extern "C"
