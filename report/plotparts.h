// The parts the plot drivers make each graph from. A distribution plot at position p (a
// covariate of the display list for p below their count, then the score, then its logit)
// is a data object with its dynamic variables and columns, then its rows, sent and rendered;
// the bar chart's rows are those of one displayed CLASS covariate j.
#pragma once

#include <cstdint>

extern "C" {

struct qrn_balance;
struct qrn_graphs;
struct qrn_group;
struct qrn_input;
struct qrn_output;
struct qrn_plotprep;
struct qrn_run;
struct qrn_statvec;
struct qrn_weights;
struct qrn_work;

// The records a family's parts read and write, which its driver hands them: the group is read,
// its plot preparation written (the strata families put their tick lists there); a family
// leaves null what it does not use.
struct qrn_plotrecs {
  const qrn_input *input;
  const qrn_balance *balance;
  const qrn_weights *weights;
  const qrn_graphs *graphs;
  const qrn_statvec *vec;
  const qrn_group *group;
  qrn_plotprep *prep;
  qrn_work *work;
  qrn_output *output;
  qrn_run *run;
};

// Binds the covariate's BarPhnt, sends its bars for every sample group and renders; 0.
int32_t qrn_plot_bar_rows(const qrn_plotrecs *recs, int32_t j);

// Create and define the data object of position p, kept in its plot data slot, with the
// graph description in row_desc and wid_desc.
void qrn_plot_box_data(const qrn_plotrecs *recs, int32_t p);
void qrn_plot_strata_box_data(const qrn_plotrecs *recs, int32_t p);
void qrn_plot_cdf_data(const qrn_plotrecs *recs, int32_t p);
void qrn_plot_strata_cdf_data(const qrn_plotrecs *recs, int32_t p);
void qrn_plot_cloud_data(const qrn_plotrecs *recs, int32_t p);
void qrn_plot_strata_cloud_data(const qrn_plotrecs *recs, int32_t p);

// Bind the data object of position p, send its rows, end them, unbind and render.
void qrn_plot_box_rows(const qrn_plotrecs *recs, int32_t p);
void qrn_plot_strata_box_rows(const qrn_plotrecs *recs, int32_t p);
void qrn_plot_cloud_rows(const qrn_plotrecs *recs, int32_t p);
void qrn_plot_strata_cloud_rows(const qrn_plotrecs *recs, int32_t p);
// The same after the sorts the curves need; 1 when a sort failed (the rows are ended and
// the object unbound), else 0.
int32_t qrn_plot_cdf_rows(const qrn_plotrecs *recs, int32_t p);
int32_t qrn_plot_strata_cdf_rows(const qrn_plotrecs *recs, int32_t p);

}  // extern "C"
