// PLOTS=: the plots asked for, their panels and reference lines, and the cloud plots' stream.
#pragma once

#include <cstdint>

extern "C" {

struct qrn_graphs {
  int32_t graphics;                                                         // 1 when the session draws graphs
  int32_t nodetails;                                                        // 1 with PLOTS(NODETAILS)
  int32_t orient;                                                           // 1 horizontal, 2 vertical
  int32_t plotstddiff, plotbar, plotbox, plotcloud, plotwgtcloud, plotcdf;  // 1 for each plot asked for
  int32_t boxps, boxlps, cdfps, cdflps, cloudps, cloudlps;                  // 1 when PS or LPS has a panel of its own
  int32_t *boxvars, *cdfvars, *cloudvars;  // per displayed covariate: 1 when it has a panel
  int32_t *barvars;                        // per displayed CLASS covariate: 1 when it has a bar chart
  int32_t barfreq;                         // 1 the bar charts show frequencies, 0 proportions
  double stddiffref;                       // reference line of the std-diff plot
  double wgtcloudref;                      // reference multiple of the weight cloud, or missing
  int32_t cloudseed;                       // that seed
  int32_t cloudstate;                      // the cloud stream's state, reset to the seed for each group
};

}  // extern "C"
