// Access of the effect parser to the step: the control block, statement nodes and slots,
// variable descriptors, name lists and tokens.
#include <cstring>

#include "base/globals.h"
#include "base/namelist.h"
#include "base/services.h"
#include "base/text.h"
#include "host/failure.h"
#include "levels/effintern.h"

extern "C" {

// Follows the chain from host to task to parse and returns null at the first missing link, so it
// may be called with no parse running.
zparsectl *zeffctl(void) {
  qvtask *task = qrn_host != nullptr ? qrn_host->task : nullptr;
  if (task == nullptr || task->parse == nullptr) return nullptr;
  return task->parse->ctl;
}

zeffparse *zeffstate(void) {
  zparsectl *ctl = zeffctl();
  return ctl != nullptr ? static_cast<zeffparse *>(ctl->effstate) : nullptr;
}

// A later code replaces an earlier one. Any nonzero value stops further effect actions.
void zeffstatus(int32_t code) {
  zparsectl *ctl = zeffctl();
  if (ctl != nullptr) ctl->errors = static_cast<int16_t>(code);
}

int32_t zeffsem(void) {
  zparsectl *ctl = zeffctl();
  return ctl != nullptr && ctl->sem != 0;
}

// Returns null for a missing statement, missing slots or a number out of range, so callers test
// one result.
qvstmtslot *zeffslot(qvstmt *stmt, int32_t n) {
  if (stmt == nullptr || stmt->slots == nullptr || n < 0 || n > stmt->nslots) return nullptr;
  return &stmt->slots[n];
}

// The name field has a fixed width, so its length is found by leaving off trailing blanks.
int32_t zeffstmtnamelen(const qvstmt *stmt) {
  return stmt == nullptr ? 0 : static_cast<int32_t>(zlenblank(stmt->name, sizeof stmt->name));
}

// With prefix set, anything may follow the word. Without it the rest of the field must be blanks
// or nulls, so "MODEL" accepts "MODEL  " but not "MODELS".
int32_t zeffstmtis(const qvstmt *stmt, const char *word, int32_t prefix) {
  if (stmt == nullptr) return 0;
  const size_t n = std::strlen(word);
  if (n > sizeof stmt->name || std::memcmp(stmt->name, word, n) != 0) return 0;
  if (prefix) return 1;
  for (size_t i = n; i < sizeof stmt->name; ++i) {
    if (stmt->name[i] != ' ' && stmt->name[i] != '\0') return 0;
  }
  return 1;
}

// Data set variables are numbered from 1. Zero and the negative numbers of new names and effects
// therefore have no descriptor. A varinfo routine in the state takes precedence over the data set.
qvvardesc *zeffdesc(int32_t varnum) {
  zparsectl *ctl = zeffctl();
  zeffparse *ep = zeffstate();
  if (ctl == nullptr || varnum < 1) return nullptr;
  if (ep != nullptr && ep->varinfo != nullptr) return ep->varinfo(ctl->dataset, varnum);
  if (ctl->dataset == nullptr) return nullptr;
  qvvardesc *desc = nullptr;
  if (qvvarinfo(ctl->dataset, varnum, &desc) != 0) return nullptr;
  return desc;
}

// Returns 0 for an entry outside the slot; zeffdesc answers that number with null.
int32_t zeffslotvar(int32_t slot, int32_t entry) {
  zparsectl *ctl = zeffctl();
  qvstmtslot *s = zeffslot(ctl != nullptr ? ctl->first : nullptr, slot);
  if (s == nullptr || entry < 0 || entry >= s->n.count || s->data == nullptr) return 0;
  return static_cast<const int32_t *>(s->data)[entry];
}

int32_t zeffnameat(const void *list, int32_t i, const char **text, int32_t *length) {
  return znlget(static_cast<const qvnamechunk *>(list), i, text, length);
}

// Matches as typed or without trailing blanks and returns the first index that fits, or -1. A
// failing zeffnameat ends the search, even before count is reached.
int32_t zeffnameindex(const void *list, int32_t count, const char *name, int32_t length) {
  const int32_t trimmed = static_cast<int32_t>(zlenblank(name, static_cast<uint64_t>(length)));
  for (int32_t i = 0; i < count; ++i) {
    const char *text = nullptr;
    int32_t len = 0;
    if (zeffnameat(list, i, &text, &len) != 0) break;
    if (len == length && zcollcmp(text, len, name, length, nullptr) == 0) return i;
    const int32_t t = static_cast<int32_t>(zlenblank(text, static_cast<uint64_t>(len)));
    if (t == trimmed && zcollcmp(text, t, name, trimmed, nullptr) == 0) return i;
  }
  return -1;
}

int32_t zefftokis(const qvtoken *token, char c) {
  return token != nullptr && token->length == 1 && token->text != nullptr && token->text[0] == c;
}

// Copies the text as well as the record, so the copy does not depend on the token's own text. The
// original address is kept for zefftoksame.
zefftokcopy *zefftokkeep(const qvtoken *token) {
  if (token == nullptr) return nullptr;
  zefftokcopy *copy = static_cast<zefftokcopy *>(zpoolalloc(zeffpool(), sizeof(zefftokcopy)));
  char *text = static_cast<char *>(zpoolalloc(zeffpool(), token->length + 1));
  if (copy == nullptr || text == nullptr) qvfail(qvrc_nomem, 0);
  // An empty token may come without text, so nothing is copied then.
  if (token->length > 0) std::memcpy(text, token->text, token->length);
  copy->token = *token;
  copy->token.text = text;
  copy->at = token;
  copy->text = text;
  return copy;
}

// The host may hand out its token records afresh; the position in the step's token stream
// tells.
int32_t zefftoksame(const qvtoken *token, const zefftokcopy *copy) {
  if (token == nullptr || copy == nullptr) return 0;
  return token == copy->at || token->index == copy->token.index;
}

// Strips the quotes and the trailing N of a name literal: 'abc'N has length 6 and becomes abc with
// length 3. Other text is left as it is.
void zeffunquote(const char **text, int32_t *length) {
  const char *t = *text;
  const int32_t n = *length;
  if (n > 2 && (t[0] == '"' || t[0] == '\'') && t[n - 2] == t[0] && (t[n - 1] == 'N' || t[n - 1] == 'n')) {
    *text = t + 1;
    *length = n - 3;
  }
}

}  // extern "C"
