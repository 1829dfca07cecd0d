// The utility-file services: qvufopen, qvufclose, qvufreset, qvufread, qvufwrite, qvufview,
// qvufarrange, qvufseek.
// Files live in memory and go with the step; results are 0 or a negative host status word,
// except that a write the memory cannot hold ends the step.
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "host/files.h"
#include "zuv/data/names.h"
#include "zuv/data/status.h"
#include "zuv/files/record_arrange.h"
#include "zuv/files/utility_file.h"
#include "zuv/kernel/memory_limit.h"
#include "zuv/kernel/memory_reserve.h"
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"

namespace zuv {
namespace {

constexpr size_t kMaxMemberLength = sizeof(qvufdesc::member);  // of a utility file

std::string trimmed(const char *text, size_t length) {
  std::string s(text, length);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int32_t svc_ufopen(void **file, const qvufdesc *desc) {
  if (file == nullptr) return status::file_descriptor;
  *file = nullptr;
  std::string member;
  if (desc != nullptr) {
    if (trimmed(desc->library, sizeof desc->library) != "WORK" ||
        trimmed(desc->membertype, sizeof desc->membertype) != "UTILITY" || desc->memberlen > kMaxMemberLength) {
      return status::file_descriptor;
    }
    member = upper_ascii(trimmed(desc->member, desc->memberlen));
    if (!is_valid_name(member, kMaxMemberLength)) return status::file_descriptor;
  }
  *file = Host::current().require_step().state<UtilityFiles>().open(member);
  return 0;
}

int32_t svc_ufclose(void *file, int32_t) {
  UtilityFile &f = utility_file(file, "qvufclose");
  Host::current().require_step().state<UtilityFiles>().close(&f);
  return 0;
}

int32_t svc_ufreset(void *file, int64_t mode) {
  UtilityFile &f = utility_file(file, "qvufreset");
  if (mode == qvuf_rewind) {
    f.rewind();
  } else if (mode == qvuf_empty) {
    f.empty();
  } else if (mode == qvuf_release) {
    f.release_before_position();
  } else if (mode < 0 || !f.seek(mode)) {
    return status::file_position;
  }
  return 0;
}

int32_t svc_ufread(void *file, void *buffer, int32_t length) {
  stop_if_asked();
  UtilityFile &f = utility_file(file, "qvufread");
  if (length < 0 || (buffer == nullptr && length > 0)) return status::file_end;
  return f.read(buffer, length) ? 0 : status::file_end;
}

int32_t svc_ufwrite(void *file, const void *buffer, int32_t length) {
  stop_if_asked();
  UtilityFile &f = utility_file(file, "qvufwrite");
  if (length < 0 || (buffer == nullptr && length > 0)) return status::file_position;
  // The procedure appends its records without testing the result: a record that cannot be
  // held ends the step as out of memory rather than going missing from the results.
  if (!f.write(buffer, length)) fail_step_out_of_memory();
  return 0;
}

int32_t svc_ufview(void *file, int32_t length, const void **at) {
  stop_if_asked();  // a pass over a work file takes its records a block at a time from here
  UtilityFile &f = utility_file(file, "qvufview");
  if (at == nullptr) return status::file_end;
  *at = length < 0 ? nullptr : f.view(length);
  return *at != nullptr ? 0 : status::file_end;
}

// The order is checked before any record moves, so a bad order or want of memory leaves the
// file as it was.
int32_t svc_ufarrange(void *file, int32_t reclen, int32_t count, const int32_t *from) {
  stop_if_asked();
  UtilityFile &f = utility_file(file, "qvufarrange");
  if (reclen <= 0 || count < 0 || (from == nullptr && count > 0)) return status::file_position;
  if (count > (f.size() - f.position()) / reclen) return status::file_end;
  if (!fits_in_memory(arrange_work_bytes(count, reclen), 1)) {
    note_out_of_memory();
    return status::file_memory;
  }
  try {
    if (!is_permutation(from, count)) return status::file_position;
    // Checked to be positions from 0 on, so their bytes read as the same unsigned values.
    f.arrange(reclen, count, RecordPositions(reinterpret_cast<const uint8_t *>(from)));
  } catch (const std::bad_alloc &) {
    note_out_of_memory();
    return status::file_memory;
  }
  return 0;
}

int32_t svc_ufseek(void *file, double offset) {
  UtilityFile &f = utility_file(file, "qvufseek");
  if (!(offset >= 0) || offset != std::floor(offset) || offset > 9.0e15) return status::file_position;
  return f.seek(static_cast<int64_t>(offset)) ? 0 : status::file_position;
}

}  // namespace

void install_file_services(ServiceTable &t) {
  t.install<qvservice::qvufopen>(svc_ufopen);
  t.install<qvservice::qvufclose>(svc_ufclose);
  t.install<qvservice::qvufreset>(svc_ufreset);
  t.install<qvservice::qvufread>(svc_ufread);
  t.install<qvservice::qvufwrite>(svc_ufwrite);
  t.install<qvservice::qvufview>(svc_ufview);
  t.install<qvservice::qvufarrange>(svc_ufarrange);
  t.install<qvservice::qvufseek>(svc_ufseek);
}

}  // namespace zuv
