// The feed thread: rows handed in blocks on one thread are read into each graph's feed, in the
// order they came, by another; more graphs bound at once than there are blocks do not make the
// step wait for itself; a feed that runs out of memory gives its rows up and says so.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "zuv/graphics/feed_thread.h"
#include "zuv/output/output_tree.h"

namespace {

using zuv::graphics::FeedThread;

// Each row's number and text as the feed saw them; throws bad_alloc at row `fail_at`.
struct RecordingFeed final : zuv::GraphRowFeed {
  std::vector<double> numbers;
  std::vector<std::string> texts;
  size_t fail_at = SIZE_MAX;
  void add(const zuv::GraphRowView &row) override {
    if (numbers.size() == fail_at) throw std::bad_alloc();
    numbers.push_back(row.number(0));
    texts.emplace_back(row.text(1));
  }
};

constexpr size_t kText = 6;

std::vector<zuv::OutputColumn> columns() {
  std::vector<zuv::OutputColumn> c(2);
  c[0].name = "XVal";
  c[1].name = "Group";
  c[1].is_char = true;
  c[1].length = static_cast<int32_t>(kText);
  return c;
}

// Rows first..first+count of graph g, packed: the number g*10^6 + row, the text "g<g>" or "g<g>b".
std::vector<unsigned char> packed_rows(size_t g, size_t first, size_t count) {
  std::vector<unsigned char> bytes;
  for (size_t r = first; r < first + count; ++r) {
    const double x = static_cast<double>(g * 1000000 + r);
    const auto *xb = reinterpret_cast<const unsigned char *>(&x);
    bytes.insert(bytes.end(), xb, xb + sizeof x);
    std::string text = "g" + std::to_string(g) + (r / 1000 % 2 == 1 ? "b" : "");
    text.resize(kText, ' ');
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  return bytes;
}

TEST(FeedThread, EachGraphsRowsReachItsFeedInOrderWithMoreGraphsAtOnceThanBlocks) {
  constexpr size_t kGraphs = FeedThread::kBlocks + 4, kRows = 20000;
  const size_t chunks[] = {1, 4999, 7, 10000, kRows - 1 - 4999 - 7 - 10000};
  FeedThread feeder;
  std::vector<std::shared_ptr<RecordingFeed>> feeds;
  std::vector<std::shared_ptr<zuv::GraphRowQueue>> queues;
  for (size_t g = 0; g < kGraphs; ++g) {
    feeds.push_back(std::make_shared<RecordingFeed>());
    queues.push_back(feeder.queue_for(feeds.back(), columns()));
  }
  // The graphs' rows interleaved, a chunk of each in turn, so every graph holds a block at once.
  size_t first = 0;
  for (size_t chunk : chunks) {
    for (size_t g = 0; g < kGraphs; ++g) {
      const std::vector<unsigned char> rows = packed_rows(g, first, chunk);
      ASSERT_TRUE(queues[g]->add(rows.data(), chunk));
    }
    first += chunk;
  }
  for (size_t g = 0; g < kGraphs; ++g) {
    SCOPED_TRACE(g);
    ASSERT_TRUE(queues[g]->drain());
    const RecordingFeed &f = *feeds[g];
    ASSERT_EQ(kRows, f.numbers.size());
    size_t wrong = 0;
    for (size_t r = 0; r < kRows; ++r) {
      wrong += f.numbers[r] != static_cast<double>(g * 1000000 + r);
      wrong += f.texts[r] != "g" + std::to_string(g) + (r / 1000 % 2 == 1 ? "b" : "");
    }
    EXPECT_EQ(0u, wrong);
  }
}

TEST(FeedThread, AFeedOutOfMemoryGivesItsRowsUpAndTheNextGraphIsRead) {
  constexpr size_t kRows = 50000;
  FeedThread feeder;
  auto failing = std::make_shared<RecordingFeed>();
  failing->fail_at = 300;
  std::shared_ptr<zuv::GraphRowQueue> queue = feeder.queue_for(failing, columns());
  const std::vector<unsigned char> rows = packed_rows(0, 0, kRows);
  const size_t length = sizeof(double) + kText;
  bool refused = false;
  for (size_t r = 0; r < kRows && !refused; r += 100) refused = !queue->add(rows.data() + r * length, 100);
  EXPECT_FALSE(queue->drain());
  EXPECT_EQ(300u, failing->numbers.size());  // the rows before the failure, none after

  auto next = std::make_shared<RecordingFeed>();
  queue = feeder.queue_for(next, columns());
  ASSERT_TRUE(queue->add(rows.data(), kRows));
  ASSERT_TRUE(queue->drain());
  ASSERT_EQ(kRows, next->numbers.size());
  EXPECT_EQ(static_cast<double>(kRows - 1), next->numbers.back());
}

}  // namespace
