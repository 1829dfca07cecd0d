// The codes with which the module ends a step through qvfail. A code also serves as the
// design record's severity, which only ever rises: 1012 and 3000 there are failures to come.
#pragma once

#include <cstdint>

inline constexpr int32_t qvrc_objfail = 120;    // a message to a host object failed
inline constexpr int32_t qvrc_noinput = 1008;   // no input data set, or an unusable STAT=MAH variable
inline constexpr int32_t qvrc_optfail = 1012;   // an option, utility file or variable list failed
inline constexpr int32_t qvrc_nomem = 1016;     // a pool or block could not be had
inline constexpr int32_t qvrc_dsfail = 1020;    // the record map or output data set is not set up
inline constexpr int32_t qvrc_stmtfail = 2000;  // a statement the effect parser cannot take
inline constexpr int32_t qvrc_usrerr = 3000;    // after a user-error message
