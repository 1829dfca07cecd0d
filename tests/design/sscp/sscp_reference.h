// The reference matrices of fixtures/design/sscp.csv (made by make_sscp.R), by name.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_host.h"

namespace design_test {

// Maps the first field of each line to the numbers after it, in file order. A repeated name
// appends to its vector, an unreadable file gives an empty map, and text that is no number makes
// std::stod throw.
inline std::map<std::string, std::vector<double>> sscp_reference() {
  std::map<std::string, std::vector<double>> out;
  std::ifstream in(zuv::test::source_path("tests/fixtures/design/sscp.csv"));
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string name, v;
    std::getline(s, name, ',');
    while (std::getline(s, v, ',')) out[name].push_back(std::stod(v));
  }
  return out;
}

}  // namespace design_test
