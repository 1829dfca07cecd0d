// Maximum flows over the matching network by blocking flows on shortest augmenting paths.
// The network is not copied: the arcs of a node are enumerated from the pair arrays and one
// flow value per arc. A control carries at most 1 + ctl_spill units, so the pairs that send
// it flow, the arcs it can send back along, are kept in a few slots of its own rather than
// found among all its pairs.
//
// Nodes: the treated units, the controls, the sink, the balance node, then a source feeding
// every treated unit with an arc and a terminal fed by the sink and the balance node. Arcs of
// a node, by number: a treated unit's 0 to the balance node, then its pairs; a control's 0 to
// the sink, 1 to the balance node, then its slots backwards; the sink's and the balance
// node's 0 to the terminal, then the arcs that feed them backwards (the sink's by control,
// the balance node's by treated unit and then by control); the source's by treated unit.
// Arcs back into the source are left out: no shortest path uses them.
#include "analysis/match/capacity.h"

#include <cstring>
#include <initializer_list>

namespace {

struct Nodes {
  int32_t n_t, n_c, sink, balance, source, terminal, count;
  explicit Nodes(const qrn_flownet &n)
      : n_t(n.n_t),
        n_c(n.n_c),
        sink(n.n_t + n.n_c),
        balance(sink + 1),
        source(sink + 2),
        terminal(sink + 3),
        count(sink + 4) {}
};

// Calls found(head) for the arcs of node with room left, in order from arc number from, and
// stops at the first for which it returns true: that arc's number, else the number of arcs.
template <typename Found>
int64_t scan(const qrn_capacity &c, const Nodes &v, int32_t node, int64_t from, Found found) {
  const qrn_flownet &n = *c.net;
  int64_t a = from;
  if (node < v.n_t) {
    if (a == 0 && c.trt_balance[node] < n.trt_spill && found(v.balance)) return 0;
    const int64_t first = c.trt_first[node] - 1, end = c.trt_first[node + 1] - first;
    for (a = a > 1 ? a : 1; a < end; ++a) {
      if (c.pair_flow[first + a] == 0 && found(v.n_t + n.pairs->ctl[first + a])) return a;
    }
    return a;
  }
  if (node < v.sink) {
    const int32_t k = node - v.n_t;
    if (a == 0 && c.ctl_sink[k] == 0 && found(v.sink)) return 0;
    if (a <= 1 && c.ctl_balance[k] < n.ctl_spill && found(v.balance)) return 1;
    const int64_t first = c.slot_first[k] - 2, end = int64_t{c.slot_used[k]} + 2;
    for (a = a > 2 ? a : 2; a < end; ++a) {
      if (found(n.pairs->trt[c.slots[first + a]])) return a;
    }
    return a;
  }
  if (node == v.source) {
    for (; a < v.n_t; ++a) {
      if (n.trt_has[a] && c.from_source[a] < c.supply && found(static_cast<int32_t>(a))) return a;
    }
    return a;
  }
  if (node == v.terminal) return 0;
  const bool sink = node == v.sink;
  if (a == 0 && (sink ? c.sink_flow < c.sink_cap : c.balance_flow < c.balance_cap) && found(v.terminal)) return 0;
  if (sink) {
    for (a = a > 1 ? a : 1; a <= v.n_c; ++a) {
      if (c.ctl_sink[a - 1] && found(static_cast<int32_t>(v.n_t + a - 1))) return a;
    }
    return a;
  }
  for (a = a > 1 ? a : 1; a <= v.n_t; ++a) {
    if (c.trt_balance[a - 1] > 0 && found(static_cast<int32_t>(a - 1))) return a;
  }
  for (; a <= int64_t{v.n_t} + v.n_c; ++a) {
    if (c.ctl_balance[a - 1 - v.n_t] > 0 && found(static_cast<int32_t>(a - 1))) return a;
  }
  return a;
}

// The room left on arc a of node, an arc that scan reported.
int64_t room(const qrn_capacity &c, const Nodes &v, int32_t node, int64_t a) {
  const qrn_flownet &n = *c.net;
  if (node < v.n_t) return a == 0 ? n.trt_spill - c.trt_balance[node] : 1;
  if (node < v.sink) return a == 1 ? n.ctl_spill - c.ctl_balance[node - v.n_t] : 1;
  if (node == v.source) return c.supply - c.from_source[a];
  if (a > 0)
    return node == v.sink ? 1 : node == v.balance && a <= v.n_t ? c.trt_balance[a - 1] : c.ctl_balance[a - 1 - v.n_t];
  return node == v.sink ? c.sink_cap - c.sink_flow : c.balance_cap - c.balance_flow;
}

// Sends units along arc a of node; an arc backwards takes flow off its arc forwards. A control
// that a pair starts to feed takes the pair into its next slot; one that stops being fed
// moves its last slot into the freed one.
void push(qrn_capacity &c, const Nodes &v, int32_t node, int64_t a, int64_t units) {
  const qrn_flownet &n = *c.net;
  if (node < v.n_t) {
    if (a == 0) {
      c.trt_balance[node] += units;
      return;
    }
    const int64_t j = c.trt_first[node] + a - 1;
    const int32_t k = n.pairs->ctl[j];
    c.pair_flow[j] = 1;
    c.slots[c.slot_first[k] + c.slot_used[k]++] = j;
  } else if (node < v.sink) {
    const int32_t k = node - v.n_t;
    if (a == 0) {
      c.ctl_sink[k] = 1;
    } else if (a == 1) {
      c.ctl_balance[k] += units;
    } else {
      int64_t *slot = c.slots + c.slot_first[k];
      c.pair_flow[slot[a - 2]] = 0;
      slot[a - 2] = slot[--c.slot_used[k]];
    }
  } else if (node == v.source) {
    c.from_source[a] += units;
  } else if (a == 0) {
    (node == v.sink ? c.sink_flow : c.balance_flow) += units;
  } else if (node == v.sink) {
    c.ctl_sink[a - 1] = 0;
  } else if (a <= v.n_t) {
    c.trt_balance[a - 1] -= units;
  } else {
    c.ctl_balance[a - 1 - v.n_t] -= units;
  }
}

// Levels by breadth-first search from the source; false when the terminal is out of reach.
bool level_nodes(qrn_capacity &c, const Nodes &v) {
  for (int32_t x = 0; x < v.count; ++x) c.level[x] = -1;
  int32_t front = 0, back = 0;
  c.level[v.source] = 0;
  c.queue[back++] = v.source;
  while (front < back) {
    const int32_t node = c.queue[front++];
    // Nodes as far as the terminal or farther lie on no shortest path.
    if (c.level[v.terminal] >= 0 && c.level[node] >= c.level[v.terminal]) break;
    const int32_t next = c.level[node] + 1;
    scan(c, v, node, 0, [&](int32_t head) {
      if (c.level[head] < 0) {
        c.level[head] = next;
        c.queue[back++] = head;
      }
      return false;
    });
  }
  return c.level[v.terminal] >= 0;
}

// Saturates the shortest paths of the levels: walks forward along arcs one level up, sends
// the path's bottleneck on reaching the terminal and starts again from the source, and
// retreats from a node that leads nowhere, which is then left out of this round. Each node
// keeps the arc it last tried; a slot that moves into a freed one comes from beyond it.
void block_paths(qrn_capacity &c, const Nodes &v) {
  for (int32_t x = 0; x < v.count; ++x) c.next_arc[x] = 0;
  int32_t depth = 0, node = v.source;
  for (;;) {
    if (node == v.terminal) {
      int64_t units = INT64_MAX;
      for (int32_t d = 0; d < depth; ++d) {
        const int64_t r = room(c, v, c.path_node[d], c.path_arc[d]);
        if (r < units) units = r;
      }
      // From the terminal back, so that a control frees the slot it sends back along before
      // the pair that feeds it now takes one.
      for (int32_t d = depth - 1; d >= 0; --d) push(c, v, c.path_node[d], c.path_arc[d], units);
      c.total += units;
      depth = 0;
      node = v.source;
      continue;
    }
    int32_t head = -1;
    if (c.level[node] < c.level[v.terminal]) {
      const int32_t up = c.level[node] + 1;
      c.next_arc[node] = scan(c, v, node, c.next_arc[node], [&](int32_t h) {
        if (c.level[h] != up) return false;
        head = h;
        return true;
      });
    }
    if (head >= 0) {
      c.path_node[depth] = node;
      c.path_arc[depth++] = c.next_arc[node];
      node = head;
      continue;
    }
    c.level[node] = -1;
    if (depth == 0) return;
    node = c.path_node[--depth];
    ++c.next_arc[node];
  }
}

void clear_flow(qrn_capacity &c, const Nodes &v) {
  std::memset(c.pair_flow, 0, size_t(c.net->pairs->n));
  for (int32_t i = 0; i < v.n_t; ++i) c.from_source[i] = c.trt_balance[i] = 0;
  for (int32_t k = 0; k < v.n_c; ++k) c.ctl_balance[k] = 0, c.ctl_sink[k] = 0, c.slot_used[k] = 0;
  c.sink_flow = c.balance_flow = c.total = 0;
}

// The largest flow to the terminal within the two terminal capacities, grown from the flow
// held when that flow keeps within them.
int64_t max_flow(qrn_capacity &c, int64_t sink_cap, int64_t balance_cap) {
  const Nodes v(*c.net);
  if (c.sink_flow > sink_cap || c.balance_flow > balance_cap) clear_flow(c, v);
  c.sink_cap = sink_cap;
  c.balance_cap = balance_cap;
  while (level_nodes(c, v)) block_paths(c, v);
  return c.total;
}

}  // namespace

extern "C" {

bool qrn_capacity_open(qrn_run *run, const qrn_flownet *net, qrn_capacity *cp) {
  qrn_capacity &c = *cp;
  c = qrn_capacity{};
  c.net = net;
  c.supply = net->kmax;
  const Nodes v(*net);
  const qrn_pairarcs &a = *net->pairs;
  bool ok = true;
  auto get = [&](int64_t count, int64_t size) {
    void *b = ok ? qrn_flow_get(run, (count > 0 ? count : 1) * size) : nullptr;
    ok = b != nullptr;
    return b;
  };
  c.trt_first = static_cast<int64_t *>(get(int64_t{v.n_t} + 1, 8));
  c.slot_first = static_cast<int64_t *>(get(int64_t{v.n_c} + 1, 8));
  c.slot_used = static_cast<int32_t *>(get(v.n_c, 4));
  if (!ok) return false;
  // The pool's blocks come zero-filled: counts first, then running starts. A control has a
  // slot for every unit it can carry, and never more than it has pairs.
  for (int64_t j = 0; j < a.n; ++j) ++c.trt_first[a.trt[j] + 1], ++c.slot_first[a.ctl[j] + 1];
  for (int32_t i = 0; i < v.n_t; ++i) c.trt_first[i + 1] += c.trt_first[i];
  const int64_t carried = 1 + net->ctl_spill;
  for (int32_t k = 0; k < v.n_c; ++k) {
    const int64_t pairs = c.slot_first[k + 1];
    c.slot_first[k + 1] = c.slot_first[k] + (pairs < carried ? pairs : carried);
  }
  c.slots = static_cast<int64_t *>(get(c.slot_first[v.n_c], 8));
  c.pair_flow = static_cast<uint8_t *>(get(a.n, 1));
  c.from_source = static_cast<int64_t *>(get(v.n_t, 8));
  c.trt_balance = static_cast<int64_t *>(get(v.n_t, 8));
  c.ctl_balance = static_cast<int64_t *>(get(v.n_c, 8));
  c.ctl_sink = static_cast<uint8_t *>(get(v.n_c, 1));
  c.level = static_cast<int32_t *>(get(v.count, 4));
  c.queue = static_cast<int32_t *>(get(v.count, 4));
  c.path_node = static_cast<int32_t *>(get(v.count, 4));
  c.next_arc = static_cast<int64_t *>(get(v.count, 8));
  c.path_arc = static_cast<int64_t *>(get(v.count, 8));
  return ok;
}

void qrn_capacity_close(qrn_run *run, qrn_capacity *c) {
  for (void *b :
       {static_cast<void *>(c->trt_first), static_cast<void *>(c->slot_first), static_cast<void *>(c->slot_used),
        static_cast<void *>(c->slots), static_cast<void *>(c->pair_flow), static_cast<void *>(c->from_source),
        static_cast<void *>(c->trt_balance), static_cast<void *>(c->ctl_balance), static_cast<void *>(c->ctl_sink),
        static_cast<void *>(c->level), static_cast<void *>(c->queue), static_cast<void *>(c->path_node),
        static_cast<void *>(c->next_arc), static_cast<void *>(c->path_arc)}) {
    qrn_flow_give(run, b);
  }
  *c = qrn_capacity{};
}

int64_t qrn_capacity_most(qrn_capacity *c) {
  int64_t controls = 0;
  for (int32_t k = 0; k < c->net->n_c; ++k) controls += c->net->ctl_has[k] != 0;
  return max_flow(*c, controls, 0);
}

bool qrn_capacity_carries(qrn_capacity *c, int64_t n) {
  int64_t sources = 0;
  for (int32_t i = 0; i < c->net->n_t; ++i) sources += c->net->trt_has[i] != 0;
  const int64_t supply = sources * c->supply;
  if (n < 0 || n > supply) return false;
  return max_flow(*c, n, supply - n) == supply;
}

}  // extern "C"
