// The thread that reads the rows of a step's graphs into their feeds. The step's own thread only
// copies each row's bound bytes into a block; a full block goes to this thread, which reads its
// rows into the feed (the cell lookup, the curve thinning, the box values) while the step makes
// the next rows. A few blocks go round, made with the first queue: when every one is full the
// step waits for the feed, so what waits never grows with the rows, and a row allocates nothing
// (a block is added only when more graphs are being filled at once than there are blocks).
// A feed's rows are read in the order they came.
#pragma once

#include <memory>
#include <vector>

#include "zuv/output/graph_rows.h"
#include "zuv/output/output_tree.h"

namespace zuv::graphics {

class FeedThread {
 public:
  FeedThread();
  // Reads what was handed and ends the thread; queues still held read their rows where they are.
  ~FeedThread();
  FeedThread(const FeedThread &) = delete;
  FeedThread &operator=(const FeedThread &) = delete;

  // Where the rows of a data object with these columns go to reach its feed.
  std::shared_ptr<GraphRowQueue> queue_for(std::shared_ptr<GraphRowFeed> feed,
                                           const std::vector<OutputColumn> &columns);

  static constexpr size_t kBlockBytes = size_t{1} << 16;
  static constexpr size_t kBlocks = 8;

  class Ring;

 private:
  std::shared_ptr<Ring> ring_;
};

}  // namespace zuv::graphics
