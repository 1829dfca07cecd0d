// How matching breaks ties: every method and the pricing take their choice between candidates
// of equal distance from here, so the rule reads in one place (the user's guide, MATCH, says
// what it means for the sets returned).
// - The nearest-control search of GREEDY and REPLACE, and the nearest score a walk starts
//   from, take the nearer of the nearest control below a treated unit's score and the nearest
//   above it. Distances within kQrnSearchTie tie; a tie goes to the lower score under
//   ORDER=ASCENDING and to the upper one otherwise (the other orders, and the methods without
//   ORDER=, whose order is DESCENDING). A control at the unit's very score is nearest outright:
//   the bisection stops on it, whichever of equal scores it meets.
// - A walk of a unit's allowed controls nearest first takes the lower side on equal distances.
// - The nearest-control search's scan of the Mahalanobis distance, and the nearest a pricing
//   keeps of the Mahalanobis distance's blocks, which it visits by their bounds, take the lower
//   control on equal distances; the nearest a pricing keeps of a walk keep the walk's order.
// - Under OPTIMAL with K above 1, treated units of one score and EXACT= class are alike to
//   every control: their pairs are dealt out among them evenly (spread.h).
#pragma once

#include <cstdint>

#include "state/codes.h"
#include "state/streams.h"

// The side a tie of the nearest-control search goes to.
enum class qrn_tie_lean : int32_t { lower, upper };

// Score distances of the search closer than this are one distance.
inline constexpr double kQrnSearchTie = 1e-8;

inline qrn_tie_lean qrn_tie_search_lean(const qrn_streams *streams) {
  return streams->order == qrn_order_asc ? qrn_tie_lean::lower : qrn_tie_lean::upper;
}

// Whether the candidate below, at distance below, goes before the one above, at distance above:
// the nearer, and within width of each other the side of the lean.
inline bool qrn_tie_takes_lower(qrn_tie_lean lean, double below, double above, double width) {
  return lean == qrn_tie_lean::lower ? below <= above + width : below < above - width;
}

// Whether control k at distance d goes before control other at other_d: the nearer, and on equal
// distances the lower control when by_index, else the one met first (other).
inline bool qrn_tie_goes_before(double d, int32_t k, double other_d, int32_t other, bool by_index) {
  return d < other_d || (by_index && d == other_d && k < other);
}

// Whether two treated units' scores make them alike to every control (with their EXACT= class).
inline bool qrn_tie_same_score(double a, double b) { return a == b; }
