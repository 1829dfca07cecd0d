#include "analysis/scores_team.h"

#include <atomic>
#include <cstring>

#include "base/services.h"
#include "base/team.h"
#include "host/files.h"

namespace {

// Records a member must have for a team to pay for its meetings.
constexpr int32_t kMemberRecords = 2048;
// Records a member takes at once, and at most the records of a block.
constexpr int32_t kChunk = 512;
constexpr int32_t kMostBlock = 64 * 1024;
// Bytes of a block's QRNVOUT records at most, so that the two blocks under way stay small while
// the members meet seldom.
constexpr int64_t kBlockBytes = 8 << 20;

void *take(qrn_run *run, int64_t count, int64_t size) {
  return run->pool2->alloc(run->pool2, (count > 0 ? count : 1) * size, 0);
}

void give(qrn_run *run, void *p) {
  if (p != nullptr) run->pool2->free(run->pool2, p, -1, 0);
}

// A member's own copy of the work record, with a row buffer of its own for compact rows.
struct Member {
  qrn_work work;
};

// The pass's state: QRNLREG's records of the block under way, where the members put its
// records, and the block before, which the calling thread adds up and writes meanwhile.
struct Pass {
  const qrn_scoremaker *maker;
  qrn_scoresums *sums;
  void *vout;
  Member *members;
  const uint8_t *blank;  // the record buffer as the phase found it: the bytes a record leaves
  const uint8_t *in;     // the block's QRNLREG records
  int32_t count;         // and their count
  uint8_t *out[2];       // block b's records at out[b % 2]
  int32_t block;
  const uint8_t *written;  // the block before, for the calling thread
  int32_t nwritten;
  alignas(64) std::atomic<int32_t> next{0};  // the block's next chunk
};

void add_and_write(const Pass &p, const uint8_t *records, int32_t n) {
  const qrn_scorefields &f = p.maker->f;
  for (int32_t i = 0; i < n; ++i) qrn_score_add(p.sums, records + int64_t{i} * f.voutlength, &f);
  if (n > 0) qvufwrite(p.vout, records, static_cast<int32_t>(int64_t{n} * f.voutlength));
}

void make_records(const Pass &p, Member &m, int32_t lo, int32_t hi) {
  const qrn_scorefields &f = p.maker->f;
  uint8_t *out = p.out[p.block % 2];
  for (int32_t i = lo; i < hi; ++i) {
    uint8_t *record = out + int64_t{i} * f.voutlength;
    std::memcpy(record, p.blank, f.voutlength);
    qrn_score_record(p.maker, &m.work, p.in + int64_t{i} * f.lreglength, record);
  }
}

// A member's share of a block: the calling thread adds up and writes the block before first, as
// only it may call the host; then every member takes chunks until none is left.
void share(void *arg, int32_t member, int32_t /*members*/) {
  auto &p = *static_cast<Pass *>(arg);
  if (member == 0) add_and_write(p, p.written, p.nwritten);
  Member &m = p.members[member];
  for (;;) {
    const int32_t lo = p.next.fetch_add(kChunk, std::memory_order_relaxed);
    if (lo >= p.count) break;
    make_records(p, m, lo, lo + kChunk < p.count ? lo + kChunk : p.count);
  }
}

// The blocks in order, each viewed where it lies; the memory of those before goes back as QRNLREG
// is read for the last time. A view refused after the first ends the records, as the end of
// QRNLREG ends the pass on one thread.
void run_team(Pass &p, zteam *team, void *lreg, int32_t nused, int32_t perblock, const uint8_t *first) {
  const uint32_t length = p.maker->f.lreglength;
  for (int32_t at = 0; at < nused; at += perblock) {
    p.count = nused - at < perblock ? nused - at : perblock;
    if (at > 0) {
      qvufreset(lreg, qvuf_release);
      const void *view = nullptr;
      if (qvufview(lreg, static_cast<int32_t>(int64_t{p.count} * length), &view) != 0) break;
      p.in = static_cast<const uint8_t *>(view);
    } else {
      p.in = first;
    }
    p.next.store(0, std::memory_order_relaxed);
    zteamrun(team, share, &p);
    p.written = p.out[p.block % 2];
    p.nwritten = p.count;
    ++p.block;
  }
  add_and_write(p, p.written, p.nwritten);
}

}  // namespace

extern "C" {

int32_t qrn_scores_members(int32_t allowed, int32_t nused) {
  const int32_t most = nused / kMemberRecords;
  return allowed < most ? allowed : most;
}

int32_t qrn_scores_team(const qrn_scoremaker *maker, qrn_scoresums *sums, qrn_work *work, const qrn_group *group,
                        qrn_run *run, int32_t members) {
  if (members < 2 || maker->model->pssource == 100) return 0;
  const uint32_t length = maker->f.voutlength, lreglength = maker->f.lreglength;
  const int64_t fit = kBlockBytes / (length > 0 ? length : 1);
  const int32_t perblock = static_cast<int32_t>(fit < kChunk ? kChunk : fit > kMostBlock ? kMostBlock : fit);
  void *lreg = work->uf[qrn_uf_lreg];
  Pass p{};
  p.maker = maker;
  p.sums = sums;
  p.vout = work->uf[qrn_uf_vout];
  p.blank = work->voutview.buffer;
  p.out[0] = static_cast<uint8_t *>(take(run, int64_t{perblock} * length, 1));
  p.out[1] = static_cast<uint8_t *>(take(run, int64_t{perblock} * length, 1));
  p.members = static_cast<Member *>(take(run, members, sizeof(Member)));
  bool ok = p.out[0] != nullptr && p.out[1] != nullptr && p.members != nullptr;
  int32_t made = 0;
  for (; ok && made < members; ++made) {
    Member &m = p.members[made];
    m.work = *work;
    if (group->designruns > 0) {
      m.work.designrow = static_cast<double *>(take(run, group->designwidth, sizeof(double)));
      ok = m.work.designrow != nullptr;
    }
  }
  // The first block where it lies: a host that hands out none leaves the pass to one thread.
  const int32_t count = group->nused < perblock ? group->nused : perblock;
  const void *first = nullptr;
  qvufreset(lreg, qvuf_rewind);
  ok = ok && qvufview(lreg, static_cast<int32_t>(int64_t{count} * lreglength), &first) == 0;
  zteam *team = ok ? zteamnew(members) : nullptr;
  if (team != nullptr) {
    run_team(p, team, lreg, group->nused, perblock, static_cast<const uint8_t *>(first));
  } else {
    qvufreset(lreg, qvuf_rewind);
  }
  const int32_t done = team != nullptr ? 1 : 0;
  zteamfree(team);
  for (int32_t m = 0; m < made; ++m) {
    if (group->designruns > 0) give(run, p.members[m].work.designrow);
  }
  give(run, p.members);
  give(run, p.out[0]);
  give(run, p.out[1]);
  return done;
}

}  // extern "C"
