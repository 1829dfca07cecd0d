// Numbered messages to host objects: class records, the item record, and the complete
// vocabulary of selectors, attributes, value kinds and status words the module uses.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct qvitem;

// A message handler: (object, context of the answering node, operation code, item count,
// items) -> 32-bit status; negative when the message failed.
typedef uint32_t (*qvhandler)(void *object, void *context, uint32_t code, int32_t n, struct qvitem *items);

// Operation record: the handler and the code handed to it.
struct qvoprec {
  qvhandler handler;  // +0x00
  void *reserved08;
  uint32_t code;  // +0x10
  uint32_t reserved14;
};

// One node of a selector hash chain.
struct qvchain {
  struct qvchain *next;  // +0x00, null at the end
  void *context;         // +0x08
  struct qvoprec *op;    // +0x10
  uint32_t key;          // +0x18, the selector
  uint32_t reserved1c;
};

// Class record of a host object; an object's first word points to it.
struct qvclass {
  void *reserved00;
  struct qvclass *parent;    // +0x08, null for a root class
  struct qvchain **buckets;  // +0x10, bucket heads of the selector chains
  void *reserved18[3];
  struct qvoprec *get_op;  // +0x30, the fixed "get" slot
  void *get_ctx;           // +0x38
  void *reserved40[2];
  struct qvoprec *release_op;  // +0x50, the fixed "release" slot
  void *release_ctx;           // +0x58
  void *reserved60[4];
  uint32_t mask;  // +0x80, a selector's bucket is (selector AND mask)
  uint32_t reserved84;
};

// One argument of a message, 32 bytes, laid out by its kind.
struct qvitem {
  uint16_t attr;  // qvattr
  uint8_t kind;   // qvkind
  uint8_t reserved[5];
  union {
    int32_t i32;   // qvkind_int
    double f64;    // qvkind_double
    void *handle;  // qvkind_handle, qvkind_string
    void *addr;    // qvkind_bind, qvkind_outptr
    struct {
      int32_t pad;
      int32_t flag;  // qvkind_flag: i32 at offset 12
    } f;
  } value;
  int64_t count;     // counted kinds: length or count
  const void *data;  // counted kinds: the data
};

// The direct entry of an object (its word at +0x70) and the kernel's entries used by
// objinvoke and hostctl33.
typedef uint32_t (*qvdirectentry)(void *object, int32_t code, void *a, void *b, uint8_t byte, int32_t value);

}  // extern "C"

static_assert(sizeof(qvoprec) == 24);
static_assert(offsetof(qvoprec, code) == 0x10);
static_assert(sizeof(qvchain) == 32);
static_assert(offsetof(qvchain, context) == 0x08);
static_assert(offsetof(qvchain, op) == 0x10);
static_assert(offsetof(qvchain, key) == 0x18);
static_assert(offsetof(qvclass, parent) == 0x08);
static_assert(offsetof(qvclass, buckets) == 0x10);
static_assert(offsetof(qvclass, get_op) == 0x30);
static_assert(offsetof(qvclass, get_ctx) == 0x38);
static_assert(offsetof(qvclass, release_op) == 0x50);
static_assert(offsetof(qvclass, release_ctx) == 0x58);
static_assert(offsetof(qvclass, mask) == 0x80);
static_assert(sizeof(qvitem) == 32);
static_assert(offsetof(qvitem, kind) == 2);
static_assert(offsetof(qvitem, value) == 8);
static_assert(offsetof(qvitem, value.f.flag) == 12);
static_assert(offsetof(qvitem, count) == 16);
static_assert(offsetof(qvitem, data) == 24);

// Offset of an object's direct entry.
inline constexpr std::size_t qvobj_direct_offset = 0x70;

// Value kinds.
enum qvkind : uint8_t {
  qvkind_int = 3,
  qvkind_double = 5,
  qvkind_handle = 12,
  qvkind_flag = 13,
  qvkind_bind = 17,
  qvkind_text = 20,
  qvkind_handles = 27,
  qvkind_records = 29,  // count records of a layout the message names, at data
  qvkind_string = 66,
  qvkind_outptr = 67,
};

// Attributes.
enum qvattr : uint16_t {
  qvattr_handle = 0,
  qvattr_coltype = 103,
  qvattr_name = 138,
  qvattr_system = 143,
  qvattr_result = 144,
  qvattr_objkind = 146,
  qvattr_seq = 148,
  qvattr_label2 = 267,
  qvattr_fmtcode = 270,
  qvattr_fmtwidth = 272,
  qvattr_bind = 285,
  qvattr_grpflag = 286,
  qvattr_value = 287,
  qvattr_length = 289,
  qvattr_label = 296,
  qvattr_endmode = 300,
  qvattr_desc = 310,
  qvattr_dynname = 311,
  qvattr_fmtdec = 337,
  qvattr_template = 339,
  qvattr_msgset = 383,
  qvattr_proclabel = 577,
  qvattr_graphdata = 784,
  qvattr_query1334 = 1334,
  qvattr_forgraph = 2640,
  qvattr_datalist = 2829,
  qvattr_mgrflag = 5595,
  qvattr_rows = 5601,
};

// Selectors.
enum qvsel : uint32_t {
  qvsel_create = 147,
  qvsel_factrow = 164,
  qvsel_enddefs = 298,
  qvsel_endrows = 299,
  qvsel_group = 300,
  qvsel_dynvar = 316,
  qvsel_row = 329,
  // Many rows of a data object bound for a graph: one qvattr_rows item of kind qvkind_records,
  // each record the row's columns in their order, as their bound storage would hold them (8
  // bytes for a number, the column's length for a text), one after another without padding.
  qvsel_rows = 330,
  qvsel_column = 338,
  qvsel_bind = 422,
  qvsel_unbind = 428,
  qvsel_setlabel = 439,
  qvsel_render = 2826,
};

// Codes of the two fixed class slots.
inline constexpr uint32_t qvclass_get = 2;
inline constexpr uint32_t qvclass_release = 4;

// Column types of qvattr_coltype.
inline constexpr int32_t qvcoltype_num = 5;
inline constexpr int32_t qvcoltype_char = 6;

// Host status words: negative on failure; facility in bits 11 to 21, number in bits 0 to 10.
inline constexpr uint32_t qvst_nosel = 0x80008001u;     // no class in the chain answers
inline constexpr uint32_t qvst_noobj = 0x803FC009u;     // no object to invoke
inline constexpr uint32_t qvst_nomem = 0x803FC002u;     // the host is out of memory
inline constexpr uint32_t qvst_nopool = 0x803FC003u;    // no pool could be made
inline constexpr uint32_t qvst_nomodule = 0x937FC00Fu;  // an extension module is not there
inline constexpr uint32_t qvst_tolerated_facility = 63;
inline constexpr uint32_t qvst_tolerated_number = 53;

constexpr uint32_t qvst_facility(uint32_t status) { return (status >> 11) & 0x7FFu; }
constexpr uint32_t qvst_number(uint32_t status) { return status & 0x7FFu; }
constexpr bool qvst_failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }
constexpr uint32_t qvst_make(uint32_t facility, uint32_t number) {
  return 0x80000000u | ((facility & 0x7FFu) << 11) | (number & 0x7FFu);
}
