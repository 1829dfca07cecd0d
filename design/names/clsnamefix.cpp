/*
 * Turns numeric-looking texts into name-like ones, character by character, unless the host option
 * allows any name. zcnvalidname justifies the text first or hands all the work to the host.
 */
#include <cstring>

#include "base/globals.h"
#include "base/services.h"
#include "base/text.h"
#include "design/names/clsnameparts.h"

namespace {

constexpr char numeric_chars[] = "1234567890.-+E";
constexpr char name_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz0123456789";

// Read afresh at every use: the option may change between steps.
bool any_names() {
  char value[8];
  int32_t len = sizeof value;
  // An option that cannot be read counts as not ANY, so texts are still converted.
  if (qvoptstr("VALIDVARNAME", 12, value, &len, qrn_host->task->handle) != 0) return false;
  return len >= 3 && zcollcmp(value, 3, "ANY", 3, nullptr) == 0;
}

char name_char(char c) {
  switch (c) {
    case '+': return 'P';
    case '-': return 'N';
    case '.': return 'D';
    default: return '_';
  }
}

}  // namespace

void zcnfixnum(char *text, int32_t width) {
  if (any_names()) return;
  const auto len = static_cast<uint64_t>(zlenblank(text, static_cast<uint64_t>(width)));
  if (len == 0 || text[0] == 'E') return;
  // One foreign character leaves the whole text alone, as in 1,000, while 1.5E-3 becomes 1D5EN3 at
  // the same length.
  if (zverify(text, len, numeric_chars, sizeof numeric_chars - 1) != -1) return;
  for (uint64_t i = 0; i < len; ++i) {
    if (std::strchr(name_chars, text[i]) == nullptr) text[i] = name_char(text[i]);
  }
}

extern "C" int32_t zcnvalidname(void *context, char *text, int32_t length, int32_t usehost) {
  if (usehost != 0) return qvvalidname(context, text, length, usehost);
  if (text == nullptr || length <= 0) return 0;
  // Comes first because a leading blank is not a numeric character and would stop the conversion.
  zcnjustify(text, length);
  zcnfixnum(text, length);
  return 0;
}
