// Resident memory that one utility file is done with, kept for the next one that grows. A
// phase that reads one file and writes the next gives the pages it has read back as it goes;
// taken afresh from the system, every page of the new file is zeroed first (in a virtual
// machine, at several times the cost of writing it). Moved instead, the pages of the file read
// become the pages of the file written, and the memory in use stays what it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zuv {

// The unit kept and moved: a huge page, so that a move takes one entry of the page tables.
inline constexpr size_t kSpareChunk = size_t{2} << 20;
// At most this many chunks wait for a taker; the rest go back to the system at once.
inline constexpr size_t kMaxSpareChunks = 4;

// Process-wide and thread-safe. A chunk is an aligned kSpareChunk of an owner's mapping,
// resident and free for any use: its owner reads nothing there before writing it again.
// Owners are opaque keys. Chunks are kept only for a taker that is likely: another owner that
// asked for chunks since the last one was kept (each ask stands for one chunk, up to the
// limit), so that a file read while no other grows gives its memory back at once.
class SparePages {
 public:
  static SparePages &shared();

  // Keeps the chunk when another owner asked for one and fewer than kMaxSpareChunks are kept;
  // false, nothing kept.
  bool offer(const void *owner, uint8_t *chunk);
  // Moves a kept chunk's pages to `to` (an aligned kSpareChunk within a private anonymous
  // mapping of the owner's, which becomes a separate mapping there); false when none is kept
  // or the system cannot move them. The chunk's place reads as zeros after. Either way the
  // owner has asked for a chunk.
  bool take_to(const void *owner, uint8_t *to);
  // Drops the owner's chunks before its mapping moves, is unmapped or is written again, and
  // gives their pages back to the system; the number dropped.
  size_t forget(const void *owner);
  // The same when the owner goes for good: its asks go too.
  void leave(const void *owner);
  size_t kept() const;
  size_t taken() const;  // chunks moved since the process began

 private:
  SparePages() = default;
};

}  // namespace zuv
