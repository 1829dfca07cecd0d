// The host services as types: one function type per service, an identifier per service and
// its (module, function) number, all generated from host/services.def.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/records.h"

namespace qvsig {
#define QV_SERVICE(M, F, NAME, RET, PARAMS) using NAME = RET PARAMS;
#include "host/services.def"
#undef QV_SERVICE
}  // namespace qvsig

enum class qvservice : int {
#define QV_SERVICE(M, F, NAME, RET, PARAMS) NAME,
#include "host/services.def"
#undef QV_SERVICE
};

struct qvservice_info {
  int module;
  int function;
  const char *name;
};

inline constexpr qvservice_info qvservice_infos[] = {
#define QV_SERVICE(M, F, NAME, RET, PARAMS) {M, F, #NAME},
#include "host/services.def"
#undef QV_SERVICE
};

inline constexpr std::size_t qvservice_count = sizeof(qvservice_infos) / sizeof(qvservice_infos[0]);

// The function type of a service, by identifier.
template <qvservice Id>
struct qvservice_type;
#define QV_SERVICE(M, F, NAME, RET, PARAMS) \
  template <>                               \
  struct qvservice_type<qvservice::NAME> {  \
    using type = qvsig::NAME;               \
  };
#include "host/services.def"
#undef QV_SERVICE

// Host module numbers.
enum qvmodule : int {
  qvmod_core = 0,
  qvmod_support = 1,
  qvmod_nls = 4,
  qvmod_tree = 10,
  qvmod_matrix = 11,
  qvmod_proc = 39,
  qvmod_parse = 40,
  qvmod_util = 48,
  qvmod_symbol = 49,
  qvmod_diag = 206,
  qvmod_data = 212,
  qvmod_string = 329,
  qvmod_output = 335,
  qvmod_sort = 481,
};

inline constexpr int qvmodule_limit = 482;  // one past the largest module number
