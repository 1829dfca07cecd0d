// The host's own printf-style formatter for texts the module hands to the log and string
// services. The module's format texts never reach the C printf family: only the directives
// below are understood, every other byte is copied, and "%n" is a line end that takes no
// argument.
#pragma once

#include <cstdarg>
#include <string>

namespace zuv {

// Directives: %d %i %u %x %X %o %c %s %p %e %f %g %E %G %% with flags "-+ 0#", a width
// and precision (digits or '*'), and length modifiers hh h l ll z j t L; %n ends the line.
// "%*s" is a counted text: its arguments are (int length, text) and exactly length bytes are
// written, so blank-padded fields without a terminator print safely.
std::string format_va(const char *format, va_list args);
std::string format(const char *format, ...);

}  // namespace zuv
