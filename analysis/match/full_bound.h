// Whether a variable-ratio or full matching can give every treated unit with an allowed pair the
// controls it must take, found before the network is solved on a part of its pairs. The solver
// finds that no flow meets the supplies only once the pricing has brought in every pair that
// could help, which on crowded scores takes many rounds; this finds it in one sweep.
//
// A unit's allowed pairs are one stretch of the controls in the order of their EXACT= group and
// score (ctlorder.h): its caliper window within its group, less the controls at its ends
// that the pair distance turns away. Giving each unit its KMIN controls (full matching: one),
// each control to one unit (full matching: to KMAXTREATED), is then a matching of intervals
// and points, which the sweep over the controls in that order solves exactly by giving each
// control to the waiting units whose stretches end first. A unit left short then has no
// flow of the network; one that is not may still be short in the network of the exact pairs,
// should a stretch hold a control it may not be paired with, and the solve then finds that.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/mah.h"
#include "state/match.h"
#include "state/run.h"
#include "state/work.h"

// *met says whether every treated unit of the region with an allowed pair can have its
// controls; false after a memory failure (the host's message).
bool qrn_flow_demands_met(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_mahdist *mah,
                          qrn_run *run, bool *met);
