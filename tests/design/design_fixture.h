// Hand-built design records for the design-row code: CLASS entries with their levels already
// resolved (as levelization leaves them), continuous entries, model effects with their
// columns counted, and a context holding the current observation. No host is needed: the
// records' blocks come from a pool of the fixture's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "design/record/desctx.h"
#include "design/record/design.h"
#include "tests/support/test_pool.h"

namespace design_test {

using zuv::test::TestPool;

struct ClassSpec {
  ClassSpec(int32_t levels, int32_t code = zpar_eff, int32_t reference = 0)
      : nlevels(levels), param(code), ref(reference) {}
  int32_t nlevels;
  int32_t param = zpar_eff;
  int32_t ref = 0;  // a level index
  bool numeric = false;
  std::vector<double> values;      // unformatted values of a numeric variable, per level
  std::vector<double> coding;      // nlevels x (nlevels - 1), for the orthogonalised codes
  std::vector<std::string> texts;  // formatted levels in level order, for the level look-up
};

// Members of one model effect by entry number; an effect without members is the intercept.
struct EffectSpec {
  std::vector<int32_t> cont, cross, nest;
};

class TestDesign {
 public:
  TestDesign(std::vector<ClassSpec> classes, int32_t nvars, std::vector<EffectSpec> effects,
             uint8_t flags = zdes_fullrank);
  TestDesign(const TestDesign &) = delete;
  TestDesign &operator=(const TestDesign &) = delete;

  zdesinfo *design() { return &design_; }
  zdesctx *ctx() { return &ctx_; }
  zeffect &effect(int32_t e) { return design_.effects[e]; }
  TestPool &pool() { return pool_; }

  // The observation: level indexes and continuous values into the context, and each
  // effect's product of continuous members and, without full rank, its observed row.
  void observe(const std::vector<int32_t> &levels, const std::vector<double> &values = {});
  std::vector<double> row();  // zdesrow of the current observation

  // Continuous entry i as levelization leaves it: a numeric variable with this range.
  void set_range(int32_t i, double centre, double halfrange);
  char *fmtbuffer(int32_t i) { return ctx_.fmtvals[i]; }

 private:
  TestPool pool_;
  zdesinfo design_{};
  zdesctx ctx_{};
  zdssrc src_{};
  std::vector<qvvardesc> descs_;
  std::vector<zclsvar> classes_;
  std::vector<std::vector<uint8_t>> values_;
  std::vector<std::vector<double>> codings_;
  std::vector<zcontvar> vars_;
  std::vector<qvvardesc> vardescs_;
  std::vector<std::vector<char>> texts_, fmtbufs_;
  std::vector<std::vector<char *>> levptrs_;
  std::vector<std::vector<int32_t>> sortidx_;
  std::vector<char *> fmtvals_;
  std::vector<zeffect> effects_;
  std::vector<std::vector<int32_t>> members_;
  std::vector<zeffobs> effobs_;
  std::vector<int32_t> levidx_;
  std::vector<double> contvals_, levbuf_;
};

}  // namespace design_test
