// The message steps the table writers share: each status is checked, a failed one reported
// and the writer goes on. A table is bound, filled and finished through the output record.
#pragma once

#include <cstdint>

#include "host/objects.h"
#include "state/output.h"
#include "state/texts.h"

extern "C" {

// Sends a selector with its items; a negative status goes through chkobjrc.
void qrn_tbl_send(void *object, uint32_t selector, int32_t n, qvitem *items);

// Binds a table's data object to "Lumo.Quarnel." + name with up to two text dynamic
// variables (null names for none); the binding goes to output->binding.
void qrn_tbl_bind(qrn_output *output, void *table, const char *name, const char *dyn1, const qrn_lblbuf *val1,
                  const char *dyn2, const qrn_lblbuf *val2);
// A text dynamic variable of a binding.
struct qrn_tbl_dynvar {
  const char *name;
  const char *text;
  int32_t len;
};
// The same with up to qrn_tbl_maxdynvars dynamic variables.
inline constexpr int32_t qrn_tbl_maxdynvars = 4;
void qrn_tbl_bind_n(qrn_output *output, void *table, const char *name, int32_t n, const qrn_tbl_dynvar *dyn);
// A row from the slots as they stand.
void qrn_tbl_row(void *table);
// Ends the rows and unbinds.
void qrn_tbl_finish(qrn_output *output, void *table);
// Every numeric row slot to the special missing value "_".
void qrn_tbl_clear_row(qrn_output *output);

// The special missing value of table cells.
double qrn_missing_value(int32_t unused);
// A cell: the value, or "_" for a missing value of any kind.
double qrn_cell(double value);
// The square root of a variance, missing with it.
double qrn_root(double variance);

}  // extern "C"
