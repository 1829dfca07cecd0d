// Notes that follow an error about a BY group's data and name the data it is about: the
// variable, and the values or observations to blame, the first three and a count of the rest.
#pragma once

#include <cstdint>

#include "state/input.h"
#include "state/model.h"

extern "C" {

// A list of the first items given, three unless `shown` says more, and a count of all of
// them: "1, 2, 3 and 4 more".
struct qrn_itemlist {
  char text[800];
  int32_t len;
  int32_t count;
  int32_t shown;  // items shown; 0 for three
};
void qrn_list_add(qrn_itemlist *list, const char *item, int32_t len);
// The text with " and N more" when there were more than it shows; its length.
int32_t qrn_list_end(qrn_itemlist *list);

// The treatment variable's levels in the group, the first ten, after the error that it has not
// two or that the TREATED= text is none of them.
void qrn_note_treatment_levels(const qrn_input *input, const qrn_model *model);

}  // extern "C"
