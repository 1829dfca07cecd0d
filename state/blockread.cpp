/*
 * Moves fixed-length records between a file and memory in blocks of about 64 KB, so that most
 * record calls only step through a buffer. A reader is opened, rewound and then read by record or
 * by block; before the rewind it has nothing left to give. A writer collects records and writes
 * them when its buffer is full and again at close. A rewriter does the same but puts each block
 * back over the place it was read from, between the reads of the same file.
 */
#include "state/blockread.h"

#include <cstring>

#include "base/invariant.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/failure.h"
#include "host/files.h"

namespace {

constexpr int64_t kBlockBytes = 64 * 1024;   // a block stays in the first cache levels
constexpr int64_t kGiveBackBytes = 1 << 20;  // a last read gives memory back a megabyte at a time

// A buffer of whole records of the length, about kBlockBytes; null after the host's message.
uint8_t *block_buffer(qrn_run *run, uint32_t length, int32_t *perblock) {
  // A length of 100 gives 65536 / 100 = 655 records to a block. A record longer than the block
  // gives 0, which is raised to 1, so the buffer holds at least one whole record.
  const int64_t per = length > 0 ? kBlockBytes / length : 1;
  *perblock = static_cast<int32_t>(per < 1 ? 1 : per);
  const int64_t bytes = int64_t{*perblock} * (length > 0 ? length : 1);
  auto *buffer = static_cast<uint8_t *>(run->pool2->alloc(run->pool2, bytes, 0));
  if (buffer == nullptr) {
    qvnomem(static_cast<int32_t>(bytes));
    // The status is only ever raised, so a worse one set earlier stays.
    run->status = zmax(run->status, 112);
  }
  return buffer;
}

// The next n records: in place where the host hands them out, else copied into the buffer. A
// last read first gives back the memory of the blocks done before.
const uint8_t *fetch(qrn_recblocks *r, int32_t n) {
  QRN_INVARIANT(n > 0 && n <= r->perblock);
  const auto bytes = static_cast<int32_t>(int64_t{n} * r->length);
  // The test comes before this block is counted, so only earlier blocks are given back. With
  // 65536-byte blocks the 17th fetch releases the first 16, and pointers into those must no longer
  // be used.
  if (r->last && r->done >= kGiveBackBytes) {
    qvufreset(r->file, qvuf_release);
    r->done = 0;
  }
  r->done += bytes;
  const void *at = nullptr;
  // Zero means the host gave a view of the records. Otherwise they go into the one buffer, which
  // the next fetch overwrites.
  if (qvufview(r->file, bytes, &at) == 0) return static_cast<const uint8_t *>(at);
  qrn_read_exact(r->file, r->buffer, static_cast<uint32_t>(bytes));
  return r->buffer;
}

// The held records over their places, which end where the reads have come to.
void rewrite_held(qrn_recrewriter *w) {
  qrn_recwriter &b = w->block;
  if (b.held == 0) return;
  // Taken before the flush, which sets held to 0. With full blocks of 65500 bytes the first goes
  // to offset 0 and the second to 65500.
  const int64_t bytes = int64_t{b.held} * b.length;
  qvufreset(b.file, w->first > 0 ? w->first : qvuf_rewind);
  qrn_recwriter_flush(&b);
  w->first += bytes;
}

}  // namespace

extern "C" {

int32_t qrn_blockread_open(qrn_run *run, qrn_recblocks *r, void *file, uint32_t length, int32_t nrecords) {
  *r = qrn_recblocks{};
  r->file = file;
  r->length = length;
  r->nrecords = nrecords;
  r->buffer = block_buffer(run, length, &r->perblock);
  return r->buffer == nullptr ? 1 : 0;
}

void qrn_recblocks_rewind(qrn_recblocks *r) {
  qvufreset(r->file, qvuf_rewind);
  r->left = r->nrecords;
  r->inblock = 0;
  // A caller that wants memory given back must set last after the rewind, since each rewind clears
  // it.
  r->last = 0;
  r->done = 0;
}

// Returns null once the records are used up. The pointer holds only until a later call fetches
// another block.
const uint8_t *qrn_recblocks_next(qrn_recblocks *r) {
  if (r->inblock == 0) {
    if (r->left <= 0) return nullptr;
    const int32_t n = r->left < r->perblock ? r->left : r->perblock;
    r->next = fetch(r, n);
    r->left -= n;
    r->inblock = n;
  }
  const uint8_t *record = r->next;
  r->next += r->length;
  --r->inblock;
  return record;
}

int32_t qrn_recblocks_block(qrn_recblocks *r, const uint8_t **first) {
  if (r->left <= 0) return 0;
  const int32_t n = r->left < r->perblock ? r->left : r->perblock;
  *first = fetch(r, n);
  r->left -= n;
  // Records of a block begun through qrn_recblocks_next are dropped here, so switch to whole
  // blocks only when that block is used up.
  r->inblock = 0;
  return n;
}

void qrn_last_read_at(void *file, int32_t r, uint32_t length) {
  // True when record r carries the offset over a megabyte boundary: at length 100, record 10486
  // ends at 1048600 and record 10485 at 1048500, so the release falls on 10486.
  if (r > 0 && int64_t{r} * length / kGiveBackBytes != int64_t{r - 1} * length / kGiveBackBytes) {
    qvufreset(file, qvuf_release);
  }
}

void qrn_blockread_close(qrn_run *run, qrn_recblocks *r) {
  if (r->buffer != nullptr) run->pool2->free(run->pool2, r->buffer, -1, 0);
  r->buffer = nullptr;
}

int32_t qrn_blockwrite_open(qrn_run *run, qrn_recwriter *w, void *file, uint32_t length) {
  *w = qrn_recwriter{};
  w->file = file;
  w->length = length;
  w->buffer = block_buffer(run, length, &w->perblock);
  return w->buffer == nullptr ? 1 : 0;
}

void qrn_recwriter_put(qrn_recwriter *w, const void *record) {
  QRN_INVARIANT(w->held < w->perblock);
  std::memcpy(w->buffer + static_cast<int64_t>(w->held) * w->length, record, w->length);
  // Flushing as soon as the buffer is full keeps the room for one more record that the next put
  // relies on.
  if (++w->held == w->perblock) qrn_recwriter_flush(w);
}

void qrn_recwriter_flush(qrn_recwriter *w) {
  if (w->held > 0) qvufwrite(w->file, w->buffer, static_cast<int32_t>(int64_t{w->held} * w->length));
  w->held = 0;
}

void qrn_blockwrite_close(qrn_run *run, qrn_recwriter *w) {
  if (w->buffer == nullptr) return;
  qrn_recwriter_flush(w);
  run->pool2->free(run->pool2, w->buffer, -1, 0);
  w->buffer = nullptr;
}

int32_t qrn_blockrewrite_open(qrn_run *run, qrn_recrewriter *w, void *file, uint32_t length) {
  w->first = 0;
  return qrn_blockwrite_open(run, &w->block, file, length);
}

void qrn_recrewriter_put(qrn_recrewriter *w, const void *record) {
  qrn_recwriter &b = w->block;
  QRN_INVARIANT(b.held < b.perblock);
  std::memcpy(b.buffer + static_cast<int64_t>(b.held) * b.length, record, b.length);
  if (++b.held == b.perblock) rewrite_held(w);
}

void qrn_blockrewrite_close(qrn_run *run, qrn_recrewriter *w) {
  if (w->block.buffer == nullptr) return;
  // The remainder must go back over its own place first. That leaves held at 0, so the flush
  // inside the close below writes nothing more.
  rewrite_held(w);
  qrn_blockwrite_close(run, &w->block);
}

}  // extern "C"
