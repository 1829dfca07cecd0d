// How a table's template and dynamic variables shape what the renderers show.
#include <gtest/gtest.h>

#include "zuv/output/table_layout.h"

namespace output_layout_test {

namespace {

using namespace zuv;

OutputColumn num(const std::string &name) {
  OutputColumn c;
  c.name = name;
  return c;
}

TableNode var_info(DynamicVars dynamic) {
  TableNode t{"Lumo.Quarnel.VarInfo", "", {}, {}};
  t.data.name = "VarInfo";
  for (const char *name : {"TreatedN", "TreatedMean", "TreatedStdDev", "TreatedMin", "TreatedMax", "ControlN",
                           "ControlMean", "ControlStdDev", "MeanDiff"}) {
    t.data.columns.push_back(num(name));
  }
  t.data.dynamic = std::move(dynamic);
  t.data.rows = {{1.0, 0.5, 0.25, 0.0, 1.0, 2.0, 0.5, 0.25, 0.0}};
  return t;
}

TEST(OutputLayout, ASpanRunsOverItsMembersAndEndsWhereItsVariableSays) {
  const TableLayout whole =
      lay_out_table(var_info({{"_TrtLevel", std::string("Treated")}, {"_CntlLevel", std::string("Control")}}));
  ASSERT_EQ(2u, whole.spans.size());
  EXPECT_EQ(0u, whole.spans[0].first);
  EXPECT_EQ(4u, whole.spans[0].last);
  EXPECT_EQ(5u, whole.spans[1].first);
  EXPECT_EQ(7u, whole.spans[1].last);
  EXPECT_EQ("Control", whole.spans[1].text);

  const TableLayout cut =
      lay_out_table(var_info({{"_TrtLevel", std::string("Treated")}, {"_TreatedEnd", std::string("TreatedStdDev")}}));
  ASSERT_EQ(1u, cut.spans.size());  // no _CntlLevel: no span over the control columns
  EXPECT_EQ(2u, cut.spans[0].last);
  EXPECT_EQ("Variable Information", cut.title);  // no label: the template's title
}

// A header comes from the template's header variable when it is set (the column's own before
// the table's), else from the column's label, the template's header, the column's name.
TEST(OutputLayout, HeadersAndFormatsComeFromTheHeaderVariableTheColumnThenTheTemplate) {
  TableNode t{"Lumo.Quarnel.LargestWgtObs", "Largest", {}, {}};
  t.data.name = "LargestWgtObs";
  OutputColumn obs = num("TreatedObs");
  OutputColumn scaled = num("TreatedScaledWgt");
  OutputColumn labelled = num("ControlWgt");
  labelled.label = "Its own label";
  labelled.format = {-1, 8, 1};
  OutputColumn unknown = num("Other");
  OutputColumn id = num("T_id");  // an ID column carries its variable's name
  id.label = "T_id";
  id.template_column = "TreatedID";
  id.dynamic = {{"_idTreated", std::string("code")}};
  OutputColumn bare_id = num("C_id");
  bare_id.label = "C_id";
  bare_id.template_column = "ControlID";
  t.data.columns = {obs, scaled, labelled, unknown, id, bare_id};
  t.data.dynamic = {{"_TrtLevelWgt", std::string("Scaled by 2.5")},
                    {"_WgtType", std::string("  ")},
                    {"_idControl", std::string("  ")}};
  t.data.rows = {{17.4, 0.123456, 2.25, 1.0 / 3, 7.0, 8.0}};
  const TableLayout l = lay_out_table(t);
  EXPECT_EQ("Largest", l.title);
  EXPECT_EQ("Observation", l.columns[0].header);
  EXPECT_EQ("Scaled by 2.5", l.columns[1].header);  // the header's variable is set
  EXPECT_EQ("Its own label", l.columns[2].header);
  EXPECT_EQ("Other", l.columns[3].header);
  EXPECT_EQ("code", l.columns[4].header);  // the column's variable before its label
  EXPECT_EQ("C_id", l.columns[5].header);  // a blank variable leaves the label
  EXPECT_EQ((std::vector<std::string>{"17", "0.1235", "2.3", "0.3333333333", "7", "8"}), l.cells[0]);
  EXPECT_TRUE(l.captions.empty());  // a blank caption variable shows no caption
}

TEST(OutputLayout, AFootnoteShowsItsVariablesTextWhenSetAndOneWithoutAVariableAlways) {
  TableNode t{"Lumo.Quarnel.StdDiff", "", {}, {}};
  t.data.name = "StdDiff";
  t.data.dynamic = {{"_allObs", int32_t{0}}, {"_allObsCont", int32_t{1}}, {"_StdDevNote", std::string("Divided.")}};
  const TableLayout l = lay_out_table(t);
  ASSERT_EQ(2u, l.footnotes.size());
  EXPECT_EQ("Divided.", l.footnotes[0]);
  EXPECT_EQ(0u, l.footnotes[1].rfind("Percent Reduction is 100 (|d0| - |d|) / |d0|", 0)) << l.footnotes[1];
  EXPECT_NE(std::string::npos, l.footnotes[1].find("so never negative")) << l.footnotes[1];
  // Without the text, only the note of the percent reduction.
  t.data.dynamic = {{"_StdDevNote", std::string("  ")}};
  ASSERT_EQ(1u, lay_out_table(t).footnotes.size());
  TableNode strata{"Lumo.Quarnel.StrataStdDiff", "", {}, {}};
  strata.data.name = "StrataStdDiff";
  ASSERT_EQ(1u, lay_out_table(strata).footnotes.size());
  EXPECT_NE(std::string::npos, lay_out_table(strata).footnotes[0].find("the stratum's standardized difference"));
}

}  // namespace

}  // namespace output_layout_test
