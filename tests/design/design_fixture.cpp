/*
 * Builds a linked set of design records by hand and evaluates single observations against them.
 * The constructor sizes its vectors before storing raw pointers to their elements in the records,
 * so those vectors must not grow afterwards. An observation is then written into the context's
 * level and value arrays, from which the per-effect products and row positions are derived; the
 * design row is computed from that state, so observe comes before row.
 */
#include "tests/design/design_fixture.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "design/lib/levcombo.h"
#include "design/step/desrow.h"
#include "host/missing.h"

namespace design_test {

TestDesign::TestDesign(std::vector<ClassSpec> classes, int32_t nvars, std::vector<EffectSpec> effects, uint8_t flags) {
  const size_t nc = classes.size();
  descs_.resize(nc);
  classes_.resize(nc);
  values_.resize(nc);
  codings_.resize(nc);
  int32_t maxlevels = 1;
  for (size_t i = 0; i < nc; ++i) {
    const ClassSpec &s = classes[i];
    descs_[i].type = s.numeric ? 1 : 2;
    descs_[i].varnum = static_cast<int32_t>(i + 1);
    zclsvar &v = classes_[i];
    v.desc = &descs_[i];
    v.nlevels = s.nlevels;
    v.param = s.param;
    v.ref = s.ref;
    // Each level takes a 16-byte slot with its value in the first 8 bytes, so level 2 starts at
    // byte 32; levels without a given value stay zero.
    values_[i].assign(16 * static_cast<size_t>(s.nlevels), 0);
    for (size_t l = 0; l < s.values.size(); ++l) std::memcpy(values_[i].data() + 16 * l, &s.values[l], 8);
    v.values = values_[i].data();
    codings_[i] = s.coding;
    v.coding = codings_[i].empty() ? nullptr : codings_[i].data();
    maxlevels = std::max(maxlevels, s.nlevels);
  }
  // Level texts at one width, with the byte-ordered copy the look-up halves over.
  texts_.resize(nc);
  levptrs_.resize(nc);
  sortidx_.resize(nc);
  fmtbufs_.resize(nc);
  fmtvals_.resize(nc);
  for (size_t i = 0; i < nc; ++i) {
    const std::vector<std::string> &t = classes[i].texts;
    // Starting at 1 gives a variable without texts a one-byte format buffer rather than an empty
    // one.
    int32_t width = 1;
    for (const std::string &x : t) width = std::max(width, static_cast<int32_t>(x.size()));
    classes_[i].width = width;
    texts_[i].assign(t.size() * static_cast<size_t>(width), ' ');
    // The first half points to the texts in level order, the second half to the same texts in byte
    // order. For texts "b", "a" the sorted indexes are 1, 0, so entries 2 and 3 point to "a" and
    // "b".
    levptrs_[i].resize(2 * t.size());
    for (size_t l = 0; l < t.size(); ++l) {
      std::memcpy(texts_[i].data() + l * static_cast<size_t>(width), t[l].data(), t[l].size());
      levptrs_[i][l] = texts_[i].data() + l * static_cast<size_t>(width);
      sortidx_[i].push_back(static_cast<int32_t>(l));
    }
    // Blank padding lets whole widths be compared: "a" against "ab" is compared as "a " against
    // "ab".
    std::sort(sortidx_[i].begin(), sortidx_[i].end(), [&](int32_t a, int32_t b) {
      return std::memcmp(levptrs_[i][a], levptrs_[i][b], static_cast<size_t>(width)) < 0;
    });
    for (size_t l = 0; l < t.size(); ++l) levptrs_[i][t.size() + l] = levptrs_[i][sortidx_[i][l]];
    if (!t.empty()) {
      classes_[i].levels = levptrs_[i].data();
      classes_[i].levsort = levptrs_[i].data() + t.size();
      classes_[i].levsortidx = sortidx_[i].data();
    }
    fmtbufs_[i].assign(static_cast<size_t>(width), ' ');
    fmtvals_[i] = fmtbufs_[i].data();
  }
  vars_.resize(static_cast<size_t>(nvars));
  vardescs_.resize(static_cast<size_t>(nvars));
  effects_.resize(effects.size());
  members_.resize(effects.size());
  effobs_.resize(effects.size());
  design_.flags = flags;
  design_.nclass = static_cast<int32_t>(nc);
  design_.classes = classes_.data();
  design_.nvars = nvars;
  design_.vars = vars_.data();
  design_.neffects = static_cast<int32_t>(effects.size());
  design_.effects = effects_.data();
  design_.effobs = effobs_.data();
  for (size_t i = 0; i < effects.size(); ++i) {
    const EffectSpec &s = effects[i];
    std::vector<int32_t> &m = members_[i];
    m = s.cont;
    m.insert(m.end(), s.cross.begin(), s.cross.end());
    m.insert(m.end(), s.nest.begin(), s.nest.end());
    // Must precede the data() calls below, since growing the list can move it. For A*B(C) the
    // three members are followed by four zeros.
    m.resize(m.size() + s.cross.size() + s.nest.size() + 1);  // working space, as the record has
    zeffect &e = effects_[i];
    e.design = &design_;
    e.ncont = static_cast<int32_t>(s.cont.size());
    e.cont = m.data();
    e.ncross = static_cast<int32_t>(s.cross.size());
    e.nclsm = static_cast<int32_t>(s.cross.size() + s.nest.size());
    // The crossed members start the CLASS list and the nested ones follow directly, so clsm spans
    // both without a second copy.
    e.clsm = e.cross = m.data() + e.ncont;
    e.nnest = static_cast<int32_t>(s.nest.size());
    e.nest = e.cross + e.ncross;
    e.nused = e.nclsm == 0 ? 1 : 0;
  }
  int32_t total = 0;
  // A separate pass, because zeffcol reads the finished design. Widths 1, 2 and 1 give first
  // columns 0, 1 and 3 and a total of 4.
  for (int32_t i = 0; i < design_.neffects; ++i) {
    effects_[i].firstcol = total;
    effects_[i].ncols = zeffcol(&design_, i);
    total += effects_[i].ncols;
  }
  design_.ncols = total;

  src_.pool = pool_.pool();
  ctx_.src = &src_;
  ctx_.design = &design_;
  // No level is set until the first observation.
  levidx_.assign(nc, -1);
  contvals_.assign(static_cast<size_t>(nvars), 0.0);
  levbuf_.assign(static_cast<size_t>(maxlevels), 0.0);
  ctx_.levidx = levidx_.data();
  ctx_.contvals = contvals_.data();
  ctx_.levbuf = levbuf_.data();
  ctx_.fmtvals = fmtvals_.data();
  ctx_.maxlevels = maxlevels;
}

void TestDesign::observe(const std::vector<int32_t> &levels, const std::vector<double> &values) {
  // Neither list may be longer than its array; a shorter one leaves the earlier observation's
  // remaining entries in place.
  std::copy(levels.begin(), levels.end(), levidx_.begin());
  std::copy(values.begin(), values.end(), contvals_.begin());
  for (int32_t i = 0; i < design_.neffects; ++i) {
    const zeffect &e = effects_[i];
    // An effect without continuous members keeps 1, x*x at 3 gives 9, and one missing factor makes
    // the whole product missing.
    double p = 1.0;
    for (int32_t k = 0; k < e.ncont; ++k)
      p = is_missing(p) || is_missing(contvals_[e.cont[k]]) ? standard_missing() : p * contvals_[e.cont[k]];
    effobs_[i].product = p;
    if (!(design_.flags & zdes_fullrank)) effobs_[i].combo = zcombrow(&e, levidx_.data());
  }
}

void TestDesign::set_range(int32_t i, double centre, double halfrange) {
  vardescs_[i].type = 1;
  vardescs_[i].varnum = 100 + i;
  vars_[i].desc = &vardescs_[i];
  // A zero or negative half-range gives code 1.
  vars_[i].range = halfrange > 0.0 ? 2 : 1;
  vars_[i].centre = centre;
  vars_[i].halfrange = halfrange;
}

std::vector<double> TestDesign::row() {
  // The fill value also exposes columns that zdesrow leaves unwritten.
  std::vector<double> r(static_cast<size_t>(design_.ncols) + 1, -99.0);  // one guard entry
  zdesrow(&ctx_, nullptr, nullptr, r.data());
  EXPECT_EQ(r.back(), -99.0) << "the row ran past the design width";
  r.pop_back();
  return r;
}

}  // namespace design_test
