// Adding a member to a parsed effect in canonical order, so that equal effects have equal
// lists: entries <= -2 first in descending order, then entries >= -1 ascending.
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "host/failure.h"
#include "levels/effintern.h"

namespace {

struct member_list {
  int32_t *count;
  int32_t *cap;
  int32_t **data;
};

member_list list_of(zeffspec *e, int32_t role) {
  switch (role) {
    case zrole_cont:
    case zrole_new: return {&e->ncont, &e->capcont, &e->cont};
    case zrole_class:
    case zrole_effect: return {&e->ncross, &e->capcross, &e->cross};
    case zrole_nest: return {&e->nnest, &e->capnest, &e->nest};
    case zrole_nestv: return {&e->nnestv, &e->capnestv, &e->nestv};
    default: return {nullptr, nullptr, nullptr};
  }
}

// The value entries grow with the nested-by-value list, and always keep room for every
// member of it.
void make_value_room(zeffspec *e) {
  if (e->nvalues < e->capvalues) return;
  int32_t cap = e->capvalues == 0 ? 5 : e->capvalues * 2;
  if (cap <= e->nvalues) cap = e->nvalues + 1;
  e->values = static_cast<zeffvalue *>(zeffgrow(e->values, e->capvalues, cap, sizeof(zeffvalue)));
  e->capvalues = cap;
}

bool goes_before(int32_t a, int32_t d) { return (d >= -1 && a < d) || (d <= -2 && a <= -2 && a > d); }

void set_value(zeffvalue *v, const char *value) {
  std::memset(v, 0, sizeof *v);
  if (value != nullptr) {
    std::memcpy(v->text, value, sizeof v->text);
  } else {
    std::memset(v->text, ' ', sizeof v->text);
  }
}

}  // namespace

extern "C" {

void zeffaddvar(int32_t entry, zeffspec *effect, int32_t role, const char *value) {
  member_list list = list_of(effect, role);
  if (list.count == nullptr) return;
  const bool byvalue = role == zrole_nestv;
  const int32_t n = *list.count + 1;
  if (n > *list.cap) {
    const int32_t cap = *list.cap == 0 ? 10 : *list.cap * 2;
    *list.data = static_cast<int32_t *>(zeffgrow(*list.data, *list.cap, cap, sizeof(int32_t)));
    *list.cap = cap;
  }
  if (byvalue) make_value_room(effect);
  int32_t *members = *list.data;

  int32_t at = n - 1;
  for (int32_t i = 0; i < n - 1; ++i) {
    const int32_t d = members[i];
    if (entry == d) {
      const bool single = role == zrole_class || role == zrole_nest || role == zrole_nestv;
      if (single && entry > zeff_cefbase) {
        // Already a member: a CLASS variable counts once; a second, different value of a
        // nested-by-value variable makes the effect conflict.
        if (byvalue && value != nullptr &&
            std::memcmp(effect->values[i].text, value, sizeof effect->values[i].text) != 0) {
          zeffparse *ep = zeffstate();
          if (ep != nullptr && ep->action == 3) {
            qvmsg(qvcat_effects, msg_effect_nested_two_values);
            zeffstatus(qvrc_stmtfail);
          } else {
            effect->mark = -1;
          }
        }
        return;
      }
      continue;  // x*x keeps both: the new entry goes after the equal ones
    }
    if (goes_before(entry, d)) {
      at = i;
      break;
    }
  }

  std::memmove(members + at + 1, members + at, sizeof(int32_t) * (n - 1 - at));
  members[at] = entry;
  *list.count = n;
  if (byvalue) {
    std::memmove(effect->values + at + 1, effect->values + at, sizeof(zeffvalue) * (effect->nvalues - at));
    set_value(&effect->values[at], value);
    effect->nvalues += 1;
  }
}

}  // extern "C"
