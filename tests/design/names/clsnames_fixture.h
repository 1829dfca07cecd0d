// A design over a data set of LEVELS prepared by the preparation pass (CLASS variables
// levelized, continuous ranges found, combination tables built), then given the naming
// records the full naming pass makes from it: one variable record per CLASS variable with its
// levels, one record per continuous variable and one per design column. Used inside a host
// run; the records' pool goes with the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "design/names/clsnames.h"
#include "design/record/desctx.h"
#include "design/record/design.h"
#include "tests/design/design_fixture.h"

namespace design_test {

struct NamingModel {
  std::vector<int32_t> classvars;   // variable numbers of the CLASS entries
  std::vector<int32_t> numvars;     // of the continuous entries
  std::vector<EffectSpec> effects;  // members by entry number
  uint8_t flags = zdes_fullrank;
};

class NamedDesign {
 public:
  NamedDesign(const char *member, const NamingModel &model);
  ~NamedDesign();
  NamedDesign(const NamedDesign &) = delete;
  NamedDesign &operator=(const NamedDesign &) = delete;

  bool prepared() const { return prepared_; }
  zdesinfo &design() { return d_; }
  zcnvar *vars() { return vars_; }
  zcneff *columns() { return cols_; }
  zcnquant *quants() { return quants_.data(); }
  int32_t ncols() const { return d_.ncols; }

  // The level of CLASS entry c whose formatted text is text.
  zcnlevel &level(int32_t c, const std::string &text);

  void name();                             // zcnlevnames, then zcneffnames
  std::vector<std::string> names() const;  // of the column records, trimmed
  std::vector<std::string> labels() const;

 private:
  void fill_variables();
  void fill_columns();

  zdssrc src_{};
  zdesinfo d_{};
  zdesctx ctx_{};
  std::vector<zclsvar> cls_;
  std::vector<zcontvar> num_;
  std::vector<zeffect> effects_;
  std::vector<std::vector<int32_t>> members_;
  std::vector<zeffobs> obs_;
  bool prepared_ = false;
  zpool *pool_ = nullptr;
  zcnvar *vars_ = nullptr;
  std::vector<zcnquant> quants_;
  zcneff *cols_ = nullptr;
};

std::string trimmed(const char *field, size_t width);

}  // namespace design_test
