/*
 * Checks and decodes the items of a message to an output object. check_items comes first and tests
 * each attribute against a bit mask of the kinds it may carry; the readers then turn single items
 * into text, integers or dynamic values and answer a bad one with a status. item_int does not test
 * the kind itself, so it depends on that earlier check.
 */
#include "zuv/output/items.h"

#include "zuv/runtime/host.h"
#include "zuv/runtime/host_class.h"

namespace zuv {
namespace {

// The mask keeps the shift below 32, beyond which shifting a 32-bit value is undefined.
constexpr uint32_t bit(uint8_t kind) { return 1u << (kind & 31u); }
// Kinds above 31 map to bits of their own.
constexpr uint32_t kString = 1u << 30;
constexpr uint32_t kOutptr = 1u << 31;

// Gives 0 for a kind not listed, which check_items refuses. A new kind has to be added here as
// well as to the attributes that may carry it.
uint32_t kind_bit(uint8_t kind) {
  switch (kind) {
    case qvkind_int:
    case qvkind_double:
    case qvkind_handle:
    case qvkind_flag:
    case qvkind_bind:
    case qvkind_text:
    case qvkind_handles:
    case qvkind_records: return bit(kind);
    case qvkind_string: return kString;
    case qvkind_outptr: return kOutptr;
    default: return 0;
  }
}

// The kinds each attribute may carry; 0 for an attribute the output objects do not know.
uint32_t allowed_kinds(uint16_t attr) {
  switch (attr) {
    case qvattr_handle:
    case qvattr_result: return bit(qvkind_handle);
    case qvattr_coltype:
    case qvattr_seq:
    case qvattr_fmtcode:
    case qvattr_fmtwidth:
    case qvattr_length:
    case qvattr_endmode:
    case qvattr_fmtdec:
    case qvattr_msgset: return bit(qvkind_int);
    case qvattr_system:
    case qvattr_objkind: return bit(qvkind_text);
    case qvattr_name:
    case qvattr_label2:
    case qvattr_label:
    case qvattr_desc:
    case qvattr_dynname:
    case qvattr_template:
    case qvattr_proclabel: return kString;
    case qvattr_bind: return bit(qvkind_bind);
    case qvattr_grpflag:
    case qvattr_query1334:
    case qvattr_forgraph:
    case qvattr_mgrflag: return bit(qvkind_flag);
    case qvattr_value: return kString | bit(qvkind_double) | bit(qvkind_flag) | bit(qvkind_int);
    case qvattr_graphdata: return kOutptr;
    case qvattr_datalist: return bit(qvkind_handles);
    case qvattr_rows: return bit(qvkind_records);
    default: return 0;
  }
}

// A counted text longer than this is not a text the procedure sends.
constexpr int64_t kMaxText = 1 << 20;

}  // namespace

uint32_t check_items(int32_t n, const qvitem *items) {
  // An empty message may come with a null array; a null array with a positive count is refused.
  if (n < 0 || (n > 0 && items == nullptr)) return qvst_baditem;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t kind = kind_bit(items[i].kind);
    if (kind == 0 || (allowed_kinds(items[i].attr) & kind) == 0) return qvst_baditem;
  }
  return 0;
}

uint32_t item_text(const qvitem &item, std::string *text) {
  if (item.kind == qvkind_text) {
    // The count is checked before the cast to size_t, where a negative one would become a huge
    // length.
    if (item.count < 0 || item.count > kMaxText || (item.count > 0 && item.data == nullptr)) {
      return qvst_baditem;
    }
    text->assign(static_cast<const char *>(item.data), static_cast<size_t>(item.count));
    return 0;
  }
  if (item.kind != qvkind_string) return qvst_baditem;
  const std::string *s = Host::current().require_step().string_of(item.value.handle);
  if (s == nullptr) return qvst_badhandle;
  *text = *s;
  return 0;
}

int32_t item_int(const qvitem &item) { return item.kind == qvkind_flag ? item.value.f.flag : item.value.i32; }

// A flag and an int both end up as an integer, so the difference between them is lost here.
// Counted text is refused; text has to come as a host string.
uint32_t item_dynamic(const qvitem &item, DynamicValue *value) {
  switch (item.kind) {
    case qvkind_string: {
      std::string text;
      if (const uint32_t st = item_text(item, &text)) return st;
      *value = std::move(text);
      return 0;
    }
    case qvkind_double: *value = item.value.f64; return 0;
    case qvkind_int:
    case qvkind_flag: *value = item_int(item); return 0;
    default: return qvst_baditem;
  }
}

uint32_t read_dynamic_pair(int32_t n, const qvitem *items, int32_t &i, DynamicVars &vars) {
  if (i < 0 || i + 1 >= n || items[i].attr != qvattr_dynname || items[i + 1].attr != qvattr_value) {
    return qvst_baditem;
  }
  std::string name;
  DynamicValue value;
  if (const uint32_t st = item_text(items[i], &name)) return st;
  if (const uint32_t st = item_dynamic(items[i + 1], &value)) return st;
  name = right_trimmed(name);
  if (name.empty()) return qvst_baditem;
  set_dynamic(vars, DynamicVar{std::move(name), std::move(value)});
  // Steps onto the value only; the caller's own loop increment then moves past it. On a refusal i
  // still points at the name.
  ++i;
  return 0;
}

}  // namespace zuv
