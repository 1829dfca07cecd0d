#include "analysis/levelize_rows.h"

#include <atomic>
#include <cstring>

#include "analysis/fit_separation.h"
#include "analysis/levelize.h"
#include "analysis/lregview.h"
#include "base/services.h"
#include "base/team.h"
#include "design/step/desrow.h"
#include "design/step/obslev.h"
#include "host/files.h"

namespace {

// Records a member must have for a team to pay for its meetings.
constexpr int32_t kMemberRecords = 2048;
// Records a member takes at once, and at most the records of a block.
constexpr int32_t kChunk = 256;
constexpr int32_t kMostBlock = 64 * 1024;
// Bytes of a block's QRNLREG records at most, so that the two blocks under way stay small while
// the members meet seldom.
constexpr int64_t kBlockBytes = 16 << 20;

double slot_value(const uint8_t *block, int32_t i) {
  double v;
  std::memcpy(&v, block + 8 * i, 8);
  return v;
}

void put_value(uint8_t *block, int32_t i, double v) { std::memcpy(block + 8 * i, &v, 8); }

double field(const uint8_t *record, const qrn_recview &v, int32_t slot) {
  double x;
  std::memcpy(&x, record + (reinterpret_cast<const uint8_t *>(v.slot[slot]) - v.buffer), sizeof x);
  return x;
}

void *take(qrn_run *run, int64_t count, int64_t size) {
  return run->pool2->alloc(run->pool2, (count > 0 ? count : 1) * size, 0);
}

void give(qrn_run *run, void *p) {
  if (p != nullptr) run->pool2->free(run->pool2, p, -1, 0);
}

// A member's own copy of what the pass on one thread changes as it goes: the design context
// and its arrays, the design's per-effect values, and the record views with their buffers.
struct Member {
  zdesctx ctx;
  zdesinfo design;
  qrn_datafeed feed;
  qrn_work work;
  qrn_group group;  // the group as the separation's level groups see it: levelgroups its own
  double *row;      // where the design row goes
};

// The view over a buffer of its own, as it was.
bool own_view(qrn_run *run, qrn_recview &v) {
  auto *buffer = static_cast<uint8_t *>(take(run, v.length, 1));
  if (buffer == nullptr) return false;
  std::memcpy(buffer, v.buffer, v.length);
  const uint8_t *old = v.buffer;
  for (double *&s : v.slot) {
    if (s != nullptr) s = reinterpret_cast<double *>(buffer + (reinterpret_cast<uint8_t *>(s) - old));
  }
  for (uint8_t *&b : v.block) {
    if (b != nullptr) b = buffer + (b - old);
  }
  v.buffer = buffer;
  v.buffer2 = nullptr;
  return true;
}

bool make_member(const qrn_lregsources &s, Member &m) {
  qrn_run *run = s.run;
  const zdesctx &shared = s.group->desctx;
  const zdesinfo &d = *shared.design;
  m.design = d;
  m.design.effobs = static_cast<zeffobs *>(take(run, d.neffects, sizeof(zeffobs)));
  m.ctx = shared;
  m.ctx.design = &m.design;
  m.ctx.contvals = static_cast<double *>(take(run, d.nvars, sizeof(double)));
  m.ctx.levidx = static_cast<int32_t *>(take(run, d.nclass, sizeof(int32_t)));
  m.ctx.fmtvals = static_cast<char **>(take(run, d.nclass, sizeof(char *)));
  m.ctx.levbuf = static_cast<double *>(take(run, shared.maxlevels, sizeof(double)));
  if (m.design.effobs == nullptr || m.ctx.contvals == nullptr || m.ctx.levidx == nullptr || m.ctx.fmtvals == nullptr ||
      m.ctx.levbuf == nullptr) {
    return false;
  }
  std::memcpy(m.design.effobs, d.effobs, sizeof(zeffobs) * static_cast<size_t>(d.neffects));
  for (int32_t i = 0; i < d.nclass; ++i) {
    m.ctx.fmtvals[i] = static_cast<char *>(take(run, d.classes[i].width, 1));
    if (m.ctx.fmtvals[i] == nullptr) return false;
  }
  m.work = *s.work;
  if (!own_view(run, m.work.dataview) || !own_view(run, m.work.lregview)) return false;
  if (s.group->designruns > 0) {
    m.work.designrow = static_cast<double *>(take(run, s.group->designwidth, sizeof(double)));
    if (m.work.designrow == nullptr) return false;
  }
  m.feed = *static_cast<const qrn_datafeed *>(shared.owner);
  m.feed.work = &m.work;
  m.ctx.owner = &m.feed;
  m.row = qrn_lreg_row_buffer(s.group, &m.work);
  m.group = *s.group;
  if (s.group->levelat != nullptr && s.group->levelcap > 0) {
    m.group.levelgroups = static_cast<uint8_t *>(take(run, s.group->levelcap, 1));
    if (m.group.levelgroups == nullptr) return false;
    std::memset(m.group.levelgroups, 0, static_cast<size_t>(s.group->levelcap));
  }
  return true;
}

void free_member(const qrn_lregsources &s, Member &m) {
  qrn_run *run = s.run;
  for (int32_t i = 0; m.ctx.fmtvals != nullptr && i < m.design.nclass; ++i) give(run, m.ctx.fmtvals[i]);
  for (void *a :
       {static_cast<void *>(m.design.effobs), static_cast<void *>(m.ctx.contvals), static_cast<void *>(m.ctx.levidx),
        static_cast<void *>(m.ctx.fmtvals), static_cast<void *>(m.ctx.levbuf)}) {
    give(run, a);
  }
  if (m.work.dataview.buffer != s.work->dataview.buffer) give(run, m.work.dataview.buffer);
  if (m.work.lregview.buffer != s.work->lregview.buffer) give(run, m.work.lregview.buffer);
  if (m.work.designrow != s.work->designrow) give(run, m.work.designrow);
  if (m.group.levelgroups != s.group->levelgroups) give(run, m.group.levelgroups);
}

// The pass's state: QRNDATA's records of the block under way, where the members put its
// records, and the block before, which the calling thread writes meanwhile.
struct Pass {
  const qrn_lregsources *s;
  Member *members;
  int32_t perblock;
  const uint8_t *data;  // the block's QRNDATA records
  int32_t count;        // and their count
  uint8_t *out[2];      // block b's records at out[b % 2]
  int32_t block;
  const uint8_t *written;  // the block before, for the calling thread to write
  int32_t nwritten;
  alignas(64) std::atomic<int32_t> next{0};  // the block's next chunk
};

// Writes the records in order, counted as they go.
void write_records(const Pass &p, const uint8_t *records, int32_t n) {
  const qrn_lregsources &s = *p.s;
  const uint32_t length = s.work->lregview.length;
  for (int32_t i = 0; i < n; ++i) qrn_lreg_count(s.group, &s.work->lregview, records + int64_t{i} * length);
  if (n > 0) qvufwrite(s.work->uf[qrn_uf_lreg], records, static_cast<int32_t>(int64_t{n} * length));
}

void make_records(const Pass &p, Member &m, int32_t lo, int32_t hi) {
  const qrn_lregsources &s = *p.s;
  const uint32_t datalength = m.work.dataview.length, length = m.work.lregview.length;
  uint8_t *out = p.out[p.block % 2];
  for (int32_t i = lo; i < hi; ++i) {
    std::memcpy(m.work.dataview.buffer, p.data + int64_t{i} * datalength, datalength);
    double weight = 0.0, freq = 0.0;
    zobslev(&m.ctx, nullptr, &weight, &freq);
    zdesrow(&m.ctx, m.ctx.contvals, m.ctx.levidx, m.row);
    qrn_lreg_put_row(s.group, &m.work);
    qrn_lreg_fill(&s, &m.work.dataview, &m.work.lregview, m.ctx.levidx, weight, freq);
    qrn_level_groups_add(s.model, &m.group, m.ctx.levidx, *m.work.lregview.slot[qrn_lreg_treat] > 0.5, weight * freq);
    std::memcpy(out + int64_t{i} * length, m.work.lregview.buffer, length);
  }
}

// A member's share of a block: the calling thread writes the block before first, as only it
// may call the host; then every member takes chunks until none is left.
void share(void *arg, int32_t member, int32_t /*members*/) {
  auto &p = *static_cast<Pass *>(arg);
  if (member == 0) write_records(p, p.written, p.nwritten);
  Member &m = p.members[member];
  for (;;) {
    const int32_t lo = p.next.fetch_add(kChunk, std::memory_order_relaxed);
    if (lo >= p.count) break;
    make_records(p, m, lo, lo + kChunk < p.count ? lo + kChunk : p.count);
  }
}

// The design and the context the pass copies for each member as they stand: anything that
// calls out of the design library or keeps state across records leaves the pass to one thread.
bool copiable(const zdesctx &ctx) {
  const zdesinfo *d = ctx.design;
  return d != nullptr && d->ncef == 0 && d->haslookup == 0 && ctx.filter == nullptr && ctx.rowhook == nullptr &&
         ctx.nresp == 0 && ctx.auxvar1 == nullptr && ctx.auxvar2 == nullptr && ctx.auxvar3 == nullptr &&
         ctx.fetch == qrn_data_supply && ctx.owner != nullptr;
}

// The blocks in order. A view refused ends the records, as the end of QRNDATA ends the pass on
// one thread.
void run_team(const qrn_lregsources &s, Pass &p, zteam *team) {
  void *data = s.work->uf[qrn_uf_data];
  const uint32_t datalength = s.work->dataview.length;
  const int32_t nused = s.group->nused;
  qvufreset(data, qvuf_rewind);
  for (int32_t first = 0; first < nused; first += p.perblock) {
    // QRNDATA is read for the last time: what the blocks before held goes back.
    qvufreset(data, qvuf_release);
    p.count = nused - first < p.perblock ? nused - first : p.perblock;
    const void *at = nullptr;
    if (qvufview(data, static_cast<int32_t>(int64_t{p.count} * datalength), &at) != 0) break;
    p.data = static_cast<const uint8_t *>(at);
    p.next.store(0, std::memory_order_relaxed);
    zteamrun(team, share, &p);
    p.written = p.out[p.block % 2];
    p.nwritten = p.count;
    ++p.block;
  }
  write_records(p, p.written, p.nwritten);
}

}  // namespace

extern "C" {

void qrn_lreg_fill(const qrn_lregsources *s, const qrn_recview *data, const qrn_recview *lreg, const int32_t *levels,
                   double weight, double freq) {
  const qrn_recview &d = *data;
  const qrn_recview &r = *lreg;
  *r.slot[qrn_lreg_obs] = *d.slot[qrn_data_obs];
  *r.slot[qrn_lreg_freq] = freq;
  *r.slot[qrn_lreg_weight] = weight;
  *r.slot[qrn_lreg_psvalue] = *d.slot[qrn_data_psvalue];
  for (int32_t k = 0; k < s->balance->nclsdisp; ++k) {
    if (s->group->clsbin[k]) put_value(r.block[qrn_lregb_clsind], k, 1.0 - levels[s->balance->clsdispindex[k]]);
  }
  const int32_t L = levels[s->input->treatindex];
  *r.slot[qrn_lreg_treat] = s->group->treatedidx == 1 ? L : 1 - L;
  const uint8_t *num = d.block[qrn_datab_num];
  for (int32_t k = 0; k < s->statvec->nvec; ++k)
    put_value(r.block[qrn_lregb_cov], k, slot_value(num, s->statvec->vecindex[k]));
  for (int32_t k = 0; k < s->model->nexact; ++k)
    put_value(r.block[qrn_lregb_exact], k, levels[s->model->exactindex[k]]);
  if (s->input->nid > 0) {
    std::memcpy(r.block[qrn_lregb_idnum], d.block[qrn_datab_idnum], 8 * static_cast<size_t>(s->input->nid));
    std::memcpy(r.block[qrn_lregb_idtext], d.block[qrn_datab_idtext], static_cast<size_t>(s->weights->idtextlen));
  }
}

void qrn_lreg_count(qrn_group *group, const qrn_recview *lreg, const uint8_t *record) {
  const double freq = field(record, *lreg, qrn_lreg_freq);
  if (field(record, *lreg, qrn_lreg_treat) > 0.5) {
    ++group->ntrtrec;
    group->ftrt = static_cast<int64_t>(static_cast<double>(group->ftrt) + freq);
  } else {
    ++group->nctlrec;
    group->fctl = static_cast<int64_t>(static_cast<double>(group->fctl) + freq);
  }
}

int32_t qrn_lreg_rows_members(int32_t allowed, int32_t nused) {
  const int32_t most = nused / kMemberRecords;
  return allowed < most ? allowed : most;
}

int32_t qrn_lreg_rows_team(const qrn_lregsources *s, int32_t members) {
  zdesctx &ctx = s->group->desctx;
  if (members < 2 || !copiable(ctx)) return 0;
  if (ctx.design->nclass > 0 && zobsusemask(&ctx) == nullptr) return 0;
  qrn_run *run = s->run;
  const uint32_t length = s->work->lregview.length;
  const int64_t fit = kBlockBytes / (length > 0 ? length : 1);
  Pass p{};
  p.s = s;
  p.perblock = static_cast<int32_t>(fit < kChunk ? kChunk : fit > kMostBlock ? kMostBlock : fit);
  p.out[0] = static_cast<uint8_t *>(take(run, int64_t{p.perblock} * length, 1));
  p.out[1] = static_cast<uint8_t *>(take(run, int64_t{p.perblock} * length, 1));
  p.members = static_cast<Member *>(take(run, members, sizeof(Member)));
  bool ok = p.out[0] != nullptr && p.out[1] != nullptr && p.members != nullptr;
  int32_t made = 0;
  for (; ok && made < members; ++made) {
    std::memset(&p.members[made], 0, sizeof(Member));
    ok = make_member(*s, p.members[made]);
  }
  zteam *team = ok ? zteamnew(members) : nullptr;
  if (team != nullptr) {
    run_team(*s, p, team);
    // The level groups each member saw, which an observation only adds to.
    for (int32_t m = 0; m < members && s->group->levelat != nullptr; ++m) {
      for (int64_t i = 0; i < s->group->levelcap; ++i) s->group->levelgroups[i] |= p.members[m].group.levelgroups[i];
    }
  }
  const int32_t done = team != nullptr ? 1 : 0;
  zteamfree(team);
  for (int32_t m = 0; m < made; ++m) free_member(*s, p.members[m]);
  give(run, p.members);
  give(run, p.out[0]);
  give(run, p.out[1]);
  return done;
}

}  // extern "C"
