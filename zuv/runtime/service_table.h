// The host's service table: one function table per host module, every slot of the service
// list filled. A slot starts with a stand-in that reports the service as not available and
// ends the step; each service family installs its routines over the stand-ins, with the
// routine's type checked against the service list at compile time.
#pragma once

#include <array>
#include <vector>

#include "host/service_list.h"

namespace zuv {

class ServiceTable {
 public:
  ServiceTable();
  ServiceTable(const ServiceTable &) = delete;
  ServiceTable &operator=(const ServiceTable &) = delete;

  // The array the host record's first word points to.
  void ***tables() { return tables_.data(); }

  template <qvservice Id>
  void install(typename qvservice_type<Id>::type *routine) {
    const qvservice_info &info = qvservice_infos[static_cast<int>(Id)];
    slot(info.module, info.function) = reinterpret_cast<void *>(routine);
  }

  void *&slot(int module, int function) { return functions_[module][function]; }
  void *routine(int module, int function) const;

 private:
  std::array<std::vector<void *>, qvmodule_limit> functions_;
  std::array<void **, qvmodule_limit> tables_{};
};

// Reports a service that this host does not provide and ends the step.
[[noreturn]] void service_unavailable(const qvservice_info &info);

}  // namespace zuv
