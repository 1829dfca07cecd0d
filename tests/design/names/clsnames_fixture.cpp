/*
 * Builds a design from chosen data set variables and effects, runs the preparation pass over it,
 * then turns the result into the naming records that the tests complete and read. The constructor
 * does all of this in order: variables and effects first, then levels and combination tables, then
 * variable records, and last the column records, which point into the variable records. The design
 * holds raw pointers into the object's vectors, so these keep their size once their addresses are
 * taken. Each early return leaves the object unprepared, with no pool or records.
 */
#include "tests/design/names/clsnames_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/pools.h"
#include "base/services.h"
#include "base/text.h"
#include "design/lib/levcombo.h"
#include "design/step/desprep.h"
#include "levels/clswidth.h"
#include "zuv/data/datasets.h"

namespace design_test {

// Fields are blank-padded to a fixed width and need no terminator, so the width bounds the scan.
std::string trimmed(const char *field, size_t width) { return std::string(field, zlenblank(field, width)); }

NamedDesign::NamedDesign(const char *member, const NamingModel &model)
    : cls_(model.classvars.size()),
      num_(model.numvars.size()),
      effects_(model.effects.size()),
      members_(model.effects.size()),
      obs_(model.effects.size()) {
  std::string why;
  void *ds = zuv::data::open_input("LEVELS", member, &why);
  EXPECT_NE(nullptr, ds) << why;
  if (ds == nullptr) return;
  for (size_t k = 0; k < cls_.size(); ++k) {
    zclsvar &c = cls_[k];
    qvvarinfo(ds, model.classvars[k], &c.desc);
    c.width = zclswidth(c.desc, -1);
    c.order = 'M';
    c.ref = zref_last;
    c.cprefix = c.lprefix = -1;
  }
  for (size_t k = 0; k < num_.size(); ++k) qvvarinfo(ds, model.numvars[k], &num_[k].desc);
  for (size_t e = 0; e < effects_.size(); ++e) {
    const EffectSpec &s = model.effects[e];
    std::vector<int32_t> &m = members_[e];
    m = s.cross;
    m.insert(m.end(), s.nest.begin(), s.nest.end());
    const size_t ncls = m.size();
    // Crossed {0, 1} and continuous {0} give {0, 1, 0, 0, 0}: two members, two working slots, then
    // the continuous part at offset 4.
    m.resize(2 * ncls);  // the working half of the CLASS member block
    m.insert(m.end(), s.cont.begin(), s.cont.end());
    zeffect &f = effects_[e];
    f.ncross = static_cast<int32_t>(s.cross.size());
    f.nnest = static_cast<int32_t>(s.nest.size());
    f.nclsm = f.ncross + f.nnest;
    // Pointers are taken only after the last insert, since a growing vector may move its storage.
    f.clsm = f.cross = m.data();
    f.nest = m.data() + f.ncross;
    f.ncont = static_cast<int32_t>(s.cont.size());
    f.cont = m.data() + 2 * ncls;
  }
  d_.nclass = static_cast<int32_t>(cls_.size());
  d_.classes = cls_.data();
  d_.nvars = static_cast<int32_t>(num_.size());
  d_.vars = num_.data();
  d_.flags = model.flags | zdes_nonames;  // the records below stand for the naming pass
  d_.deforder = 'M';
  d_.neffects = static_cast<int32_t>(effects_.size());
  d_.effects = effects_.data();
  d_.effobs = obs_.data();
  src_.dataset = ds;
  src_.pool = qrn_host->hostpool;
  ctx_.src = &src_;
  ctx_.design = &d_;
  if (zdesprep(&ctx_) != 0) return;
  zlevcombs(&ctx_, 0, nullptr);
  pool_ = qvpoolnew(nullptr, 1024, 0);
  fill_variables();
  fill_columns();
  prepared_ = true;
}

NamedDesign::~NamedDesign() {
  if (pool_ != nullptr) qvpooldel(pool_);
}

// What the full naming pass gives every CLASS variable of effect coding and every continuous
// variable.
void NamedDesign::fill_variables() {
  if (d_.nclass > 0) vars_ = zcnalloc(d_.nclass, pool_);
  for (int32_t k = 0; k < d_.nclass; ++k) {
    const zclsvar &c = cls_[static_cast<size_t>(k)];
    zcnvar &v = vars_[k];
    // A variable without levels keeps its blank record and a null level list.
    if (c.nlevels == 0) continue;
    zfixcpy(c.desc->name, c.desc->namelen, v.name, zcn_namefield);
    if (c.desc->labellen > 0)
      zfixcpy(c.desc->label, c.desc->labellen, v.label, zcn_labelfield);
    else
      zfixcpy(c.desc->name, c.desc->namelen, v.label, zcn_labelfield);
    // The format width sets the default name prefix: width 5 leaves 32 - 5 = 27 characters of the
    // variable's name.
    v.nfl = c.desc->fmtwidth;
    v.cprefix = c.cprefix;
    v.lprefix = c.lprefix;
    auto *levels = static_cast<zcnlevel *>(zpoolget(pool_, int64_t{c.nlevels} * sizeof(zcnlevel), zpool_zero));
    for (int32_t l = 0; l < c.nlevels; ++l) {
      zcnlevel &lev = levels[l];
      // The levels are one array that is also linked, so columns can index it while level() walks
      // it.
      lev.next = l + 1 < c.nlevels ? &levels[l + 1] : nullptr;
      lev.owner = &v;
      zfixcpy(c.levels[l], c.width, lev.class_, zcn_namefield);
      zfixcpy(c.levels[l], c.width, lev.label, zcn_labelfield);
      // Naming rewrites the column texts but leaves class_ alone, so level() still finds a level
      // by its original text afterwards.
      std::memcpy(lev.colname, lev.class_, sizeof lev.colname);
      std::memcpy(lev.collabel, lev.label, sizeof lev.collabel);
    }
    v.levels = levels;
  }
  quants_.resize(num_.size());
  for (size_t k = 0; k < num_.size(); ++k) {
    const qvvardesc *desc = num_[k].desc;
    zfixcpy(desc->name, desc->namelen, quants_[k].name, zcn_namefield);
    // Unlike a CLASS variable, an unlabelled continuous one does not take its name as label here.
    zfixcpy(desc->label, desc->labellen, quants_[k].label, zcn_labelfield);
  }
}

void NamedDesign::fill_columns() {
  if (d_.ncols <= 0) return;
  cols_ = static_cast<zcneff *>(zpoolget(pool_, int64_t{d_.ncols} * sizeof(zcneff), zpool_zero));
  for (const zeffect &e : effects_) {
    for (int32_t j = 0; j < e.ncols; ++j) {
      zcneff &col = cols_[e.firstcol + j];
      std::memset(col.name, ' ', sizeof col.name);
      std::memset(col.label, ' ', sizeof col.label);
      col.nways = e.nclsm;
      col.nquant = e.ncont;
      col.ncrossed = e.ncross;
      // Rows are tabwidth entries apart; entry i is the zero-based level of the effect's i-th
      // CLASS member, crossed members before nested.
      const int32_t *row = e.curtab + int64_t{j} * e.tabwidth;
      // The extra slot keeps the request above zero for an effect without CLASS members, such as
      // the intercept.
      col.levels = static_cast<zcnlevel **>(zpoolget(pool_, (e.nclsm + 1) * int64_t{sizeof(zcnlevel *)}, 0));
      for (int32_t i = 0; i < e.nclsm; ++i) col.levels[i] = &vars_[e.clsm[i]].levels[row[i]];
      col.quants = static_cast<zcnquant **>(zpoolget(pool_, (e.ncont + 1) * int64_t{sizeof(zcnquant *)}, 0));
      for (int32_t i = 0; i < e.ncont; ++i) col.quants[i] = &quants_[static_cast<size_t>(e.cont[i])];
    }
  }
}

// Only the first 32 characters are compared, so a longer level is looked up by its first 32.
// Without a match the test fails but still gets the first level, so the variable must have one.
zcnlevel &NamedDesign::level(int32_t c, const std::string &text) {
  for (zcnlevel *l = vars_[c].levels; l != nullptr; l = l->next) {
    if (trimmed(l->class_, zcn_namefield) == text) return *l;
  }
  ADD_FAILURE() << "no level " << text;
  return *vars_[c].levels;
}

void NamedDesign::name() {
  // Levels go first because column names are built from the completed level texts, including the
  // final names of nested levels.
  zcnlevnames(vars_, d_.nclass);
  zcneffnames(cols_, d_.ncols);
}

std::vector<std::string> NamedDesign::names() const {
  std::vector<std::string> out;
  for (int32_t i = 0; i < d_.ncols; ++i) out.push_back(trimmed(cols_[i].name, zcn_namefield));
  return out;
}

std::vector<std::string> NamedDesign::labels() const {
  std::vector<std::string> out;
  for (int32_t i = 0; i < d_.ncols; ++i) out.push_back(trimmed(cols_[i].label, zcn_labelfield));
  return out;
}

}  // namespace design_test
