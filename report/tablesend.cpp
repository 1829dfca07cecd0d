/*
 * Turns a report table into messages to the output manager and supplies the values of its cells. A
 * table is bound first, then the row slots are filled and sent once per row, and finishing ends
 * the rows before it unbinds. The handle travels from bind to finish in output->binding, so an
 * output record holds one bound table at a time.
 */
#include "report/tablesend.h"

#include <cmath>
#include <string>

#include "base/invariant.h"
#include "base/items.h"
#include "base/objmsg.h"
#include "host/missing.h"

extern "C" {

void qrn_tbl_send(void *object, uint32_t selector, int32_t n, qvitem *items) {
  // A null object makes the send do nothing, so a writer can run through its rows without a table.
  if (object == nullptr) return;
  const uint32_t st = objsend(object, nullptr, selector, n, items);
  if (qvst_failed(st)) chkobjrc(st);
}

void qrn_tbl_bind_n(qrn_output *output, void *table, const char *name, int32_t n, const qrn_tbl_dynvar *dyn) {
  QRN_INVARIANT(n >= 0 && n <= qrn_tbl_maxdynvars);
  const std::string tmpl = std::string("Lumo.Quarnel.") + name;
  // Room for three fixed items and a name and value pair per variable: 3 + 2 * 4 = 11.
  qvitem items[3 + 2 * qrn_tbl_maxdynvars];
  int32_t k = 0;
  items[k++] = handle_item(qvattr_handle, nullptr);
  items[k++] = handle_item(qvattr_handle, table);
  items[k++] = string_item(qvattr_template, tmpl.c_str());
  for (int32_t i = 0; i < n && i < qrn_tbl_maxdynvars; ++i) {
    items[k++] = string_item(qvattr_dynname, dyn[i].name);
    items[k++] = string_item(qvattr_value, dyn[i].text, dyn[i].len);
  }
  output->binding = nullptr;
  qrn_tbl_send(output->outmgr, qvsel_bind, k, items);
  // Item 0 went out as a null handle and is read back here as the reply, so it must stay first.
  output->binding = items[0].value.handle;
}

void qrn_tbl_bind(qrn_output *output, void *table, const char *name, const char *dyn1, const qrn_lblbuf *val1,
                  const char *dyn2, const qrn_lblbuf *val2) {
  qrn_tbl_dynvar dyn[2];
  int32_t n = 0;
  // A value is read only when its name is given, so both may be null together.
  if (dyn1 != nullptr) dyn[n++] = {dyn1, val1->text, val1->len};
  if (dyn2 != nullptr) dyn[n++] = {dyn2, val2->text, val2->len};
  qrn_tbl_bind_n(output, table, name, n, dyn);
}

void qrn_tbl_row(void *table) { qrn_tbl_send(table, qvsel_row, 0, nullptr); }

void qrn_tbl_finish(qrn_output *output, void *table) {
  qvitem end = int_item(qvattr_endmode, 1);
  qrn_tbl_send(table, qvsel_endrows, 1, &end);
  qvitem unbind = handle_item(qvattr_handle, output->binding);
  qrn_tbl_send(output->outmgr, qvsel_unbind, 1, &unbind);
  output->binding = nullptr;
}

void qrn_tbl_clear_row(qrn_output *output) {
  for (double &slot : output->rowslots) slot = qrn_missing_value('_');
}

// The argument is ignored: whatever character is passed, the result is "_".
double qrn_missing_value(int32_t) { return missing_value(qvmiss_underscore); }

double qrn_cell(double value) { return is_missing(value) ? qrn_missing_value('_') : value; }

double qrn_root(double variance) { return is_missing(variance) ? variance : std::sqrt(variance); }

}  // extern "C"
