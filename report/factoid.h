// The label/value tables of a BY group: each row a catalogue label at the table's full label
// width and a text or a number.
#pragma once

#include <cstdint>

#include "state/output.h"

extern "C" {

// The buffers and widths of one factoid table; its rows go through the output record.
struct qrn_factoid {
  qrn_output *output;
  void *table;
  char *label;  // the table's label block
  int32_t labelwidth;
  int32_t valuewidth;
};

// Creates the table ("Lumo.Quarnel." + name, label output message (0, labelmsg)).
void qrn_fact_open(qrn_factoid *f, const char *name, int32_t labelmsg);
// A row with a text value of the given length (cut to the value width).
void qrn_fact_text(qrn_factoid *f, int32_t labelmsg, const char *text, int32_t length);
// A row with the text of catalogue message valuemsg.
void qrn_fact_msg(qrn_factoid *f, int32_t labelmsg, int32_t valuemsg);
// A row with a number in the given format width and code.
void qrn_fact_number(qrn_factoid *f, int32_t labelmsg, double value, int32_t width, int32_t code);
// Ends the rows and releases the table.
void qrn_fact_close(qrn_factoid *f);

}  // extern "C"
