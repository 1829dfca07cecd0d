// The end of an item of an effect list: bars are crossed, a variable list (a range, a prefix,
// all numeric or all character variables) becomes one effect per variable, and the variables
// registered as continuous are checked for character ones.
#include "base/globals.h"
#include "base/messages.h"
#include "base/services.h"
#include "host/failure.h"
#include "levels/effactions.h"
#include "levels/effintern.h"
#include "levels/efftrees.h"

namespace {

struct range_ends {
  const char *name1 = nullptr, *name2 = nullptr;
  int32_t len1 = 0, len2 = 0;
};

void empty_terms(zeffparse *ep) {
  ep->termhead = nullptr;
  ep->termtail = &ep->termhead;
}

// Takes the two end terms of a range off the term list; 0 after a failure.
int32_t take_range_ends(zeffparse *ep, range_ends *ends) {
  zeffspec *first = ep->termhead;
  zeffspec *second = first != nullptr ? first->next : nullptr;
  if (second == nullptr) {
    qvbug("effect parser: a variable range without its two ends");
    zeffstatus(qvrc_stmtfail);
    return 0;
  }
  zeffspec *terms[2] = {first, second};
  const char **names[2] = {&ends->name1, &ends->name2};
  int32_t *lens[2] = {&ends->len1, &ends->len2};
  int32_t roles[2], varnums[2], entries[2];
  for (int32_t k = 0; k < 2; ++k) {
    roles[k] = zeffsinglevar(terms[k], names[k], lens[k], &varnums[k], &entries[k]);
    if (roles[k] == zrole_none) return 0;
  }
  // The ends were registered while they were read; the expansion registers them again in
  // order. Both are known before either registration is withdrawn, since withdrawing the
  // first also drops the second's.
  for (int32_t k = 0; k < 2; ++k) {
    if (roles[k] == ep->defslot) zeffvarused(terms[k], entries[k], varnums[k]);
  }
  zefffree(nullptr, first);
  zefffree(nullptr, second);
  empty_terms(ep);
  return 1;
}

// Numbers of the names of a list the host generated without a data set.
int32_t resolve_generated(const qvstmtslot *list, int32_t **numbers) {
  const int32_t count = list->n.count > 0 ? list->n.count : 0;
  *numbers = static_cast<int32_t *>(zpoolalloc(zeffpool(), (count + 1) * int64_t{4}));
  if (*numbers == nullptr) qvfail(qvrc_nomem, 0);
  for (int32_t i = 0; i < count; ++i) {
    const char *name = nullptr;
    int32_t len = 0, iseffect = 0;
    if (zeffnameat(list->data, i, &name, &len) != 0) return i;
    (*numbers)[i] = zeffvarnum(nullptr, name, len, &iseffect);
    if (zeffctl()->errors != 0) return -1;
  }
  return count;
}

// The variable numbers of list form f; the count, or -1 after a failure.
int32_t list_numbers(zeffparse *ep, int32_t form, const range_ends &ends, int32_t **numbers) {
  zparsectl *ctl = zeffctl();
  qvstmtslot list{};
  *numbers = nullptr;
  if (ep->factorslot != 0 || (ep->newnames && form == zform_numbered)) {
    if (form == zform_numbered) {
      qvvarlist(nullptr, &list, 7, 0, ends.name1, ends.len1, ends.name2, ends.len2, 2);
      return resolve_generated(&list, numbers);
    }
    if (form != zform_positional || ep->factorslot == 0) return 0;
    int32_t iseffect = 0;
    const int32_t first = zeffvarnum(nullptr, ends.name1, ends.len1, &iseffect);
    const int32_t last = zeffvarnum(nullptr, ends.name2, ends.len2, &iseffect);
    if (ctl->errors != 0) return -1;
    if (first > last) {
      qvmsg(qvcat_effects, msg_effect_range_reversed);
      zeffstatus(qvrc_stmtfail);
      return -1;
    }
    *numbers = static_cast<int32_t *>(zpoolalloc(zeffpool(), (last - first + 1) * int64_t{4}));
    if (*numbers == nullptr) qvfail(qvrc_nomem, 0);
    for (int32_t i = first; i <= last; ++i) (*numbers)[i - first] = i;
    return last - first + 1;
  }
  if (ctl->dataset == nullptr) {
    qvmsg(qvcat_effects, msg_effect_list_needs_data);
    zeffstatus(qvrc_optfail);
    return -1;
  }
  const int32_t status = qvvarlist(ctl->dataset, &list, 3, 0, ends.name1, ends.len1, ends.name2, ends.len2, form + 1);
  qvvarlistmsg(ctl, ctl->dataset, 0, ends.name1, ends.len1, ends.name2, ends.len2, &list, 0, form + 1, status);
  if (ctl->errors != 0) return -1;
  if (status != 0) {
    // The host reported why the list could not be expanded.
    zeffstatus(qvrc_stmtfail);
    return -1;
  }
  *numbers = static_cast<int32_t *>(list.data);
  return list.data != nullptr ? list.n.count : 0;
}

// One effect per variable of a list form. 0 after a failure.
int32_t expand_list(zeffparse *ep, int32_t form) {
  range_ends ends;
  if (form == zform_prefix) {
    if (ep->prefixtok == nullptr) {
      qvmsg(qvcat_effects, msg_effect_colon_list_combined);
      zeffstatus(qvrc_stmtfail);
      return 0;
    }
    ends.name1 = ep->prefixtok->text;
    ends.len1 = ep->prefixtok->token.length;
    zeffunquote(&ends.name1, &ends.len1);
    ep->prefixtok = nullptr;
  } else if (form <= zform_charrange && take_range_ends(ep, &ends) == 0) {
    return 0;
  }

  int32_t *numbers = nullptr;
  const int32_t count = list_numbers(ep, form, ends, &numbers);
  if (count < 0) return 0;

  for (int32_t i = 0; i < count; ++i) {
    const int32_t varnum = numbers[i];
    zeffspec *effect = zeffnew(form == zform_prefix);
    ep->cur = effect;
    int32_t entry = 0;
    const int32_t role = zeffvarrole(varnum, ep->defslot, &entry, 0);
    zeffaddvar(entry, effect, role, nullptr);
    if (form == zform_prefix) {
      empty_terms(ep);
      zeffappend(&ep->termtail, effect);
      for (int32_t &f : ep->listforms) f = 0;
      ep->maxorder = 0;
      if (AddBarEffects() < 0) return 0;
    } else {
      const int32_t r = zeffaddsingle(effect, varnum);
      if (r < 0) return 0;
      if (r == 0) zefffree(nullptr, effect);
    }
  }
  empty_terms(ep);
  return 1;
}

// A variable registered as continuous must be numeric: the item's registrations are dropped.
void check_character(zeffparse *ep) {
  if (ep->defslot != qrn_slot_continuous) return;
  qvstmtslot *s = zeffslot(zeffctl()->first, qrn_slot_continuous);
  if (s == nullptr || s->data == nullptr) return;
  const int32_t *numbers = static_cast<const int32_t *>(s->data);
  for (int32_t i = ep->regstart; i < s->n.count; ++i) {
    const qvvardesc *desc = zeffdesc(numbers[i]);
    if (desc == nullptr || desc->type != qvvar_char) continue;
    qvmsg(qvcat_effects, msg_effect_character_continuous, static_cast<int32_t>(desc->namelen), desc->name);
    if (ep->treesactive) zefftree_slotdrop(ep, qrn_slot_continuous, ep->regstart);
    s->n.count = ep->regstart;
    zeffstatus(qvrc_stmtfail);
    return;
  }
}

}  // namespace

void zeffact_item(zeffparse *ep) {
  const int32_t bars = ep->listforms[zform_bar];
  int32_t forms = 0;
  int32_t form = -1;
  for (int32_t f = 0; f < zform_count; ++f) {
    forms += ep->listforms[f];
    if (ep->listforms[f] != 0) form = f;
  }
  int32_t ok = 1;
  if (forms == bars) {
    ok = AddBarEffects() >= 0;
  } else if (forms != 1) {
    qvmsg(qvcat_effects, msg_effect_mixed_lists);
    zeffstatus(qvrc_stmtfail);
    ok = 0;
  } else {
    ok = expand_list(ep, form);
  }
  // Whatever the settled effect was, the next item starts without one.
  ep->cur = nullptr;
  if (ok) check_character(ep);
}
