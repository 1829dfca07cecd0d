/*
 * Reads parsed statement nodes for option processing and ties messages to places in the
 * statements. The list and number readers go through one slot lookup, so a slot that was not given
 * reads as a count of 0, a null list or 0.0.
 */
#include "state/optnodes.h"

#include <cstring>

#include "base/objmsg.h"
#include "base/services.h"
#include "host/failure.h"

extern "C" {

bool qrn_flag(const qvstmt *node, int32_t n) {
  if (node == nullptr || n < 0 || n >= 88) return false;
  // Flags are numbered from each byte's high bit: flag 10 is in byte 1 under mask 0x80 >> 2, or
  // 0x20.
  return (node->flags[n / 8] & (0x80 >> (n % 8))) != 0;
}

const qvstmtslot *qrn_slot(const qvstmt *node, int32_t n) {
  if (node == nullptr || node->slots == nullptr || n < 0 || n > node->nslots) return nullptr;
  const qvstmtslot *s = &node->slots[n];
  return s->given != 0 ? s : nullptr;
}

int32_t qrn_count(const qvstmt *node, int32_t n) {
  const qvstmtslot *s = qrn_slot(node, n);
  if (s == nullptr || s->data == nullptr) return 0;
  return s->n.count > 0 ? s->n.count : 0;
}

const int32_t *qrn_vars(const qvstmt *node, int32_t n) {
  const qvstmtslot *s = qrn_slot(node, n);
  return s != nullptr ? static_cast<const int32_t *>(s->data) : nullptr;
}

double qrn_number(const qvstmt *node, int32_t n) {
  const qvstmtslot *s = qrn_slot(node, n);
  // A slot not given also reads as 0.0, so callers must test for its presence first.
  return s != nullptr ? s->n.num : 0.0;
}

bool qrn_is_scorename(const char *name, int32_t length, bool *lps) {
  if (length < 2 || length > 3) return false;
  char upper[3];
  // Upper-casing works in place, so it is done on a copy; the length check above keeps that within
  // three bytes.
  std::memcpy(upper, name, static_cast<size_t>(length));
  qvupcase(upper, length);
  if (length == 2 && std::memcmp(upper, "PS", 2) == 0) {
    *lps = false;
    return true;
  }
  if (length == 3 && std::memcmp(upper, "LPS", 3) == 0) {
    *lps = true;
    return true;
  }
  return false;
}

int32_t qrn_find(const int32_t *list, int32_t count, int32_t varnum) {
  for (int32_t i = 0; i < count && list != nullptr; ++i) {
    if (list[i] == varnum) return i;
  }
  return -1;
}

int32_t qrn_msglen(int32_t catalogue, int32_t number) {
  const char *text = nullptr;
  int32_t length = 0;
  qvmsgtext(catalogue, number, &text, &length);
  return length;
}

}  // extern "C"

qrn_place::qrn_place(const qvstmt *node, int32_t slot, int32_t item) { qvslotplace(node, slot, item); }
// Ending a place sets the null node and does not restore an enclosing place, so nested places lose
// the outer one.
qrn_place::~qrn_place() { qvslotplace(nullptr, 0, 0); }

qrn_flagplace::qrn_flagplace(const qvstmt *node, int32_t flag) { qvflagplace(node, flag); }
qrn_flagplace::~qrn_flagplace() { qvslotplace(nullptr, 0, 0); }
