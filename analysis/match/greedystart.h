// The greedy matching that starts a large optimal matching of PS or LPS distances without EXACT=
// classes (docs/architecture.md, "Optimal matching on a part of the pairs"): the treated units of
// the region from the highest score down each take the nearest free control of their window, in
// `copies` passes, each pair one the pair distance allows. In one dimension it lies near the
// optimum, so the solve that starts from its flow has little left to do.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/match/seat.h"
#include "state/group.h"
#include "state/match.h"
#include "state/streams.h"
#include "state/work.h"

// out[i]: treated unit i's controls and their distances, in the order taken (the one of pass r
// at r). scale: the controls' scores on the distance's scale (walk.h); rows: the treated
// records that seat reads. Each unit's window and nearest control are found on `threads`
// threads first; the passes, in which each unit's choice depends on those before it, on one.
// May throw std::bad_alloc.
void qrn_greedy_start(const qrn_matchopts *match, const qrn_streams *streams, const qrn_group *group,
                      const qrn_work *work, uint8_t *rows, const double *scale, int64_t copies, int32_t threads,
                      qrn_seat &seat, std::vector<std::vector<std::pair<int32_t, double>>> &out);
