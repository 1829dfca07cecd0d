/*
 * Turns a format text and its arguments into a std::string in one pass over the bytes. format_va
 * parses each directive into a Directive, then reads an argument of the type that the conversion
 * and length call for. Numbers go through numeric_directive and print_number, which leave padding
 * and rounding to snprintf; characters, texts and pointers are padded by pad_to. format only wraps
 * format_va for a direct argument list.
 */
#include "zuv/runtime/printf.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zuv {
namespace {

struct Directive {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = -1;
  int precision = -1;
  bool counted = false;  // "%*s": the argument pair is (length, text), exactly length bytes
  enum Length { none, hh, h, l, ll, z, j, t, L } length = none;
};

// Pads with blanks only; the zero flag is not looked at here. The signed comparison lets the -1 of
// a missing width pass as no padding, and beyond it the subtraction cannot wrap. "ab" at width 5
// gets three blanks, in front or, with the left flag, behind.
void pad_to(std::string &out, const std::string &body, const Directive &dir) {
  const int width = dir.width;
  if (width <= static_cast<int>(body.size())) {
    out += body;
  } else if (dir.left) {
    out += body;
    out.append(static_cast<size_t>(width) - body.size(), ' ');
  } else {
    out.append(static_cast<size_t>(width) - body.size(), ' ');
    out += body;
  }
}

// Builds a conversion for snprintf from a parsed directive. Only numbers go through
// snprintf, and only with a format built here from validated pieces.
std::string numeric_directive(const Directive &dir, const char *length, char conv) {
  // The directive's own length modifier is not used: callers widen integers first and pass "ll",
  // so "%05hd" becomes "%05lld" and prints 42 as 00042.
  std::string d = "%";
  if (dir.left) d += '-';
  if (dir.plus) d += '+';
  if (dir.space) d += ' ';
  if (dir.zero) d += '0';
  if (dir.alt) d += '#';
  if (dir.width >= 0) d += std::to_string(dir.width);
  if (dir.precision >= 0) d += "." + std::to_string(dir.precision);
  d += length;
  d += conv;
  return d;
}

template <typename T>
std::string print_number(const std::string &directive, T value) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, directive.c_str(), value);
  if (n < 0) return std::string();
  // snprintf returns the length of the full text, without the terminator, even when it had to cut
  // it. So 511 still fits, while from 512 on the value is printed again into n + 1 bytes and the
  // resize drops the terminator. "%.600f" of 0.5 needs 602 bytes and goes this way.
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), directive.c_str(), value);
  big.resize(static_cast<size_t>(n));
  return big;
}

}  // namespace

std::string format_va(const char *fmt, va_list args) {
  std::string out;
  if (fmt == nullptr) return out;
  va_list ap;
  // Arguments are read from a copy, so the caller's list stays where it was.
  va_copy(ap, args);
  for (const char *p = fmt; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    const char *start = p++;
    Directive dir;
    for (;; ++p) {
      if (*p == '-')
        dir.left = true;
      else if (*p == '+')
        dir.plus = true;
      else if (*p == ' ')
        dir.space = true;
      else if (*p == '0')
        dir.zero = true;
      else if (*p == '#')
        dir.alt = true;
      else
        break;
    }
    if (*p == '*') {
      int w = va_arg(ap, int);
      // What the number means depends on the conversion letter, not reached yet: a byte count for
      // s, a width for the others. Until then it is held as counted.
      dir.counted = true;
      dir.width = w;
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      dir.width = 0;
      while (*p >= '0' && *p <= '9') dir.width = dir.width * 10 + (*p++ - '0');
    }
    if (*p == '.') {
      ++p;
      dir.precision = 0;
      if (*p == '*') {
        // A negative precision from the argument acts as none given, since later tests ask for >=
        // 0; a dot without digits means 0.
        dir.precision = va_arg(ap, int);
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') dir.precision = dir.precision * 10 + (*p++ - '0');
      }
    }
    if (p[0] == 'h' && p[1] == 'h') {
      dir.length = Directive::hh;
      p += 2;
    } else if (p[0] == 'h') {
      dir.length = Directive::h;
      ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
      dir.length = Directive::ll;
      p += 2;
    } else if (p[0] == 'l') {
      dir.length = Directive::l;
      ++p;
    } else if (p[0] == 'z') {
      dir.length = Directive::z;
      ++p;
    } else if (p[0] == 'j') {
      dir.length = Directive::j;
      ++p;
    } else if (p[0] == 't') {
      dir.length = Directive::t;
      ++p;
    } else if (p[0] == 'L') {
      dir.length = Directive::L;
      ++p;
    }

    // For conversions other than s the star was an ordinary width, and a negative one asks for
    // left alignment: -8 becomes the left flag and width 8.
    if (dir.counted && *p != 's') {
      dir.counted = false;
      if (dir.width < 0) {
        dir.left = true;
        dir.width = -dir.width;
      }
    }
    switch (*p) {
      case '%': out += '%'; break;
      case 'n': out += '\n'; break;
      case 'c': {
        std::string body(1, static_cast<char>(va_arg(ap, int)));
        pad_to(out, body, dir);
        break;
      }
      case 's': {
        const char *s = va_arg(ap, const char *);
        std::string body;
        if (dir.counted) {
          // Copies without looking for a terminator, so the caller must own at least that many
          // bytes. A null text or a length of 0 or less writes nothing.
          if (s != nullptr && dir.width > 0) out.append(s, static_cast<size_t>(dir.width));
          break;
        }
        if (s == nullptr) {
          body = "(null)";
        } else if (dir.precision >= 0) {
          body.assign(s, strnlen(s, static_cast<size_t>(dir.precision)));
        } else {
          body = s;
        }
        pad_to(out, body, dir);
        break;
      }
      case 'p': {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%016llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(ap, void *))));
        pad_to(out, buf, dir);
        break;
      }
      case 'd':
      case 'i': {
        const std::string d = numeric_directive(dir, "ll", 'd');
        long long v;
        switch (dir.length) {
          case Directive::l: v = va_arg(ap, long); break;
          case Directive::ll: v = va_arg(ap, long long); break;
          case Directive::z: v = static_cast<long long>(va_arg(ap, size_t)); break;
          case Directive::j: v = va_arg(ap, intmax_t); break;
          case Directive::t: v = va_arg(ap, ptrdiff_t); break;
          // Arguments narrower than int arrive promoted to int, so they are read as int and then
          // cut: 300 under hh prints as 44.
          case Directive::hh: v = static_cast<signed char>(va_arg(ap, int)); break;
          case Directive::h: v = static_cast<short>(va_arg(ap, int)); break;
          default: v = va_arg(ap, int); break;
        }
        out += print_number(d, v);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const std::string d = numeric_directive(dir, "ll", *p);
        unsigned long long v;
        switch (dir.length) {
          case Directive::l: v = va_arg(ap, unsigned long); break;
          case Directive::ll: v = va_arg(ap, unsigned long long); break;
          case Directive::z: v = va_arg(ap, size_t); break;
          case Directive::j: v = va_arg(ap, uintmax_t); break;
          case Directive::t: v = static_cast<unsigned long long>(va_arg(ap, ptrdiff_t)); break;
          case Directive::hh: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
          case Directive::h: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
          default: v = va_arg(ap, unsigned); break;
        }
        out += print_number(d, v);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G': {
        if (dir.length == Directive::L) {
          out += print_number(numeric_directive(dir, "L", *p), va_arg(ap, long double));
        } else {
          out += print_number(numeric_directive(dir, "", *p), va_arg(ap, double));
        }
        break;
      }
      default:
        // Not a directive we know: copy it as it stands.
        out.append(start, static_cast<size_t>(p - start) + (*p != '\0' ? 1 : 0));
        // The format ended inside the directive. Stepping back lets the loop's own ++p land on the
        // terminator again instead of running past it.
        if (*p == '\0') --p;
        break;
    }
  }
  va_end(ap);
  return out;
}

std::string format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = format_va(fmt, ap);
  va_end(ap);
  return s;
}

}  // namespace zuv
