// Uniform random numbers and the seed of a random stream.
#pragma once

#include <cstdint>

extern "C" {

// The next value in (0, 1) of the multiplicative congruential generator with modulus
// 2^31 - 1 and multiplier 397204094; the state advances. A state of 0 stays 0 and gives 0.
double zranuni(int32_t *state);

// Modes of zseed.
enum zseed_mode : int32_t { zseed_fix = 0, zseed_publish = 1, zseed_publish_end = 2 };

// zseed_fix keeps a seed in 1 to 2^31 - 2 and otherwise draws one from the clock;
// zseed_publish does the same and writes the seed to the macro variable SYSRANDOM;
// zseed_publish_end writes the seed as it stands to SYSRANEND.
void zseed(int32_t *seed, int32_t mode);

}  // extern "C"
