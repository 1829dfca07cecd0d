// LaLonde with R's scores as a PS= variable: the weights are then exact functions of the
// reference scores, and comparisons with independent computations are free of the fit's
// tolerance.
#pragma once

#include <string>

namespace analysis_test {

// The CSV text of examples/data/lalonde.csv with the column ps added.
std::string lalonde_with_scores();

// The statements that read it with those scores, in the treated score range widened by a
// quarter of the logit's SD; rest follows the PROC statement's options.
inline const char kScoredLalonde[] = "proc quarnel data=work.lalonde region=treated(extend(stat=lps mult=stddev)=0.25)";

}  // namespace analysis_test
