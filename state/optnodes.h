// What option processing and the phases read of the statement nodes, with no record of the
// state: flags and value slots, list searches, the length of a catalogue message, and the
// places that messages name.
#pragma once

#include <cstdint>

#include "host/parse.h"

extern "C" {

// Flag n of a node (88 flag bits); false for a null node.
bool qrn_flag(const qvstmt *node, int32_t n);
// Value slot n of a node when it was given, else null.
const qvstmtslot *qrn_slot(const qvstmt *node, int32_t n);
// Element count of a list slot (0 when not given) and its variable numbers.
int32_t qrn_count(const qvstmt *node, int32_t n);
const int32_t *qrn_vars(const qvstmt *node, int32_t n);
// The number of a number slot, which must be given.
double qrn_number(const qvstmt *node, int32_t n);

// True when a name, upper-cased, is exactly PS or LPS; which one goes to *lps.
bool qrn_is_scorename(const char *name, int32_t length, bool *lps);

// Position of a variable number in a list, -1 when absent.
int32_t qrn_find(const int32_t *list, int32_t count, int32_t varnum);

// Length of the text of a catalogue message.
int32_t qrn_msglen(int32_t catalogue, int32_t number);

}  // extern "C"

// While one of these lives, the errors and warnings the procedure writes carry the line and
// column of a token of the statements; the place ends with it (also when a failure unwinds),
// so it never reaches a later message. A message about the step as a whole names none.
//   qrn_place: slot -1 is the statement keyword of the node; item -1 the slot as a whole
//   (its value, or the keyword of a list), else one item of a list.
class qrn_place {
 public:
  qrn_place(const qvstmt *node, int32_t slot, int32_t item = -1);
  ~qrn_place();
  qrn_place(const qrn_place &) = delete;
  qrn_place &operator=(const qrn_place &) = delete;
};

//   qrn_flagplace: the keyword that set flag n of the node.
class qrn_flagplace {
 public:
  qrn_flagplace(const qvstmt *node, int32_t flag);
  ~qrn_flagplace();
  qrn_flagplace(const qrn_flagplace &) = delete;
  qrn_flagplace &operator=(const qrn_flagplace &) = delete;
};
