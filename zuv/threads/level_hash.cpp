/*
 * Implements hash tables from byte-string keys to values of one fixed length per table. The
 * module's create entry makes the table and hands out the address of its first member; add and
 * find turn that address back into the table and check its magic word before they use the map.
 * They return 0 when done, 1 when the key is already there (add) or absent (find), or else an
 * error status. A table lives until its destroy entry or its registered deleter ends it.
 */
#include "zuv/threads/level_hash.h"

#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "host/threads.h"
#include "zuv/runtime/host_class.h"
#include "zuv/threads/live_objects.h"
#include "zuv/threads/thread_state.h"

namespace zuv::threads {
namespace {

constexpr uint64_t kHashMagic = 0x4C4556454C533031ull;  // "LEVELS01"
constexpr int32_t kMostSizeBits = 24;

// Looks keys up as they come, without copying them first.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

struct HashObject {
  qvhash record;  // first member
  uint64_t magic = kHashMagic;
  // Number of bytes copied from each added value; module_create refuses a length below 1.
  int32_t valuelen = 0;
  // Nodes: stored values stay put.
  std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> values;
};

// The module holds the address of the first member and the host converts it back to the
// object: only a standard-layout class makes the two addresses one.
static_assert(std::is_standard_layout_v<HashObject>);

// Keys are counted bytes, so they may contain zero bytes, and an empty key is valid. Callers rule
// out a negative length first, as the cast would make it huge.
std::string_view key_of(const void *key, int32_t keylen) {
  return {static_cast<const char *>(key), static_cast<size_t>(keylen)};
}

HashObject *from(qvhash *h) {
  auto *o = reinterpret_cast<HashObject *>(h);
  return o != nullptr && o->magic == kHashMagic ? o : nullptr;
}

int32_t hash_add(qvhash *h, const void *value, const void *key, int32_t keylen) {
  HashObject *o = from(h);
  if (o == nullptr || value == nullptr || (key == nullptr && keylen > 0) || keylen < 0)
    return static_cast<int32_t>(qvst_kernel_badarg);
  try {
    const std::string_view k = key_of(key, keylen);
    // The first value wins: adding the same key again returns 1 and leaves the stored bytes as
    // they were.
    if (o->values.find(k) != o->values.end()) return 1;
    o->values.emplace(std::string(k), std::string(static_cast<const char *>(value), static_cast<size_t>(o->valuelen)));
    return 0;
  } catch (const std::bad_alloc &) {
    return static_cast<int32_t>(qvst_kernel_nomem);
  }
}

int32_t hash_find(qvhash *h, const void *key, int32_t keylen, void **value) {
  HashObject *o = from(h);
  // Cleared before the checks, so that a bad argument or a missing key leaves the caller with null
  // and not an old address.
  if (value != nullptr) *value = nullptr;
  if (o == nullptr || value == nullptr || (key == nullptr && keylen > 0) || keylen < 0)
    return static_cast<int32_t>(qvst_kernel_badarg);
  // On a hit the caller gets the address of the stored bytes, not a copy, so it must not be used
  // after the table is deleted.
  auto it = o->values.find(key_of(key, keylen));
  if (it == o->values.end()) return 1;
  *value = it->second.data();
  return 0;
}

void delete_hash(void *object) {
  auto *o = static_cast<HashObject *>(object);
  o->magic = 0;
  delete o;
}

void hash_destroy(qvhash *h) {
  // The table was registered under its own address, which the record shares as the first member,
  // so h finds the same entry.
  if (h != nullptr && forget_alive(h)) delete_hash(h);
}

HostClass &hash_class() {
  static HostClass cls("level hash");
  return cls;
}
HostClass &module_class() {
  static HostClass cls("qvlevels");
  return cls;
}

qvhash *module_create(qvhashmodule *, const qvhashspec *spec, void *, void *) {
  if (spec == nullptr || spec->valuelen < 1) return nullptr;
  auto *o = new (std::nothrow) HashObject{};
  if (o == nullptr) return nullptr;
  o->record.cls = hash_class().record();
  o->record.destroy = hash_destroy;
  o->record.add = hash_add;
  o->record.find = hash_find;
  o->valuelen = spec->valuelen;
  try {
    // The size is only a hint: 10 reserves room for 1024 entries, while zero, a negative number or
    // anything above 24 is ignored and the table grows as needed.
    if (spec->sizebits > 0 && spec->sizebits <= kMostSizeBits) o->values.reserve(size_t{1} << spec->sizebits);
  } catch (const std::bad_alloc &) {
    // The table is not registered yet, so a plain delete is enough.
    delete o;
    return nullptr;
  }
  keep_alive(o, delete_hash);
  return &o->record;
}

class LevelHashModule : public ext::Module {
 public:
  LevelHashModule() : record_{} {
    record_.head.cls = module_class().record();
    record_.create = module_create;
  }
  qvxmodule *iface() override { return &record_.head; }

 private:
  qvhashmodule record_;
};

}  // namespace

std::unique_ptr<ext::Module> make_level_hash_module(zpool *) {
  thread_state();  // hashes the procedure leaves go with the step's state
  return std::make_unique<LevelHashModule>();
}

}  // namespace zuv::threads
