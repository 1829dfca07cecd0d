#include "zuv/graphics/feed_thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "zuv/runtime/optional_thread.h"

namespace zuv::graphics {

namespace {

struct Block {
  std::vector<unsigned char> bytes;
  size_t rows = 0;
};

}  // namespace

class FeedQueue;

// The blocks, the blocks handed and not yet read (in the order they came), and the thread.
class FeedThread::Ring {
 public:
  ~Ring() { stop(); }
  void start() {
    std::lock_guard<std::mutex> hold(lock_);
    if (started_) return;
    started_ = true;
    free_.reserve(kBlocks);
    full_.reserve(kBlocks);
    for (size_t k = free_.size(); k < kBlocks; ++k) {
      auto block = std::make_unique<Block>();
      block->bytes.resize(kBlockBytes);
      free_.push_back(std::move(block));
    }
    running_ = start_optional_thread(thread_, [this] { loop(); });
  }
  void stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // A free block, once the thread gives one back; a new one when none is on its way back (every
  // block is being filled, by more graphs bound at once than there are blocks).
  std::unique_ptr<Block> take() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return !free_.empty() || (full_.empty() && !reading_); });
    if (free_.empty()) {
      hold.unlock();
      auto block = std::make_unique<Block>();
      block->bytes.resize(kBlockBytes);
      return block;
    }
    std::unique_ptr<Block> block = std::move(free_.back());
    free_.pop_back();
    block->rows = 0;
    return block;
  }
  void give_back(std::unique_ptr<Block> block) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      free_.push_back(std::move(block));
    }
    changed_.notify_all();
  }
  void hand(const std::shared_ptr<FeedQueue> &queue, std::unique_ptr<Block> block);
  // Until every block handed for the queue has been read.
  void wait_for(const FeedQueue &queue);

 private:
  struct Full {
    std::shared_ptr<FeedQueue> queue;
    std::unique_ptr<Block> block;
  };
  void loop();

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Block>> free_;
  std::vector<Full> full_;  // the oldest first
  bool started_ = false, running_ = false, stopping_ = false;
  bool reading_ = false;  // a block is being read, outside the lock
  std::thread thread_;
};

// One data object's rows: packed into a block on the step's thread, read into the feed on the ring's.
class FeedQueue final : public GraphRowQueue, public std::enable_shared_from_this<FeedQueue> {
 public:
  FeedQueue(std::shared_ptr<FeedThread::Ring> ring, std::shared_ptr<GraphRowFeed> feed,
            const std::vector<OutputColumn> &columns)
      : ring_(std::move(ring)), feed_(std::move(feed)), cells_(columns) {}
  ~FeedQueue() override {
    if (block_ != nullptr) ring_->give_back(std::move(block_));
  }

  bool add(const unsigned char *rows, size_t count) override {
    const size_t length = cells_.layout().length();
    while (count > 0) {
      if (failed_.load(std::memory_order_relaxed)) return false;
      if (block_ == nullptr) {
        block_ = ring_->take();
        if (block_->bytes.size() < length) block_->bytes.resize(length);  // a row of long texts
      }
      const size_t room = block_->bytes.size() / std::max<size_t>(length, 1) - block_->rows;
      const size_t n = std::min(room, count);
      if (n > 0) std::memcpy(block_->bytes.data() + block_->rows * length, rows, n * length);
      block_->rows += n;
      rows += n * length;
      count -= n;
      if (n == room) ring_->hand(shared_from_this(), std::move(block_));
    }
    return !failed_.load(std::memory_order_relaxed);
  }

  bool drain() override {
    if (block_ != nullptr && block_->rows > 0) {
      ring_->hand(shared_from_this(), std::move(block_));
    } else if (block_ != nullptr) {
      ring_->give_back(std::move(block_));
    }
    ring_->wait_for(*this);
    return !failed_.load();
  }

  // On the ring's thread (or the step's, without one), in the order the blocks came.
  void read(const Block &block) {
    if (failed_.load(std::memory_order_relaxed)) return;
    const size_t length = cells_.layout().length();
    try {
      for (size_t r = 0; r < block.rows; ++r) feed_->add(cells_.packed(block.bytes.data() + r * length));
    } catch (const std::bad_alloc &) {
      failed_.store(true);
      feed_.reset();  // the rows are given up: what the feed holds goes now
    }
  }

  size_t pending = 0;  // blocks handed and not yet read; under the ring's lock

 private:
  std::shared_ptr<FeedThread::Ring> ring_;
  std::shared_ptr<GraphRowFeed> feed_;
  GraphRowCells cells_;           // its layout is read on both threads, its cells only on the reader's
  std::unique_ptr<Block> block_;  // being filled
  std::atomic<bool> failed_{false};
};

void FeedThread::Ring::hand(const std::shared_ptr<FeedQueue> &queue, std::unique_ptr<Block> block) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!running_) {
    hold.unlock();
    queue->read(*block);  // no thread: the rows are read here, as they would be there
    give_back(std::move(block));
    return;
  }
  ++queue->pending;
  full_.push_back(Full{queue, std::move(block)});
  hold.unlock();
  changed_.notify_all();
}

void FeedThread::Ring::wait_for(const FeedQueue &queue) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return queue.pending == 0; });
}

void FeedThread::Ring::loop() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    changed_.wait(hold, [&] { return stopping_ || !full_.empty(); });
    if (full_.empty()) {
      running_ = false;  // stopped, with nothing left: later blocks are read where they are handed
      return;
    }
    Full next = std::move(full_.front());
    full_.erase(full_.begin());
    reading_ = true;
    hold.unlock();
    next.queue->read(*next.block);
    hold.lock();
    reading_ = false;
    --next.queue->pending;
    free_.push_back(std::move(next.block));
    hold.unlock();
    changed_.notify_all();
    next.queue.reset();  // the last holder of a queue may be this thread: it goes outside the lock
    hold.lock();
  }
}

FeedThread::FeedThread() : ring_(std::make_shared<Ring>()) {}

FeedThread::~FeedThread() { ring_->stop(); }

std::shared_ptr<GraphRowQueue> FeedThread::queue_for(std::shared_ptr<GraphRowFeed> feed,
                                                     const std::vector<OutputColumn> &columns) {
  ring_->start();
  return std::make_shared<FeedQueue>(ring_, std::move(feed), columns);
}

}  // namespace zuv::graphics
