// The worker of the threaded levelization: waits for a block, turns its rows into levels in
// trees of its own, formats each value it has not seen before with its own format set, and
// hands the block back. It touches only its own record, block, trees, pools and format set.
#include <cstring>

#include "base/globals.h"
#include "base/objmsg.h"
#include "base/text.h"
#include "host/missing.h"
#include "levels/levthr.h"

namespace {

// What ends a block early: the failure status the worker leaves on its failure object.
constexpr uint32_t kOk = 0;

bool numeric(const zclsvar &c) { return c.desc != nullptr && c.desc->type == qvvar_num; }

bool counts_every_row(int32_t order) { return order == 'F' || order == 'X' || order == 'Y' || order == 'Z'; }

// The next free node of a block of capacity nodes, a new block from the pool when it is full.
uint8_t *next_node(uint8_t *&block, int32_t &used, int32_t capacity, int32_t size, zpool *pool) {
  if (used == capacity) {
    auto *b = static_cast<uint8_t *>(pool->alloc2(pool, int64_t{capacity} * size, 0));
    if (b == nullptr) return nullptr;
    block = b;
    used = 0;
  }
  return block + static_cast<int64_t>(used) * size;
}

struct Row {
  zthrrec &w;
  const zthrpool &r;
  const zdesinfo &d;
  const uint8_t *row;
  int64_t obs;
  int64_t freq;
};

// Formats variable i's value of the row with the worker's set; false when it gives no text.
bool format(const Row &x, int32_t i, const uint8_t *value) {
  zfmtset *set = x.w.fmt;
  if (numeric(x.d.classes[i])) {
    std::memcpy(&set->num, value, 8);
  } else {
    const int32_t len = x.r.vallen[i];
    std::memcpy(set->raw, value, static_cast<size_t>(len));
    set->raw[len] = '\0';
    set->rawlen = len;
  }
  return zfmtvalue(set, i) == 0 && set->reslen > 0;
}

// The level of the formatted value: a new node in the worker's level tree, or the one there.
uint32_t update_level(const Row &x, int32_t i, const uint8_t *value) {
  zthrrec &w = x.w;
  const zclsvar &c = x.d.classes[i];
  const bool num = numeric(c);
  const int32_t size = x.r.lnodesize[i];
  uint8_t *mem = next_node(w.lblocks[i], w.lused[i], w.lcap[i], size, w.lpools[i]);
  if (mem == nullptr) return qvst_kernel_nomem;
  std::memset(mem, 0, static_cast<size_t>(size));
  auto *node = reinterpret_cast<zthrlnode *>(mem);
  node->key = reinterpret_cast<char *>(mem + zthr_lkeyoff);
  const int64_t n = w.fmt->reslen < x.d.maxwidth ? w.fmt->reslen : x.d.maxwidth;
  std::memcpy(node->key, w.fmt->result, static_cast<size_t>(n));
  std::memset(node->key + n, ' ', static_cast<size_t>(x.d.maxwidth - n));
  auto *found = static_cast<zthrlnode *>(w.ltrees[i]->insert(w.ltrees[i]->state, node));
  if (found != node) {
    if (num) {
      double v;
      std::memcpy(&v, value, 8);
      if (is_missing(v)) {
        found->num = v;
      } else if (!is_missing(found->num) && v < found->num) {
        found->num = v;
      }
    } else if (std::memcmp(value, found->raw, static_cast<size_t>(found->rawlen)) < 0) {
      std::memcpy(found->raw, value, static_cast<size_t>(found->rawlen));
    }
    found->freq += x.freq;
    return kOk;
  }
  if (num) {
    std::memcpy(&node->num, value, 8);
  } else {
    node->raw = node->key + x.d.maxwidth;
    node->rawlen = x.r.vallen[i];
    std::memcpy(node->raw, value, static_cast<size_t>(node->rawlen));
  }
  node->freq = x.freq;
  node->first = x.obs;
  ++w.lused[i];
  return kOk;
}

// Keeps the formatted text in a new value node, clamped to the variable's width.
void keep_text(const Row &x, int32_t i, uint8_t *vnode) {
  const zclsvar &c = x.d.classes[i];
  char *area = reinterpret_cast<char *>(vnode + (numeric(c) ? 28 : zthr_charvkeyoff + x.r.maxcharlen));
  const int64_t n = x.w.fmt->reslen < c.width ? x.w.fmt->reslen : c.width;
  std::memcpy(area, x.w.fmt->result, static_cast<size_t>(n));
  std::memset(area + n, ' ', static_cast<size_t>(c.width - n));
  if (c.nojustify == 0) zjustify(area, c.width, 'l', nullptr, nullptr);
}

uint32_t one_value(const Row &x, int32_t i) {
  zthrrec &w = x.w;
  const zclsvar &c = x.d.classes[i];
  const bool num = numeric(c);
  const uint8_t *value = x.row + x.r.rowoff[i];
  if (((x.d.flags2 & zdes_clsmiss) != 0 && c.missing == 0) || c.cefonly != 0) {
    bool absent;
    if (num) {
      double v;
      std::memcpy(&v, value, 8);
      absent = is_missing(v);
    } else {
      absent = zlenblank(reinterpret_cast<const char *>(value), static_cast<uint64_t>(x.r.vallen[i])) == 0;
    }
    if (absent) return kOk;
  }
  const void *key = value;
  if (!num && x.r.vallen[i] != x.r.maxcharlen) {
    std::memset(w.scratch, ' ', static_cast<size_t>(x.r.maxcharlen));
    std::memcpy(w.scratch, value, static_cast<size_t>(x.r.vallen[i]));
    key = w.scratch;
  }
  qvtree *vt = w.vtrees[i];
  if (vt->find(vt->state, key) != nullptr) {
    if (!counts_every_row(c.order)) return kOk;
    if (!format(x, i, value)) return qvst_kernel_failed;
    return update_level(x, i, value);
  }
  const int32_t size = x.r.vnodesize[i];
  uint8_t *vnode = next_node(w.vblocks[i], w.vused[i], w.vcap[i], size, w.vpools[i]);
  if (vnode == nullptr) return qvst_kernel_nomem;
  std::memset(vnode, 0, static_cast<size_t>(size));
  if (num) {
    std::memcpy(vnode + zthr_numvkeyoff, value, 8);
  } else {
    char *k = reinterpret_cast<char *>(vnode + zthr_charvkeyoff);
    std::memcpy(vnode + 24, &k, 8);
    std::memcpy(k, key, static_cast<size_t>(x.r.maxcharlen));
  }
  vt->insert(vt->state, vnode);
  ++w.vused[i];
  // A value that cannot be formatted must not merge into one blank level with others.
  if (!format(x, i, value)) return qvst_kernel_failed;
  if (x.r.keepvals != 0) keep_text(x, i, vnode);
  return update_level(x, i, value);
}

uint32_t one_block(zthrrec &w) {
  const zthrblock &b = *w.block;
  const zthrpool &r = *w.owner;
  const zdesinfo &d = *b.design;
  for (int32_t k = 0; k < b.rows; ++k) {
    const uint8_t *row = b.buffer + static_cast<int64_t>(k) * b.rowsize;
    int64_t obs;
    std::memcpy(&obs, row, 8);
    int64_t f = 1;
    if (d.freqvar != nullptr) {
      double raw;
      std::memcpy(&raw, row + 8, 8);
      f = zlevfreq(&d, raw);
    }
    const Row x{w, r, d, row, obs, f};
    const uint8_t *need = b.needrows != nullptr ? b.needrows + static_cast<int64_t>(k) * r.nclass : nullptr;
    for (int32_t i = 0; i < d.nclass; ++i) {
      if (need != nullptr && need[i] == 0) continue;
      const uint32_t st = one_value(x, i);
      if (st != kOk) return st;
    }
  }
  return kOk;
}

}  // namespace

// A worker's life: wait for work or stop, run one block of work, report a failure on the
// fail object and end; hand_back_empty empties the block before it goes back to the feeder.
int32_t zthrserve(zthrrec *w, uint32_t (*one)(zthrrec &), bool hand_back_empty) {
  auto *me = static_cast<qvthreadobj *>(qrn_kernel->lookup(qrn_kernel, 0, nullptr, nullptr));
  if (w->registration == nullptr) w->registration = me->register_handler(me, zthrdgo, w, nullptr);
  for (;;) {
    qvsyncobj *pair[2] = {w->work, w->stop};
    int64_t which = 0;
    objinvoke(me, 2, pair, &which, 0, -1);
    if (which != 0 && which != 1) {
      w->fail->set(w->fail, qvst_kernel_failed);
      break;
    }
    if (which == 1) break;
    uint32_t st = kOk;
    try {
      w->errcode = 0;
      st = one(*w);
    } catch (const qvresume &resumed) {
      if (resumed.recovery != w->recovery) throw;
      hostctl33();
      st = qvst_kernel_failed;
    }
    if (st != kOk) {
      w->fail->set(w->fail, st);
      break;
    }
    if (hand_back_empty) w->block->rows = 0;
    w->work->reset(w->work);
  }
  me->unregister(me, w->registration);
  w->registration = nullptr;
  if (w->stop->test(w->stop, nullptr) != 0) w->stop->reset(w->stop);
  if (w->work->test(w->work, nullptr) != 0) w->work->reset(w->work);
  return 0;
}

extern "C" {

int32_t zlevthrd(void *arg) {
  // The block's rows stay: the feeder may be refilling it the moment work is clear.
  return zthrserve(static_cast<zthrrec *>(arg), one_block, false);
}

int32_t zthrdgo(void *hostobj, void *arg, int32_t number, void *detail) {
  auto *w = static_cast<zthrrec *>(arg);
  w->errcode = number + 1;
  auto *t = static_cast<qvthreadobj *>(hostobj);
  t->resume(t, w->recovery, w->errcode, detail);
  return 2;
}

}  // extern "C"
