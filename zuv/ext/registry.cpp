/*
 * Stores factories under names widened to UTF-16, the form lookups pass.
 */
#include "zuv/ext/modules.h"

namespace zuv::ext {

void Registry::add(const std::string &name, Factory factory) {
  // Adding a name again replaces its earlier factory.
  factories_[std::u16string(name.begin(), name.end())] = factory;
}

Factory Registry::find(std::u16string_view name) const {
  auto it = factories_.find(std::u16string(name));
  return it == factories_.end() ? nullptr : it->second;
}

}  // namespace zuv::ext
