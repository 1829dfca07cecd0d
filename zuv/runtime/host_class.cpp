/*
 * Builds class records whose selector chains and fixed slots point into storage the object itself
 * owns, so a record is usable only while its HostClass lives.
 */
#include "zuv/runtime/host_class.h"

namespace zuv {

HostClass::HostClass(std::string name, const HostClass *parent, uint32_t buckets)
    : name_(std::move(name)), buckets_(buckets == 0 ? 1 : buckets, nullptr) {
  // A mask only addresses every bucket when the count is a power of two.
  uint32_t n = 1;
  while (n < buckets_.size()) n <<= 1;
  // Ten requested buckets become 16, with mask 15. The resize may move the array, so it must come
  // before its address goes into the record.
  buckets_.resize(n, nullptr);
  record_.parent = parent ? const_cast<qvclass *>(parent->record()) : nullptr;
  record_.buckets = buckets_.data();
  record_.mask = n - 1;
}

void HostClass::on(uint32_t selector, qvhandler handler, void *context, uint32_t code) {
  // A deque leaves existing elements in place as it grows, so addresses kept in chains and slots
  // stay valid.
  ops_.push_back(qvoprec{handler, nullptr, code, 0});
  const uint32_t bucket = selector & record_.mask;
  nodes_.push_back(qvchain{buckets_[bucket], context, &ops_.back(), selector, 0});
  buckets_[bucket] = &nodes_.back();
}

void HostClass::on_get(qvhandler handler, void *context) {
  ops_.push_back(qvoprec{handler, nullptr, qvclass_get, 0});
  record_.get_op = &ops_.back();
  record_.get_ctx = context;
}

void HostClass::on_release(qvhandler handler, void *context) {
  ops_.push_back(qvoprec{handler, nullptr, qvclass_release, 0});
  record_.release_op = &ops_.back();
  record_.release_ctx = context;
}

}  // namespace zuv
