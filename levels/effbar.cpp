// Bar expansion: the terms of an item are crossed with each other in the order written, so
// that a|b|c gives a, b, a*b, c, a*c, b*c, a*b*c, and every crossing joins the step's chain.
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "host/failure.h"
#include "levels/effintern.h"

namespace {

// A private list of effects with its own look-up state.
struct bar_list {
  zeffspec *head = nullptr;
  zeffspec **tail = &head;
  void *index = nullptr;
  double count = 0;
};

int32_t *copy_ints(const int32_t *from, int32_t n, int32_t *cap) {
  *cap = n;
  if (n == 0) return nullptr;
  int32_t *to = static_cast<int32_t *>(zpoolalloc(zeffpool(), n * int64_t{4}));
  if (to == nullptr) qvfail(qvrc_nomem, 0);
  std::memcpy(to, from, sizeof(int32_t) * n);
  return to;
}

// C crossed with T: copies of C's lists, values and kind, with T's members added in order.
zeffspec *cross(const zeffspec *c, const zeffspec *t) {
  zeffspec *x = zeffnew(1);
  x->ncont = c->ncont;
  x->cont = copy_ints(c->cont, c->ncont, &x->capcont);
  x->ncross = c->ncross;
  x->cross = copy_ints(c->cross, c->ncross, &x->capcross);
  x->nnest = c->nnest;
  x->nest = copy_ints(c->nest, c->nnest, &x->capnest);
  x->nnestv = c->nnestv;
  x->nestv = copy_ints(c->nestv, c->nnestv, &x->capnestv);
  if (c->nvalues > 0) {
    x->values = static_cast<zeffvalue *>(zpoolalloc(zeffpool(), c->nvalues * int64_t{24}));
    if (x->values == nullptr) qvfail(qvrc_nomem, 0);
    std::memcpy(x->values, c->values, sizeof(zeffvalue) * c->nvalues);
  }
  x->nvalues = x->capvalues = c->nvalues;
  x->kind = c->kind;
  x->mark = c->mark;
  for (int32_t i = 0; i < t->ncont; ++i) zeffaddvar(t->cont[i], x, zrole_cont, nullptr);
  for (int32_t i = 0; i < t->ncross; ++i) zeffaddvar(t->cross[i], x, zrole_class, nullptr);
  for (int32_t i = 0; i < t->nnest; ++i) zeffaddvar(t->nest[i], x, zrole_nest, nullptr);
  for (int32_t i = 0; i < t->nnestv; ++i) {
    zeffaddvar(t->nestv[i], x, zrole_nestv, t->values[i].text);
  }
  return x;
}

// A variable both crossed and nested, or nested with two values, makes no effect.
bool discarded(const zeffspec *x) {
  if (x->mark < 0) return true;
  for (int32_t i = 0; i < x->ncross; ++i) {
    if (zfwfind(x->nest, x->nnest, &x->cross[i], 4) < x->nnest) return true;
  }
  return false;
}

// The most effects k terms can make with crossings of up to `order` of them (all k when
// order is 0): the sum of the binomial counts, stopping once it passes `limit`. Exact while
// it stays below 2^53.
double most_effects(int32_t k, int32_t order, double limit) {
  const int32_t top = order > 0 && order < k ? order : k;
  double total = 0, choose = 1;
  for (int32_t i = 1; i <= top && total <= limit; ++i) {
    choose = choose * (k - i + 1) / i;
    total += choose;
  }
  return total;
}

int32_t add_to_list(bar_list *list, zeffspec **effect) {
  zeffspec *found = nullptr;
  return ADDEFF(effect, &list->head, &list->tail, &found, &list->index, &list->count, 0);
}

}  // namespace

extern "C" {

int32_t AddBarEffects(void) {
  zparsectl *ctl = zeffctl();
  zeffparse *ep = zeffstate();
  if (ep->termhead == nullptr) {
    qvbug("AddBarEffects: barhead is null");
    zeffstatus(qvrc_stmtfail);
    return -1;
  }
  const bool sem = zeffsem();

  // A bar that would make more effects than a statement may have is refused before any is made.
  int32_t terms = 0;
  for (const zeffspec *t = ep->termhead; t != nullptr; t = t->next) ++terms;
  const double made = most_effects(terms, ep->maxorder, 9.0e15);
  if (made > zeff_statement_limit) {
    qvmsg(qvcat_effects, msg_effect_bar_too_many, terms, made, zeff_statement_limit);
    qvfail(qvrc_optfail, 0);
  }

  bar_list list;
  zeffspec *term = ep->termhead;
  while (term != nullptr) {
    zeffspec *next_term = term->next;
    zeffspec *last_before = list.head == nullptr ? nullptr : reinterpret_cast<zeffspec *>(list.tail);  // next is first
    zeffspec *t = term;
    const int32_t added = add_to_list(&list, &t);
    if (added < 0) return -1;
    for (zeffspec *c = list.head; last_before != nullptr && c != nullptr; c = c->next) {
      zeffspec *x = cross(c, term);
      if (discarded(x)) {
        if (sem) {
          qvlogtext("CrossEffects: discarded effect", -1, 0);
          qvlogeol();
          qvlogeol();
          zeffdump(x);
        }
        zefffree(nullptr, x);
      } else {
        if (term->kind == zeff_response || term->kind == zeff_respctx) x->kind = term->kind;
        const int32_t r = add_to_list(&list, &x);
        if (r < 0) return -1;
        if (r == 0) zefffree(nullptr, x);
      }
      if (c == last_before) break;
    }
    if (added == 0) zefffree(nullptr, term);
    term = next_term;
  }
  ep->termhead = nullptr;
  ep->termtail = &ep->termhead;

  for (zeffspec *e = list.head; e != nullptr;) {
    zeffspec *next = e->next;
    zeffspec *effect = e;
    const int32_t r =
        ADDEFF(&effect, &ep->chainhead, &ep->chaintail, &ep->cur, &ep->chainindex, &ep->chaincount, ep->stmtmode);
    if (r < 0) return -1;
    if (r == 1) {
      zeffname(ep->cur);
    } else {
      if (ep->cur != nullptr && ep->cur->kind == zeff_respctx) zeffname(ep->cur);
      zefffree(nullptr, e);
    }
    // Beyond the order limit nothing was settled on: nothing joins the statement's vector.
    if (ep->cur != nullptr) zeffstmtput(ctl->current, ctl->effslot, ep->cur, r == 1);
    if (ctl->errors != 0) return -1;
    if (sem && ep->cur != nullptr) {
      qvlogtext(ep->cur->name, ep->cur->name != nullptr ? ep->cur->namelen : 0, 50);
      qvlogeol();
    }
    e = next;
  }
  return 0;
}

}  // extern "C"
