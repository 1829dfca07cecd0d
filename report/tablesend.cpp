#include "report/tablesend.h"

#include <string>

#include "frame/items.h"
#include "frame/objmsg.h"
#include "host/missing.h"

extern "C" {

void qrn_tbl_send(void *object, uint32_t selector, int32_t n, qvitem *items) {
  if (object == nullptr) return;
  const uint32_t st = objsend(object, nullptr, selector, n, items);
  if (qvst_failed(st)) chkobjrc(st);
}

void qrn_tbl_bind(qrn_state *s, void *table, const char *name, const char *dyn1, const qrn_lblbuf *val1,
                  const char *dyn2, const qrn_lblbuf *val2) {
  const std::string tmpl = std::string("Lumo.Quarnel.") + name;
  qvitem items[7];
  int32_t n = 0;
  items[n++] = handle_item(qvattr_handle, nullptr);
  items[n++] = handle_item(qvattr_handle, table);
  items[n++] = string_item(qvattr_template, tmpl.c_str());
  if (dyn1 != nullptr) {
    items[n++] = string_item(qvattr_dynname, dyn1);
    items[n++] = string_item(qvattr_value, val1->text, val1->len);
  }
  if (dyn2 != nullptr) {
    items[n++] = string_item(qvattr_dynname, dyn2);
    items[n++] = string_item(qvattr_value, val2->text, val2->len);
  }
  s->binding = nullptr;
  qrn_tbl_send(s->outmgr, qvsel_bind, n, items);
  s->binding = items[0].value.handle;
}

void qrn_tbl_row(void *table) { qrn_tbl_send(table, qvsel_row, 0, nullptr); }

void qrn_tbl_finish(qrn_state *s, void *table) {
  qvitem end = int_item(qvattr_endmode, 1);
  qrn_tbl_send(table, qvsel_endrows, 1, &end);
  qvitem unbind = handle_item(qvattr_handle, s->binding);
  qrn_tbl_send(s->outmgr, qvsel_unbind, 1, &unbind);
  s->binding = nullptr;
}

void qrn_tbl_clear_row(qrn_state *s) {
  for (double &slot : s->rowslots) slot = qrn_missing_value('_');
}

double qrn_missing_value(int32_t) { return missing_value(qvmiss_underscore); }

}  // extern "C"
