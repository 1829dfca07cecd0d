// The output manager driven with the message sequences of the table and graph writers.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "host/failure.h"
#include "host/missing.h"
#include "tests/support/test_host.h"
#include "tests/zuv/output/output_items.h"
#include "zuv/output/delivery.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

// Kept as a bit pattern, so that the raw cell is compared bit for bit; if the value is a NaN,
// comparing doubles would fail even for the right cell.
constexpr uint64_t kSpecialMissingBits = std::bit_cast<uint64_t>(missing_value(qvmiss_underscore));

using namespace output_test;
using nlohmann::json;
using zuv::ByValue;
using zuv::ByValues;
using zuv::Cell;

// The row slots a writer binds its columns to, as the procedure state holds them.
struct Slots {
  // Columns bind to chosen elements, such as 0, 2 and 12, which need not be adjacent. A slot has
  // to stay alive as long as rows are sent from it.
  double row_num[16];
  // Holds no terminating null. A column takes as many bytes as its declared width, so text shorter
  // than that must be padded with blanks.
  char row_sample[64];
};

void blank(char *text, size_t n) { std::memset(text, ' ', n); }
// Copies without the terminating null, so blanks written before it remain as padding. Call blank
// first, and keep the value shorter than the buffer, since no length is checked here.
void put(char *text, const char *value) { std::memcpy(text, value, std::strlen(value)); }
// Run before a row is filled, this makes each column that the row does not set come out as "_"
// instead of repeating the number of the row before.
void all_special_missing(double *slots) {
  for (int i = 0; i < 16; ++i) slots[i] = missing_value(qvmiss_underscore);
}

// Resets the BY source when a test ends.
struct BySourceGuard {
  // A source may capture locals of its test by reference. Clearing it in a destructor also covers
  // an ASSERT that leaves the test early, so a later test does not call a source whose locals are
  // gone.
  ~BySourceGuard() { zuv::set_by_source({}); }
};

// Dereferences the result unchecked, so the step must already have an output tree.
const zuv::OutputTree &tree_of(zuv::Step &step) { return *zuv::output_tree_of(step); }

// One data object is defined once and then bound, filled and unbound once for each BY group. Two
// tables must result, each with its own BY value and its own copy of the rows.
TEST(OutputDelivery, ATableOverTwoByGroupsCopiesTheBoundStorageAtEachRow) {
  BySourceGuard guard;
  const char *region = "North";
  // The lambda holds a reference to region, not its present value, so assigning region in the loop
  // is enough to change the BY value of the next table.
  zuv::set_by_source([&region] { return ByValues{ByValue{"region", Cell{std::string(region)}, region}}; });
  zuv::test::TestHost th;
  Slots s;
  const double third = 0.1 + 0.2;  // not a short decimal: must read back exactly
  // An ASSERT inside this lambda returns only from the lambda, so the test goes on after the run;
  // the check on step.failed() covers the step itself.
  zuv::Step &step = th.run([&] {
    void *manager = make_manager();
    ASSERT_NE(nullptr, manager);
    void *ps = create_data(manager, "PSInfo", "Propensity Score Information");
    // The column is 8 bytes wide although the buffer has 64.
    ASSERT_EQ(0u, char_column(ps, "Obs", s.row_sample, 8));
    ASSERT_EQ(0u, num_column(ps, "TreatedFreq", &s.row_num[0]));
    ASSERT_EQ(0u, num_column(ps, "TreatedMean", &s.row_num[2]));
    ASSERT_EQ(0u, num_column(ps, "MeanDiff", &s.row_num[12]));
    // A bind is refused until the definitions have ended, and after this message no more columns
    // or dynamic variables can be added.
    ASSERT_EQ(0u, send(ps, qvsel_enddefs, {}));
    for (const char *by : {"North", "South"}) {
      // Assigned before the bind, so that the whole pass over this group sees the new BY value.
      region = by;
      // Starts as a failure value, so a bind that reported no status would not pass for a success.
      uint32_t st = 1;
      void *binding = bind_table(manager, ps, "Lumo.Quarnel.PSInfo",
                                 {{"_TrtLevel", "Treated (t = 1)"}, {"_CntlLevel", "Control (t = 0)"}}, &st);
      ASSERT_EQ(0u, st);
      blank(s.row_sample, 64);
      put(s.row_sample, "All");
      // Slot 12, bound to MeanDiff, is not set again for this first row, which is why its fourth
      // cell is expected to be "_".
      all_special_missing(s.row_num);
      s.row_num[0] = 185;
      s.row_num[2] = third;
      // The row takes the slot contents as they are now. The assignments below reuse the same
      // slots and must not alter this row.
      ASSERT_EQ(0u, send(ps, qvsel_row, {}));
      blank(s.row_sample, 32);
      put(s.row_sample, "Region  beyond");  // only the column's 8 bytes are read
      s.row_num[0] = by[0] == 'N' ? 150 : 151;
      // Negative zero equals 0.0 in a comparison, so the check further down has to look at the
      // sign bit.
      s.row_num[12] = -0.0;
      ASSERT_EQ(0u, send(ps, qvsel_row, {}));
      // The order matters: the rows are ended while the data object is still bound, because ending
      // the rows of an unbound one is refused. The unbind then lets the next pass bind the same
      // object again, which would otherwise be refused as already bound.
      ASSERT_EQ(0u, end_rows(ps));
      ASSERT_EQ(0u, unbind(manager, binding));
    }
  });
  ASSERT_FALSE(step.failed()) << th.messages();

  // Writing the tree as text and parsing it again makes the checks cover what a reader of the JSON
  // gets, including whether each number survives the trip through decimal digits.
  const json tree = json::parse(zuv::export_output_tree(step).dump());
  ASSERT_EQ(2u, tree.size());
  for (int g = 0; g < 2; ++g) {
    const json &t = tree[g];
    EXPECT_EQ("table", t["kind"]);
    EXPECT_EQ("PSInfo", t["name"]);
    EXPECT_EQ("Lumo.Quarnel.PSInfo", t["template"]);
    EXPECT_EQ("Propensity Score Information", t["label"]);
    EXPECT_EQ(g == 0 ? "North" : "South", t["by"]["region"]);
    EXPECT_EQ("Treated (t = 1)", t["dynamic"]["_TrtLevel"]);
    ASSERT_EQ(4u, t["columns"].size());
    EXPECT_EQ("char", t["columns"][0]["type"]);
    EXPECT_EQ(8, t["columns"][0]["length"]);
    EXPECT_EQ("num", t["columns"][1]["type"]);
    ASSERT_EQ(2u, t["rows"].size());
    const json &all = t["rows"][0], &reg = t["rows"][1];
    // "All" was padded to 8 bytes in the slot, and the export drops the right blanks. The third
    // number needs 17 significant digits to read back as the same double.
    EXPECT_EQ(json::parse(R"(["All", 185.0, 0.30000000000000004, "_"])"), all);
    EXPECT_EQ(third, all[2].get<double>());
    EXPECT_EQ("Region", reg[0]);
    EXPECT_EQ(g == 0 ? 150.0 : 151.0, reg[1].get<double>());  // the slot changed between rows
    // An equality check with 0.0 would pass for either sign.
    EXPECT_TRUE(std::signbit(reg[3].get<double>()));
  }
  // The tree holds the raw cells: exactly the text column's bytes, the missing value's bits.
  const auto &node = std::get<zuv::TableNode>(tree_of(step).nodes[1]->content);
  // The second table's second row: the first 8 bytes of "Region  beyond" are "Region" and two
  // blanks. The node keeps those blanks; they are dropped only on export.
  EXPECT_EQ(std::string("Region  "), std::get<std::string>(node.data.rows[1][0]));
  EXPECT_EQ(kSpecialMissingBits, std::bit_cast<uint64_t>(std::get<double>(node.data.rows[0][3])));
  // This label comes from the message that make_manager sends right after creating the manager.
  EXPECT_EQ("The QUARNEL Procedure", tree_of(step).proc_label);
}

TEST(OutputDelivery, AFactoidTableKeepsItsRowsInOrder) {
  zuv::test::TestHost th;
  zuv::Step &step = th.run([&] {
    void *manager = make_manager();
    void *info = create_factoid(manager, "DataInfo", "Data Information");
    ASSERT_NE(nullptr, info);
    char label[24], value[512];
    // A label goes at the full width of its buffer; a text value at the value width.
    blank(label, 24), blank(value, 512), put(label, "Data Set"), put(value, "WORK.LALONDE");
    // The value buffer has 512 bytes but only 16 are sent: the 12 characters of the name and 4
    // blanks, which the exported value no longer has.
    ASSERT_EQ(0u,
              send(info, qvsel_factrow, {string_item(qvattr_label, label, 24), string_item(qvattr_value, value, 16)}));
    blank(label, 24), put(label, "Treated Observations");
    // A numeric row carries its format as two further items, a width and a code, which the export
    // groups under "format". A text row has no such key and is refused if a format is given.
    ASSERT_EQ(0u, send(info, qvsel_factrow,
                       {string_item(qvattr_label, label, 24), double_item(qvattr_value, 185),
                        int_item(qvattr_fmtwidth, 8), int_item(qvattr_fmtcode, 99)}));
    // Without blanking first, the 6 letters of "Strata" would overwrite only the start of the
    // previous label and leave "Stratad Observations".
    blank(label, 24), put(label, "Strata");
    ASSERT_EQ(0u, send(info, qvsel_factrow,
                       {string_item(qvattr_label, label, 24), double_item(qvattr_value, 5),
                        int_item(qvattr_fmtwidth, 8), int_item(qvattr_fmtcode, 0)}));
    // The rows end before the object is released. No end mode is sent here, unlike the end_rows
    // helper for data objects.
    ASSERT_EQ(0u, send(info, qvsel_endrows, {}));
    ASSERT_EQ(0u, release(info));
  });
  ASSERT_FALSE(step.failed()) << th.messages();
  const json tree = zuv::export_output_tree(step);
  ASSERT_EQ(1u, tree.size());
  // The "by" object is empty because this test sets no BY source. The rows must come in the order
  // in which they were sent.
  EXPECT_EQ(json::parse(R"({"kind": "factoid", "name": "DataInfo", "template": "Lumo.Quarnel.DataInfo",
    "label": "Data Information", "by": {}, "rows": [
      {"label": "Data Set", "value": "WORK.LALONDE"},
      {"label": "Treated Observations", "value": 185.0, "format": {"code": 99, "width": 8}},
      {"label": "Strata", "value": 5.0, "format": {"code": 0, "width": 8}}]})"),
            tree[0]);
}

// A graph's data object: create, definitions, a graph binding, rows, then the render.
void *graph_data(void *manager, Slots &s, const char *name) {
  // The statuses of the definitions and rows are not looked at here; only a refused bind is
  // reported, by returning null. Callers therefore test the result or the status of the render
  // that uses it.
  void *data = create_data(manager, name);
  // Dynamic variables go as pairs, each name directly followed by its value; a name without a
  // value is refused.
  send(data, qvsel_dynvar,
       {string_item(qvattr_dynname, "_nPanel"), double_item(qvattr_value, 2), string_item(qvattr_dynname, "_byStratum"),
        flag_item(qvattr_value, 0)});
  char_column(data, "Response", s.row_sample, 6);
  num_column(data, "Value", &s.row_num[0]);
  send(data, qvsel_enddefs, {});
  // The bind writes the graph data handle here through the out-pointer item. It is a different
  // handle from the binding, and a render accepts only this one.
  void *gd = nullptr;
  // Sent from a local array instead of through send, because the bind writes the binding handle
  // into the first item and the unbind below needs it.
  qvitem bind[5] = {handle_item(qvattr_handle, nullptr), handle_item(qvattr_handle, data),
                    string_item(qvattr_template, (std::string("Lumo.Quarnel.") + name).c_str()),
                    flag_item(qvattr_forgraph, 1), outptr_item(qvattr_graphdata, &gd)};
  if (objsend(manager, nullptr, qvsel_bind, 5, bind) != 0) return nullptr;
  // The two passes write the rows "PS" with 0.25 and "LPS" with 0.75, through the same two slots.
  for (double v : {0.25, 0.75}) {
    blank(s.row_sample, 32), put(s.row_sample, v < 0.5 ? "PS" : "LPS");
    s.row_num[0] = v;
    send(data, qvsel_row, {});
  }
  // A render is refused while the rows of its graph data are still open. The graph data stays
  // usable after the unbind, as the render comes later.
  end_rows(data);
  unbind(manager, bind[0].value.handle);
  return gd;
}

// Records a graph from one graph data handle and returns the status of the message, so callers can
// expect either a success or a particular refusal. The description is sent as 6 bytes with right
// blanks, which the export trims to "PS".
uint32_t render(void *manager, void *gd, const char *name) {
  // The item points at this array without copying it, so the array must live until send returns.
  void *list[1] = {gd};
  const std::string tmpl = std::string("Lumo.Quarnel.Graphics.") + name;
  return send(
      manager, qvsel_render,
      {string_item(qvattr_name, name), string_item(qvattr_label, "Distribution of Scores"),
       string_item(qvattr_desc, "PS    ", 6), string_item(qvattr_template, tmpl.c_str()),
       handles_item(qvattr_datalist, list, 1), string_item(qvattr_dynname, "_nStrata"), int_item(qvattr_value, 3)});
}

TEST(OutputDelivery, ARenderRecordsTheGraphWithASnapshotOfItsData) {
  zuv::test::TestHost th;
  Slots s;
  zuv::Step &step = th.run([&] {
    void *manager = make_manager();
    void *gd = graph_data(manager, s, "BoxPhnt");
    ASSERT_NE(nullptr, gd);
    ASSERT_EQ(0u, render(manager, gd, "BoxPlot"));
  });
  ASSERT_FALSE(step.failed()) << th.messages();
  const json tree = zuv::export_output_tree(step);
  ASSERT_EQ(1u, tree.size());
  // The graph takes its own name from the render and the name "BoxPhnt" of its data from the data
  // object. Note that nlohmann treats 2 and 2.0 as equal, so the comparison checks the values of
  // numbers and not whether they are integers.
  EXPECT_EQ(json::parse(R"({"kind": "graph", "name": "BoxPlot", "template": "Lumo.Quarnel.Graphics.BoxPlot",
    "label": "Distribution of Scores", "description": "PS", "by": {}, "dynamic": {"_nStrata": 3},
    "data": [{"name": "BoxPhnt", "dynamic": {"_nPanel": 2.0, "_byStratum": 0},
              "columns": [{"name": "Response", "label": null, "type": "char", "format": null, "length": 6},
                          {"name": "Value", "label": null, "type": "num", "format": null}],
              "row_count": 2, "file": null}],
    "files": []})"),
            tree[0]);
  // The rows stay with the graph until its data file holds them.
  const auto &graph = std::get<zuv::GraphNode>(zuv::output_tree_of(step)->nodes[0]->content);
  // The export gives only a row count, so the cells themselves have to be read from the node.
  const zuv::GraphRows &rows = *graph.data[0]->rows;
  ASSERT_EQ(2u, rows.size());
  // The arguments are row, then column, both from zero. The text comes back without the blanks
  // that filled its 6 bytes, unlike the raw text cells of a table node.
  EXPECT_EQ("PS", rows.text(0, 0));
  // Column numbers run over text and number columns together, so Value is 1 although it is the
  // first number column.
  EXPECT_EQ(0.25, rows.number(0, 1));
  EXPECT_EQ("LPS", rows.text(1, 0));
  EXPECT_EQ(0.75, rows.number(1, 1));
}

TEST(OutputDelivery, GroupsNestAndClosingOneClosesThoseInsideIt) {
  zuv::test::TestHost th;
  Slots s;
  zuv::Step &step = th.run([&] {
    void *manager = make_manager();
    void *main_group = open_group(manager, "Assessment", "Covariate Balance");
    // No parent is passed. The group nests because "Assessment" is still open at this point.
    void *plots = open_group(manager, "BoxPlots", "Box Plots");
    ASSERT_NE(nullptr, main_group);
    ASSERT_NE(nullptr, plots);
    // The graph goes into the innermost open group, "BoxPlots".
    ASSERT_EQ(0u, render(manager, graph_data(manager, s, "BoxPhnt"), "BoxPlot"));
    // Out of order: the outer group first; the inner one is closed with it.
    ASSERT_EQ(0u, release(main_group));
    // This group was already closed along with the outer one, yet its own release must still
    // succeed. A factoid released twice is refused instead.
    ASSERT_EQ(0u, release(plots));
    // Both groups are closed by now, so this table has to appear at the top level.
    void *info = create_factoid(manager, "DataInfo", "Data Information");
    ASSERT_EQ(0u, release(info));
    // A group that is never closed is closed with the step.
    open_group(manager, "Strata", "Strata Balance");
    // Neither this factoid nor the group around it is released, and both must still be in the
    // exported tree.
    create_factoid(manager, "MatchInfo", "Matching Information");
  });
  ASSERT_FALSE(step.failed()) << th.messages();
  const json tree = zuv::export_output_tree(step);
  // The top level holds "Assessment", "DataInfo" and "Strata", in the order in which they were
  // opened or created.
  ASSERT_EQ(3u, tree.size());
  EXPECT_EQ("group", tree[0]["kind"]);
  EXPECT_EQ("Assessment", tree[0]["name"]);
  EXPECT_EQ("Covariate Balance", tree[0]["label"]);
  ASSERT_EQ(1u, tree[0]["children"].size());
  const json &inner = tree[0]["children"][0];
  EXPECT_EQ("BoxPlots", inner["name"]);
  ASSERT_EQ(1u, inner["children"].size());
  EXPECT_EQ("graph", inner["children"][0]["kind"]);
  EXPECT_EQ("DataInfo", tree[1]["name"]);
  EXPECT_EQ("Strata", tree[2]["name"]);
  ASSERT_EQ(1u, tree[2]["children"].size());
  EXPECT_EQ("MatchInfo", tree[2]["children"][0]["name"]);
}

TEST(OutputDelivery, TheGraphicsQueryFollowsTheSession) {
  zuv::test::TestHost th;
  // The value -1 is neither expected answer, so a query that wrote nothing back would show up.
  int32_t answers[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    // The option is set on the session between the two steps, so the second step's manager has to
    // answer differently from the first.
    if (i == 1) th.session().set_option("NOGRAPHICS", "", nullptr);
    th.run([&] {
      void *manager = make_manager();
      // The same item carries the question and the answer: the flag is sent as -1 and overwritten
      // by the call.
      qvitem q = flag_item(qvattr_query1334, -1);
      ASSERT_EQ(0u, objslot(manager, qvclass_get, 1, &q));
      answers[i] = q.value.f.flag;
    });
  }
  EXPECT_EQ(1, answers[0]);  // graphics are on by default
  EXPECT_EQ(0, answers[1]);
}

// Objects in every state a misuse can meet, made afresh for each case.
struct Fixture {
  void *manager = nullptr;
  void *fresh = nullptr;    // one column "A", definitions open
  void *defined = nullptr;  // definitions ended, not bound
  void *bound = nullptr;    // bound, one row written
  // The binding of the data object above, for the cases that unbind it or pass it where graph data
  // belongs.
  void *binding = nullptr;
  void *factoid = nullptr;
  // Stays open, so what is delivered after it falls inside this group. It also serves as a real
  // host object of the wrong kind.
  void *group = nullptr;
  void *graph = nullptr;          // bound for a graph, its rows not ended
  void *unended_graph = nullptr;  // its graph data
  // The storage behind every column "A" and behind the record rows. The fixture must therefore
  // outlive the messages of its step.
  double slot = 1;
  // Filled completely, with no terminating null.
  char text[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  // Its address stands for a handle that the host never gave out.
  int not_ours = 0;

  // Brings each object to its state with valid messages only, so that the refusal seen later comes
  // from the misuse. The statuses are not checked here. It must run inside a step, before any case
  // touches the fields.
  void make() {
    manager = make_manager();
    fresh = create_data(manager, "Fresh");
    // The duplicate-name case adds "a" to this object and is refused, so column names are compared
    // without regard to case.
    num_column(fresh, "A", &slot);
    defined = create_data(manager, "Defined");
    num_column(defined, "A", &slot);
    send(defined, qvsel_enddefs, {});
    bound = create_data(manager, "Bound");
    num_column(bound, "A", &slot);
    send(bound, qvsel_enddefs, {});
    binding = bind_table(manager, bound, "Lumo.Quarnel.Bound");
    send(bound, qvsel_row, {});
    factoid = create_factoid(manager, "DataInfo", "Data Information");
    group = open_group(manager, "G", "Group");
    graph = create_data(manager, "Phnt");
    num_column(graph, "A", &slot);
    send(graph, qvsel_enddefs, {});
    // The binding handle written into the first item is not kept, since the cases need only the
    // data object and the graph data. The rows are left open on purpose for the render that must
    // be refused.
    qvitem bind[5] = {handle_item(qvattr_handle, nullptr), handle_item(qvattr_handle, graph),
                      string_item(qvattr_template, "Lumo.Quarnel.Phnt"), flag_item(qvattr_forgraph, 1),
                      outptr_item(qvattr_graphdata, &unended_graph)};
    objsend(manager, nullptr, qvsel_bind, 5, bind);
  }
};

struct MisuseCase {
  // Printed with each failed check, to tell which row of the table it belongs to.
  const char *what;
  uint32_t status;
  // Valid messages that bring the objects to the state the case needs. They run before the first
  // snapshot, so their effect on the tree does not count as a change.
  std::function<void(Fixture &)> before;
  // Sends the offending message and returns its status.
  std::function<uint32_t(Fixture &)> misuse;
};

// Takes the kind as a plain number, so that a case can pass one that the host refuses.
qvitem kind_item(uint16_t attr, uint8_t kind) { return item(attr, kind); }

// The count is a number of rows, not bytes, and is passed on unchecked so that cases can send
// impossible ones. For rows of one 8-byte number, INT64_MAX / 4 rows come to 2^64 - 8 bytes, more
// than a signed 64-bit size can hold.
qvitem records_item(const void *rows, int64_t count) {
  qvitem rows_item = item(qvattr_rows, qvkind_records);
  rows_item.data = rows;
  rows_item.count = count;
  return rows_item;
}

TEST(OutputDelivery, EachProtocolMisuseIsRefusedWithANegativeStatusAndChangesNothing) {
  const auto none = [](Fixture &) {};
  // The statuses fall into three groups: badseq for a message that is valid in itself but comes at
  // the wrong time, badhandle for a handle that is foreign or of the wrong kind, and baditem for
  // wrong or incomplete contents.
  const std::vector<MisuseCase> cases = {
      {"row before the end of definitions", zuv::qvst_badseq, none,
       [](Fixture &f) { return send(f.fresh, qvsel_row, {}); }},
      {"row of a data object that is not bound", zuv::qvst_badseq, none,
       [](Fixture &f) { return send(f.defined, qvsel_row, {}); }},
      {"row after the end of rows", zuv::qvst_badseq, [](Fixture &f) { end_rows(f.bound); },
       [](Fixture &f) { return send(f.bound, qvsel_row, {}); }},
      {"many rows of a table's data object", zuv::qvst_badseq, none,
       [](Fixture &f) { return send(f.bound, qvsel_rows, {records_item(&f.slot, 1)}); }},
      {"many rows of a data object that is not bound", zuv::qvst_badseq, none,
       [](Fixture &f) { return send(f.defined, qvsel_rows, {records_item(&f.slot, 1)}); }},
      {"many rows after the end of rows", zuv::qvst_badseq, [](Fixture &f) { end_rows(f.graph); },
       [](Fixture &f) { return send(f.graph, qvsel_rows, {records_item(&f.slot, 1)}); }},
      {"many rows counted below none", zuv::qvst_baditem, none,
       [](Fixture &f) { return send(f.graph, qvsel_rows, {records_item(&f.slot, -1)}); }},
      {"many rows counted but not given", zuv::qvst_baditem, none,
       [](Fixture &f) { return send(f.graph, qvsel_rows, {records_item(nullptr, 2)}); }},
      {"many rows of more bytes than memory holds", zuv::qvst_baditem, none,
       [](Fixture &f) { return send(f.graph, qvsel_rows, {records_item(&f.slot, INT64_MAX / 4)}); }},
      {"many rows under another attribute", zuv::qvst_baditem, none,
       [](Fixture &f) {
         // The pointer and the count are right and only the attribute is changed, so nothing else
         // can cause the refusal.
         qvitem rows = records_item(&f.slot, 1);
         rows.attr = qvattr_value;
         return send(f.graph, qvsel_rows, {rows});
       }},
      {"end of rows of a data object that is not bound", zuv::qvst_badseq, none,
       [](Fixture &f) { return end_rows(f.defined); }},
      {"column after the end of definitions", zuv::qvst_badseq, none,
       [](Fixture &f) { return num_column(f.defined, "Late", &f.slot); }},
      {"dynamic variables after the end of definitions", zuv::qvst_badseq, none,
       [](Fixture &f) {
         return send(f.defined, qvsel_dynvar, {string_item(qvattr_dynname, "_x"), int_item(qvattr_value, 1)});
       }},
      {"end of definitions twice", zuv::qvst_badseq, none,
       [](Fixture &f) { return send(f.defined, qvsel_enddefs, {}); }},
      {"bind before the end of definitions", zuv::qvst_badseq, none,
       [](Fixture &f) {
         // bind_table returns the handle, so the status has to come back through a pointer.
         // Starting at 0, which is success, makes the case fail if none is written.
         uint32_t st = 0;
         bind_table(f.manager, f.fresh, "Lumo.Quarnel.Fresh", {}, &st);
         return st;
       }},
      {"bind of a data object already bound", zuv::qvst_badseq, none,
       [](Fixture &f) {
         uint32_t st = 0;
         bind_table(f.manager, f.bound, "Lumo.Quarnel.Bound", {}, &st);
         return st;
       }},
      {"unbind twice", zuv::qvst_badseq, [](Fixture &f) { unbind(f.manager, f.binding); },
       [](Fixture &f) { return unbind(f.manager, f.binding); }},
      {"unbind of a binding the host did not make", zuv::qvst_badhandle, none,
       [](Fixture &f) { return unbind(f.manager, &f.not_ours); }},
      {"bind of a data object the host did not make", zuv::qvst_badhandle, none,
       [](Fixture &f) {
         uint32_t st = 0;
         bind_table(f.manager, &f.not_ours, "Lumo.Quarnel.X", {}, &st);
         return st;
       }},
      {"bind of a group in place of a data object", zuv::qvst_badhandle, none,
       [](Fixture &f) {
         // The group is a handle the host did make, so the object's kind has to be checked as well
         // as its origin.
         uint32_t st = 0;
         bind_table(f.manager, f.group, "Lumo.Quarnel.X", {}, &st);
         return st;
       }},
      {"bind without a template", zuv::qvst_baditem, none,
       [](Fixture &f) {
         return send(f.manager, qvsel_bind,
                     {handle_item(qvattr_handle, nullptr), handle_item(qvattr_handle, f.defined)});
       }},
      {"bind for a graph without its out-pointer", zuv::qvst_baditem, none,
       [](Fixture &f) {
         return send(f.manager, qvsel_bind,
                     {handle_item(qvattr_handle, nullptr), handle_item(qvattr_handle, f.defined),
                      string_item(qvattr_template, "Lumo.Quarnel.X"), flag_item(qvattr_forgraph, 1)});
       }},
      {"a name as counted text where a host string belongs", zuv::qvst_baditem, none,
       [](Fixture &f) {
         // text_item and string_item can carry the same characters but are different kinds, and a
         // column name is accepted only as a host string.
         return send(f.fresh, qvsel_column,
                     {int_item(qvattr_coltype, 5), text_item(qvattr_name, "B"), bind_item(&f.slot)});
       }},
      {"a host string the host did not make", zuv::qvst_badhandle, none,
       [](Fixture &f) {
         // Built by hand, because string_item would supply a proper host string.
         qvitem name = item(qvattr_name, qvkind_string);
         name.value.handle = &f.not_ours;
         return send(f.fresh, qvsel_column, {int_item(qvattr_coltype, 5), name, bind_item(&f.slot)});
       }},
      {"an attribute output objects do not know", zuv::qvst_baditem, none,
       [](Fixture &f) {
         // The other three items would make a valid column. One unknown attribute must refuse the
         // whole message instead of being skipped.
         return send(
             f.fresh, qvsel_column,
             {int_item(qvattr_coltype, 5), string_item(qvattr_name, "B"), bind_item(&f.slot), int_item(999, 1)});
       }},
      {"a kind that is not a kind", zuv::qvst_baditem, none,
       [](Fixture &f) {
         return send(f.fresh, qvsel_column,
                     {kind_item(qvattr_coltype, 4), string_item(qvattr_name, "B"), bind_item(&f.slot)});
       }},
      {"character column without a length", zuv::qvst_baditem, none,
       [](Fixture &f) {
         return send(f.fresh, qvsel_column,
                     {int_item(qvattr_coltype, 6), string_item(qvattr_name, "B"), bind_item(f.text)});
       }},
      {"number column with a length", zuv::qvst_baditem, none,
       [](Fixture &f) {
         // Even 8, the size of the bound double, is refused: a length belongs to character columns
         // only.
         return send(f.fresh, qvsel_column,
                     {int_item(qvattr_coltype, 5), string_item(qvattr_name, "B"), bind_item(&f.slot),
                      int_item(qvattr_length, 8)});
       }},
      {"column type that is neither number nor text", zuv::qvst_baditem, none,
       [](Fixture &f) {
         return send(f.fresh, qvsel_column,
                     {int_item(qvattr_coltype, 7), string_item(qvattr_name, "B"), bind_item(&f.slot)});
       }},
      {"column bound to no storage", zuv::qvst_baditem, none,
       [](Fixture &f) { return num_column(f.fresh, "B", nullptr); }},
      {"a second column of the same name", zuv::qvst_baditem, none,
       [](Fixture &f) { return num_column(f.fresh, "a", &f.slot); }},
      {"dynamic variable name without its value", zuv::qvst_baditem, none,
       [](Fixture &f) { return send(f.fresh, qvsel_dynvar, {string_item(qvattr_dynname, "_x")}); }},
      {"end of rows in another mode", zuv::qvst_baditem, none,
       [](Fixture &f) { return send(f.bound, qvsel_endrows, {int_item(qvattr_endmode, 2)}); }},
      {"a negative item count", zuv::qvst_baditem, none,
       [](Fixture &f) { return objsend(f.fresh, nullptr, qvsel_column, -1, nullptr); }},
      {"items counted but not given", zuv::qvst_baditem, none,
       [](Fixture &f) { return objsend(f.fresh, nullptr, qvsel_column, 3, nullptr); }},
      {"factoid row after its end of rows", zuv::qvst_badseq, [](Fixture &f) { send(f.factoid, qvsel_endrows, {}); },
       [](Fixture &f) {
         return send(f.factoid, qvsel_factrow, {string_item(qvattr_label, "L"), string_item(qvattr_value, "V")});
       }},
      {"factoid released twice", zuv::qvst_badseq, [](Fixture &f) { release(f.factoid); },
       [](Fixture &f) { return release(f.factoid); }},
      {"factoid text row with a format", zuv::qvst_baditem, none,
       [](Fixture &f) {
         return send(f.factoid, qvsel_factrow,
                     {string_item(qvattr_label, "L"), string_item(qvattr_value, "V"), int_item(qvattr_fmtwidth, 8)});
       }},
      {"factoid row without a value", zuv::qvst_baditem, none,
       [](Fixture &f) { return send(f.factoid, qvsel_factrow, {string_item(qvattr_label, "L")}); }},
      {"render from graph data whose rows have not ended", zuv::qvst_badseq, none,
       [](Fixture &f) { return render(f.manager, f.unended_graph, "BoxPlot"); }},
      {"render from a table's binding", zuv::qvst_badhandle, none,
       [](Fixture &f) { return render(f.manager, f.binding, "BoxPlot"); }},
      {"create of a manager on the manager", zuv::qvst_baditem, none,
       [](Fixture &f) {
         // A manager is created on the interface that qvoutmgr returns, as make_manager does, and
         // not on another manager.
         return send(f.manager, qvsel_create,
                     {text_item(qvattr_system, "vyx"), text_item(qvattr_objkind, "manager"),
                      handle_item(qvattr_result, nullptr), int_item(qvattr_seq, -1), string_item(qvattr_name, "M")});
       }},
      {"create in another output system", zuv::qvst_baditem, none,
       [](Fixture &f) {
         return send(f.manager, qvsel_create,
                     {text_item(qvattr_system, "abc"), text_item(qvattr_objkind, "data"),
                      handle_item(qvattr_result, nullptr), int_item(qvattr_seq, -1), string_item(qvattr_name, "D")});
       }},
      {"group name shorter than its given length", zuv::qvst_baditem, none,
       [](Fixture &f) {
         // The length has to agree with the name: 5 is given for a name of 1 character. open_group
         // takes it from strlen.
         return send(f.manager, qvsel_group,
                     {handle_item(qvattr_result, nullptr), string_item(qvattr_name, "G"), int_item(qvattr_length, 5),
                      string_item(qvattr_label, "L"), flag_item(qvattr_grpflag, 0)});
       }},
      {"graphics query of another attribute", zuv::qvst_baditem, none,
       [](Fixture &f) {
         qvitem q = flag_item(qvattr_forgraph, 0);
         return objslot(f.manager, qvclass_get, 1, &q);
       }},
      {"closing a group with items", zuv::qvst_baditem, none,
       [](Fixture &f) {
         // A release takes no items, so even a single flag is refused and the group must stay as
         // it was.
         qvitem q = flag_item(qvattr_grpflag, 0);
         return objslot(f.group, qvclass_release, 1, &q);
       }},
  };

  zuv::test::TestHost th;
  for (const MisuseCase &c : cases) {
    // Zero means success, so a case whose misuse never ran would fail the checks below.
    uint32_t status = 0;
    json before, after;
    zuv::Step &step = th.run([&] {
      // Made inside the step, so each case starts with new objects and cannot be affected by an
      // earlier misuse.
      Fixture f;
      f.make();
      c.before(f);
      // The snapshot comes after the preparation and right before the misuse. It uses last_step
      // because the reference step is not yet set while run is still executing.
      before = zuv::export_output_tree(th.last_step());
      status = c.misuse(f);
      after = zuv::export_output_tree(th.last_step());
    });
    // A refused message only returns a status. The step goes on unless that status is handed to
    // chkobjrc.
    EXPECT_FALSE(step.failed()) << c.what << "\n" << th.messages();
    EXPECT_TRUE(qvst_failed(status)) << c.what;
    EXPECT_EQ(c.status, status) << c.what << std::hex << ": 0x" << status;
    EXPECT_EQ(before, after) << c.what;
  }
}

TEST(OutputDelivery, ARefusedMessageEndsTheStepThroughTheUniformCheckKeepingItsOutput) {
  zuv::test::TestHost th;
  zuv::Step &step = th.run([&] {
    void *manager = make_manager();
    // Completed before the failure, so this is the one item that has to survive it.
    release(create_factoid(manager, "DataInfo", "Data Information"));
    void *data = create_data(manager, "PSInfo");
    // Refused because the definitions of this data object are still open.
    const uint32_t st = send(data, qvsel_row, {});
    ASSERT_TRUE(qvst_failed(st));
    // Turns the failed status into the failure of the step.
    chkobjrc(st);
  });
  ASSERT_TRUE(step.failed());
  EXPECT_EQ(qvrc_objfail, *step.failure());
  EXPECT_NE(std::string::npos, th.messages().find("out of sequence")) << th.messages();
  // What the step delivered before it failed is still recorded.
  const json tree = zuv::export_output_tree(step);
  // The data object was never bound, so it leaves nothing in the tree.
  ASSERT_EQ(1u, tree.size());
  EXPECT_EQ("DataInfo", tree[0]["name"]);
}

}  // namespace
