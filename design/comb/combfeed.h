// The threaded branch of the combination scan, on the reading thread: the feeder that turns
// usable observations into records of level indexes for the workers, and the merge of the
// workers' key sets into the scan's main trees.
#pragma once

#include <cstdint>

#include "design/comb/combkeys.h"
#include "design/record/desctx.h"

// Runs the pass that zcombpass set up and tears it down. After a worker failure nothing is
// merged: the failure is reported by the teardown.
void zcombfeed(zdesctx *ctx, zcombscanrec &s);

// Level indexes of the observation just fetched with "zubywf", found in worker 0's kept value
// trees or, for a value they lack, from its formatted text as zobslev finds them, and its
// usability bits by the rules of zobslev. needs: one flag per CLASS entry for the filter, or
// null without one.
uint32_t zcombjudge(zdesctx *ctx, int32_t *needs, const double *y, const double *w, const double *f);
