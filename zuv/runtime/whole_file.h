// Reading a whole file into a text. A stream's own copying (`text << in.rdbuf()`) takes an
// allocation that fails for the end of the file and keeps what it had; this throws
// std::bad_alloc instead, so that a text short of memory is never taken for the whole file.
#pragma once

#include <istream>
#include <string>

namespace zuv {

// Appends what is left of the stream to text, a block at a time; false when reading fails
// before the end (text then holds what was read).
bool read_whole(std::istream &in, std::string &text);

}  // namespace zuv
