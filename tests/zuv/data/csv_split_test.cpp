// The record ends found by counting quotes agree with a byte-by-byte scan, on random texts of
// quotes, line ends and bytes that differ from a quote in one bit.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "zuv/data/csv_split.h"

namespace {

// Whether a quote stands open before each position, by the plain scan.
std::vector<bool> open_before(const std::string &text) {
  std::vector<bool> open(text.size() + 1, false);
  for (size_t i = 0; i < text.size(); ++i) open[i + 1] = open[i] != (text[i] == '"');
  return open;
}

TEST(CsvSplit, RecordEndsAgreeWithAPlainScan) {
  std::mt19937 rng(7);
  const char alphabet[] = {'"', '\n', 'a', ',', '\xA2', '\x22' ^ 0x01, '\r'};
  for (int trial = 0; trial < 2000; ++trial) {
    std::string text(rng() % 70, ' ');
    for (char &c : text) c = alphabet[rng() % sizeof alphabet];
    const std::vector<bool> open = open_before(text);
    size_t quotes = 0;
    for (char c : text) quotes += c == '"';
    ASSERT_EQ(zuv::count_quotes(text), quotes) << text;
    size_t last = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && !open[i]) last = i + 1;
    }
    ASSERT_EQ(zuv::last_record_end(text, open[text.size()]), last) << text;
    for (size_t from = 0; from <= text.size(); ++from) {
      size_t next = text.size();
      for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\n' && !open[i]) {
          next = i + 1;
          break;
        }
      }
      ASSERT_EQ(zuv::next_record_start(text, from, open[from]), next) << text << " from " << from;
    }
  }
}

}  // namespace
