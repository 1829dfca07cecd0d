// Display names of parsed effects, such as a*b(c d=v), shortened to the statement's name limit
// by cutting the widest names first, one character at a time.
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/services.h"
#include "base/text.h"
#include "host/failure.h"
#include "levels/effintern.h"

namespace {

constexpr int32_t kMostPieces = 16;
constexpr char kLongName[] = "LONGNAME EFFECT";

enum piece_kind { plain_piece, nested_piece, pair_name, pair_value };

// The text is borrowed from name tables, descriptors or the effect's own values. Shortening
// changes only width and later bytes, never the text.
struct piece {
  const char *text;
  int32_t bytes;
  int32_t width;  // in characters of the session encoding
  piece_kind kind;
};

// Measures and cuts by characters of the session encoding; by bytes when the session offers
// no measuring service.
struct measure {
  qvmeasure *m = nullptr;
  measure() {
    qvencoding *enc = qrn_kernel != nullptr ? qrn_kernel->encoding : nullptr;
    if (enc != nullptr && enc->measurer != nullptr) m = enc->measurer(enc);
  }
  // Gives the measurer back on every way out of zeffname, its early returns included.
  ~measure() {
    if (m != nullptr && m->release != nullptr) m->release(m);
  }
  int32_t width(const char *text, int32_t bytes) const { return m != nullptr ? m->width(m, text, bytes) : bytes; }
  int32_t cut(const char *text, int32_t bytes, int32_t chars) const {
    return m != nullptr ? m->cut(m, text, bytes, chars) : (chars < bytes ? chars : bytes);
  }
};

// The text is copied, so it may be a literal or a scratch block. The NUL is added for readers of C
// strings and is not counted in namelen.
void set_name(zeffspec *e, const char *text, int32_t len) {
  zeffnamebuf(e, len + 1);
  std::memcpy(e->name, text, static_cast<size_t>(len));
  e->name[len] = '\0';
  e->namelen = len;
}

void long_name(zeffspec *e, int32_t pieces) {
  qvmsg(qvcat_effects, msg_effect_name_too_long, pieces);
  // The 16 bytes hold exactly the 15 characters of the text and its NUL. The block replaces any
  // earlier name buffer, even a larger one, so namecap is set to match.
  char *block = static_cast<char *>(zpoolalloc(zeffpool(), 16));
  if (block == nullptr) qvfail(qvrc_nomem, 0);
  std::memcpy(block, kLongName, sizeof kLongName);
  e->name = block;
  e->namelen = sizeof kLongName - 1;
  e->namecap = 16;
}

void variable_name(int32_t slot, int32_t entry, const char **text, int32_t *bytes) {
  const qvvardesc *desc = zeffdesc(zeffslotvar(slot, entry));
  *text = desc != nullptr ? desc->name : "";
  *bytes = desc != nullptr ? desc->namelen : 0;
}

// The name of a CLASS-side entry: an EFFECT name, a new name, a response, a factor or a CLASS
// variable.
void class_name(const zeffparse *ep, const zeffspec *e, int32_t entry, const char **text, int32_t *bytes) {
  const qvstmtslot *responses = zeffslot(zeffctl()->current, zeff_slot_responses);
  // EFFECT names must be tested first, since their numbers lie below zeff_newbase as well: entry
  // -10000002 gives ceftab[2], while entry -5 gives newtab[3].
  if (entry <= zeff_cefbase) {
    *text = ep->ceftab[zeff_cefbase - entry];
    *bytes = zstrlen(*text);
  } else if (entry <= zeff_newbase) {
    *text = ep->newtab[zeff_newbase - entry];
    *bytes = zstrlen(*text);
  } else if (e->kind == zeff_respctx && responses != nullptr && responses->n.count > 0) {
    zeffnameat(responses->data, entry, text, bytes);
  } else if (ep->factorslot != 0) {
    const qvstmtslot *f = zeffslot(zeffctl()->first, ep->factorslot);
    if (f != nullptr) zeffnameat(f->data, entry, text, bytes);
  } else {
    variable_name(2, entry, text, bytes);
  }
}

void cont_name(const zeffparse *ep, int32_t entry, const char **text, int32_t *bytes) {
  if (entry <= zeff_newbase) {
    *text = ep->newtab[zeff_newbase - entry];
    *bytes = zstrlen(*text);
  } else {
    variable_name(1, entry, text, bytes);
  }
}

// Cuts the widest pieces by one character at a time, values never, until the name fits.
int32_t shorten(piece *p, int32_t n, int32_t total, int32_t limit) {
  // Each round takes one character off the pieces that share the greatest width, from the left,
  // and stops as soon as the name fits. Widths 8 and 5 with a limit of 10 start at a total of 14:
  // the 8 goes down to 5 (total 11), then the first piece alone drops to 4.
  while (total > limit) {
    int32_t widest = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (p[i].kind != pair_value && p[i].width > widest) widest = p[i].width;
    }
    // No piece is cut below one character, so the total may still be over the limit on return;
    // zeffname then uses the long-name text.
    if (widest <= 1) break;
    const int32_t m = widest - 1;
    for (int32_t i = 0; i < n && total > limit; ++i) {
      if (p[i].kind != pair_value && p[i].width > m) {
        p[i].width = m;
        total -= 1;
      }
    }
  }
  return total;
}

}  // namespace

extern "C" {

int32_t zeffcut(const char *text, int32_t bytes, int32_t chars) {
  const measure measure;
  const int32_t n = measure.cut(text, bytes, chars);
  // A measured result outside 0 to bytes is replaced by a count of one byte per character, capped
  // at bytes.
  return n >= 0 && n <= bytes ? n : (chars < bytes ? chars : bytes);
}

void zeffname(zeffspec *effect) {
  const zeffparse *ep = zeffstate();
  // A nested-by-value entry counts twice, once for its name and once for its value.
  const int32_t npieces = effect->ncont + effect->ncross + effect->nnest + 2 * effect->nnestv;
  if (npieces > kMostPieces) {
    long_name(effect, npieces);
    return;
  }
  if (effect->kind == zeff_allparms) {
    set_name(effect, "ALL_PARM", 8);
    return;
  }

  // One place more than the limit just checked, for the _RESPONSE_ piece, which npieces leaves
  // out.
  piece p[kMostPieces + 1];
  int32_t n = 0;
  for (int32_t i = 0; i < effect->ncont; ++i, ++n) {
    cont_name(ep, effect->cont[i], &p[n].text, &p[n].bytes);
    p[n].kind = plain_piece;
  }
  for (int32_t i = 0; i < effect->ncross; ++i, ++n) {
    class_name(ep, effect, effect->cross[i], &p[n].text, &p[n].bytes);
    p[n].kind = plain_piece;
  }
  const int32_t outer = n;
  if (effect->kind == zeff_response) p[n++] = {"_RESPONSE_", 10, 0, plain_piece};
  for (int32_t i = 0; i < effect->nnest; ++i, ++n) {
    class_name(ep, effect, effect->nest[i], &p[n].text, &p[n].bytes);
    p[n].kind = nested_piece;
  }
  for (int32_t i = 0; i < effect->nnestv; ++i) {
    class_name(ep, effect, effect->nestv[i], &p[n].text, &p[n].bytes);
    p[n++].kind = pair_name;
    const char *value = effect->values[i].text;
    p[n++] = {value, static_cast<int32_t>(zlenblank(value, 16)), 0, pair_value};
  }

  const measure measure;
  int32_t total = 0;
  for (int32_t i = 0; i < n; ++i) {
    p[i].width = measure.width(p[i].text, p[i].bytes);
    if (p[i].width < 0) return;  // a failed measurement leaves the effect unnamed
    total += p[i].width + 1;     // a name=value pair: both widths and two characters
  }
  const bool nested = effect->nnest + effect->nnestv > 0;
  // Every piece was counted with one separator. For a*b that makes 4, less the last star 3. For
  // a*b(c d=v) all 10 are used, as the closing parenthesis takes the place of the last separator.
  if (!nested && outer > 0) total -= 1;

  total = shorten(p, n, total, ep->namelimit);
  if (total > ep->namelimit) {
    long_name(effect, npieces);
    return;
  }
  // An effect with no variables has no pieces and so a total of 0.
  if (total == 0) {
    set_name(effect, "Intercept", 9);
    return;
  }

  // Counted in bytes, unlike the total: each piece writes its text and one separator, and the
  // nested part adds an opening parenthesis.
  int32_t room = 2;
  for (int32_t i = 0; i < n; ++i) {
    // Turns the shortened width in characters back into bytes, the unit the copying below works
    // in.
    p[i].bytes = measure.cut(p[i].text, p[i].bytes, p[i].width);
    room += p[i].bytes + 2;
  }
  char *out = static_cast<char *>(zpoolalloc(zeffpool(), room));
  if (out == nullptr) qvfail(qvrc_nomem, 0);
  int32_t len = 0;
  auto put = [&](const char *text, int32_t bytes) {
    std::memcpy(out + len, text, static_cast<size_t>(bytes));
    len += bytes;
  };
  bool opened = false;
  // Each piece is written with its separator behind it, and the next piece corrects that separator
  // if needed. For a*b(c d=v) the buffer goes from a*b* to a*b(c* and then to a*b(c d=v with a
  // blank at the end.
  for (int32_t i = 0; i < n; ++i) {
    if (p[i].kind != plain_piece && !opened) {
      // The star before the nested part opens it.
      if (len > 0 && out[len - 1] == '*') len -= 1;
      put("(", 1);
      opened = true;
    }
    switch (p[i].kind) {
      case plain_piece:
      case nested_piece:
        put(p[i].text, p[i].bytes);
        put("*", 1);
        break;
      case pair_name:
        // The star after a nested variable becomes the blank before a pair. Right after the
        // opening parenthesis, or after another pair's blank, there is no star to change.
        if (out[len - 1] == '*') out[len - 1] = ' ';
        put(p[i].text, p[i].bytes);
        put("=", 1);
        break;
      case pair_value:
        put(p[i].text, p[i].bytes);
        put(" ", 1);
        break;
    }
  }
  if (opened) {
    // The last separator, a star or a blank, is overwritten, so the length stays the same.
    out[len - 1] = ')';
  } else {
    len -= 1;  // the last star
  }
  set_name(effect, out, len);
  // The scratch block can go back now, since set_name has copied the text into the effect's own
  // buffer.
  zpoolfree(zeffpool(), out);
}

}  // extern "C"
