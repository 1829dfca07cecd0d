// The visual choices every template shares (docs/graphs.md describes them): colours,
// markers and the templates' own texts. Colours are from a palette that readers with the
// common colour-vision deficiencies can tell apart.
#pragma once

#include <string>

#include "zuv/graphics/scene.h"

namespace zuv::graphics::style {

inline constexpr Rgb kBlue{0.0, 0.447, 0.698};        // control
inline constexpr Rgb kVermillion{0.835, 0.369, 0.0};  // treated
inline constexpr Rgb kGreen{0.0, 0.620, 0.451};
inline constexpr Rgb kOrange{0.902, 0.624, 0.0};
inline constexpr Rgb kPurple{0.800, 0.475, 0.655};
inline constexpr Rgb kSky{0.337, 0.706, 0.914};
inline constexpr Rgb kBlack{0.15, 0.15, 0.15};
inline constexpr Rgb kGrey{0.55, 0.55, 0.55};
inline constexpr Rgb kRed{0.75, 0.1, 0.1};
inline constexpr Rgb kBandGrey{0.91, 0.91, 0.91};

// A colour mixed with white: share 0 is white, 1 the colour itself.
Rgb tint(Rgb c, double share);

Rgb treated_color();
Rgb control_color();

// The sample groups of the balance plots, in the order All, Region, Weighted, Matched,
// Weighted matched, Strata weighted.
enum class Sample { all, region, weighted, matched, matched_weighted, strata_weighted };
MarkerStyle sample_marker(Sample s);
std::string sample_label(Sample s);

// One marker per stratum: the same shape, colours in turn.
MarkerStyle stratum_marker(int stratum);
std::string stratum_label(int stratum);

// The status of a unit in the clouds.
MarkerStyle outside_region_marker();
MarkerStyle inside_region_marker();
MarkerStyle matched_marker();

// The templates' own texts.
inline constexpr const char *kStdDiffAxis = "Standardized Mean Difference";
inline constexpr const char *kCumulativeAxis = "Cumulative Percent";
inline constexpr const char *kOutsideRegion = "Outside Support Region";
inline constexpr const char *kInsideRegion = "Inside Support Region";
inline constexpr const char *kMatchedUnits = "Matched";
inline constexpr const char *kTreatedAhead = "Treated Ahead";
inline constexpr const char *kControlAhead = "Control Ahead";
inline constexpr const char *kWeightReference = "Reference";
inline constexpr const char *kBoxMean = "Mean";
inline constexpr const char *kBoxOutlier = "Beyond 1.5 IQR";

// A text of the procedure's catalogue (qvcat_procedure), formatted with one number when it takes one.
std::string catalog_text(int number, int argument = 0);

}  // namespace zuv::graphics::style
