// Value kinds of the macro-variable services qvsymget and qvsymput.
#pragma once

#include <cstdint>

inline constexpr int32_t qvsym_double = 78;  // qvsymget: the value read as a number into a double
inline constexpr int32_t qvsym_number = 70;  // qvsymput: a number published as the value
