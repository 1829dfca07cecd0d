/*
 * Fills the kernel record and the encoding object with plain functions, so that a caller holding
 * only the record can reach pools, module loading, options and text measures. The constructor
 * wires everything once. Afterwards the look-up entry answers from a per-thread slot, the option
 * entry copies current session values into the caller's buffer, and the encoding's measurer leads
 * to the two UTF-8 functions.
 */
#include "zuv/kernel/kernel.h"

#include <cstring>
#include <string>

#include "zuv/data/names.h"
#include "zuv/kernel/kernel_entries.h"
#include "zuv/runtime/host.h"
#include "zuv/threads/kernel_threads.h"

namespace zuv {
namespace {

// Each thread has its own slot, starting at null, so an object set on one thread is not seen by
// look-ups on another.
thread_local void *t_thread_object = nullptr;

// Option names arrive as UTF-16; only ASCII names are known.
std::string ascii_name(const char16_t *name, int32_t length) {
  std::string out;
  if (name == nullptr) return out;
  // A negative length means the name ends at its first zero unit; otherwise exactly that many
  // units are read.
  for (int32_t i = 0; length < 0 ? name[i] != 0 : i < length; ++i) {
    const char16_t c = name[i];
    // The empty result matches no key, so the option entry answers 1 as for an unknown name.
    if (c >= 0x80) return std::string();
    out += static_cast<char>(c);
  }
  return upper_ascii(out);
}

void *kernel_lookup(qvkernel *, int32_t, void *, void *) { return t_thread_object; }

// On entry *size is the room in out; on success it becomes the bytes written and the result is 0.
// An unknown name, a null pointer or too little room gives 1 and leaves both untouched.
int32_t kernel_option(qvkernel *, const char16_t *name, int32_t length, int32_t, void *out, int64_t *size) {
  const std::string key = ascii_name(name, length);
  if (out == nullptr || size == nullptr) return 1;
  if (key == "HOST.CPUCOUNT") {
    if (*size < 4) return 1;
    const int32_t n = Host::current().session().cpucount();
    std::memcpy(out, &n, sizeof n);
    *size = sizeof n;
    return 0;
  }
  if (key == "THREADS" || key == "CPUCOUNT") {
    if (*size < 4) return 1;
    Session &session = Host::current().session();
    const int32_t n = key == "THREADS" ? (session.threads() ? 1 : 0) : session.cpucount();
    std::memcpy(out, &n, sizeof n);
    *size = sizeof n;
    return 0;
  }
  if (key == "QVLOCALE.SESSION_ENCODING") {
    // Padded with blanks to eight bytes and without a closing zero, so the reader must go by
    // *size.
    static const char kEncoding[8] = {'U', 'T', 'F', '-', '8', ' ', ' ', ' '};
    if (*size < 8) return 1;
    std::memcpy(out, kEncoding, 8);
    *size = 8;
    return 0;
  }
  return 1;
}

int32_t kernel_ctl(int32_t code, uint32_t *result, uint32_t) {
  // Code 33 follows a worker's recovery from an error; nothing is left to clean up here.
  if (result != nullptr) *result = 0;
  return code == 33 ? 0 : -1;
}

int32_t enc_maxbytes(qvencoding *) { return 4; }

struct Utf8Measure {
  qvmeasure iface;
};

int32_t measure_width(qvmeasure *, const char *text, int32_t bytes) { return utf8_width(text, bytes); }
int32_t measure_cut(qvmeasure *, const char *text, int32_t bytes, int32_t chars) {
  return utf8_cut(text, bytes, chars);
}
void measure_release(qvmeasure *) {}

// One static measurer serves every caller, which is why its release does nothing.
Utf8Measure g_measure{{measure_width, measure_cut, measure_release}};

qvmeasure *enc_measurer(qvencoding *) { return &g_measure.iface; }

uint32_t default_direct(void *, int32_t, void *, void *, uint8_t, int32_t) { return qvst_badseq; }

}  // namespace

// Counts the bytes that are not continuation bytes (10xxxxxx): 61 C3 A9 gives 2.
int32_t utf8_width(const char *text, int32_t bytes) {
  int32_t chars = 0;
  for (int32_t i = 0; i < bytes; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

// Gives the byte length of the first chars characters, stopping only at a lead byte so that no
// character is split. For 61 C3 A9 62 and 2 characters it returns 3; a shorter text returns bytes.
int32_t utf8_cut(const char *text, int32_t bytes, int32_t chars) {
  if (chars <= 0) return 0;
  int32_t seen = 0;
  for (int32_t i = 0; i < bytes; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == chars) return i;
      ++seen;
    }
  }
  return bytes;
}

void Kernel::set_thread_object(void *object) { t_thread_object = object; }

Kernel::Kernel(Host &) : kernel_class_("kernel"), encoding_class_("encoding"), default_class_("object") {
  record_.cls = kernel_class_.record();
  record_.pool = kernel_pool;
  record_.load = kernel_load;
  record_.lookup = kernel_lookup;
  record_.option = kernel_option;
  record_.ctl = kernel_ctl;
  // kernel_pool accepts only this pool or null as parent, and places its new pools under it.
  record_.parentpool = own_pools_.create("kernel parent pool")->iface();
  ext::install_extension_modules(modules_);
  record_.encoding = &encoding_;
  record_.defobject = &default_object_;
  encoding_.cls = encoding_class_.record();
  encoding_.maxbytes = enc_maxbytes;
  encoding_.measurer = enc_measurer;
  encoding_.natcmp = 0;
  default_object_.cls = default_class_.record();
  default_object_.direct = default_direct;
  threads::install_thread_entries(record_, encoding_);
}

}  // namespace zuv
