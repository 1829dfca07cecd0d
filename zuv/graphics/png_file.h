// A drawn page's PNG file, made from its pixels without cairo, so that one page is encoded
// while cairo draws the next. The file is the one cairo writes of an RGB24 image surface, byte
// for byte: 8-bit RGB, no interlace, a white background colour, libpng's default filters and
// compression, the rows handed over one by one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuv::graphics {

// The pixels of an RGB24 image: rows of `width` native-endian xRGB words, top row first.
struct PagePixels {
  int width = 0, height = 0;
  std::vector<uint32_t> words;
};

// The PNG file's bytes; empty when libpng fails for a reason other than memory. Throws
// std::bad_alloc when memory runs out.
std::string png_file(const PagePixels &page);

}  // namespace zuv::graphics
