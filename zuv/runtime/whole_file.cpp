/*
 * Drains a stream in 64 KiB blocks; the short last one fails the read but still has a count.
 */
#include "zuv/runtime/whole_file.h"

namespace zuv {

bool read_whole(std::istream &in, std::string &text) {
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, static_cast<size_t>(in.gcount()));
  return !in.bad();
}

}  // namespace zuv
