// The rows of an output data set written as CSV lines a block at a time, in order. With more
// than one thread a full block is formatted on threads of the writer's own while the procedure
// puts the rows of the next, and its lines go to the file on one more thread while the block
// after it is formatted, so the step's thread only copies each row and the formatting never
// waits for the system's writes; the threads start at the first full block.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zuv/data/csv_line.h"
#include "zuv/data/work_crew.h"

namespace zuv {

class CsvBlockWriter {
 public:
  // Writes to the open file descriptor fd (which stays the caller's), rows of row_bytes laid
  // out as fields says, formatted on `threads` threads besides the caller's when threads > 1.
  CsvBlockWriter(int fd, std::vector<CsvField> fields, size_t row_bytes, int threads);
  ~CsvBlockWriter();  // rows not yet written are dropped
  CsvBlockWriter(const CsvBlockWriter &) = delete;
  CsvBlockWriter &operator=(const CsvBlockWriter &) = delete;

  // Appends a row; 0, or the errno of a write the system refused (this row's or an earlier
  // one's, found later), after which nothing more is written.
  int add(const uint8_t *row);
  // Writes every row added and waits for it; 0 or the errno of the first refused write.
  int finish();

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> rows;
    size_t count = 0;
    std::vector<std::unique_ptr<char[]>> texts;  // a part's lines each
    std::vector<size_t> lengths;
  };
  void allocate(Block &block);
  void start_threads();  // at the first full block: a data set smaller than one starts none
  int hand_over();       // the full current block goes to be written
  void format_and_write(Block &block);
  void format(Block &block);
  void write(Block &block);  // its lines, in order; the block is then free to fill
  void write_text(const char *text, size_t length);
  void format_in_background();
  void write_in_background();
  int error();

  const int fd_;
  const std::vector<CsvField> fields_;
  const size_t row_bytes_, line_room_, block_rows_, parts_;
  // One without threads; else three, filled, formatted and written in turn: block k of the
  // data set is blocks_[k % size].
  std::vector<Block> blocks_;
  size_t filling_ = 0;
  bool threads_started_ = false;
  std::unique_ptr<WorkCrew> crew_;  // the formatting thread's helpers
  std::thread formatter_, writer_;
  bool formatter_writes_ = false;  // there is no writing thread
  std::mutex mutex_;
  std::condition_variable changed_;
  // Blocks handed over, formatted and written since the start, under mutex_.
  size_t handed_ = 0, formatted_ = 0, written_ = 0;
  bool stopping_ = false;
  int error_ = 0;  // a write's errno, set by whichever thread writes
};

}  // namespace zuv
