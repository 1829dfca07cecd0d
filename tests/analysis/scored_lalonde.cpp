/*
 * Pairs the LaLonde rows with the reference scores by position, not by key, so both files must
 * list the observations in the same order.
 */
#include "tests/analysis/scored_lalonde.h"

#include <fstream>
#include <sstream>

#include "tests/support/test_host.h"

namespace analysis_test {

std::string lalonde_with_scores() {
  std::ifstream data(zuv::test::source_path("examples/data/lalonde.csv"));
  std::ifstream scores(zuv::test::source_path("tests/fixtures/scores/lalonde_scores.csv"));
  std::string line, score, csv;
  std::getline(data, line), std::getline(scores, score);
  csv = line + ",ps\n";
  while (std::getline(data, line) && std::getline(scores, score)) {
    std::stringstream f(score);
    std::string field;
    // The third field of the score line is kept; each read overwrites the one before.
    for (int i = 0; i < 3; ++i) std::getline(f, field, ',');
    csv += line + "," + field + "\n";
  }
  return csv;
}

}  // namespace analysis_test
