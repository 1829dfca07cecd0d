// Every keyword the statement grammar accepts (statements, options, their values, the other
// spellings) is written in the user guide, in a code span or a code block, so that nothing a
// program may say goes undescribed.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_host.h"

namespace {

std::string file_text(const std::string &relative) {
  std::ifstream in(zuv::test::source_path(relative));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The keyword pool's words, an alias without its "$"; the token classes, punctuation and the
// end of input are left out.
std::vector<std::string> grammar_keywords() {
  std::istringstream in(file_text("frame/quarnel.grammar"));
  std::vector<std::string> words;
  bool inside = false;
  const std::regex entry(R"(([0-9]+) ([A-Z_][A-Z0-9_]*)\$?)");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind('%', 0) == 0) {
      inside = line == "%keywords";
      continue;
    }
    std::smatch m;
    if (!inside || !std::regex_match(line, m, entry)) continue;
    const int number = std::stoi(m[1]);
    if (number >= 28 && number <= 149) words.push_back(m[2]);
  }
  return words;
}

// The words of the guide's code spans and code blocks, in upper case.
std::set<std::string> guide_code_words() {
  const std::string guide = file_text("docs/guide.md");
  std::string code;
  std::istringstream lines(guide);
  bool block = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("```", 0) == 0) {
      block = !block;
      continue;
    }
    if (block) {
      code += line + "\n";
      continue;
    }
    for (size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at + 1)) {
      const size_t end = line.find('`', at + 1);
      if (end == std::string::npos) break;
      code += line.substr(at + 1, end - at - 1) + "\n";
      at = end;
    }
  }
  std::set<std::string> words;
  const std::regex word("[A-Za-z_][A-Za-z0-9_]*");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), word); it != std::sregex_iterator(); ++it) {
    std::string w = it->str();
    for (char &c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    words.insert(w);
  }
  return words;
}

TEST(GuideOptions, EveryKeywordOfTheGrammarIsInTheGuide) {
  const std::vector<std::string> keywords = grammar_keywords();
  ASSERT_EQ(122u, keywords.size());  // entries 28 to 149
  const std::set<std::string> described = guide_code_words();
  for (const std::string &k : keywords) EXPECT_EQ(1u, described.count(k)) << k << " is not in docs/guide.md";
}

}  // namespace
