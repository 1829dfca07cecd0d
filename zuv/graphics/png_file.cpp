#include "zuv/graphics/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <new>

namespace zuv::graphics {
namespace {

// What libpng writes into, and whether memory ran out on the way (libpng's own, zlib's, or the
// text's). libpng leaves a failure through longjmp, so nothing here may throw across it.
struct Sink {
  std::string bytes;
  bool out_of_memory = false;
};

void on_error(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void on_warning(png_structp, png_const_charp) {}
void on_flush(png_structp) {}

void on_write(png_structp png, png_bytep data, size_t size) {
  auto *sink = static_cast<Sink *>(png_get_io_ptr(png));
  bool appended = true;
  try {
    sink->bytes.append(reinterpret_cast<const char *>(data), size);
  } catch (const std::bad_alloc &) {
    appended = false;
  }
  if (!appended) {
    sink->out_of_memory = true;
    png_error(png, nullptr);
  }
}

png_voidp allocate(png_structp png, png_alloc_size_t size) {
  void *block = std::malloc(size);
  if (block == nullptr) static_cast<Sink *>(png_get_mem_ptr(png))->out_of_memory = true;
  return block;
}
void release(png_structp, png_voidp block) { std::free(block); }

// The rows through libpng; false when it failed. `row` has room for one row of RGB bytes.
bool write_rows(png_structp png, png_infop info, const PagePixels &page, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(page.width), static_cast<png_uint_32>(page.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_16 white{};
  white.red = white.green = white.blue = white.gray = 255;
  png_set_bKGD(png, info, &white);
  png_write_info(png, info);
  const uint32_t *word = page.words.data();
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x, ++word) {
      row[3 * x] = static_cast<png_byte>(*word >> 16);
      row[3 * x + 1] = static_cast<png_byte>(*word >> 8);
      row[3 * x + 2] = static_cast<png_byte>(*word);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::string png_file(const PagePixels &page) {
  if (page.width <= 0 || page.height <= 0 ||
      page.words.size() != static_cast<size_t>(page.width) * static_cast<size_t>(page.height))
    return {};
  Sink sink;
  std::vector<png_byte> row(3 * static_cast<size_t>(page.width));
  png_structp png =
      png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning, &sink, allocate, release);
  if (png == nullptr) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  const bool have_info = info != nullptr;  // the destruction below clears it
  bool written = false;
  if (have_info) {
    png_set_write_fn(png, &sink, on_write, on_flush);
    written = write_rows(png, info, page, row.data());
  }
  png_destroy_write_struct(&png, have_info ? &info : nullptr);
  if (sink.out_of_memory || !have_info) throw std::bad_alloc();
  return written ? std::move(sink.bytes) : std::string();
}

}  // namespace zuv::graphics
