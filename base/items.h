// Builders of message items, one per value kind, for the messages the procedure sends.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/services.h"
#include "host/objects.h"

// Builds the items that objsend passes to a handler. item clears the whole record and sets
// attribute and kind; the other builders start from its result and add their value, so what a kind
// does not use stays zero. Text, slot and out pointers are stored as given, so what they point at
// must outlive the send.
inline qvitem item(uint16_t attr, uint8_t kind) {
  qvitem it;
  std::memset(&it, 0, sizeof it);
  it.attr = attr;
  it.kind = kind;
  return it;
}

inline qvitem int_item(uint16_t attr, int32_t v) {
  qvitem it = item(attr, qvkind_int);
  it.value.i32 = v;
  return it;
}

inline qvitem text_item(uint16_t attr, const char *text) {
  qvitem it = item(attr, qvkind_text);
  // The count leaves out the terminating zero; text must not be null, since strlen reads it.
  it.count = static_cast<int64_t>(std::strlen(text));
  it.data = text;
  return it;
}

inline qvitem string_item(uint16_t attr, const char *text, int32_t length = -1) {
  qvitem it = item(attr, qvkind_string);
  it.value.handle = qvstr(text, length);
  return it;
}

inline qvitem handle_item(uint16_t attr, void *handle) {
  qvitem it = item(attr, qvkind_handle);
  it.value.handle = handle;
  return it;
}

inline qvitem flag_item(uint16_t attr, int32_t v) {
  qvitem it = item(attr, qvkind_flag);
  it.value.f.flag = v;
  return it;
}

inline qvitem bind_item(void *slot) {
  qvitem it = item(qvattr_bind, qvkind_bind);
  it.value.addr = slot;
  return it;
}

inline qvitem double_item(uint16_t attr, double v) {
  qvitem it = item(attr, qvkind_double);
  it.value.f64 = v;
  return it;
}

inline qvitem outptr_item(uint16_t attr, void **out) {
  qvitem it = item(attr, qvkind_outptr);
  it.value.addr = out;
  return it;
}
