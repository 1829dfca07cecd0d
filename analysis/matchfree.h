// The end of a BY group's matching: the match sets' arrays go back to the run's pool.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/run.h"

extern "C" {

// Always 0. Frees the arrays of group->matchsets (none when the group has no match sets) and
// clears their pointers.
int32_t qrn_match_free(qrn_group *group, qrn_run *run);

}  // extern "C"
