// Notes that follow an error about a BY group's data and name the data it is about: the
// variable, and the values or observations to blame, the first three and a count of the rest.
#pragma once

#include <cstdint>

#include "state/input.h"
#include "state/model.h"

extern "C" {

// A list of the first three items given and a count of all of them: "1, 2, 3 and 4 more".
struct qrn_itemlist {
  char text[400];
  int32_t len;
  int32_t count;
};
void qrn_list_add(qrn_itemlist *list, const char *item, int32_t len);
// The text with " and N more" when there were more than three; its length.
int32_t qrn_list_end(qrn_itemlist *list);

// The treatment variable's levels in the group, after the error that it has not two.
void qrn_note_treatment_levels(const qrn_input *input, const qrn_model *model);

}  // extern "C"
