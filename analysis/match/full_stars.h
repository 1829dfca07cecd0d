// The sets of a full matching of the allowed form and size, made from the pairs that carry
// flow in an optimum of its network. The network lets a treated unit pass units through a
// control that also serves other treated units (a set that is neither one treated unit with
// its controls nor one control with its treated units), and lets a control carry units only
// to the balance node (a control matched beyond the N that reach the sink). Among the optima
// of equal total distance there is one without either wherever N is at least the treated
// units with a pair; this finds it by dropping pairs and, where that is not enough, moving
// treated units between sets at no more distance (docs/architecture.md, "Full matching sets
// of the allowed form and size").
#pragma once

#include <cstdint>

#include "analysis/match/flowhost.h"
#include "analysis/match/flownet.h"
#include "state/group.h"
#include "state/mah.h"
#include "state/match.h"
#include "state/run.h"
#include "state/streams.h"
#include "state/work.h"

// Makes the pairs that carry flow (by treated unit, then control, with their own distances)
// sets of stars that match the target's number of controls; where no such sets as short were
// found, target is raised to the controls they hold (note 310). The pairs stay in the order
// of their treated units and then controls. False after a memory failure (the host's
// message). Variable-ratio matching and full matching with KMAXTREATED=1, whose controls each
// serve one treated unit and reach the sink, are left as they are.
bool qrn_full_stars(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                    qrn_mahdist *mah, qrn_run *run, qrn_pairarcs *carried, qrn_flowtarget *target);
