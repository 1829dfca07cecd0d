/*
 * Gathers the variables of one output data set, lays them out in a row, and streams rows into a
 * temporary CSV file that replaces the real one at the end. Variables come first through add_copy
 * and add_new; create then fixes the layout, after which none can be added. For each row, put
 * assembles the bytes in row_ and write hands them to the block writer. deliver finishes the CSV,
 * writes the JSON description and swaps both in. The first failure sets failed_, which stops
 * create, put, write and deliver from going further.
 */
#include "zuv/data/output_definition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "host/missing.h"
#include "host/parse.h"
#include "zuv/data/csv.h"
#include "zuv/data/csv_number.h"
#include "zuv/data/data_state.h"
#include "zuv/data/data_threads.h"
#include "zuv/data/dataset_file.h"
#include "zuv/data/library_lock.h"
#include "zuv/data/names.h"
#include "zuv/data/status.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/output_file.h"
#include "zuv/runtime/temporary_files.h"
#include "zuv/runtime/whole_file.h"

namespace zuv {
namespace {

// A temporary file beside path, made so no other can have its name.
std::FILE *open_temporary(const std::string &path, std::string &temp) {
  const std::filesystem::path p(path);
  // The temporary lies in the folder of the final file, as a hidden name: for a.csv it is .a.csv.
  // with six characters chosen in place of the X's. Being on the same file system, it can take its
  // place by a rename instead of a copy.
  std::string pattern = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX")).string();
  const int fd = temporary_files::make(pattern, O_CLOEXEC);
  if (fd < 0) return nullptr;
  // mkstemp makes the file private; a data set gets the mode of any new file.
  std::FILE *f = ::fchmod(fd, new_file_mode()) == 0 ? fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    // Closing and removing may both change errno, and create builds its message from it after this
    // returns, so the first error is kept and put back.
    const int error = errno;
    ::close(fd);
    temporary_files::remove(pattern);
    errno = error;
    return nullptr;
  }
  // The caller's name is set only on success; after a failure it stays empty, and discard then has
  // nothing to remove.
  temp = pattern;
  return f;
}

// The whole of a file that is there and small, as a description is; none otherwise.
std::optional<std::string> read_small_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  if (!read_whole(in, text)) return std::nullopt;
  return text;
}

// Where the statements named the data set (OUT= of the OUTPUT statement): the place of the
// slot that holds it, else of its statement; none when no slot holds it.
std::optional<std::pair<int, int>> named_at(Step &step, const Dataset &ds) {
  const qvparsectx *parse = step.task()->parse;
  if (parse == nullptr || parse->ctl == nullptr) return std::nullopt;
  for (const qvstmt *node = parse->ctl->first; node != nullptr; node = node->next) {
    for (int32_t i = 0; node->slots != nullptr && i <= node->nslots; ++i) {
      const qvstmtslot &slot = node->slots[i];
      // The data set is matched by its address, not its name, so two slots naming different
      // objects are never confused.
      if (slot.type != qvslot_dataset || slot.n.handle != &ds) continue;
      if (auto at = step.places().slot(&slot)) return at;
      return std::make_pair(node->line, node->column);
    }
  }
  return std::nullopt;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// After a successful deliver the writer, the stream and the temporary name are all cleared, so
// this undoes only a definition that was not delivered.
OutputDefinition::~OutputDefinition() { discard(); }

// Every failure is reported, but failure_ keeps only the first detail, since later ones may just
// follow from it; deliver hands that detail out as its reason.
int32_t OutputDefinition::fail(int32_t status, const std::string &message_name, const std::string &detail) {
  if (!failed_) failure_ = detail;
  failed_ = true;
  Host::current().host_message(message_name, {text_arg(target_.display_name()), text_arg(detail)});
  return status;
}

// Takes the error number as an argument because reporting and discarding may change errno.
int32_t OutputDefinition::fail_write(int error) {
  const int32_t refused = fail(status::data_write, "dswrite", std::strerror(error));
  write_failed_ = true;
  discard();  // the rows written so far give their room back at once
  return refused;
}

// The shared last step of add_copy and add_new. The checks come before row_bytes_ and outputs_
// change, so a refused variable takes no room in the row.
int32_t OutputDefinition::add(Output output) {
  const std::string &name = output.variable->name;
  if (created_) return fail(status::data_definition, "dsbadvar", name + " comes after the data set was created");
  if (static_cast<int32_t>(outputs_.size()) >= capacity_) {
    return fail(status::data_variable, "dsbadvar",
                name + " is one more than the " + std::to_string(capacity_) + " variables the definition was made for");
  }
  // Row positions are 32-bit: the sum is kept in 64 bits and checked before the layout.
  const Variable &v = *output.variable;
  // Character lengths are rounded up to a multiple of 8: a length of 5 counts as 8, and 9 counts
  // as (9 + 7) / 8 * 8 = 16.
  const int64_t bytes = v.numeric ? 8 : (static_cast<int64_t>(v.length) + 7) / 8 * 8;
  if (row_bytes_ + bytes > kMaxRowBytes) {
    return fail(status::data_variable, "dsbadvar",
                name + " would make an observation longer than " + std::to_string(kMaxRowBytes) + " bytes");
  }
  // Names are compared in upper case, so Age and AGE clash; insert reports false when the name is
  // already there.
  if (!names_.insert(upper_ascii(name)).second) {
    if (!failed_) failure_ = name;
    failed_ = true;
    // The clash is recorded by hand instead of through fail because its message may carry a line
    // and column.
    Host &host = Host::current();
    // A new name clashes where the statement wrote it; a default name, where the data set was
    // named.
    auto place = host.require_step().name_place(upper_ascii(name));
    if (!place) place = named_at(host.require_step(), target_);
    if (place) {
      host.host_message(
          "dsclashat",
          {number_arg(place->first), number_arg(place->second), text_arg(target_.display_name()), text_arg(name)},
          place->first);
    } else {
      host.host_message("dsclash", {text_arg(target_.display_name()), text_arg(name)});
    }
    return status::data_clash;
  }
  row_bytes_ += bytes;
  outputs_.push_back(std::move(output));
  return 0;
}

// The new variable gets its own copy of the attributes, but the source and its variable are kept
// as plain pointers that plan_copies and put read later, so both must outlive the writing of rows.
int32_t OutputDefinition::add_copy(const Dataset &source, int32_t number) {
  const Variable *v = source.variable(number);
  if (v == nullptr) {
    return fail(status::data_variable, "dsbadvar",
                "variable number " + std::to_string(number) + " of " + source.display_name() + " does not exist");
  }
  Output o;
  o.variable = std::make_unique<Variable>();
  Variable &c = *o.variable;
  c.name = v->name;
  c.label = v->label;
  c.numeric = v->numeric;
  c.length = v->length;
  c.has_format = v->has_format;
  c.format = v->format;
  // A value-label format travels only to a library that has it too.
  if (c.has_format && c.format.kind == FormatKind::labels) {
    const FormatLibrary *lib = data_state().formats(target_.folder(), nullptr);
    if (lib == nullptr || lib->find(c.format.name) == nullptr) {
      // Without the format in the target's library the variable falls back to the default for its
      // type and length, and the copy goes on without an error.
      c.has_format = false;
      c.format = default_format(c.numeric, c.length);
    }
  }
  o.source = &source;
  o.source_variable = v;
  return add(std::move(o));
}

// Only the address of the slot is kept and put reads its value for every row, so the slot must
// stay valid, and be filled, before each put.
int32_t OutputDefinition::add_new(const qvvardesc &desc, const double *slot) {
  std::string name =
      desc.name != nullptr && desc.namelen > 0 ? std::string(desc.name, static_cast<size_t>(desc.namelen)) : "";
  // The name may come padded with blanks; one of blanks only becomes empty here and is left to the
  // validity check.
  name = std::string(trim_right(name));
  if (!is_valid_name(name))
    return fail(status::data_variable, "dsbadvar", "'" + name + "' is not a valid variable name");
  if (desc.type != qvvar_num || slot == nullptr) {
    return fail(status::data_variable, "dsbadvar", name + " must be numeric, with a value slot");
  }
  Output o;
  o.variable = std::make_unique<Variable>();
  o.variable->name = name;
  if (desc.label != nullptr && desc.labellen > 0)
    o.variable->label = std::string(desc.label, static_cast<size_t>(desc.labellen));
  o.variable->format = default_format(true, 8);
  if (desc.fmtnamelen > 0) {
    // The length is capped at the size of the descriptor's array, so a larger fmtnamelen cannot
    // read past it.
    std::string ftext(trim_right(
        std::string_view(desc.fmtname, std::min<size_t>(sizeof desc.fmtname, static_cast<size_t>(desc.fmtnamelen)))));
    // F is dropped so that the plain width and decimals form is parsed: F with width 8 and 2
    // decimals becomes 8.2. Another name stays in front, and a zero width or decimals adds no
    // digits, leaving just the point.
    if (ftext == "F") ftext.clear();
    ftext += (desc.fmtwidth > 0 ? std::to_string(desc.fmtwidth) : std::string()) + "." +
             (desc.fmtdec > 0 ? std::to_string(desc.fmtdec) : std::string());
    std::string why;
    auto f = parse_format(ftext, true, data_state().formats(target_.folder(), nullptr), &why);
    if (!f) return fail(status::data_variable, "dsbadvar", name + ": " + why);
    o.variable->format = *f;
    o.variable->has_format = true;
  }
  o.slot = slot;
  return add(std::move(o));
}

int32_t OutputDefinition::create() {
  if (failed_) return status::data_definition;
  // A second call changes nothing, so the layout and the open file are made once.
  if (created_) return 0;
  std::string why;
  csv_path_ = member_file(target_.folder(), target_.member(), kCsvExtension, &why);
  if (csv_path_.empty()) return fail(status::data_write, "dswrite", why);
  file_ = open_temporary(csv_path_, temp_path_);
  if (file_ == nullptr)
    return fail(status::data_write, "dswrite",
                "no file can be made in " + target_.folder() + ": " + std::strerror(errno));
  // The target takes over each variable here, leaving o.variable empty; from now on laid_out gives
  // its position and length.
  for (Output &o : outputs_) o.laid_out = &target_.add_variable(std::move(o.variable));
  // The row length is known only once all variables are in the target, and plan_copies needs their
  // positions, so both come after the loop.
  row_.assign(static_cast<size_t>(target_.row_length()), 0);
  plan_copies();
  std::vector<CsvField> fields;
  for (const Output &o : outputs_) fields.push_back({o.laid_out->position, o.laid_out->length, o.laid_out->numeric});
  std::string header;
  for (size_t i = 0; i < outputs_.size(); ++i) {
    if (i > 0) header += ',';
    append_csv_value(header, outputs_[i].laid_out->name);
  }
  header += '\n';
  created_ = true;
  // The rows go to the file's descriptor after the header, past the stream's buffer.
  if (std::fputs(header.c_str(), file_) < 0 || std::fflush(file_) != 0) return fail_write(errno);
  rows_ = std::make_unique<CsvBlockWriter>(fileno(file_), std::move(fields), row_.size(), data_threads());
  return 0;
}

// Joins neighbouring outputs into runs, to make put cheaper. Two 8-byte variables at 0 and 8, both
// in the source and in the row, become one copy of 16 bytes. A text of length 5 at 0 followed by a
// variable at 8 stays apart, as 0 + 5 is not 8. A slot is never joined, since its value lies
// outside any source row.
void OutputDefinition::plan_copies() {
  copies_.clear();
  for (size_t i = 0; i < outputs_.size(); ++i) {
    const Output &o = outputs_[i];
    const auto bytes = static_cast<size_t>(o.laid_out->length);
    const size_t to = static_cast<size_t>(o.laid_out->position);
    const size_t from = o.slot != nullptr ? 0 : static_cast<size_t>(o.source_variable->position);
    if (!copies_.empty()) {
      RowCopy &run = copies_.back();
      const Output &last = outputs_[run.last];
      if (o.slot == nullptr && last.slot == nullptr && last.source == o.source && run.from + run.bytes == from &&
          run.to + run.bytes == to) {
        run.bytes += bytes;
        run.last = i;
        continue;
      }
    }
    copies_.push_back({i, i, from, to, bytes});
  }
}

void OutputDefinition::put() {
  if (!created_ || failed_) return;
  // Variables that lie side by side in their source and in the row move in one copy.
  for (const RowCopy &c : copies_) {
    // The first output stands for the whole run, because only outputs of the same source are
    // joined.
    const Output &o = outputs_[c.first];
    uint8_t *to = row_.data() + c.to;
    if (o.slot != nullptr) {
      std::memcpy(to, o.slot, 8);
      continue;
    }
    const uint8_t *from = o.source->current();
    if (from != nullptr) {
      std::memcpy(to, from + c.from, c.bytes);
      continue;
    }
    // With no current observation in the source, each variable of the run is set to missing: a dot
    // for numbers, blanks for text. This must overwrite row_, which still holds the previous row.
    for (size_t i = c.first; i <= c.last; ++i) {
      const Variable &v = *outputs_[i].laid_out;
      if (v.numeric) {
        const double dot = missing_value(qvmiss_dot);
        std::memcpy(row_.data() + v.position, &dot, 8);
      } else {
        std::memset(row_.data() + v.position, ' ', static_cast<size_t>(v.length));
      }
    }
  }
  // The flag is not cleared by write, so writing again without a new put appends the same row once
  // more.
  assembled_ = true;
}

// Needs a put before the first row, and no row may follow deliver, which gives up the block
// writer.
int32_t OutputDefinition::write() {
  if (failed_) return status::data_definition;
  if (!created_ || !assembled_) return status::data_request;
  if (const int refused = rows_->add(row_.data()); refused != 0) return fail_write(refused);
  ++target_.written;
  return 0;
}

bool OutputDefinition::deliver(std::string *why) {
  if (failed_ || !created_) {
    *why = failed_ ? failure_ : "it was defined but never created";
    discard();
    return false;
  }
  // Rows may still be waiting in the writer, so a refused write can first show here; fail_write
  // then discards the temporary file as well.
  if (const int refused = rows_->finish(); refused != 0) {
    fail_write(refused);
    *why = failure_;
    return false;
  }
  // The writer uses the stream's descriptor, so it goes before the stream is closed.
  rows_.reset();
  // The result matters because a system can report a failed write as late as the close. The
  // pointer is cleared whatever the result, so that discard does not close the stream twice.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) {
    *why = std::strerror(errno);
    discard();
    return false;
  }
  std::vector<const Variable *> vars;
  for (const Output &o : outputs_) vars.push_back(o.laid_out);
  std::string reason;
  const std::string json_path = member_file(target_.folder(), target_.member(), ".json", &reason);
  if (json_path.empty()) {
    *why = reason;
    discard();
    return false;
  }
  // The description is written in full before the lock is taken, so the lock is held only while
  // the files change places.
  OutputFile json;
  if (!json.create(json_path) || !json.write(dataset_json(target_.label, vars))) {
    *why = json_path + ": " + json.why();
    discard();
    return false;
  }
  // The two files take their place together, under the library's lock so that no other run
  // puts or opens a pair in between: when the CSV file cannot follow the description, the old
  // description comes back.
  LibraryLock lock;
  if (!lock.take(target_.folder(), LibraryLock::Use::write, why)) {
    discard();
    return false;
  }
  // Read under the lock and before the new description replaces it, as this is the copy that is
  // put back if the CSV file cannot follow.
  std::optional<std::string> old_json = read_small_file(json_path);
  if (!json.put_in_place()) {
    *why = json_path + ": " + json.why();
    discard();
    return false;
  }
  pause_point("rename");
  if (!temporary_files::put_in_place(temp_path_, csv_path_)) {
    *why = csv_path_ + ": " + std::strerror(errno);
    // The reason was taken from errno first, since restoring may change it. Where no old
    // description was read, the new one is removed, so that it does not stay without its CSV file.
    if (old_json) {
      write_file_atomically(json_path, *old_json);
    } else {
      ::unlink(json_path.c_str());
    }
    discard();
    return false;
  }
  // The name now belongs to no temporary file, so the destructor's discard must not try to remove
  // it.
  temp_path_.clear();
  return true;
}

// May be called repeatedly: each resource is cleared once released, and later calls find nothing
// to do.
void OutputDefinition::discard() {
  rows_.reset();  // before its file closes
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temp_path_.empty()) temporary_files::remove(temp_path_);
  temp_path_.clear();
}

}  // namespace zuv
