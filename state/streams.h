// MATCH ORDER= and SEED=: the order of the treated units and the random stream that orders them.
#pragma once

#include <cstdint>

extern "C" {

struct qrn_streams {
  int32_t order;        // qrn_order of the treated units
  int32_t randomorder;  // 1 with ORDER=RANDOM
  int32_t seed;         // the seed in use
  int32_t randstate;    // running state of the generator for ORDER=RANDOM
};

}  // extern "C"
