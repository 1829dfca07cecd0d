#include "numeric/random.h"

#include <cmath>

#include "base/services.h"

namespace {

constexpr int64_t kModulus = 2147483647;  // 2^31 - 1
constexpr uint64_t kMultiplier = 397204094;
constexpr int32_t kSymbolNumber = 70;  // value kind of a published number

void publish(const char *name, int32_t seed) {
  const double value = seed;
  qvsymput(qvsymtab(), name, 9, kSymbolNumber, &value);
}

}  // namespace

extern "C" double zranuni(int32_t *state) {
  const uint64_t p = kMultiplier * static_cast<uint32_t>(*state);
  // p mod (2^31 - 1) without a division: 2^31 is 1 modulo the modulus.
  int64_t r = static_cast<int64_t>((p >> 31) + (p & 0x7FFFFFFFu));
  if (r >= kModulus) r -= kModulus;
  *state = static_cast<int32_t>(r);
  return static_cast<double>(r) / 2147483647.0;
}

extern "C" void zseed(int32_t *seed, int32_t mode) {
  if (mode == zseed_publish_end) {
    publish("SYSRANEND", *seed);
    return;
  }
  if (*seed < 1 || *seed > kModulus - 1) {
    // The fraction of the clock's second, milliseconds and their fraction alike, gives a
    // seed in 1 to 1e9.
    const double t = qvclockms() * 0.001;
    const double f = t - std::floor(t);
    *seed = static_cast<int32_t>(std::floor(f * 1e9) + 1);
  }
  if (mode == zseed_publish) publish("SYSRANDOM", *seed);
}
