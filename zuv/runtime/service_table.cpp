/*
 * Fills the host's function tables in three steps whose order matters: size each module's vector,
 * put a reporting stub in each listed slot, then take the vectors' addresses. Later installs
 * overwrite elements in place, so those addresses hold as long as no vector is resized.
 */
#include "zuv/runtime/service_table.h"

#include <algorithm>

namespace zuv {
namespace {

// A stand-in for every signature of the list: takes the service's own arguments, ignores
// them and reports the service.
template <int Index, typename Signature>
struct Unavailable;

template <int Index, typename R, typename... Args>
struct Unavailable<Index, R(Args...)> {
  static R call(Args...) { service_unavailable(qvservice_infos[Index]); }
};

template <int Index, typename R, typename... Args>
struct Unavailable<Index, R(Args..., ...)> {
  static R call(Args..., ...) { service_unavailable(qvservice_infos[Index]); }
};

constexpr int index_of(qvservice id) { return static_cast<int>(id); }

}  // namespace

ServiceTable::ServiceTable() {
  for (const qvservice_info &info : qvservice_infos) {
    auto &table = functions_[info.module];
    // Sized by the highest function number: functions 0, 2 and 5 give six slots, and the unlisted
    // 1, 3 and 4 stay null.
    if (table.size() <= static_cast<size_t>(info.function)) table.resize(info.function + 1, nullptr);
  }
#define QV_SERVICE(M, F, NAME, RET, PARAMS) \
  slot(M, F) = reinterpret_cast<void *>(&Unavailable<index_of(qvservice::NAME), qvsig::NAME>::call);
#include "host/services.def"
#undef QV_SERVICE
  for (size_t m = 0; m < functions_.size(); ++m) {
    tables_[m] = functions_[m].empty() ? nullptr : functions_[m].data();
  }
}

// Unlike slot(), checks both numbers; null means out of range or an unlisted slot.
void *ServiceTable::routine(int module, int function) const {
  if (module < 0 || module >= qvmodule_limit) return nullptr;
  const auto &table = functions_[module];
  if (function < 0 || static_cast<size_t>(function) >= table.size()) return nullptr;
  return table[function];
}

}  // namespace zuv
