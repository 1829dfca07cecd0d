// Host classes as the module reads them: a class record with hashed selector chains, an
// optional parent, and the two fixed slots "get" and "release". A host object is any record
// whose first word points to its class record.
//
//   HostClass cls("table", &base);
//   cls.on(qvsel_row, [](void *obj, void *, uint32_t, int32_t n, qvitem *items) { ... });
//   cls.on_release(handler);
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/objects.h"

namespace zuv {

class HostClass {
 public:
  explicit HostClass(std::string name, const HostClass *parent = nullptr, uint32_t buckets = 16);
  HostClass(const HostClass &) = delete;
  HostClass &operator=(const HostClass &) = delete;

  // Answers a selector; a later handler for the same selector is found first.
  void on(uint32_t selector, qvhandler handler, void *context = nullptr, uint32_t code = 0);
  void on_get(qvhandler handler, void *context = nullptr);
  void on_release(qvhandler handler, void *context = nullptr);

  const qvclass *record() const { return &record_; }
  qvclass *record() { return &record_; }
  const std::string &name() const { return name_; }

 private:
  qvclass record_{};
  std::string name_;
  std::vector<qvchain *> buckets_;
  std::deque<qvchain> nodes_;
  std::deque<qvoprec> ops_;
};

// The base of every host object the host makes: its first word is the class record.
struct HostObject {
  const qvclass *cls;
};

// Status words of the host's own handlers.
inline constexpr uint32_t kFacilityHost = 0x1F0;                         // the output and object services
inline constexpr uint32_t qvst_badseq = qvst_make(kFacilityHost, 1);     // message out of sequence
inline constexpr uint32_t qvst_badhandle = qvst_make(kFacilityHost, 2);  // not a handle of ours
inline constexpr uint32_t qvst_baditem = qvst_make(kFacilityHost, 3);    // bad item or kind
inline constexpr uint32_t qvst_nomem = 0x803FC002u;                      // out of memory

}  // namespace zuv
