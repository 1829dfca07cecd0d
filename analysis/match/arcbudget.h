// What a matching network will hold, known before it is built: the allowed pairs counted from
// the caliper windows (within the EXACT= groups) without making one, and the refusal of a
// network that the memory the step may use cannot hold.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/match.h"
#include "state/run.h"
#include "state/work.h"

extern "C" {

// The number of pairs of a treated unit of the region and a control of the region within its
// caliper window and EXACT= group: the allowed pairs, but for the few at the caliper's edge
// that the pair distance turns away. False after a memory failure (the host's message).
bool qrn_count_pairs(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_run *run, int64_t *pairs);

// Whether a network of the given arcs, each taking bytes_per_arc in all, and extra bytes
// fits the memory the step may use; false after message 264, which gives the numbers: the
// group is given up for memory, and the step fails with the host's out-of-memory code.
bool qrn_network_fits(qrn_run *run, int64_t arcs, int64_t bytes_per_arc, int64_t extra);

// Whether the Mahalanobis distance is better solved on all its pairs at once: every round of
// pricing computes the distance of every pair of the caliper windows, which costs more than
// one solve of a network that fits easily (copies arcs per pair, within a quarter of the
// memory the step may use).
bool qrn_mah_whole(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_run *run, int64_t copies,
                   int64_t bytes_per_arc);

// What an allowed pair takes while a variable-ratio or full network of every pair is checked,
// built and solved (full.cpp): the pair arrays (16 bytes), the capacity search (about
// 20), the arc set's graph, cost and capacity (32), the network simplex (about 48) and the flow
// read back (8).
inline constexpr int64_t qrn_whole_bytes_per_arc = 124;

// The most allowed pairs of a variable-ratio or full matching solved on every pair at once
// (about 500 MB and a few seconds); the test switch _testflowwholemost sets another number.
inline constexpr int64_t qrn_whole_most_pairs = 4000000;

// Whether a variable-ratio or full matching is solved on all its pairs at once rather than on
// a part of them: the Mahalanobis distance as qrn_mah_whole says, and any distance whose
// network holds at most qrn_whole_most_pairs pairs and fits the memory the step may use. On
// ties the two solves can reach different optima; a network of every pair reaches the one it
// always reached, so small problems keep their matched sets. *pairs is the allowed pairs, or
// -1 when they could not be counted (false then, after the host's message).
bool qrn_flow_whole(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_run *run, int64_t *pairs);

// Whether an optimal matching of one control each starts from the greedy matching: a problem of
// more than qrn_whole_most_pairs allowed pairs (or the test switch's number). A smaller one
// starts as it always did, so that on ties it keeps the sets it always had.
bool qrn_optimal_greedy_start(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_run *run);

}  // extern "C"
