// What a matching network will hold, known before it is built: the allowed pairs counted from
// the caliper windows (within the EXACT= groups) without making one, and the refusal of a
// network that the memory the step may use cannot hold.
#pragma once

#include <cstdint>

#include "state/state.h"

extern "C" {

// The number of pairs of a treated unit of the region and a control of the region within its
// caliper window and EXACT= group: the allowed pairs, but for the few at the caliper's edge
// that the pair distance turns away. False after a memory failure (the host's message).
bool qrn_count_pairs(qrn_state *state, int64_t *pairs);

// Whether a network of the given arcs, each taking bytes_per_arc in all, and extra bytes
// fits the memory the step may use; false after message 264, which gives the numbers.
bool qrn_network_fits(qrn_state *state, int64_t arcs, int64_t bytes_per_arc, int64_t extra);

// Whether the Mahalanobis distance is better solved on all its pairs at once: every round of
// pricing computes the distance of every pair of the caliper windows, which costs more than
// one solve of a network that fits easily (copies arcs per pair, within a quarter of the
// memory the step may use).
bool qrn_mah_whole(qrn_state *state, int64_t copies, int64_t bytes_per_arc);

}  // extern "C"
