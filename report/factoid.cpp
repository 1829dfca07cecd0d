/*
 * Sends label/value tables to the output manager one row at a time. qrn_fact_open comes first,
 * because it stores the table handle that the row functions and qrn_fact_close send to. Each row
 * function blanks the two shared buffers, formats its label and sends at once, so a row's text
 * lasts only until the next row starts. Texts and messages go out as blank-padded strings, numbers
 * as a double with a format width and code.
 */
#include "report/factoid.h"

#include <cstring>
#include <string>

#include "base/items.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "report/tablesend.h"

namespace {

// Blanks both buffers and formats the label into its block.
void start_row(qrn_factoid *f, int32_t labelmsg) {
  std::memset(f->label, ' ', static_cast<size_t>(f->labelwidth));
  std::memset(f->output->factvalue, ' ', sizeof f->output->factvalue);
  qvmsgfmt(f->label, f->labelwidth, kCat, labelmsg);
}

qvitem label_item(const qrn_factoid *f) { return string_item(qvattr_label, f->label, f->labelwidth); }

void send_text_row(qrn_factoid *f) {
  qvitem items[2] = {label_item(f), string_item(qvattr_value, f->output->factvalue, f->valuewidth)};
  qrn_tbl_send(f->table, qvsel_factrow, 2, items);
}

}  // namespace

extern "C" {

void qrn_fact_open(qrn_factoid *f, const char *name, int32_t labelmsg) {
  const std::string tmpl = std::string("Lumo.Quarnel.") + name;
  qvitem items[8] = {text_item(qvattr_system, "vyx"),
                     text_item(qvattr_objkind, "factoid"),
                     handle_item(qvattr_result, nullptr),
                     string_item(qvattr_template, tmpl.c_str()),
                     int_item(qvattr_seq, -1),
                     string_item(qvattr_name, name),
                     item(qvattr_label, qvkind_string),
                     item(qvattr_label2, qvkind_string)};
  items[6].value.handle = qvstrmsg(qvcat_labels, labelmsg);
  items[7].value.handle = qvstrmsg(qvcat_labels, labelmsg);
  qrn_tbl_send(f->output->outmgr, qvsel_create, 8, items);
  // The create call hands the new table back in the result item, so index 2 must follow the order
  // of the items above.
  f->table = items[2].value.handle;
}

void qrn_fact_text(qrn_factoid *f, int32_t labelmsg, const char *text, int32_t length) {
  start_row(f, labelmsg);
  // A 40-character text with a value width of 32 is cut to 32; a null text or a length of 0 leaves
  // the value blank.
  const int32_t n = length < f->valuewidth ? length : f->valuewidth;
  if (text != nullptr && n > 0) std::memcpy(f->output->factvalue, text, static_cast<size_t>(n));
  send_text_row(f);
}

void qrn_fact_msg(qrn_factoid *f, int32_t labelmsg, int32_t valuemsg) {
  start_row(f, labelmsg);
  qvmsgfmt(f->output->factvalue, static_cast<int32_t>(sizeof f->output->factvalue), kCat, valuemsg);
  send_text_row(f);
}

void qrn_fact_number(qrn_factoid *f, int32_t labelmsg, double value, int32_t width, int32_t code) {
  start_row(f, labelmsg);
  qvitem items[4] = {label_item(f), double_item(qvattr_value, value), int_item(qvattr_fmtwidth, width),
                     int_item(qvattr_fmtcode, code)};
  qrn_tbl_send(f->table, qvsel_factrow, 4, items);
}

void qrn_fact_close(qrn_factoid *f) {
  qrn_tbl_send(f->table, qvsel_endrows, 0, nullptr);
  if (f->table == nullptr) return;
  const uint32_t st = objslot(f->table, qvclass_release, 0, nullptr);
  if (qvst_failed(st)) chkobjrc(st);
  // Cleared so that a later close does not release the table twice.
  f->table = nullptr;
}

}  // extern "C"
