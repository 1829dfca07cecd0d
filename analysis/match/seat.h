// One thread's own copy of what a walk over the pairs of treated units reads and writes: the
// treated view of a copy of the work records, pointed at a unit's record among those read once
// for all threads, the Mahalanobis distance's scratch, and the marks of a unit's pairs held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "state/mah.h"
#include "state/work.h"

struct qrn_seat {
  qrn_work work;
  qrn_mahdist mah{};
  std::vector<double> dev, form, z;
  std::vector<uint8_t> mark;  // n_c, where asked for: the unit's pairs held

  void open(const qrn_work *w, const qrn_mahdist *m, int32_t dims, int32_t n_c, bool marks) {
    work = *w;
    if (m != nullptr) mah = *m;
    const auto size = static_cast<size_t>(dims > 0 ? dims : 1);
    dev.assign(size, 0);
    form.assign(size, 0);
    z.assign(size, 0);
    mah.dev = dev.data();
    mah.work = form.data();
    if (marks) mark.assign(static_cast<size_t>(n_c > 0 ? n_c : 1), 0);
  }

  // The treated view on record i of rows, records laid out as the work records' treated view.
  void sit(const qrn_work *w, uint8_t *rows, int32_t i) {
    const qrn_recview &from = w->trtview;
    qrn_recview &to = work.trtview;
    uint8_t *record = rows + int64_t{i} * from.length;
    to.buffer = record;
    for (int32_t s = 0; s < qrn_view_maxslots; ++s) {
      if (from.slot[s] != nullptr)
        to.slot[s] = reinterpret_cast<double *>(record + (reinterpret_cast<uint8_t *>(from.slot[s]) - from.buffer));
    }
    for (int32_t b = 0; b < qrn_view_maxblocks; ++b) {
      if (from.block[b] != nullptr) to.block[b] = record + (from.block[b] - from.buffer);
    }
  }
};

// A seat for each of the threads (at least one) that reads the treated records alone: no
// distance's scratch, no marks.
inline std::vector<qrn_seat> qrn_plain_seats(const qrn_work *w, int32_t threads) {
  std::vector<qrn_seat> seats(static_cast<size_t>(threads > 1 ? threads : 1));
  for (qrn_seat &s : seats) s.open(w, nullptr, 0, 0, false);
  return seats;
}
