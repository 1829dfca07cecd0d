// The phases of a BY group that the module announces through qvprogress, so that the host can
// say where a long step is. Only a terminal shows them; nothing the step computes or writes
// depends on them.
#pragma once

#include <cstdint>

enum qvphase : int32_t {
  qvphase_reading = 1,   // the group's observations (the host also sees each BY group begin)
  qvphase_fitting = 2,   // the propensity-score model
  qvphase_matching = 3,  // done and total: treated units matched so far of all, where known
  qvphase_balance = 4,   // matched sets, strata and the balance statistics
  qvphase_graphs = 5,    // done and total: graphs drawn of graphs made (the host counts them)
  qvphase_writing = 6,   // the output data set (the host sees its first observation)
};
