#include "zuv/data/csv_dataset_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "zuv/data/csv_rows.h"
#include "zuv/data/number_text.h"
#include "zuv/data/r_row_names.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

// Whether a column read as text holds a number too.
bool holds_number(const std::vector<CsvPart> &parts, size_t column) {
  for (const CsvPart &p : parts) {
    if (p.columns[column].had_number) return true;
  }
  for (const CsvPart &p : parts) {
    const TextPiece &values = p.columns[column].values;
    for (size_t r = 0; r < values.ends.size(); ++r) {
      std::string_view v = values.value(r);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      const auto number = parse_numeric(v);
      if (number && !is_missing(*number)) return true;
    }
  }
  return false;
}

constexpr size_t kSampleBytes = size_t{1} << 20;

uint64_t line_ends(std::string_view text) {
  uint64_t n = 0;
  for (const char *at = text.data(), *end = at + text.size();
       (at = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr; ++at)
    ++n;
  return n;
}

// The rows the file will be found to hold, reckoned before they are read for the room of their
// cells: from the line ends in what the first window holds past the header, a sixteenth more
// for rows that grow longer further on, and no more than a row of a byte a value (its commas
// and line end) leaves room for. Room reserved and never written costs no memory, but it counts
// against an address-space limit (ulimit -v); the cells grow as rows come where it falls short.
uint64_t expected_rows(const CsvFile &file, uint64_t file_bytes, size_t width) {
  const uint64_t most = file_bytes / std::max<size_t>(width, 1) + 1;
  if (file.at_end()) return std::min(most, line_ends(file.buffered()) + 1);
  // A mebibyte tells the rows' length as well as the whole window would, in a fraction of the
  // time: the window holds a mebibyte for each reading thread.
  const std::string_view window = file.buffered().substr(0, kSampleBytes);
  const uint64_t lines = line_ends(window);
  if (lines == 0 || file_bytes <= file.buffered_offset()) return 0;
  const double per_byte = static_cast<double>(lines) / static_cast<double>(window.size());
  const double rest = static_cast<double>(file_bytes - file.buffered_offset());
  return std::min(most, static_cast<uint64_t>(rest * per_byte * 17 / 16) + 16);
}

}  // namespace

CsvDatasetReader::CsvDatasetReader(size_t chunk_bytes, int threads)
    : chunk_bytes_(std::max<size_t>(chunk_bytes, 1)), most_threads_(std::max(threads, 1)) {}

bool CsvDatasetReader::open(const std::string &path) {
  path_ = path;
  std::error_code size_error;
  file_bytes_ = std::filesystem::file_size(path, size_error);
  // No more threads than the file has parts: a small file is read without starting any.
  const uint64_t parts = size_error ? 1 : file_bytes_ / chunk_bytes_ + 1;
  threads_ = static_cast<int>(std::clamp<uint64_t>(parts, 1, static_cast<uint64_t>(most_threads_)));
  // A window need not be longer than the file, which then is read at once.
  file_.emplace(
      path, static_cast<size_t>(std::min<uint64_t>(chunk_bytes_ * static_cast<uint64_t>(threads_), file_bytes_ + 1)));
  return file_->is_open() && !size_error;
}

bool CsvDatasetReader::refused(std::string *why) const {
  const CsvProblem &p = records_->problem();
  *why = p.unreadable ? path_ + ": the file cannot be read"
                      : path_ + (p.line > 0 ? ", line " + std::to_string(p.line) : std::string()) + ": " + p.what;
  return false;
}

bool CsvDatasetReader::read_names(std::vector<std::string> &names, int64_t &line, std::string *why) {
  crew_.emplace(threads_);
  records_.emplace(*file_, *crew_);
  return records_->read_header(names, line) || refused(why);
}

void CsvDatasetReader::explain_empty_name(size_t column) {
  Host *host = Host::current_or_null();
  if (column == 0 && host != nullptr && first_column_holds_row_numbers(path_)) {
    host->host_message("csvrownames", {text_arg(path_)});
  }
}

bool CsvDatasetReader::read_rows(const ColumnSchema &schema, std::vector<char> &text, std::string *why) {
  const size_t width = schema.width();
  const uint64_t rows_expected = expected_rows(*file_, file_bytes_, width);
  if (width > 0 && rows_expected > 0 && rows_expected <= machine_memory() / 8 / width) {
    cells_.reserve(rows_expected * width);
    ask_for_huge_pages(cells_.data(), cells_.capacity() * sizeof(double));
  }
  return records_->read_rows(schema, text, cells_) || refused(why);
}

std::vector<ReadingRemarks::FirstText> CsvDatasetReader::text_columns_with_numbers(
    const std::vector<std::string> &names) {
  std::vector<ReadingRemarks::FirstText> found;
  for (size_t j = 0; j < names.size(); ++j) {
    const FirstText &first = records_->first_text()[j];
    if (first.line > 0 && holds_number(records_->parts(), j)) found.push_back({names[j], first.value, first.line});
  }
  return found;
}

RowStore CsvDatasetReader::lay_out_rows(const Dataset &ds) {
  return zuv::lay_out_rows(std::move(cells_), records_->rows(), records_->parts(), ds, *crew_);
}

std::unique_ptr<DatasetReader> make_csv_reader(int threads) {
  return std::make_unique<CsvDatasetReader>(kCsvChunkBytes, threads);
}

}  // namespace zuv
