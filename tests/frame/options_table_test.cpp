// Option processing from whole steps: each case is the statements of a step on FRAME.STUDY,
// the messages it gives, the step's failure code, the procedure status and the fields of the
// decoded procedure state that the case is about.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/services.h"
#include "frame/options.h"
#include "frame/parsectl.h"
#include "host/missing.h"
#include "state/state.h"
#include "tests/frame/frame_fixture.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/session.h"

namespace {

using Fields = std::map<std::string, std::string>;

// Prints a value the way the cases write it: a missing value as a dot, a whole number without
// decimals, anything else in the stream's default form, so 57 gives 57 and 0.25 gives 0.25. The
// limit of 1e15 keeps the conversion to an integer in range.
std::string number(double v) {
  if (is_missing(v)) return ".";
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  std::ostringstream s;
  s << v;
  return s.str();
}

// Looks the variable up in the input data set, so it needs that data set to be open. A failed
// lookup gives a question mark, which shows up in the comparison instead of stopping the test. The
// name is cut by its stored length and not by a terminator.
std::string name_of(const qrn_state &s, int32_t varnum) {
  int32_t n = 0;
  qvvardesc *d = nullptr;
  if (qvvarinfo(s.input.inds, varnum, &d) != 0 || d == nullptr) return "?";
  n = d->namelen;
  return std::string(d->name, static_cast<size_t>(n));
}

// A null list gives an empty string whatever its count says, so a list that was never allocated
// can still be compared.
std::string names(const qrn_state &s, const int32_t *list, int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n && list != nullptr; ++i) out += (i ? " " : "") + name_of(s, list[i]);
  return out;
}

std::string ints(const int32_t *list, int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n && list != nullptr; ++i) out += (i ? " " : "") + std::to_string(list[i]);
  return out;
}

// A length of 0 or less gives an empty string without touching the pointer.
std::string text(const char *p, int32_t n) { return n > 0 ? std::string(p, static_cast<size_t>(n)) : ""; }

// Needs a map called f in scope. Everything goes through double, so flags, counts and real values
// are all printed by the one rule in number.
#define FIELD(name, value) f[name] = number(static_cast<double>(value))

// Scalars stay readable after a failed step; lists live in the step's pools.
void scalars(const qrn_state &s, Fields &f) {
  FIELD("status", s.run.status);
  FIELD("psdata", s.model.psdata);
  // 0 in the plain model. With PSDATA it is 100 when PS= names the variable and 101 when only LPS=
  // does.
  FIELD("pssource", s.model.pssource);
  FIELD("nstrata", s.stratify.nstrata);
  FIELD("strata", s.group.strata);
  FIELD("stratakey", s.stratify.stratakey);
  FIELD("treatedsel", s.input.treatedsel);
  FIELD("covidentity", s.mah.covidentity);
  FIELD("matchgiven", s.match.matchgiven);
  FIELD("matching", s.group.matching);
  FIELD("kcontrols", s.match.kcontrols);
  // The distance uses the same codes as the scales: 100 for PS and 101 for LPS, with 102 for the
  // Mahalanobis distance. calscale and extscale share the first two, so a caliper on PS with an
  // LPS distance can be seen from the two fields.
  FIELD("stat", s.match.stat);
  FIELD("calscale", s.match.calscale);
  FIELD("calmult", s.match.calmult);
  FIELD("extscale", s.support.extscale);
  FIELD("extend", s.support.extend);
  FIELD("extmult", s.support.extmult);
  // The cases expect 109 for greedy matching, 110 for the optimal kinds and 111 for matching with
  // replacement. optform then splits the optimal kinds: 112 for a fixed ratio, 113 for a variable
  // ratio and 114 for full matching.
  FIELD("method", s.match.method);
  FIELD("optform", s.match.optform);
  FIELD("kmin", s.match.kmin);
  FIELD("kmax", s.match.kmax);
  FIELD("kmaxtreated", s.match.kmaxtreated);
  FIELD("replace", s.match.replace);
  FIELD("replacek", s.match.replacek);
  // 128 is the ascending order and 131 the random one; 129 is what a step has when it asks for
  // neither.
  FIELD("order", s.streams.order);
  // 57 is the whole data set without limits, and 44 the same with PS limits. 43 is common support
  // without an extension, 45 with one, and 47 the region of the treated units, which MATCH alone
  // also brings.
  FIELD("region", s.support.region);
  FIELD("caliperon", s.match.caliperon);
  FIELD("randomorder", s.streams.randomorder);
  FIELD("cloudseed", s.graphs.cloudseed);
  FIELD("graphics", s.graphs.graphics);
  FIELD("ratiokind", s.match.ratiokind);
  FIELD("ncontrol", s.match.ncontrol);
  FIELD("pctcontrol", s.match.pctcontrol);
  FIELD("kmean", s.match.kmean);
  FIELD("psmin", s.support.psmin);
  FIELD("psmax", s.support.psmax);
  FIELD("seed", s.streams.seed);
  FIELD("randstate", s.streams.randstate);
  FIELD("extlower", s.support.extlower);
  FIELD("extupper", s.support.extupper);
  FIELD("caliper", s.match.caliper);
  FIELD("stddiffref", s.graphs.stddiffref);
  FIELD("wgtcloudref", s.graphs.wgtcloudref);
  FIELD("outobs", s.input.outobs);
  FIELD("nvars", s.input.nvars);
  FIELD("nfreq", s.input.nfreq);
  FIELD("nweight", s.input.nweight);
  FIELD("treatindex", s.input.treatindex);
  FIELD("nid", s.input.nid);
  FIELD("nlargest", s.weights.nlargest);
  FIELD("nmatchmost", s.weights.nmatchmost);
  FIELD("nexact", s.model.nexact);
  FIELD("assess", s.balance.assess);
  // The cases fix these codes: 121 for no weight, 122 for ATE, 124 for ATT, which is the default,
  // 125 for the matching weight and 126 for the matched ATE weight.
  FIELD("wgtcode", s.weights.wgtcode);
  FIELD("stratumwgt", s.weights.stratumwgt);
  FIELD("stabilize", s.weights.stabilize);
  FIELD("nodetails", s.graphs.nodetails);
  FIELD("allobsno", s.balance.allobsno);
  FIELD("stddevtreated", s.balance.stddevtreated);
  FIELD("stddiffreq", s.balance.stddiffreq);
  FIELD("varinforeq", s.balance.varinforeq);
  FIELD("stdbinvar", s.balance.stdbinvar);
  FIELD("barfreq", s.graphs.barfreq);
  FIELD("plotstddiff", s.graphs.plotstddiff);
  FIELD("plotbar", s.graphs.plotbar);
  FIELD("plotbox", s.graphs.plotbox);
  FIELD("plotcloud", s.graphs.plotcloud);
  FIELD("plotwgtcloud", s.graphs.plotwgtcloud);
  FIELD("plotcdf", s.graphs.plotcdf);
  FIELD("nclsdisp", s.balance.nclsdisp);
  FIELD("nclsshown", s.balance.nclsshown);
  FIELD("nvec", s.statvec.nvec);
  // Two more than nvec in the cases that show both: 2 for the plain model with nvec=0, and 3 once
  // x1 is added.
  FIELD("veclen", s.statvec.veclen);
  FIELD("nmah", s.mah.nvars);
  FIELD("mahdims", s.mah.dims);
  FIELD("mahps", s.mah.ps);
  FIELD("mahlps", s.mah.lps);
  FIELD("ncontdisp", s.balance.ncontdisp);
  FIELD("nrows", s.balance.nrows);
  FIELD("nonumrows", s.balance.nonumrows);
  FIELD("mahcov", s.mah.cov);
  FIELD("mahsqrt", s.mah.take_sqrt);
  FIELD("allcov", s.balance.allcov);
  // -1 marks a PS row that is carried but not shown. Such a row still counts in nrows: ASSESS LPS
  // gives nrows=2, the LPS row and the hidden PS row.
  FIELD("psshown", s.balance.psshown);
  FIELD("lpsshown", s.balance.lpsshown);
  FIELD("orient", s.graphs.orient);
  FIELD("boxps", s.graphs.boxps);
  FIELD("boxlps", s.graphs.boxlps);
  FIELD("cdfps", s.graphs.cdfps);
  FIELD("cdflps", s.graphs.cdflps);
  FIELD("cloudps", s.graphs.cloudps);
  FIELD("cloudlps", s.graphs.cloudlps);
  FIELD("nmodelnum", s.model.nmodelnum);
  FIELD("nnum", s.model.nnum);
  FIELD("ncls", s.input.ncls);
  FIELD("nclschar", s.input.nclschar);
  FIELD("nclsnum", s.input.nclsnum);
  FIELD("nextra", s.statvec.nextra);
  FIELD("idtextlen", s.weights.idtextlen);
  FIELD("optwidth", s.output.optwidth);
  FIELD("namewidth", s.balance.namewidth);
  FIELD("infowidth", s.output.infowidth);
  FIELD("infovalwidth", s.output.infovalwidth);
  FIELD("matchwidth", s.output.matchwidth);
  FIELD("matchvalwidth", s.output.matchvalwidth);
  FIELD("datalen", s.work.dataview.length);
  FIELD("datapad", s.work.dataview.pad);
  FIELD("voutlen", s.work.voutview.length);
  FIELD("trtlen", s.work.trtview.length);
  FIELD("cntllen", s.work.cntlview.length);
  // Only whether a handle is set is looked at, never what it points to, so the count can be taken
  // after the step has ended. The plain model has 7 files and the step with CDF plots 13.
  int32_t files = 0;
  for (void *uf : s.work.uf) files += uf != nullptr;
  f["workfiles"] = std::to_string(files);
  // Label slot 4 is the treated level as it was resolved, not as it was typed: treated='  1' is
  // expected as 1.
  f["treated"] = text(s.input.labels[4].text, s.input.labels[4].len);
  f["treatname"] = text(s.input.treatname, s.input.treatnamelen);
  f["indsname"] = text(s.input.indsname.text, s.input.indsname.len);
  f["outdsname"] = text(s.input.outdsname.text, s.input.outdsname.len);
}

// Must be called while the step is running, because the variable names are looked up in the open
// input data set and the arrays belong to the step.
void lists(const qrn_state &s, Fields &f) {
  f["numlist"] = names(s, s.model.numlist, s.model.nnum);
  f["clslist"] = names(s, s.input.clslist, s.input.ncls);
  f["contdisp"] = names(s, s.balance.contdisplist, s.balance.ncontdisp);
  f["clsdisp"] = names(s, s.balance.clsdisplist, s.balance.nclsdisp);
  f["contdispindex"] = ints(s.balance.contdispindex, s.balance.ncontdisp);
  f["vecindex"] = ints(s.statvec.vecindex, s.statvec.nvec);
  f["mahindex"] = ints(s.mah.index, s.mah.nvars);
  f["boxvars"] = ints(s.graphs.boxvars, s.balance.ncontdisp);
  f["cdfvars"] = ints(s.graphs.cdfvars, s.balance.ncontdisp);
  f["cloudvars"] = ints(s.graphs.cloudvars, s.balance.ncontdisp);
  f["barvars"] = ints(s.graphs.barvars, s.balance.nclsdisp);
  f["extraflags"] = ints(s.statvec.extraflags, s.balance.ncontdisp);
  f["exactindex"] = ints(s.model.exactindex, s.model.nexact);
  f["idtypes"] = ints(s.weights.idtypes, s.input.nid);
  // There is one offset more than there are ID variables, the last being the end of the text. Five
  // IDs give 0 2 10 18 26 34: 2 bytes for i1 and 8 for each of the other four.
  f["idoffsets"] = ints(s.weights.idoffsets, s.input.nid > 0 ? s.input.nid + 1 : 0);
  // The address differs from run to run, so only its presence is recorded.
  f["replacebuf"] = s.match.replacebuf != nullptr ? "set" : "null";
  // The new variables of the output data set, in the order they were added.
  const qrn_outvars &o = s.output.outvars;
  std::string out;
  // Adds a name only if that variable was asked for. The calls below have to keep the order of the
  // output data set, because newvars is compared as one string.
  auto add = [&](bool wanted, const qvvardesc &d) {
    if (wanted) out += (out.empty() ? "" : " ") + text(d.name, d.namelen);
  };
  add(o.req_ps, o.desc_ps);
  add(o.req_lps, o.desc_lps);
  add(o.req_weight, o.desc_weight);
  add(o.req_atewgt, o.desc_atewgt);
  add(o.req_attwgt, o.desc_attwgt);
  add(o.req_matchwgt, o.desc_matchwgt);
  add(o.req_matchatewgt, o.desc_matchatewgt);
  for (int32_t i = 0; i < o.nmatchid; ++i) add(true, o.desc_matchid[i]);
  add(o.req_stratum, o.desc_stratum);
  f["newvars"] = out;
  f["weightlabel"] = o.req_weight ? text(o.desc_weight.label, o.desc_weight.labellen) : "";
  // Counts the variables of the open output data set: 20 from the input and two new ones give 22.
  // Without an output data set the field is empty.
  f["outvarcount"] =
      s.input.outds != nullptr ? number(static_cast<double>(qvdsinfo(s.input.outds, qvdsinfo_nvars, nullptr))) : "";
  // Read from the session of the current host, so this too has to happen inside the step. A macro
  // that was never set gives an empty string.
  const std::optional<std::string> sysrandom = zuv::Host::current().session().macro("SYSRANDOM");
  f["sysrandom"] = sysrandom.value_or("");
}

// What one step left behind. failure has no value when the step ran through; the list fields are
// there only if the step got as far as lists.
struct Decoded {
  Fields fields;
  std::string messages;
  std::optional<int32_t> failure;
};

// Runs one step on a host of its own, so options and output data sets do not pass from case to
// case. The statements are joined directly to the data set name, so a case must start with a blank
// to add options to the PROC statement or with a semicolon to end it.
Decoded decode(const std::string &statements, bool graphics = true) {
  frame_test::FrameHost host;
  if (!graphics) host.session().set_option("NOGRAPHICS", "", nullptr);
  // Static, so that the scalars can still be read after the step. Nothing here clears it between
  // calls, so a field is a sound basis for a case only if option processing sets it.
  static qrn_state state;
  Decoded d;
  zuv::Step &step = host.run(
      [&] {
        zparseinit();
        qrn_parse_options(&state);
        // If processing ends the step early, this line is not reached and the list names are
        // missing from the map. The cases that expect a failure therefore name no fields.
        lists(state, d.fields);
      },
      "proc quarnel data=frame.study" + statements);
  // Taken after the step and not inside it, so the scalars are present for a failed step as well.
  scalars(state, d.fields);
  d.messages = frame_test::message_list(step);
  d.failure = step.failure();
  return d;
}

// One row of a table. Messages must match as a whole and in order. A message does not fix the
// status by itself: 167 and 212 leave it at 0, while 206 raises it to 4, so rows give the status
// where it matters.
struct Case {
  const char *statements;  // after "proc quarnel data=frame.study"
  const char *messages;
  std::optional<int32_t> failure;
  const char *fields;  // "name=value ..."; a value cannot hold blanks, "_" stands for one
};

// The usual model: treat in CLASS, age and educ as covariates.
#define MODEL "; class treat; psmodel treat = age educ;"

// Runs a case and compares messages, failure code and the named fields. A field that the row
// leaves out is not checked, so a new option does not break old rows, but neither do they cover
// it.
void check(const Case &c, bool graphics = true) {
  const Decoded d = decode(c.statements, graphics);
  // The loops over the tables give no row number, so each failure text carries the statements to
  // identify its row.
  const std::string where = std::string("statements: ") + c.statements;
  EXPECT_EQ(c.messages, d.messages) << where;
  EXPECT_EQ(c.failure, d.failure) << where;
  std::istringstream in(c.fields);
  std::string pair;
  // Pairs are split at blanks, which is why a value has to write its own blanks another way.
  while (in >> pair) {
    const size_t eq = pair.find('=');
    ASSERT_NE(std::string::npos, eq) << pair;
    const std::string name = pair.substr(0, eq);
    std::string value = pair.substr(eq + 1);
    for (char &ch : value) {
      // numlist=age_educ becomes the two names age and educ. newvars and treatname keep their
      // underscores, since names such as _PS_ contain them.
      if (ch == '_' && name != "newvars" && name != "treatname") ch = ' ';
    }
    if (name == "newvars") {
      // newvars separates its names by commas instead: _PS_,_ATTWGT_ is compared as two names with
      // a blank between them. The search resumes at the same place, which no longer holds a comma.
      for (size_t at = value.find(','); at != std::string::npos; at = value.find(',', at)) value[at] = ' ';
    }
    const auto it = d.fields.find(name);
    // A misspelt field name fails here, before the iterator is used. ASSERT leaves check at once,
    // so the rest of this row is skipped while the caller goes on with the next one.
    ASSERT_NE(d.fields.end(), it) << "no field " << name << "; " << where;
    EXPECT_EQ(value, it->second) << name << "; " << where;
  }
}

// Covers the statements that set up a step. A repeated statement is not treated alike everywhere:
// a second OUTPUT is ignored with 206 and WORK.O1 stays, and PSDATA after PSMODEL is ignored with
// 163, but a second PSMODEL is the error 164. OUT(OBS=MATCH) without MATCH draws 176 and falls
// back to all observations, outobs=57.
TEST(OptionTable, SetUpDataAndModelStatements) {
  // Against the plain row, STRATA lengthens QRNVOUT by one 8-byte slot, 112 to 120, and
  // ORDER=RANDOM lengthens QRNTREAT from 72 to 80. In the first ID row MATCH makes the top list
  // invalid (207), which leaves the IDs without a use (213), so QRNDATA stays at 72 bytes; without
  // MATCH the two IDs bring it to 104. For REGION=, limits that exclude nothing count as none:
  // psmin=0 psmax=1 stays 57. An EXTEND value serves both sides until LOWER or UPPER replaces one:
  // 0.5 with lower=0.1 gives 0.1 and 0.5.
  const Case cases[] = {
      // The plain model: every default, PS carried as a hidden row.
      {MODEL, "", std::nullopt,
       "status=0 region=57 extend=0 psshown=-1 nrows=1 nonumrows=1 strata=0 nstrata=0 matching=0 "
       "matchgiven=0 nmodelnum=2 nnum=2 pssource=0 psdata=0 wgtcode=124 order=129 caliperon=1 "
       "caliper=0.25 treatindex=0 ncls=1 nclsnum=1 nvec=0 veclen=2 numlist=age_educ treatname=treat "
       "indsname=FRAME.STUDY workfiles=7 stddiffref=0.25 wgtcloudref=. psmin=0 psmax=1 datalen=72 datapad=4 "
       "voutlen=112 "
       "trtlen=72 cntllen=104"},
      // Record lengths follow the counts: ID blocks in QRNDATA and QRNVOUT only; the statistics
      // in QRNTREAT and QRNCNTL only for the plots of units and, treated, the Mahalanobis distance.
      // QRNVOUT has its stratum slot only with STRATA; QRNTREAT its random key only with
      // ORDER=RANDOM or the plots of units, and the frequency and weights only with those plots.
      {"; class treat grp; id i1 i2; psmodel treat = age; assess var=(grp educ) / nlargestwgt=2; match exact=grp;",
       "207 213", std::nullopt, "nid=0 datalen=72 voutlen=136 trtlen=80 cntllen=104"},
      {"; class treat grp; id i1 i2; psmodel treat = age; assess var=(grp educ) / nlargestwgt=2;", "", std::nullopt,
       "nid=2 idtextlen=16 datalen=104 voutlen=160 trtlen=72 cntllen=104"},
      {"; class treat grp; psmodel treat = age; assess var=(grp educ) / plots=box;", "", std::nullopt,
       "veclen=3 trtlen=136 cntllen=128"},
      {"; class treat grp; psmodel treat = age; assess var=(grp educ); match distance=mah(var=(educ));", "",
       std::nullopt, "veclen=3 trtlen=96 cntllen=104"},
      {MODEL " strata;", "", std::nullopt, "nstrata=5 voutlen=120 trtlen=72"},
      {MODEL " match method=greedy(order=random(seed=5));", "", std::nullopt, "voutlen=112 trtlen=80"},
      {"; class treat; psmodel treat = age; psmodel treat = educ;", "164", 3000, ""},
      {"; class treat; psmodel treat = age; psmodel treat = educ; output out=work.o;", "164", 3000, ""},
      {MODEL " output out=work.o1; output out=work.o2;", "206", std::nullopt, "status=4 outdsname=WORK.O1"},
      // REGION= and its extension.
      {" region=allobs(psmin=0 psmax=1)" MODEL, "", std::nullopt, "region=57 extend=0"},
      {" region=allobs(psmin=0.1)" MODEL, "", std::nullopt, "region=44 psmin=0.1 psmax=1"},
      {" region=allobs(psmin=0.5 psmax=0.5)" MODEL, "172", 3000, ""},
      {" region=cs(extend=0.1(lower=0 upper=0))" MODEL, "", std::nullopt, "region=43 extend=0"},
      {" region=cs" MODEL, "", std::nullopt, "region=45 extend=1 extlower=0.25 extupper=0.25"},
      {" region=cs(extend(distance=ps mult=one)=0.5(lower=0.1))" MODEL, "", std::nullopt,
       "region=45 extscale=100 extmult=0 extlower=0.1 extupper=0.5"},
      {" region=treated(extend=0.3)" MODEL, "", std::nullopt, "region=47 extlower=0.3"},
      {MODEL " match;", "", std::nullopt, "region=47 extend=1"},
      // The data sets and the variable lists.
      {MODEL " match; output out(obs=match)=work.o;", "", std::nullopt, "outobs=63"},
      {MODEL " output out(obs=match)=work.o;", "176", std::nullopt, "status=4 outobs=57 outdsname=WORK.O"},
      {MODEL " output out(obs=region)=work.o;", "", std::nullopt, "outobs=60 nvars=20"},
      {"; class treat ps; psmodel treat = age;", "168", 3000, ""},
      {"; class treat; psdata treatvar=treat ps=score lps=logit;", "167", std::nullopt,
       "status=0 psdata=1 pssource=100 nmodelnum=0 nnum=0"},
      {"; class treat; psdata treatvar=treat(treated=last) lps=logit;", "", std::nullopt, "pssource=101 treatedsel=-1"},
      {"; class treat; psdata ps=score;", "165", 3000, ""},
      {"; class treat; psdata treatvar=treat;", "166", 3000, ""},
      {"; class treat; psmodel treat(treated='1') = age;", "", std::nullopt, "treatedsel=1 treated=1"},
      {"; class treat; psmodel treat(treated='  1') = age;", "", std::nullopt, "treated=1"},
      {"; class treat; psmodel treat = age; psdata treatvar=treat ps=score;", "163", std::nullopt,
       "status=4 psdata=0 pssource=0 nmodelnum=1"},
      {"; class treat;", "162", 3000, ""},
      {"; class grp; psmodel treat = age;", "188", 3000, ""},
      {"; class treat; freq f; psmodel treat = age; match;", "175", 3000, ""},
      {"; class treat; freq f; by site; psmodel treat = age / weight=w;", "", std::nullopt, "nfreq=1 nweight=1"},
      {"; class treat grp; psmodel treat = age grp;", "", std::nullopt,
       "ncls=2 nclschar=1 nclsnum=1 clslist=treat_grp nnum=1 datalen=64 datapad=2"},
  };
  for (const Case &c : cases) check(c);
}

// Covers MATCH, STRATA, PSWEIGHT and the weight of the assessed sample. When an option is given
// both on ASSESS and on the statement it belongs to, the latter wins with a warning such as 215,
// 216, 217 or 218. The order does not decide it: NLARGESTWGT=3 on an earlier ASSESS still gives
// way to the 4 on PSWEIGHT.
TEST(OptionTable, MatchingStrataAndWeights) {
  // Of several ratio options the first kept one decides: KMEAN=2 leaves PCTCONTROL and NCONTROL
  // unset with 190 and 191. With one control per unit MATCH METHOD=REPLACE keeps NMATCHMOST=5, but
  // with k=3 it is dropped (211). A count need not overflow 32 bits to be refused: k=2000000 with
  // replacement also gives 300. For the Mahalanobis rows, x1 is not in the model, so it joins
  // numlist after age and educ and has index 2 there; VAR=(x1 age) therefore gives vecindex 2 0,
  // in the order written, and PS makes the third dimension.
  const Case cases[] = {
      // MATCH alone: the LPS distance, optimal fixed-ratio matching of one control.
      {MODEL " match;", "", std::nullopt,
       "matching=1 matchgiven=1 stat=101 method=110 optform=112 kcontrols=1 region=47 order=129 "
       "caliper=0.25 caliperon=1 calscale=101 calmult=1 wgtcode=125 matchvalwidth=25"},
      {MODEL " match method=replace(k=3);", "", std::nullopt,
       "method=111 replace=1 replacek=1 kcontrols=3 replacebuf=set matchvalwidth=31"},
      {MODEL " match method=replace(k=3) nmatchmost=5;", "211", std::nullopt, "status=4 nmatchmost=0"},
      {MODEL " match method=replace nmatchmost=5;", "", std::nullopt, "nmatchmost=5 replacebuf=null"},
      {MODEL " match method=full(kmax=4 kmean=2 pctcontrol=50 ncontrol=10);", "190 191", std::nullopt,
       "status=4 optform=114 ratiokind=1 kmean=2 pctcontrol=. ncontrol=0 kmax=4 kmaxtreated=1 kcontrols=0"},
      {MODEL " match method=varratio(kmin=2 kmax=4 pctcontrol=30 ncontrol=5);", "192", std::nullopt,
       "optform=113 kmin=2 kmax=4 ratiokind=2 pctcontrol=30"},
      {MODEL " match method=varratio(kmin=2);", "189", 3000, ""},
      {MODEL " match method=greedy(k=2 order=ascending);", "", std::nullopt, "method=109 order=128 kcontrols=2"},
      {MODEL " match method=greedy nmatchmost=3;", "210", std::nullopt, "nmatchmost=0"},
      {MODEL " match nmatchmost=3;", "210", std::nullopt, "nmatchmost=0"},
      {MODEL " assess / nmatchmost=3;", "209", std::nullopt, "nmatchmost=0 status=4"},
      {MODEL " match method=full(kmax=3) nmatchmost=4; assess / nmatchmost=2;", "217", std::nullopt, "nmatchmost=4"},
      // Counts that size arrays are refused when too large, not overflowed.
      {MODEL " match method=greedy(k=5000000000);", "300", 3000, ""},
      {MODEL " match method=replace(k=2000000);", "300", 3000, ""},
      {MODEL " strata nstrata=3000000000;", "300", 3000, ""},
      {MODEL " match method=full(kmax=99999999999);", "300", 3000, ""},
      // Distance, caliper, order and seed.
      {MODEL " match distance=ps caliper(distance=lps)=0.1;", "205", std::nullopt, "stat=100 calscale=100 status=4"},
      {MODEL " match caliper(mult=one)=0.1;", "", std::nullopt, "calmult=0 caliper=0.1"},
      {MODEL " match caliper=.;", "", std::nullopt, "caliperon=0 status=0"},
      {MODEL " match caliper=0;", "184", 3000, ""},
      {MODEL " match method=greedy(order=random(seed=123));", "", std::nullopt,
       "order=131 randomorder=1 seed=123 randstate=123 sysrandom=123"},
      {MODEL " match method=greedy(order=random(seed=2147483647));", "186", 3000, ""},
      {MODEL " match distance=mah(lps var=(x1));", "", std::nullopt,
       "stat=102 mahdims=2 mahlps=1 nmah=1 calscale=101 mahcov=104 mahsqrt=1 numlist=age_educ_x1 mahindex=0 "
       "vecindex=2 nvec=1 veclen=3"},
      {MODEL " match distance=mah(ps var=(x1 age) / cov=identity sqrt=no) caliper(distance=ps)=0.2;", "", std::nullopt,
       "mahdims=3 mahps=2 mahcov=106 mahsqrt=0 calscale=100 covidentity=1 vecindex=2_0"},
      {"; class treat x2; psmodel treat = age; match distance=mah(var=(x2));", "179", 1008, ""},
      {"; class treat grp; psmodel treat = age; match exact=grp;", "", std::nullopt, "nexact=1 exactindex=1"},
      {MODEL " match exact=grp;", "179", 3000, ""},
      // Strata and PSWEIGHT.
      {MODEL " strata;", "", std::nullopt, "nstrata=5 strata=5 stratakey=1 wgtcode=121 stratumwgt=1"},
      {MODEL " strata nstrata=3 key=total stratumweight=treated;", "", std::nullopt,
       "nstrata=3 stratakey=0 stratumwgt=2"},
      {MODEL " strata stratumweight=treated; assess / stratumweight=total;", "218", std::nullopt, "stratumwgt=2"},
      {MODEL " match; strata;", "203", std::nullopt, "status=4 nstrata=0 strata=0"},
      {MODEL " psweight; strata;", "204", std::nullopt, "status=4"},
      {MODEL " psweight weight=atewgt(stabilize=yes);", "", std::nullopt, "wgtcode=122 stabilize=1"},
      // The weight kind of the weighted sample.
      {MODEL " assess / weight=atewgt weight=none;", "", std::nullopt, "wgtcode=121"},
      {MODEL " assess / weight=atewgt(stabilize=yes);", "", std::nullopt, "wgtcode=122 stabilize=1"},
      {MODEL " assess / weight=matchwgt;", "194", std::nullopt, "wgtcode=124 status=4"},
      {MODEL " strata; assess / weight=attwgt weight=matchwgt;", "197 197", std::nullopt, "wgtcode=121 status=4"},
      {MODEL " match method=greedy; assess / weight=matchatewgt;", "195", std::nullopt, "wgtcode=125"},
      {MODEL " match method=full(kmax=3); assess / weight=matchatewgt;", "", std::nullopt, "wgtcode=126"},
      {MODEL " match; assess / weight=atewgt;", "193", std::nullopt, "wgtcode=125 status=4"},
      {MODEL " match weight=none;", "", std::nullopt, "wgtcode=121"},
      {MODEL " psweight weight=atewgt; assess / weight=attwgt;", "215", std::nullopt, "wgtcode=122"},
      // Top lists and ID variables.
      {"; class treat; id i1 i2 i3 i4 i5 i6; psmodel treat = age; assess / nlargestwgt=3;", "212", std::nullopt,
       "status=0 nid=5 nlargest=3 idtypes=2_1_1_1_1 idoffsets=0_2_10_18_26_34 idtextlen=40"},
      {"; class treat; id i1; psmodel treat = age; assess / nlargestwgt=0;", "213", std::nullopt, "nid=0 status=4"},
      {MODEL " assess / nlargestwgt=3; psweight nlargestwgt=4;", "216", std::nullopt, "nlargest=4"},
      {MODEL " match; assess / nlargestwgt=3;", "207", std::nullopt, "nlargest=0"},
      {MODEL " assess / weight=none nlargestwgt=3;", "208", std::nullopt, "nlargest=0"},
  };
  // Within one ASSESS statement the last WEIGHT= holds, so ATEWGT followed by NONE gives 121. Six
  // ID variables are cut to five with 212; their offsets end at 34, while idtextlen is 40, a
  // multiple of 8.
  for (const Case &c : cases) check(c);
}

// Covers what ASSESS displays and plots. Without any list PS itself is shown, while naming only
// LPS or covariates hides the PS row again. Repeated variables are displayed once, and ALLCOV with
// VAR=(educ age) lists them in model order, age first.
TEST(OptionTable, AssessmentDisplayListsAndPlots) {
  // In VAR=(ps x1), ps is the data set variable and not the propensity score. It draws 171 and is
  // not displayed, yet it keeps its place in numlist, so x1 has index 3. A DISPLAY= entry that
  // ASSESS does not show is dropped with 200. If LPS was the only entry, the box plot falls back
  // to PS; if it was the covariate educ, the plot itself goes. NONE wins over the other requests
  // in its list, and STDDIFF is on unless ONLY or NONE removes it.
  const Case cases[] = {
      {MODEL " assess;", "", std::nullopt,
       "assess=1 stddiffreq=1 psshown=1 nrows=1 plotstddiff=1 graphics=1 nonumrows=0 namewidth=10"},
      {MODEL " assess lps;", "", std::nullopt, "psshown=-1 lpsshown=1 nrows=2 namewidth=16"},
      {MODEL " assess allcov var=(educ age);", "", std::nullopt, "contdisp=age_educ ncontdisp=2 psshown=-1 nrows=3"},
      {MODEL " assess var=(age age age educ age);", "", std::nullopt, "contdisp=age_educ"},
      {"; class treat grp; psmodel treat = age grp; assess allcov;", "", std::nullopt,
       "clsdisp=grp contdisp=age nclsshown=1"},
      {MODEL " assess var=(treat);", "181", std::nullopt, "clsdisp= psshown=1 status=4"},
      {MODEL " assess var=(ps x1);", "171", std::nullopt,
       "contdisp=x1 numlist=age_educ_ps_x1 extraflags=1 nextra=1 vecindex=3"},
      {MODEL " assess var=(c);", "174", 3000, ""},
      {"; class treat; psdata treatvar=treat ps=score; assess allcov;", "169", std::nullopt, "allcov=0"},
      {"; class treat; psdata treatvar=treat ps=score; assess var=(age);", "", std::nullopt,
       "contdisp=age extraflags=0 nextra=0"},
      {MODEL " assess ps lps / varinfo stddev=treated(allobs=no) stdbinvar=no;", "", std::nullopt,
       "varinforeq=1 stddevtreated=1 allobsno=1 stdbinvar=0 psshown=1 lpsshown=1 nrows=2"},
      // Plot requests and panels.
      {MODEL " assess / plots=box(display=(lps));", "200", std::nullopt, "plotbox=1 boxps=1 boxlps=0 status=4"},
      {MODEL " assess ps var=(age) / plots=cdf(display=(ps));", "", std::nullopt,
       "plotcdf=1 cdfps=1 cdflps=0 cdfvars=0 workfiles=13"},
      {MODEL " assess lps var=(age) / plots=cdf;", "", std::nullopt, "cdfps=0 cdflps=1 cdfvars=1"},
      {MODEL " assess var=(age) / plots=box(display=(educ));", "200", std::nullopt, "boxvars=0 boxps=0 plotbox=0"},
      {"; class treat x2; psmodel treat = age x2; assess var=(x2 age) / plots=(box(display=(x2)) bar(display=(age)));",
       "202 201", std::nullopt, "plotbar=0 plotbox=0 boxps=0 boxvars=0"},
      {"; class treat grp; psmodel treat = age grp; assess var=(grp) / plots=bar(type=freq);", "", std::nullopt,
       "plotbar=1 barfreq=1 barvars=1"},
      {MODEL " match; assess / plots=wgtcloud;", "207", std::nullopt, "plotwgtcloud=0 status=4"},
      {MODEL " assess / weight=none plots=wgtcloud;", "208", std::nullopt, "plotwgtcloud=0"},
      {MODEL " assess / plots=wgtcloud(ref=3);", "", std::nullopt, "plotwgtcloud=1 wgtcloudref=3 plotstddiff=1"},
      {MODEL " assess / plots(only)=stddiff(ref=0.1);", "", std::nullopt, "plotstddiff=1 stddiffref=0.1"},
      {MODEL " assess / plots(only orient=vertical nodetails)=box;", "", std::nullopt,
       "plotstddiff=0 plotbox=1 orient=2 nodetails=1"},
      {MODEL " assess / plots=(none box);", "210/1100", std::nullopt, "plotstddiff=0 plotbox=0 status=0"},
      {MODEL " assess / plots=(none wgtcloud);", "", std::nullopt, "plotstddiff=0 plotwgtcloud=0"},
      {MODEL " assess / plots=all;", "", std::nullopt,
       "plotcloud=1 plotcdf=1 plotbox=1 plotbar=0 plotstddiff=1 plotwgtcloud=1 cloudseed=1 sysrandom=1"},
  };
  // With PLOTS=ALL, bar charts stay off in a step that displays no classification variable, and
  // cloud plots bring a seed of 1, which is also published in SYSRANDOM.
  for (const Case &c : cases) check(c);
  // With graphics off, a plot that was asked for is reported and raises the status to 4.
  check({MODEL " assess / plots=box;", "210/1104", std::nullopt, "graphics=0 plotbox=0 plotstddiff=0 status=4"}, false);
  // The default plot, in contrast, is dropped without a message and the status stays 0.
  check({MODEL " assess;", "", std::nullopt, "graphics=0 plotstddiff=0 status=0"}, false);
}

// Covers the new variables of OUTPUT. Without names the step adds _PS_ and the one variable that
// fits the analysis: the ATT weight, the matching weight or the stratum. _PS_ is left out when
// PSDATA already supplies the score. Naming weights replaces the default weight, so ATEWGT=a
// ATTWGT=t gives _PS_, a and t.
TEST(OptionTable, OutputDataSet) {
  // A request that does not suit the analysis is dropped with a warning, and the default may then
  // come back: WEIGHT=wt with WEIGHT=NONE on ASSESS draws 219 and still yields _ATTWGT_. The label
  // of WEIGHT= follows the kind of weight in use. Counts add up from 20 input variables, so _PS_,
  // wt and m make 23.
  const Case cases[] = {
      {MODEL " output out=work.o;", "", std::nullopt, "newvars=_PS_,_ATTWGT_ nvars=20 outvarcount=22"},
      {MODEL " match; output out=work.o;", "", std::nullopt, "newvars=_PS_,_MATCHWGT_"},
      {MODEL " strata; output out=work.o;", "", std::nullopt, "newvars=_PS_,_STRATA_"},
      {"; class treat; psdata treatvar=treat ps=score; output out=work.o;", "", std::nullopt, "newvars=_ATTWGT_"},
      {"; class treat; psdata treatvar=treat lps=logit; output out=work.o ps=p lps=l;", "", std::nullopt,
       "newvars=p,l,_ATTWGT_"},
      {MODEL " match method=full(kmax=3) weight=atewgt; output out=work.o weight=wt matchid=m;", "", std::nullopt,
       "newvars=_PS_,wt,m weightlabel=Matched_ATE_Weight outvarcount=23"},
      {MODEL " match; output out=work.o matchatewgt=m;", "196", std::nullopt, "newvars=_PS_,_MATCHWGT_ status=4"},
      {MODEL " output out=work.o matchwgt=m matchid=id2 strata=s;", "176 176 177", std::nullopt,
       "newvars=_PS_,_ATTWGT_ status=4"},
      {MODEL " output out=work.o atewgt(stabilize=yes)=a attwgt=t;", "", std::nullopt, "newvars=_PS_,a,t"},
      {MODEL " assess / weight=none; output out=work.o weight=wt;", "219", std::nullopt, "newvars=_PS_,_ATTWGT_"},
      {MODEL " strata; output out=work.o weight=w strata=s;", "220", std::nullopt, "newvars=_PS_,s"},
      {MODEL " psweight weight=atewgt(stabilize=yes); output out=work.o weight=wt;", "", std::nullopt,
       "newvars=_PS_,wt weightlabel=Stabilized_ATE_Weight"},
      // A new variable whose name clashes, with an input variable or with another new one, is an
      // error before any group is read.
      {MODEL " output out=work.o ps=age;", "dsclashat", 1020, ""},
      {MODEL " output out=work.o ps=p lps=p;", "dsclashat", 1020, ""},
  };
  for (const Case &c : cases) check(c);
}

// These steps are kept out of the tables because check compares the whole message string. Here it
// is enough that the host's message name occurs somewhere in it, and the exact failure code is
// left open.
TEST(OptionTable, SyntaxTheRulesCannotGive) {
  // EXTEND's limits follow its value; written before it they are a syntax error.
  const Decoded d = decode(" region=cs(extend(lower=0 upper=0)=0.1)" MODEL);
  EXPECT_NE(std::string::npos, d.messages.find("syntaxerror")) << d.messages;
  // The value may be read only once it is known to exist, hence ASSERT here and EXPECT below.
  ASSERT_TRUE(d.failure.has_value());
  EXPECT_GT(*d.failure, 0);
  // NSTRATA=1 is refused by the parser's number check.
  const Decoded one = decode(MODEL " strata nstrata=1;");
  EXPECT_NE(std::string::npos, one.messages.find("numlow")) << one.messages;
}

}  // namespace

namespace {

// Runs the step itself, because decode always adds DATA=FRAME.STUDY. Only the message and the code
// are checked; no field of the state is read.
TEST(OptionTable, AStepWithoutAnInputDataSetFails) {
  frame_test::FrameHost host;
  static qrn_state state;
  zuv::Step &step = host.run(
      [] {
        zparseinit();
        qrn_parse_options(&state);
      },
      "proc quarnel;");
  EXPECT_EQ("160", frame_test::message_list(step));
  // A step that did not fail has no value here, and that never equals 1008, so the line also
  // requires the failure itself.
  EXPECT_EQ(1008, step.failure());
}

}  // namespace

namespace {

// Without SEED= the value cannot be known in advance, so the test checks its range and that the
// three places holding it agree. The upper bound fits the table row in which SEED=2147483647 is
// refused.
TEST(OptionTable, RandomOrderWithoutASeedDrawsOneAndPublishesIt) {
  const Decoded d = decode(MODEL " match method=greedy(order=random);");
  EXPECT_EQ("", d.messages);
  // number prints whole values without decimals, so the text converts back exactly. A missing
  // field would make at throw and fail the test.
  const long seed = std::stol(d.fields.at("seed"));
  EXPECT_GE(seed, 1);
  EXPECT_LE(seed, 2147483646);
  EXPECT_EQ(d.fields.at("seed"), d.fields.at("sysrandom"));
  // The generator state still equals the seed, so option processing has drawn nothing from it yet,
  // and the published value is enough to repeat the same order with SEED=.
  EXPECT_EQ(d.fields.at("seed"), d.fields.at("randstate"));
}

}  // namespace
