#include "zuv/output/graph_data_file.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "zuv/data/csv.h"
#include "zuv/data/csv_number.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/optional_thread.h"
#include "zuv/runtime/output_file.h"

namespace zuv {
namespace {

constexpr size_t kBlockRows = 1 << 16;  // about 5 MB of text for the widest graph data
constexpr int kLevel = 1;               // the fastest: the text repeats itself enough

// What a thread reuses from block to block: the text of a block and the room zlib writes into,
// so that a million rows do not fault in fresh memory for every block.
struct Scratch {
  std::string text;
  std::unique_ptr<Bytef[]> out;
  size_t room = 0;
};

// Rows [from, to) as CSV lines into scratch.text, the column names first in block 0.
void csv_block(const std::vector<OutputColumn> &columns, const GraphRows &rows, size_t from, size_t to,
               Scratch &scratch) {
  const size_t n = rows.column_count();
  // A text column holds a few distinct texts: each is made valid UTF-8 and quoted once.
  std::vector<std::vector<std::string>> texts(n);
  for (size_t c = 0; c < n; ++c) {
    if (!rows.is_text(c)) continue;
    for (const std::string &t : rows.texts(c)) {
      std::string field;
      append_csv_value(field, valid_utf8(t));
      texts[c].push_back(std::move(field));
    }
  }
  std::string &out = scratch.text;
  out.clear();
  if (from == 0) {
    for (size_t c = 0; c < n; ++c) {
      if (c > 0) out += ',';
      append_csv_value(out, valid_utf8(c < columns.size() ? columns[c].name : std::string()));
    }
    out += '\n';
  }
  for (size_t r = from; r < to; ++r) {
    for (size_t c = 0; c < n; ++c) {
      if (c > 0) out += ',';
      if (rows.is_text(c)) {
        out += texts[c][rows.text_index(r, c)];
      } else {
        append_csv_number(out, rows.number(r, c));
      }
    }
    out += '\n';
  }
}

// A deflate stream that is ended however the member's making ends, a failed allocation too.
struct DeflateStream {
  z_stream z{};
  bool started = false;
  DeflateStream() = default;
  DeflateStream(const DeflateStream &) = delete;
  DeflateStream &operator=(const DeflateStream &) = delete;
  ~DeflateStream() {
    if (started) deflateEnd(&z);
  }
};

// scratch.text as one gzip member; empty when zlib fails, std::bad_alloc when it has no memory.
std::string gzip_member(Scratch &scratch) {
  DeflateStream stream;
  z_stream &z = stream.z;
  const int started = deflateInit2(&z, kLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  if (started == Z_MEM_ERROR) throw std::bad_alloc();
  if (started != Z_OK) return {};
  stream.started = true;
  const size_t bound = deflateBound(&z, static_cast<uLong>(scratch.text.size()));
  if (bound > scratch.room) {
    scratch.out.reset(new Bytef[bound]);
    scratch.room = bound;
  }
  z.next_in = reinterpret_cast<Bytef *>(scratch.text.data());
  z.avail_in = static_cast<uInt>(scratch.text.size());
  z.next_out = scratch.out.get();
  z.avail_out = static_cast<uInt>(bound);
  const int st = deflate(&z, Z_FINISH);
  if (st != Z_STREAM_END) return {};
  return std::string(reinterpret_cast<const char *>(scratch.out.get()), z.total_out);
}

// Makes the members of `blocks` blocks on up to `threads` threads and writes them in order.
// Workers run at most a few blocks ahead of the writer, so memory stays a few blocks.
using Member = std::function<std::string(size_t, Scratch &)>;

bool write_in_turn(OutputFile &file, size_t blocks, const Member &member) {
  Scratch scratch;
  for (size_t i = 0; i < blocks; ++i) {
    const std::string m = member(i, scratch);
    if (m.empty() || !file.write(m)) return false;
  }
  return true;
}

bool write_members(OutputFile &file, size_t blocks, int threads, const Member &member) {
  if (threads <= 1 || blocks <= 1) return write_in_turn(file, blocks, member);
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> made(blocks);
  std::vector<char> ready(blocks, 0);
  size_t next = 0, written = 0;
  bool stop = false, short_of_memory = false;
  const size_t ahead = 2 * static_cast<size_t>(threads);
  const auto work = [&] {
    Scratch scratch;
    while (true) {
      size_t i;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return stop || next >= blocks || next < written + ahead; });
        if (stop || next >= blocks) return;
        i = next++;
      }
      std::string m;
      bool no_memory = false;
      try {
        m = member(i, scratch);
      } catch (const std::bad_alloc &) {
        no_memory = true;  // an empty member stops the file
      } catch (const std::exception &) {
        m.clear();
      }
      {
        std::lock_guard<std::mutex> hold(lock);
        made[i] = std::move(m);
        ready[i] = 1;
        short_of_memory = short_of_memory || no_memory;
      }
      changed.notify_all();
    }
  };
  // Room for every thread first, so that keeping one started cannot throw and leave the others
  // running; a thread not to be had leaves the work to those there are.
  std::vector<std::thread> pool;
  const size_t wanted = std::min(static_cast<size_t>(threads), blocks);
  try {
    pool.reserve(wanted);
  } catch (const std::bad_alloc &) {
    return write_in_turn(file, blocks, member);
  }
  for (size_t t = 0; t < wanted; ++t) {
    std::thread worker;
    if (!start_optional_thread(worker, work)) break;
    pool.push_back(std::move(worker));
  }
  if (pool.empty()) return write_in_turn(file, blocks, member);
  bool ok = true;
  for (size_t i = 0; i < blocks && ok; ++i) {
    std::string m;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return ready[i] != 0; });
      m = std::move(made[i]);
      written = i + 1;
    }
    changed.notify_all();
    ok = !m.empty() && file.write(m);
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  changed.notify_all();
  for (std::thread &t : pool) t.join();
  if (short_of_memory) throw std::bad_alloc();
  return ok;
}

// The whole decompressed text of a gzip file, every member of it.
std::optional<std::string> gunzip_file(const std::string &path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) return std::nullopt;
  std::string text;
  char buffer[1 << 16];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  int error = Z_OK;
  if (n < 0) gzerror(in, &error);
  gzclose(in);
  if (error == Z_MEM_ERROR) throw std::bad_alloc();
  const bool ok = n == 0;
  if (!ok) return std::nullopt;
  return text;
}

}  // namespace

bool write_graph_data_file(const std::string &path, const std::vector<OutputColumn> &columns, const GraphRows &rows,
                           int threads, std::string *why) {
  const size_t blocks = std::max<size_t>(1, (rows.size() + kBlockRows - 1) / kBlockRows);
  const auto member = [&](size_t i, Scratch &scratch) {
    if (stop_signal() != 0) return std::string();  // a stopped run writes no more: the file is not made
    csv_block(columns, rows, i * kBlockRows, std::min(rows.size(), (i + 1) * kBlockRows), scratch);
    return gzip_member(scratch);
  };
  OutputFile file;  // removes what it made unless put in place
  bool ok = file.create(path) && write_members(file, blocks, threads, member) && file.put_in_place() && file.close();
  if (!ok && why != nullptr) *why = file.failed() ? file.why() : "its rows could not be compressed";
  return ok;
}

std::optional<GraphRows> read_graph_data_file(const std::string &path, const std::vector<OutputColumn> &columns,
                                              std::string *why) {
  const auto fail = [&](const std::string &reason) -> std::optional<GraphRows> {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  };
  const std::optional<std::string> text = gunzip_file(path);
  if (!text) return fail("it cannot be read as gzip");
  CsvReader csv(*text);
  std::vector<std::string_view> values;
  if (!csv.next(values) || values.size() != columns.size()) return fail("its first line does not name the columns");
  for (size_t c = 0; c < columns.size(); ++c) {
    if (values[c] != valid_utf8(columns[c].name)) return fail("its first line does not name the columns");
  }
  GraphRows rows(columns);
  Row row(columns.size());
  try {
    while (csv.next(values)) {
      if (values.size() != columns.size())
        return fail("line " + std::to_string(csv.line()) + " has another number of values");
      for (size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].is_char) {
          row[c] = std::string(values[c]);
          continue;
        }
        if (const std::optional<double> missing = parse_missing(values[c])) {
          row[c] = *missing;
          continue;
        }
        double x = 0;
        const auto [end, ec] = std::from_chars(values[c].data(), values[c].data() + values[c].size(), x);
        if (ec != std::errc() || end != values[c].data() + values[c].size()) {
          return fail("line " + std::to_string(csv.line()) + " has a number that does not read as one");
        }
        row[c] = x;
      }
      rows.push_back(row);
    }
  } catch (const CsvError &e) {
    return fail(e.what());
  }
  return rows;
}

}  // namespace zuv
