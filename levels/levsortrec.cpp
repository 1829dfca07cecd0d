// The record sort of level ordering: a Shell sort of fixed-size records on a key given by one
// or two specifications, moving an index array along. Equal keys are never exchanged with
// each other directly, so ties stay where the gapped passes leave them.
#include <cstring>

#include "host/missing.h"
#include "levels/levctx.h"

namespace {

struct Spec {
  char letter;
  int dir;  // 1 ascending, -1 descending
};

Spec parse(const char *spec) {
  if (spec == nullptr || spec[0] == '\0') return {'S', 1};
  if (spec[0] == '-') return {spec[1], -1};
  return {spec[0], 1};
}

template <typename T>
T load(const uint8_t *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

int sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Missing values sort below every number and are equal among themselves.
int compare_double(double a, double b) {
  const bool ma = is_missing(a), mb = is_missing(b);
  if (ma || mb) return ma && mb ? 0 : (ma ? -1 : 1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

int compare_bytes(const uint8_t *a, const uint8_t *b, int32_t n) {
  const int r = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int compare_one(char letter, const uint8_t *a, const uint8_t *b, int32_t width) {
  switch (letter) {
    case 'L':
    case 'X': return sign(load<int64_t>(a), load<int64_t>(b));
    case 'D': return compare_double(load<double>(a), load<double>(b));
    default: return compare_bytes(a, b, width);
  }
}

// Whether record a must move behind record b.
bool out_of_order(const uint8_t *a, const uint8_t *b, Spec p, Spec s, int32_t keywidth) {
  const int r = compare_one(p.letter, a, b, keywidth);
  if (p.letter != 'X' || r != 0) return r == p.dir;
  return compare_one(s.letter, a + 8, b + 8, keywidth - 8) == s.dir;
}

int32_t key_bytes(char letter, int32_t keywidth) { return letter == 'S' ? keywidth : 8; }

}  // namespace

extern "C" {

void zswaprec(void *a, void *b, char primary, char secondary, int32_t keywidth) {
  auto *pa = static_cast<uint8_t *>(a), *pb = static_cast<uint8_t *>(b);
  const int32_t n = primary == 'X' ? 8 + key_bytes(secondary, keywidth - 8) : key_bytes(primary, keywidth);
  for (int32_t k = 0; k < n; ++k) {
    const uint8_t t = pa[k];
    pa[k] = pb[k];
    pb[k] = t;
  }
}

void zsortrec(void *records, int32_t n, int64_t *index, const char *primary, const char *secondary, int32_t keywidth,
              int32_t recsize) {
  auto *base = static_cast<uint8_t *>(records);
  const Spec p = parse(primary), s = parse(secondary);
  for (int32_t gap = n / 2; gap > 0; gap /= 2) {
    for (int32_t i = gap; i < n; ++i) {
      for (int32_t j = i - gap; j >= 0; j -= gap) {
        uint8_t *a = base + static_cast<int64_t>(j) * recsize;
        uint8_t *b = a + static_cast<int64_t>(gap) * recsize;
        if (!out_of_order(a, b, p, s, keywidth)) break;
        zswaprec(a, b, p.letter, s.letter, keywidth);
        if (index != nullptr) {
          const int64_t t = index[j];
          index[j] = index[j + gap];
          index[j + gap] = t;
        }
      }
    }
  }
}

}  // extern "C"
