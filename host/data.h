// Records of data-set access: the variable descriptor, the bound format object and the
// request block of sequential reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum qvvartype : uint8_t { qvvar_num = 1, qvvar_char = 2 };

// A variable descriptor: 192 bytes. qvvarinfo hands back the host's live descriptor, valid
// for the step; a module that defines new variables keeps 192-byte copies of its own, reset
// with qvvarinit. A variable has a format when either format-name length is non-zero; the
// format width is the width its values show in either way (12, or the character length,
// without a format). Format names: BEST, F (w.d), $ and the library's value-label formats.
struct qvvardesc {
  int16_t fmtnamelen;    // +0   length of the format name (0: none)
  int16_t infmtnamelen;  // +2   length of the informat name (0: none)
  int16_t fmtwidth;      // +4   format width
  int16_t reserved6;
  int32_t varnum;      // +8   variable number, from 1
  int16_t justify;     // +12  0
  int16_t fmtdec;      // +14  format decimals
  char infmtname[16];  // +16  informat name, blank-padded
  int32_t position;    // +32  offset of the value in the observation
  int32_t length;      // +36  storage length (8 for numbers)
  int32_t charlen;     // +40  character value length (0 for numbers)
  int16_t namelen;     // +44
  int16_t labellen;    // +46
  uint8_t type;        // +48  qvvartype
  uint8_t reserved49[3];
  uint32_t fmthandle;  // +52  handle of the bound format object (0: none)
  char fmtname[16];    // +56  format name, blank-padded
  const char *name;    // +72
  const char *label;   // +80
  void *reserved88[10];
  void *fmtobject;  // +168 the format object bound to the variable
  void *host;       // +176 the host's own variable
  void *reserved184;
};

// The format object that binding attaches to a variable.
typedef int32_t (*qvfmtroutine)(void *object, int32_t mode);

struct qvfmtobject {
  int32_t width;      // +0   output width
  int32_t decimals;   // +4
  const void *value;  // +8   the value to format
  int32_t valuelen;   // +16  8 for a number
  int32_t reserved20;
  char *out;       // +24  output buffer
  int32_t outcap;  // +32  output capacity
  int32_t outlen;  // +36  written by the format routine; 0: no text
  void *reserved40[2];
  int32_t scratch;  // +56  cleared before each call
  int32_t reserved60;
  void *reserved64[9];
  int32_t reserved136;
  int32_t valueenc;   // +140 2: a character value must be transcoded first
  int32_t resultenc;  // +144 2: the output must be transcoded into the session's
  int32_t reserved148;
  qvfmtroutine format;  // +152 called with (object, 0)
  void *reserved160[8];
  void *release;  // +224 object whose entry 0x60 releases this one
  void *host;     // +232 the host's own format
};

// Request block of sequential reads and writes (80 bytes, zeroed by the caller). Host data
// sets offer no reader routine of their own and record maps no transfer routine of their
// own: reads go through qvdsreq (code 0 reads the next observation too), moves through
// qvmapget. An output observation is put together with qvmapput(definition, null) and then
// written with a request of code qvreq_write naming the output data set.
enum qvreq_code : int32_t { qvreq_start = 1, qvreq_next = 11, qvreq_write = 21 };
inline constexpr uint32_t qvreq_countreads = 0x40;  // count the records read
inline constexpr uint32_t qvreq_sequential = 0x08;

struct qvdsreqblk {
  void *dataset;   // +0   the data set
  int32_t code;    // +8   qvreq_code
  uint32_t flags;  // +12
  void *obs;       // +16  the observation read; null at the end of the group
  int64_t nread;   // +24  records read through this block
  int32_t status;  // +32
  int32_t reserved36;
  void *reserved40[5];
};

// Items of qvdsinfo.
enum qvdsinfo_item : int32_t {
  qvdsinfo_nobs = 3,        // observation count (result)
  qvdsinfo_type = 13,       // 8-character data-set type (area)
  qvdsinfo_setlabel = 22,   // counted label to set (area: 16-bit length, 256 bytes)
  qvdsinfo_status = 23,     // status word (result)
  qvdsinfo_shortname = 81,  // name: 16-bit length, text (area)
  qvdsinfo_nvars = 95,      // number of variables (result)
  qvdsinfo_name = 167,      // name: 16-bit length, up to 512 characters (area)
};

// Kinds of qvmapvar.
enum qvmap_kind : int32_t { qvmap_num = 0, qvmap_formatted = 4, qvmap_raw = 8 };

}  // extern "C"

static_assert(sizeof(qvvardesc) == 192);
static_assert(offsetof(qvvardesc, fmtnamelen) == 0);
static_assert(offsetof(qvvardesc, infmtnamelen) == 2);
static_assert(offsetof(qvvardesc, fmtwidth) == 4);
static_assert(offsetof(qvvardesc, varnum) == 8);
static_assert(offsetof(qvvardesc, fmtdec) == 14);
static_assert(offsetof(qvvardesc, infmtname) == 16);
static_assert(offsetof(qvvardesc, position) == 32);
static_assert(offsetof(qvvardesc, length) == 36);
static_assert(offsetof(qvvardesc, charlen) == 40);
static_assert(offsetof(qvvardesc, namelen) == 44);
static_assert(offsetof(qvvardesc, labellen) == 46);
static_assert(offsetof(qvvardesc, type) == 48);
static_assert(offsetof(qvvardesc, fmthandle) == 52);
static_assert(offsetof(qvvardesc, name) == 72);
static_assert(offsetof(qvvardesc, label) == 80);
static_assert(offsetof(qvvardesc, fmtname) == 56);
static_assert(offsetof(qvvardesc, fmtobject) == 168);
static_assert(offsetof(qvvardesc, host) == 176);
static_assert(offsetof(qvfmtobject, value) == 8);
static_assert(offsetof(qvfmtobject, valuelen) == 16);
static_assert(offsetof(qvfmtobject, out) == 24);
static_assert(offsetof(qvfmtobject, outcap) == 32);
static_assert(offsetof(qvfmtobject, outlen) == 36);
static_assert(offsetof(qvfmtobject, scratch) == 56);
static_assert(offsetof(qvfmtobject, valueenc) == 140);
static_assert(offsetof(qvfmtobject, resultenc) == 144);
static_assert(offsetof(qvfmtobject, format) == 152);
static_assert(offsetof(qvfmtobject, release) == 224);
static_assert(offsetof(qvfmtobject, host) == 232);
static_assert(sizeof(qvdsreqblk) == 80);
static_assert(offsetof(qvdsreqblk, code) == 8);
static_assert(offsetof(qvdsreqblk, flags) == 12);
static_assert(offsetof(qvdsreqblk, obs) == 16);
static_assert(offsetof(qvdsreqblk, nread) == 24);
static_assert(offsetof(qvdsreqblk, status) == 32);
