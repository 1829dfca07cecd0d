#include "zuv/runtime/printf.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zuv {
namespace {

struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = -1;
  int precision = -1;
  bool counted = false;  // "%*s": the argument pair is (length, text), exactly length bytes
  enum Length { none, hh, h, l, ll, z, j, t, L } length = none;
};

void pad_to(std::string &out, const std::string &body, const Spec &spec) {
  const int width = spec.width;
  if (width <= static_cast<int>(body.size())) {
    out += body;
  } else if (spec.left) {
    out += body;
    out.append(static_cast<size_t>(width) - body.size(), ' ');
  } else {
    out.append(static_cast<size_t>(width) - body.size(), ' ');
    out += body;
  }
}

// Builds a conversion for snprintf from a parsed directive. Only numbers go through
// snprintf, and only with a format built here from validated pieces.
std::string numeric_directive(const Spec &spec, const char *length, char conv) {
  std::string d = "%";
  if (spec.left) d += '-';
  if (spec.plus) d += '+';
  if (spec.space) d += ' ';
  if (spec.zero) d += '0';
  if (spec.alt) d += '#';
  if (spec.width >= 0) d += std::to_string(spec.width);
  if (spec.precision >= 0) d += "." + std::to_string(spec.precision);
  d += length;
  d += conv;
  return d;
}

template <typename T>
std::string print_number(const std::string &directive, T value) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, directive.c_str(), value);
  if (n < 0) return std::string();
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
  va_copy(ap, args);
  for (const char *p = fmt; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    const char *start = p++;
    Spec spec;
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '+') spec.plus = true;
      else if (*p == ' ') spec.space = true;
      else if (*p == '0') spec.zero = true;
      else if (*p == '#') spec.alt = true;
      else break;
    }
    if (*p == '*') {
      int w = va_arg(ap, int);
      spec.counted = true;
      spec.width = w;
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      spec.width = 0;
      while (*p >= '0' && *p <= '9') spec.width = spec.width * 10 + (*p++ - '0');
    }
    if (*p == '.') {
      ++p;
      spec.precision = 0;
      if (*p == '*') {
        spec.precision = va_arg(ap, int);
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') spec.precision = spec.precision * 10 + (*p++ - '0');
      }
    }
    if (p[0] == 'h' && p[1] == 'h') { spec.length = Spec::hh; p += 2; }
    else if (p[0] == 'h') { spec.length = Spec::h; ++p; }
    else if (p[0] == 'l' && p[1] == 'l') { spec.length = Spec::ll; p += 2; }
    else if (p[0] == 'l') { spec.length = Spec::l; ++p; }
    else if (p[0] == 'z') { spec.length = Spec::z; ++p; }
    else if (p[0] == 'j') { spec.length = Spec::j; ++p; }
    else if (p[0] == 't') { spec.length = Spec::t; ++p; }
    else if (p[0] == 'L') { spec.length = Spec::L; ++p; }

    if (spec.counted && *p != 's') {
      spec.counted = false;
      if (spec.width < 0) {
        spec.left = true;
        spec.width = -spec.width;
      }
    }
    switch (*p) {
      case '%':
        out += '%';
        break;
      case 'n':
        out += '\n';
        break;
      case 'c': {
        std::string body(1, static_cast<char>(va_arg(ap, int)));
        pad_to(out, body, spec);
        break;
      }
      case 's': {
        const char *s = va_arg(ap, const char *);
        std::string body;
        if (spec.counted) {
          if (s != nullptr && spec.width > 0) out.append(s, static_cast<size_t>(spec.width));
          break;
        }
        if (s == nullptr) {
          body = "(null)";
        } else if (spec.precision >= 0) {
          body.assign(s, strnlen(s, static_cast<size_t>(spec.precision)));
        } else {
          body = s;
        }
        pad_to(out, body, spec);
        break;
      }
      case 'p': {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%016llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(ap, void *))));
        pad_to(out, buf, spec);
        break;
      }
      case 'd':
      case 'i': {
        const std::string d = numeric_directive(spec, "ll", 'd');
        long long v;
        switch (spec.length) {
          case Spec::l: v = va_arg(ap, long); break;
          case Spec::ll: v = va_arg(ap, long long); break;
          case Spec::z: v = static_cast<long long>(va_arg(ap, size_t)); break;
          case Spec::j: v = va_arg(ap, intmax_t); break;
          case Spec::t: v = va_arg(ap, ptrdiff_t); break;
          case Spec::hh: v = static_cast<signed char>(va_arg(ap, int)); break;
          case Spec::h: v = static_cast<short>(va_arg(ap, int)); break;
          default: v = va_arg(ap, int); break;
        }
        out += print_number(d, v);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const std::string d = numeric_directive(spec, "ll", *p);
        unsigned long long v;
        switch (spec.length) {
          case Spec::l: v = va_arg(ap, unsigned long); break;
          case Spec::ll: v = va_arg(ap, unsigned long long); break;
          case Spec::z: v = va_arg(ap, size_t); break;
          case Spec::j: v = va_arg(ap, uintmax_t); break;
          case Spec::t: v = static_cast<unsigned long long>(va_arg(ap, ptrdiff_t)); break;
          case Spec::hh: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
          case Spec::h: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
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
        if (spec.length == Spec::L) {
          out += print_number(numeric_directive(spec, "L", *p), va_arg(ap, long double));
        } else {
          out += print_number(numeric_directive(spec, "", *p), va_arg(ap, double));
        }
        break;
      }
      default:
        // Not a directive we know: copy it as it stands.
        out.append(start, static_cast<size_t>(p - start) + (*p != '\0' ? 1 : 0));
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
