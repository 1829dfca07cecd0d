#include "analysis/worksort.h"

#include <cstring>

#include "base/hostsort.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"
#include "state/recblocks.h"

namespace {

constexpr int32_t kMaxKeys = 8;

// A key record: the keys, then the record's position.
constexpr uint32_t key_length(int32_t nkeys) { return static_cast<uint32_t>(8 * (nkeys + 1)); }

bool failed(qrn_state *s) {
  s->status = zmax(s->status, 112);
  return false;
}

// An array of n positions from the second pool; null after the host's message.
int32_t *positions(qrn_state *s, int32_t n) {
  const int64_t bytes = int64_t{n} * sizeof(int32_t);
  auto *from = static_cast<int32_t *>(s->pool2->alloc(s->pool2, bytes, 0));
  if (from == nullptr) qvnomem(static_cast<int32_t>(bytes));
  return from;
}

// The host moves each record of the file to its place along the cycles of the order, in the
// file itself; then the order goes back to the pool.
bool arrange(qrn_state *s, void *file, const qrn_recview &view, int32_t n, int32_t *from) {
  qvufreset(file, qvuf_rewind);
  const int32_t rc = qvufarrange(file, static_cast<int32_t>(view.length), n, from);
  s->pool2->free(s->pool2, from, -1, 0);
  if (rc == 0) return true;
  qvmsgrc(nullptr, rc);
  return failed(s);
}

// QRNTEMP gets one record per record of the file: its keys, then its position.
bool write_keys(qrn_state *s, void *file, const qrn_recview &view, int32_t n, const qrn_sortkey *keys,
                int32_t nkeys, void *temp) {
  const uint32_t keylen = key_length(nkeys);
  qrn_recblocks in;
  qrn_recwriter out;
  if (qrn_recblocks_open(s, &in, file, view.length, n) != 0) return false;
  if (qrn_recwriter_open(s, &out, temp, keylen) != 0) {
    qrn_recblocks_close(s, &in);
    return false;
  }
  qrn_recblocks_rewind(&in);
  qvufreset(temp, qvuf_empty);
  double key[kMaxKeys + 1];
  for (int32_t r = 0; r < n; ++r) {
    const uint8_t *record = qrn_recblocks_next(&in);
    for (int32_t k = 0; k < nkeys; ++k) std::memcpy(&key[k], record + 8 * keys[k].slot, 8);
    key[nkeys] = r;
    qrn_recwriter_put(&out, key);
  }
  qrn_recwriter_close(s, &out);
  qrn_recblocks_close(s, &in);
  return true;
}

// The host sort of QRNTEMP's key records into QRNTEMP itself (after them), then the position
// each place takes its record from; null after the host's message.
int32_t *sorted_positions(qrn_state *s, void *temp, int32_t n, const qrn_sortkey *keys, int32_t nkeys) {
  const uint32_t keylen = key_length(nkeys);
  zsortfld fields[kMaxKeys];
  for (int32_t k = 0; k < nkeys; ++k) fields[k] = zsortfld{8 * k, 8, zsortfld_double, keys[k].order, 0};
  double buffer[kMaxKeys + 1];
  qvufreset(temp, qvuf_rewind);
  zsortinput input{temp, static_cast<int32_t>(keylen), 0, n, buffer};
  zsortreq req = zsortstandard(&input, temp, fields, nkeys);
  if (zhostrun(&req) != 0) {
    qvmsgrc(nullptr, req.status);
    return nullptr;
  }
  int32_t *from = positions(s, n);
  if (from == nullptr) return nullptr;
  qrn_recblocks sorted;
  if (qrn_recblocks_open(s, &sorted, temp, keylen, n) != 0) {
    s->pool2->free(s->pool2, from, -1, 0);
    return nullptr;
  }
  qrn_recblocks_rewind(&sorted);
  qvufreset(temp, int64_t{n} * keylen);
  for (int32_t r = 0; r < n; ++r) {
    std::memcpy(buffer, qrn_recblocks_next(&sorted), keylen);
    from[r] = static_cast<int32_t>(buffer[nkeys]);
  }
  qrn_recblocks_close(s, &sorted);
  return from;
}

}  // namespace

bool qrn_sort_in_place(qrn_state *s, void *file, const qrn_recview &view, int32_t n, const qrn_sortkey *keys,
                       int32_t nkeys) {
  if (nkeys < 1 || nkeys > kMaxKeys) return failed(s);
  if (n == 0) return true;
  void *temp = s->uf[qrn_uf_temp];
  const bool keyed = write_keys(s, file, view, n, keys, nkeys, temp);
  int32_t *from = keyed ? sorted_positions(s, temp, n, keys, nkeys) : nullptr;
  qvufreset(temp, qvuf_empty);
  if (from == nullptr) return failed(s);
  return arrange(s, file, view, n, from);
}

bool qrn_arrange_by_index(qrn_state *s, void *file, const qrn_recview &view, int32_t n, int32_t slot) {
  if (n == 0) return true;
  int32_t *from = positions(s, n);
  qrn_recblocks in;
  if (from == nullptr || qrn_recblocks_open(s, &in, file, view.length, n) != 0) {
    if (from != nullptr) s->pool2->free(s->pool2, from, -1, 0);
    return failed(s);
  }
  // A place no record names stays -1, which the host refuses.
  for (int32_t i = 0; i < n; ++i) from[i] = -1;
  qrn_recblocks_rewind(&in);
  for (int32_t r = 0; r < n; ++r) {
    double index;
    std::memcpy(&index, qrn_recblocks_next(&in) + 8 * slot, 8);
    if (index >= 0 && index < n) from[static_cast<int32_t>(index)] = r;
  }
  qrn_recblocks_close(s, &in);
  return arrange(s, file, view, n, from);
}
