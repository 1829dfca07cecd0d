// Names of polynomial terms: x, y, x^2, x*y, y^2 (or x*x with repeated names), each factor
// with the optional prefix of standardised values.
#include <cstdio>
#include <cstring>

#include "design/constructed/cefentries.h"
#include "design/constructed/cefopt.h"

namespace {

// Has to agree with the %d in zpoltrm, since buffers are sized from this count: 9 gives 1 and 12
// gives 2.
int32_t digits(int32_t r) {
  int32_t n = 1;
  while (r >= 10) {
    r /= 10;
    ++n;
  }
  return n;
}

const qvvardesc *var_desc(const zdesinfo *d, int32_t v) { return d->vars[v].desc; }

// Length of the run of equal entries starting at i.
int32_t run_at(const int32_t *vars, int32_t count, int32_t i) {
  // The run is at least 1, so loops that step by it always move on. Only neighbours are compared,
  // so equal factors must stand together.
  int32_t r = 1;
  while (i + r < count && vars[i + r] == vars[i]) ++r;
  return r;
}

// Returns the position after the copied text and writes no terminator.
char *put(char *out, const char *text, int32_t len) {
  if (len > 0) std::memcpy(out, text, static_cast<size_t>(len));
  return out + len;
}

char *copy_name(const char *name, int32_t len) {
  // The extra byte is for the terminator, which is not written here. The code counts on zcefalloc
  // giving zeroed memory.
  char *b = static_cast<char *>(zcefalloc(len + 1));
  put(b, name, len);
  return b;
}

}  // namespace

extern "C" {

// Each factor is counted with a separator after it, and the last one is taken off at the end. For
// x, x, y with "^" and "*" the sum is 4 + 2 - 1 = 5, the length of x^2*y.
int32_t zpoltrmlen(const zdesinfo *d, const zcefpoly *p, int32_t count, const int32_t *vars) {
  int32_t total = 0;
  for (int32_t i = 0; i < count;) {
    const int32_t r = run_at(vars, count, i);
    const int32_t factor = p->pprefixlen + var_desc(d, vars[i])->namelen + p->pseplen;
    if (p->ppowmode == 1) {
      // With repeated names a run of r costs r full factors, so x*x*y also comes to 2 * 2 + 2 - 1
      // = 5.
      total += r * factor;
    } else {
      total += factor;
      if (r > 1) total += p->ppowtextlen + digits(r);
    }
    i += r;
  }
  return total - p->pseplen;
}

// Must write exactly the number of characters zpoltrmlen returns for the same arguments, because
// callers allocate by that length. A change to one needs the same change in the other.
void zpoltrm(zdesinfo *d, const zcefpoly *p, int32_t count, const int32_t *vars, char *out) {
  for (int32_t i = 0; i < count;) {
    const int32_t r = run_at(vars, count, i);
    const qvvardesc *v = var_desc(d, vars[i]);
    if (i > 0) out = put(out, p->psep, p->pseplen);
    if (p->ppowmode == 1) {
      for (int32_t k = 0; k < r; ++k) {
        if (k > 0) out = put(out, p->psep, p->pseplen);
        out = put(out, p->pprefix, p->pprefixlen);
        out = put(out, v->name, v->namelen);
      }
    } else {
      out = put(out, p->pprefix, p->pprefixlen);
      out = put(out, v->name, v->namelen);
      if (r > 1) {
        out = put(out, p->ppowtext, p->ppowtextlen);
        char number[16];
        const int n = std::snprintf(number, sizeof number, "%d", r);
        out = put(out, number, n);
      }
    }
    i += r;
  }
}

// Names a single-term effect by its term, or gives an effect with all terms the statement name
// plus one text per term. An effect that already has its name or texts is left alone.
int32_t zpolnam(zdesinfo *d, zcef *cef, const char *name, int32_t namelen) {
  const zcefpoly *p = cef->poly;
  if (cef->kind != zcef_polynomial || p == nullptr) return 0;
  if (cef->onecef) {
    if (cef->namelen != 0) return 0;
    const int32_t own = zpoltrmlen(d, p, cef->nnum, cef->num);
    // With the statement name in front, "poly" and x^2 give poly_x^2: a lead of 4 + 1 and 3 for
    // the term, so a length of 8.
    const int32_t lead = p->pnameprefix ? namelen + 1 : 0;
    char *b = static_cast<char *>(zcefalloc(lead + own + 1));
    char *at = b;
    if (p->pnameprefix) {
      at = put(at, name, namelen);
      *at++ = '_';
    }
    zpoltrm(d, p, cef->nnum, cef->num, at);
    cef->name = b;
    cef->namelen = lead + own;
    return 0;
  }
  if (cef->levtexts != nullptr) return 0;
  cef->name = copy_name(name, namelen);
  cef->namelen = namelen;
  cef->levlens = static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(p->pnterms) * 4));
  cef->levtexts = static_cast<char **>(zcefalloc(static_cast<int64_t>(p->pnterms) * 8));
  // One scratch array serves every term, sized for the highest degree.
  int32_t *factors = static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(p->pdegree) * 4));
  const int32_t *term = p->ptermidx;
  int32_t t = 0;
  for (int32_t deg = 1; deg <= p->pdegree; ++deg) {
    // Terms lie packed in ptermidx with deg entries each, so the pointer moves by the current
    // degree while t counts through all degrees.
    for (int32_t k = 0; k < p->pperdegree[deg - 1]; ++k, ++t, term += deg) {
      // Term entries are positions among the effect's variables, and cef->num turns them into
      // design variable numbers.
      for (int32_t f = 0; f < deg; ++f) factors[f] = cef->num[term[f]];
      const int32_t len = zpoltrmlen(d, p, deg, factors);
      if (len > cef->maxlevlen) cef->maxlevlen = len;
      cef->levlens[t] = len;
      cef->levtexts[t] = static_cast<char *>(zcefalloc(len + 1));
      zpoltrm(d, p, deg, factors, cef->levtexts[t]);
    }
  }
  return 0;
}

}  // extern "C"

extern "C" {

// Lists every term of degree 1 up to pdegree as variable positions. Returns 1 when there are no
// variables, no degree, or more terms than an int32_t can count.
int32_t zpolterms(zcefpoly *p) {
  const int32_t v = p->pnvars, degrees = p->pdegree;
  if (v < 1 || degrees < 1) return 1;
  p->pperdegree = static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(degrees) * 4));
  p->pcumterms = static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(degrees + 1) * 4));
  int64_t entries = 0;
  for (int32_t deg = 1; deg <= degrees; ++deg) {
    // The number of products of deg factors from v variables, order ignored. For v = 2 and deg = 2
    // it is 3: xx, xy and yy.
    const int32_t n = zbinom(v - 1 + deg, deg);
    // The limit is compared by subtraction so that the sum itself cannot overflow.
    if (n == 2147483647 || p->pcumterms[deg - 1] > 2147483647 - n) return 1;
    p->pperdegree[deg - 1] = n;
    // pcumterms[0] is read but not set here, so it relies on zeroed memory. For two variables and
    // degree 2 the array becomes 0, 2, 5.
    p->pcumterms[deg] = p->pcumterms[deg - 1] + n;
    entries += static_cast<int64_t>(n) * deg;
  }
  p->pnterms = p->pcumterms[degrees];
  // Both names point to the same array, so a change through one shows in the other.
  p->pdegend = p->pcumterms;
  p->ptermidx = static_cast<int32_t *>(zcefalloc(entries * 4));
  if (degrees > 1) {
    p->ptermstart = static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(degrees - 1) * v * 4));
  }
  int32_t *out = p->ptermidx;
  for (int32_t i = 0; i < v; ++i) *out++ = i;
  const int32_t *prev = p->ptermidx;  // first term of the degree below
  // Builds degree deg + 1 by putting variable i in front of each term of degree deg that starts
  // with i or later. Every product thus appears once with its factors in rising order, and equal
  // factors stand together as run_at needs. From 0 and 1 come 00, 01 and 11.
  for (int32_t deg = 1; deg < degrees; ++deg) {
    const int32_t *next = out;
    for (int32_t i = 0; i < v; ++i) {
      bool first = true;
      const int32_t *term = prev;
      for (int32_t t = 0; t < p->pperdegree[deg - 1]; ++t, term += deg) {
        // A term that starts with an earlier variable would repeat a product already listed under
        // that variable.
        if (term[0] < i) continue;
        if (first) {
          // Keeps the overall number of the first term of degree deg that starts with i or later.
          // As terms are in rising order, all the following ones of that degree qualify too.
          p->ptermstart[(deg - 1) * v + i] = p->pcumterms[deg - 1] + t;
          first = false;
        }
        *out++ = i;
        for (int32_t f = 0; f < deg; ++f) *out++ = term[f];
      }
    }
    prev = next;
  }
  return 0;
}

}  // extern "C"
