// The phases of a BY group that the module announces through qvprogress, so that the host can
// say where a long step is. Only a terminal shows them; nothing the step computes or writes
// depends on them.
#pragma once

#include <cstddef>
#include <cstdint>

enum qvphase : int32_t {
  qvphase_reading = 1,   // the group's observations (the host also sees each BY group begin)
  qvphase_fitting = 2,   // the propensity-score model
  qvphase_matching = 3,  // done and total: treated units matched so far of all, where known
  qvphase_balance = 4,   // matched sets, strata and the balance statistics
  qvphase_graphs = 5,    // total: the graphs the group makes, before its first; the host counts them drawn
  qvphase_writing = 6,   // the output data set (the host sees its first observation)
};

// A phase that works in rounds (a matching solved on a part of the pairs, then priced again)
// says through qvprogress_round which round it is in and what that round is doing: a counted
// activity moves its done count towards its total, which it reaches only when that work ends;
// an activity that cannot be counted (total 0) shows its name and its own seconds instead.
enum qvactivity : int32_t {
  qvactivity_pricing = 1,  // the pairs of the round priced under the last solve's potentials
  qvactivity_solving = 2,  // the solver at work on the arcs held; not counted
};

// What a count of qvprogress_round counts.
enum qvunit : int32_t {
  qvunit_none = 0,     // nothing: total is 0
  qvunit_treated = 1,  // treated units
  qvunit_pairs = 2,    // pairs of a treated unit and a control
};

// The state of a round, copied by the host at each call.
struct qvround {
  int32_t round;     // 1 for the first
  int32_t activity;  // qvactivity_*
  int32_t unit;      // qvunit_*: what done and total count
  int32_t spare;     // 0
  int64_t done;      // how much of the activity's work is done
  int64_t total;     // all of it; 0 when the activity is not counted
  int64_t arcs;      // the arcs the solver holds; 0 when it holds none yet
};
static_assert(sizeof(qvround) == 40);
static_assert(offsetof(qvround, done) == 16);
static_assert(offsetof(qvround, arcs) == 32);
