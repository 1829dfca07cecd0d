/*
 * Settles whether work runs threaded and on how many CPUs, from host options, a PERFORM statement
 * and macro variables. zthreadopts reads the two options; zperform takes them as defaults and then
 * lets the statement's flags override them, so the options must be read before the flags are
 * tested. ztestthread stands apart and looks only at macro variables, where a non-zero value
 * counts as 1. No state is kept between calls.
 */
#include "base/threadopt.h"

#include <cstring>

#include "base/globals.h"
#include "base/macrovar.h"
#include "base/services.h"
#include "host/catalogs.h"
#include "host/failure.h"

namespace {

// Flags of the PERFORM statement's first two flag bytes.
constexpr uint8_t kPerfThreads = 0x40, kPerfNoThreads = 0x20, kPerfOneCpu = 0x10;
constexpr uint8_t kPerfMaxCpus = 0x08, kPerfHostCpus = 0x04, kPerfCopy0 = 0x02, kPerfCopy0Off = 0x01;
// Bits of the second flag byte. 0x40 and 0x20 also occur in the first byte with other uses, so
// test these against flags[1] only.
constexpr uint8_t kPerfCopy1 = 0x40, kPerfCopy3 = 0x80, kPerfCopy4 = 0x20;

// -1 when the macro variable is not set or holds no number, else 0 or 1.
int32_t read_switch(const char *name, int32_t length) {
  double value = 0;
  if (!zmacronum(name, length, &value)) return -1;
  return value != 0 ? 1 : 0;
}

double read_option(const char *name, int32_t length, const char *problem) {
  double value = 0;
  if (qvoptnum(name, length, &value) != 0) {
    qvbug(problem);
    qvfail(qvrc_optfail, 0);
  }
  return value;
}

}  // namespace

extern "C" void zthreadopts(uint8_t *threads, int32_t *cpucount) {
  *threads = read_option("THREADS", 7, "problem with global threads option") != 0 ? 1 : 0;
  *cpucount = static_cast<int32_t>(read_option("CPUCOUNT", 8, "problem with global cpucount option"));
}

extern "C" void zperform(const qvstmt *list, zperfset *settings, int32_t arglen, const char *arg) {
  std::memset(settings, 0, sizeof *settings);
  int32_t found = 0;
  for (const qvstmt *s = list; s != nullptr; s = s->next) {
    if (std::memcmp(s->name, "PERFORM", 7) == 0) {
      settings->perform = s;
      ++found;
    }
  }
  if (found > 1) qvmsg(qvcat_statements, qvmsg_perform_repeated, arglen, arg);

  int32_t hostcpus = 0;
  int64_t size = 8;
  uint8_t out[8] = {};
  static const char16_t kName[] = u"host.cpucount";
  // A failed query leaves hostcpus at 0, which the next line turns into 1.
  if (qrn_kernel->option(qrn_kernel, kName, 13, 3, out, &size) == 0) std::memcpy(&hostcpus, out, 4);
  settings->hostcpus = hostcpus != 0 ? hostcpus : 1;

  zthreadopts(&settings->threads, &settings->cpucount);

  const qvstmt *p = settings->perform;
  if (p == nullptr) return;
  const uint8_t f0 = p->flags[0], f1 = p->flags[1];
  if (f0 & kPerfThreads) settings->threads = 1;
  // Tested after the opposite flag, so it wins when both bits are set.
  if (f0 & kPerfNoThreads) settings->threads = 0;
  settings->flags[0] = (f0 & kPerfCopy0) ? 1 : 0;
  settings->flags[1] = (f1 & kPerfCopy1) ? 1 : 0;
  // Needs the first bit set and the second clear: f0 = 0x03 gives flags[0] = 1 but flags[2] = 0.
  settings->flags[2] = ((f0 & kPerfCopy0) && !(f0 & kPerfCopy0Off)) ? 1 : 0;
  settings->flags[3] = (f1 & kPerfCopy3) ? 1 : 0;
  settings->flags[4] = (f1 & kPerfCopy4) ? 1 : 0;
  const qvstmtslot *count = p->nslots >= 0 && p->slots != nullptr ? &p->slots[0] : nullptr;
  // The first match wins, so f0 = 0x18 gives 1 CPU, not 1024. With no flag and no number given,
  // the CPUCOUNT option's value stays.
  if (f0 & kPerfOneCpu) {
    settings->cpucount = 1;
  } else if (f0 & kPerfMaxCpus) {
    settings->cpucount = 1024;
  } else if (f0 & kPerfHostCpus) {
    settings->cpucount = settings->hostcpus;
  } else if (count != nullptr && count->given && count->type == qvslot_number) {
    settings->cpucount = static_cast<int32_t>(count->n.num);
  }
}

extern "C" int32_t ztestthread(const char *suffix, int32_t suffixlen) {
  int32_t result = read_switch("_testthread", 11);
  if (suffixlen == 0) return result;
  // "_testthread" and the suffix, with room for the terminator the formatter writes.
  const int32_t size = suffixlen + 12;
  zpool *pool = qrn_host->task->pool;
  char *name = static_cast<char *>(pool->alloc(pool, size, zpool_zero));
  if (name == nullptr) return result;
  qvsnprintf(name, size, "_testthread%*s", suffixlen, suffix);
  // The length leaves out the terminator: suffix "zlev" gives 11 + 4 = 15 characters in a block of
  // 16.
  const int32_t own = read_switch(name, suffixlen + 11);
  // The suffixed switch can only raise the result: 0 with an own value of 1 gives 1, but 1 with an
  // own value of 0 stays 1.
  if (own >= 0 && own > result) result = own;
  pool->free(pool, name, size, 4);
  return result;
}
