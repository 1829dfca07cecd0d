// The message steps every graph writer shares: its family's output group, the plot data
// object with its dynamic variables and columns, the binding for a graph and the render.
// The statuses of these messages are not checked: a graph the host refuses is only missing
// (but a column the host refuses has no place in the rows gathered). They go through the output
// record: its manager, plot group, binding, slots and the rows gathered.
#pragma once

#include <cstdint>

#include "base/messages.h"
#include "state/balance.h"
#include "state/group.h"
#include "state/input.h"
#include "state/output.h"
#include "state/run.h"
#include "state/statvec.h"

namespace qrn_plot {

// A plot family with one title: its group's name and label messages, the title message, the
// data object and graph names, and whether it is the per-stratum form.
struct titled_family {
  int32_t group_name, group_label, title;
  const char *data, *graph;
  bool strata;
};

// Closes the open family group, if any, and opens the one named by messages name/label.
void open_family(qrn_output *output, int32_t name, int32_t label);
void close_family(qrn_output *output);

void *create(qrn_output *output, const char *name);
void dyn_text(void *data, const char *name, void *string);  // a host string
void dyn_number(void *data, const char *name, double value);
void dyn_flag(void *data, const char *name, int32_t value);
// A column bound to a slot; the output record keeps where the columns of the data objects
// defined last are bound, so that their rows can be gathered.
void column_num(qrn_output *output, void *data, const char *name, double *slot);
void column_text(qrn_output *output, void *data, const char *name, char *slot, int32_t width);
void end_defs(void *data);

// Binds the data object to "Lumo.Quarnel." + name for a graph; the graph-data handle.
void *bind(qrn_output *output, void *data, const char *name);
// A row as the slots hold it now. The rows of a data object whose columns the output record
// knows are gathered and go to the host many at a time (qvsel_rows); others go one by one.
void row(qrn_output *output, void *data);
// Sends the rows gathered and not yet sent, ends the rows and unbinds.
void finish(qrn_output *output, void *data);
// Renders graph `name` through "Lumo.Quarnel.Graphics." + name; panel 0 sends no panel number.
void render(const qrn_output *output, const char *name, void *label, void *desc, void *graphdata, int32_t panel = 0);
// row_desc at wid_desc, the description of a per-variable graph.
void *desc_string(const qrn_output *output);

// Every numeric row slot to the standard missing value.
void clear_slots(qrn_output *output);
// Blanks a text slot of `size` characters and copies up to `size` characters of text in.
void put_text(char *slot, int32_t size, const char *text, int32_t length);

// The text of a message; its length without trailing blanks.
const char *msg_text(int32_t number, int32_t *length);
// The graph's title message formatted with a name cut to 40 characters.
void *title(int32_t number, const char *name, int32_t length);

// The plotted variable at position p of a distribution plot: covariates of the display list,
// then the score, then its logit.
struct plotted {
  int32_t slot;  // statistic slot
  const char *name, *label;
  int32_t namelen, labellen;
};
plotted plotted_at(const qrn_input *input, const qrn_balance *balance, const qrn_statvec *vec, int32_t p);
// Makes the graph of every position of a family in order, plot(context, p): the score
// (ps > 0), its logit, then each covariate selected in vars and usable in the group.
void each_position(const qrn_balance *balance, const qrn_group *group, int32_t ps, int32_t lps, const int32_t *vars,
                   void (*plot)(void *context, int32_t p), void *context);
// How many positions each_position visits.
int32_t position_count(const qrn_balance *balance, const qrn_group *group, int32_t ps, int32_t lps,
                       const int32_t *vars);
// Name into row_desc (cut to 32) and its length into wid_desc.
void set_desc(qrn_output *output, const plotted &v);
// The longer of the treated and control labels.
int32_t resp_width(const qrn_input *input);

// The quoted control and treated column labels of the clouds.
void *treatment_ticks();
// The quoted tick list '1''2'... of `count` strata, as the strata plots show it.
void *strata_ticks(int32_t count);
// The fewer-strata warning, once per BY group: it marks the group and raises the run's status.
void warn_strata_shown(qrn_group *group, qrn_run *run);

}  // namespace qrn_plot
