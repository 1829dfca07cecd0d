// The request to the host's sort service and one of its keys.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// One sort key, 12 bytes.
enum zsortfld_type : int16_t { zsortfld_double = 1 };
enum zsortfld_order : int16_t { zsortfld_ascending = 1, zsortfld_descending = 2 };

struct zsortfld {
  int32_t offset;  // +0  byte offset of the key in the record
  int16_t length;  // +4  8
  int16_t type;    // +6  zsortfld_type
  int16_t order;   // +8  zsortfld_order
  int16_t reserved10;
};

// What is sorted: a work file of fixed-length records.
struct zsortinput {
  void *file;      // +0  input utility file
  int32_t reclen;  // +8  record length in bytes
  int32_t reserved12;
  int64_t nrecs;  // +16 number of records
  void *buffer;   // +24 a record buffer supplied by the caller
};

// With zsortreq_in_place the input file's records are sorted where they lie (the output file is
// then the input file) instead of being written to the output file at its position.
enum zsortreq_flag : int32_t { zsortreq_in_place = 1 };

// A sort request, 952 bytes, zero-filled by the caller.
struct zsortreq {
  void *routine_a;           // +0   qvsortdrv
  void *routine_b;           // +8   qvsortdrv2
  void *entry_a;             // +16  host-callable entry of the trampoline
  void *entry_b;             // +24
  struct zsortinput *input;  // +32
  void *output;              // +40  output utility file
  void *reserved48;
  int32_t nkeys;                // +56
  int32_t flags;                // +60  zsortreq_flag bits; 0 for the standard sort
  const struct zsortfld *keys;  // +64  most significant first
  uint8_t reserved72[104];
  void *exits[8];         // +176 exits 1 to 8
  void *exit_entries[8];  // +240 saved routine A, then the entries of the exits
  uint8_t reserved304[348];
  int32_t status;  // +652 host status word after a failed run
  uint8_t reserved656[296];
};

}  // extern "C"

static_assert(sizeof(zsortfld) == 12);
static_assert(offsetof(zsortfld, length) == 4);
static_assert(offsetof(zsortfld, type) == 6);
static_assert(offsetof(zsortfld, order) == 8);
static_assert(sizeof(zsortinput) == 32);
static_assert(offsetof(zsortinput, nrecs) == 16);
static_assert(offsetof(zsortinput, buffer) == 24);
static_assert(sizeof(zsortreq) == 952);
static_assert(offsetof(zsortreq, entry_a) == 16);
static_assert(offsetof(zsortreq, input) == 32);
static_assert(offsetof(zsortreq, output) == 40);
static_assert(offsetof(zsortreq, nkeys) == 56);
static_assert(offsetof(zsortreq, keys) == 64);
static_assert(offsetof(zsortreq, exits) == 176);
static_assert(offsetof(zsortreq, exit_entries) == 240);
static_assert(offsetof(zsortreq, status) == 652);
