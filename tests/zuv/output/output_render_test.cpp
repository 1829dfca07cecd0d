// The listing, report.html and output.json of a hand-built output tree, against golden files;
// output.json written node by node, and what report.html shows of a step's messages and graphs.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "zuv/output/html_report.h"
#include "zuv/output/listing.h"
#include "zuv/output/output_tree.h"
#include "zuv/output/step_heading.h"
#include "zuv/output/step_report.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/step.h"

namespace output_render_test {

namespace {

using nlohmann::json;
using namespace zuv;

// Builds a numeric column with no label and no template column. With the default format the record
// shows both "label" and "format" as null, as kPsInfoJson expects.
OutputColumn num(const std::string &name, NumberFormat format = {}) {
  OutputColumn c;
  c.name = name;
  c.format = format;
  return c;
}

// Builds a character column. The record gives "length" for these columns only, and most sample
// values are padded with blanks to that length, as "All     " is to 8.
OutputColumn text(const std::string &name, int32_t length) {
  OutputColumn c;
  c.name = name;
  c.is_char = true;
  c.length = length;
  return c;
}

// Gives one BY variable, region, with its value passed twice: as a Cell and as plain text. The
// record shows it once, as "by": {"region": "North"}.
ByValues by(const std::string &region) { return {ByValue{"region", Cell{region}, region}}; }

// Moves the node into a heap-allocated OutputNode that the list owns. Callers pass their local
// with std::move, so a node has to be complete, a group with all its children, before it is added.
template <typename Node>
void add(OutputNodes &nodes, Node node) {
  nodes.push_back(std::make_unique<OutputNode>(OutputNode{std::move(node)}));
}

// Two different missing values, which the record must keep apart: kDot is written as "." and kBar
// as "_".
const double kDot = missing_value(qvmiss_dot);
const double kBar = missing_value(qvmiss_underscore);

// Builds the same tree afresh on each call: a factoid, a table, a group of four children and a
// table for a second BY value. The two golden files and the hand-written JSON constants below all
// spell out its contents, so a change to a value here must be carried into each of them that shows
// it.
OutputTree sample_tree() {
  OutputTree tree;
  tree.proc_label = "The QUARNEL Procedure";
  tree.input = "WORK.LALONDE";
  tree.by_variables = {"region"};

  FactoidNode info{"DataInfo", "Lumo.Quarnel.DataInfo", "Data Information", by("North"), {}};
  // The blanks after "Data Set" and "WORK.LALONDE" are there to be trimmed in the record. A
  // format's third number is its decimals, and -1 leaves them out: {99, 8, -1} becomes {"code":
  // 99, "width": 8}. Code 0 still counts as a format, while a text row with {} gets no "format"
  // key at all.
  info.rows = {{"Data Set                ", Cell{std::string("WORK.LALONDE    ")}, {}},
               {"Treatment Variable", Cell{std::string("treat")}, {}},
               {"Treated Observations", Cell{185.0}, {99, 8, -1}},
               {"Lower Bound", Cell{0.0123456789}, {99, 8, -1}},
               {"Number of Strata", Cell{5.0}, {0, 8, -1}}};
  add(tree.nodes, std::move(info));

  TableNode ps{"Lumo.Quarnel.PSInfo", "Propensity Score Information", by("North"), {}};
  ps.data.name = "PSInfo";
  // The order of the columns is the order of the cells in each row below, eight of each, so a
  // column added here needs a cell in all three rows.
  ps.data.columns = {text("Obs", 8),     num("TreatedFreq"), num("TreatedMean"),   num("TreatedStdDev"),
                     num("ControlFreq"), num("ControlMean"), num("ControlStdDev"), num("MeanDiff")};
  ps.data.dynamic = {{"_TrtLevel", std::string("Treated (treat = 1)")},
                     {"_CntlLevel", std::string("Control (treat = 0)")}};
  // MeanDiff agrees with the means beside it: 0.6434812 - 0.1822351 = 0.4612461 in the first row.
  // The other two rows put both kinds of missing value among ordinary numbers.
  ps.data.rows = {{std::string("All     "), 185.0, 0.6434812, 0.1979335, 429.0, 0.1822351, 0.2000999, 0.4612461},
                  {std::string("Region  "), 185.0, 0.6434812, kBar, 300.0, 0.2459, kBar, 0.3975812},
                  {std::string("Weighted"), kDot, kDot, kDot, 429.0, 0.5, 0.1, kDot}};
  add(tree.nodes, std::move(ps));

  // The group has no BY values of its own; each of its children carries them.
  GroupNode group{"Assessment", "Covariate Balance", {}};
  TableNode strata{"Lumo.Quarnel.StrataInfo", "Strata Information", by("North"), {}};
  strata.data.name = "StrataInfo";
  strata.data.columns = {num("StratumIndex"), num("LowerPS", {-1, 8, 3}), num("UpperPS", {-1, 8, 3}),
                         num("TreatedFreq"),  num("ControlFreq"),         num("TotalFreq"),
                         num("StratumWeight")};
  // The strata add up to the counts of the propensity score table: 12 + 173 = 185 treated and 140
  // + 289 = 429 controls.
  strata.data.rows = {{1.0, 0.0123456, 0.25, 12.0, 140.0, 152.0, 0.2533333},
                      {2.0, 0.25, 0.9876543, 173.0, 289.0, 462.0, 0.7466667}};
  add(group.children, std::move(strata));

  TableNode top{"Lumo.Quarnel.LargestWgtObs", "Observations with the Largest Weights", by("North"), {}};
  top.data.name = "LargestWgtObs";
  // An ID column has a name made for the data, so template_column says which column of the
  // template it stands for. The record writes that as "template", a key that columns without it do
  // not have.
  OutputColumn tid = text("TreatedID_name", 6);
  tid.label = "Treated name";
  tid.template_column = "TreatedID";
  // The one column whose format sets code, width and decimals together, so the record must show
  // all three: 6, 12 and 5.
  OutputColumn cid = num("ControlID_code", {6, 12, 5});
  cid.label = "Control code";
  cid.template_column = "ControlID";
  top.data.columns = {num("TreatedObs"), tid, num("TreatedWgt"), num("ControlObs"), cid, num("ControlWgt")};
  top.data.dynamic = {{"_TrtLevel", std::string("Treated")},
                      {"_CntlLevel", std::string("Control")},
                      {"_WgtType", std::string("ATE Weights")}};
  // "Ann   " fills its six characters and "Bo" does not, yet both must come out without blanks.
  // The second row has a treated unit but no control, so its last three cells are missing.
  top.data.rows = {{17.0, std::string("Ann   "), 12.5, 301.0, 1042.0, 9.75},
                   {4.0, std::string("Bo"), 8.25, kDot, kDot, kDot}};
  add(group.children, std::move(top));

  TableNode sd{"Lumo.Quarnel.StdDiff", "Standardized Mean Differences", by("North"), {}};
  sd.data.name = "StdDiff";
  sd.data.columns = {text("Variable", 6), text("Obs", 8), num("MeanDiff"), num("StdDiff"), num("PctReduction")};
  // Dynamic variables may hold integers as well as text, and this table has both.
  sd.data.dynamic = {{"_allObs", int32_t{1}},
                     {"_allObsCont", int32_t{0}},
                     {"_StdDevNote", std::string("Differences are standardized by the pooled standard deviation of all "
                                                 "observations.")}};
  // The reduction follows from the absolute differences of the two rows: 100 * (0.0461 - 0.0231) /
  // 0.0461 = 49.8915. The first row is the one compared against, so its own reduction is missing.
  sd.data.rows = {{std::string("age   "), std::string("All     "), -0.5, -0.0461, kBar},
                  {std::string("age   "), std::string("Region  "), 0.25, 0.0231, 49.8915}};
  add(group.children, std::move(sd));

  // The last member, the list of drawing files, is empty, so this tree can be rendered without a
  // GraphFileReader.
  GraphNode graph{"BoxPlot", "Lumo.Quarnel.Graphics.BoxPlot", "Distribution of age", "age", by("North"), {}, {}, {}};
  add(group.children, std::move(graph));
  add(tree.nodes, std::move(group));

  // The empty label must come out as null in the record, and the region changes from North to
  // South here.
  TableNode custom{"Lumo.Quarnel.Custom", "", by("South"), {}};
  custom.data.name = "Custom";
  custom.data.columns = {text("Label", 5), num("Value")};
  // Values that are easy to spoil: 0.1 + 0.2 is not the double 0.3, "<b>&" has characters that
  // HTML must escape, and 1e20 is too large for a 64-bit integer.
  custom.data.rows = {{std::string("sum  "), 0.1 + 0.2}, {std::string("<b>&"), 1e20}};
  add(tree.nodes, std::move(custom));
  return tree;
}

// Reads the bytes as they are, with no translation of line ends. A file that cannot be opened
// gives an empty string, so a missing golden file shows up as a failed comparison.
std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares with a golden file; QUARNEL_UPDATE_GOLDEN=1 writes it instead, for review by eye.
void expect_golden(const std::string &relative, const std::string &actual) {
  const std::string path = zuv::test::source_path("tests/fixtures/output/" + relative);
  // Only the presence of the variable counts, so a value of 0 updates the files too. An updating
  // run returns before the comparison and therefore checks nothing.
  if (std::getenv("QUARNEL_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(read_text(path), actual) << "golden file " << relative;
}

TEST(OutputRender, TheListingMatchesItsGoldenFile) {
  const OutputTree tree = sample_tree();
  // The heading is made from the tree as well, which supplies the procedure's label, the input
  // data set and the BY variables.
  expect_golden("listing.txt", render_listing(tree, step_heading(1, "QUARNEL", &tree)));
}

TEST(OutputRender, TheReportMatchesItsGoldenFile) {
  const OutputTree tree = sample_tree();
  // This form takes bare trees: no messages, no step numbers and no reader for graph files.
  expect_golden("report.html", render_html_report("sample.zuv", {&tree}));
}

// The record as written by hand: texts without their right blanks, missing values as their
// symbols, every number as the double the cell held.
const char kFactoidJson[] = R"json({"kind": "factoid", "name": "DataInfo", "template": "Lumo.Quarnel.DataInfo",
  "label": "Data Information", "by": {"region": "North"},
  "rows": [{"label": "Data Set", "value": "WORK.LALONDE"},
           {"label": "Treatment Variable", "value": "treat"},
           {"label": "Treated Observations", "value": 185, "format": {"code": 99, "width": 8}},
           {"label": "Lower Bound", "value": 0.0123456789, "format": {"code": 99, "width": 8}},
           {"label": "Number of Strata", "value": 5, "format": {"code": 0, "width": 8}}]})json";

// The json delimiter of the raw string is needed here: the text contains )" after "treat = 1",
// which would end a plain R"( literal.
const char kPsInfoJson[] = R"json({"kind": "table", "name": "PSInfo", "template": "Lumo.Quarnel.PSInfo",
  "label": "Propensity Score Information", "by": {"region": "North"},
  "dynamic": {"_TrtLevel": "Treated (treat = 1)", "_CntlLevel": "Control (treat = 0)"},
  "columns": [{"name": "Obs", "label": null, "type": "char", "format": null, "length": 8},
              {"name": "TreatedFreq", "label": null, "type": "num", "format": null},
              {"name": "TreatedMean", "label": null, "type": "num", "format": null},
              {"name": "TreatedStdDev", "label": null, "type": "num", "format": null},
              {"name": "ControlFreq", "label": null, "type": "num", "format": null},
              {"name": "ControlMean", "label": null, "type": "num", "format": null},
              {"name": "ControlStdDev", "label": null, "type": "num", "format": null},
              {"name": "MeanDiff", "label": null, "type": "num", "format": null}],
  "rows": [["All", 185, 0.6434812, 0.1979335, 429, 0.1822351, 0.2000999, 0.4612461],
           ["Region", 185, 0.6434812, "_", 300, 0.2459, "_", 0.3975812],
           ["Weighted", ".", ".", ".", 429, 0.5, 0.1, "."]]})json";

const char kLargestJson[] = R"json({"kind": "table", "name": "LargestWgtObs", "template": "Lumo.Quarnel.LargestWgtObs",
  "label": "Observations with the Largest Weights", "by": {"region": "North"},
  "dynamic": {"_TrtLevel": "Treated", "_CntlLevel": "Control", "_WgtType": "ATE Weights"},
  "columns": [{"name": "TreatedObs", "label": null, "type": "num", "format": null},
              {"name": "TreatedID_name", "label": "Treated name", "type": "char", "format": null, "length": 6,
               "template": "TreatedID"},
              {"name": "TreatedWgt", "label": null, "type": "num", "format": null},
              {"name": "ControlObs", "label": null, "type": "num", "format": null},
              {"name": "ControlID_code", "label": "Control code", "type": "num",
               "format": {"code": 6, "width": 12, "decimals": 5}, "template": "ControlID"},
              {"name": "ControlWgt", "label": null, "type": "num", "format": null}],
  "rows": [[17, "Ann", 12.5, 301, 1042, 9.75], [4, "Bo", 8.25, ".", ".", "."]]})json";

// An empty label is null, but a table without dynamic variables still has an empty object under
// "dynamic".
const char kCustomJson[] = R"json({"kind": "table", "name": "Custom", "template": "Lumo.Quarnel.Custom", "label": null,
  "by": {"region": "South"}, "dynamic": {},
  "columns": [{"name": "Label", "label": null, "type": "char", "format": null, "length": 5},
              {"name": "Value", "label": null, "type": "num", "format": null}],
  "rows": [["sum", 0.30000000000000004], ["<b>&", 1e20]]})json";

// Parses the dumped text again instead of comparing the tree's JSON directly, so the written form
// is tested too. The json comparison ignores the order of keys and treats 185 and 185.0 as equal,
// which lets the constants be written naturally.
TEST(OutputRender, OutputJsonHoldsEveryCellAsWrittenByHand) {
  const OutputTree tree = sample_tree();
  const std::string text = tree_json(tree).dump(2);
  const json nodes = json::parse(text);
  // Stops the test if the count is wrong, because indexing a const json array past its end is
  // undefined.
  ASSERT_EQ(4u, nodes.size());
  EXPECT_EQ(json::parse(kFactoidJson), nodes[0]);
  EXPECT_EQ(json::parse(kPsInfoJson), nodes[1]);
  EXPECT_EQ("group", nodes[2]["kind"]);
  EXPECT_EQ("Covariate Balance", nodes[2]["label"]);
  ASSERT_EQ(4u, nodes[2]["children"].size());
  EXPECT_EQ(json::parse(kLargestJson), nodes[2]["children"][1]);
  EXPECT_EQ(json::parse(kCustomJson), nodes[3]);
  // Numbers are written in the shortest form that reads back to the same double.
  EXPECT_NE(std::string::npos, text.find("0.30000000000000004"));
  // The comma belongs to the check: it shows that the number ends there, with no further digits.
  EXPECT_NE(std::string::npos, text.find("0.6434812,"));
}

TEST(OutputRender, TheRecordIsWrittenCompactlyNodeByNodeAsItsJsonDumps) {
  OutputTree tree = sample_tree();
  std::string pieces;
  size_t count = 0;
  // The callback receives the text in pieces. Joined in order they must equal the compact dump
  // byte for byte, including the commas and brackets between nodes.
  dump_tree_json(tree, [&](std::string_view piece) {
    pieces += piece;
    ++count;
  });
  EXPECT_EQ(tree_json(tree).dump(), pieces);
  EXPECT_GT(count, 8u);  // the group's children one by one

  // One step that ended with a status, a warning and a full tree, and one that failed with an
  // empty tree, so the written record covers both kinds.
  std::vector<StepReport> steps(2);
  steps[0].index = 1;
  steps[0].proc = "QUARNEL";
  steps[0].status = 4;
  steps[0].tree = std::make_shared<const OutputTree>(sample_tree());
  MessageRecord warning;
  warning.catalog = 1049;
  warning.number = 250;
  warning.severity = Severity::warning;
  warning.text = "Some treated units have no matched control.";
  steps[0].messages = {warning};
  steps[1].index = 2;
  steps[1].proc = "QUARNEL";
  steps[1].failure = 9000;
  steps[1].tree = std::make_shared<const OutputTree>();
  const zuv::test::TempFolder folder("output-record");
  const std::string path = folder.path() + "/output.json";
  std::string why;
  ASSERT_TRUE(write_program_record(path, "p.zuv", steps, &why)) << why;
  const std::string written = read_text(path);
  // The file must hold exactly what program_record dumps, plus one line end.
  EXPECT_EQ(program_record("p.zuv", steps).dump() + "\n", written);
  // The first line end is also the last byte, so none occurs inside the record.
  EXPECT_EQ(written.size() - 1, written.find('\n'));  // one line
}

TEST(OutputRender, TheReportHeadsAStepWithItsMessagesAndShowsEachGraphOnceAsItsSmallerDrawing) {
  OutputTree tree;
  // For this graph the PNG is the smaller file, 5 bytes against 3000 for the SVG; for the next one
  // the SVG is, with 6 bytes against 3000. Both list the SVG first, so the choice cannot come from
  // the order.
  GraphNode small_png{"CloudPlot", "Lumo.Quarnel.Graphics.CloudPlot", "Cloud", "ps", {}, {},
                      {},          {"graphs/a.svg", "graphs/a.png"}};
  GraphNode small_svg{"BoxPlot", "Lumo.Quarnel.Graphics.BoxPlot", "Box", "ps", {}, {},
                      {},        {"graphs/b.svg", "graphs/b.png"}};
  add(tree.nodes, std::move(small_png));
  add(tree.nodes, std::move(small_svg));
  const std::map<std::string, std::string> files = {{"graphs/a.svg", std::string(3000, 'a')},
                                                    {"graphs/a.png", "PNG-a"},
                                                    {"graphs/b.svg", "<svg/>"},
                                                    {"graphs/b.png", std::string(3000, 'b')}};
  // at() throws for a path that is not in the map, so a request for any other file fails the test.
  const GraphFileReader reader = [&](const std::string &rel) -> std::optional<std::string> { return files.at(rel); };
  std::vector<MessageRecord> messages(3);
  messages[0].severity = Severity::note;
  messages[0].text = "Data set WORK.O has 7 observations.";
  messages[1].severity = Severity::warning;
  messages[1].text = "race does not have <exactly> two levels.";
  messages[2].severity = Severity::error;
  messages[2].text = "The sort failed.";
  // ReportedStep holds pointers to the tree and the messages, so both must outlive this call.
  const std::string html =
      render_html_report("p.zuv", std::vector<ReportedStep>{{&tree, &messages, 1, "QUARNEL"}}, reader);
  // Notes, warnings and errors, escaped, ahead of the step's output, in the log's order.
  const size_t note =
      html.find("<p class=\"note\"><span class=\"severity\">NOTE:</span> Data set WORK.O has 7 observations.</p>");
  const size_t warning = html.find(
      "<p class=\"warning\"><span class=\"severity\">WARNING:</span> race does not have &lt;exactly&gt; two "
      "levels.</p>");
  const size_t error = html.find("<p class=\"error\"><span class=\"severity\">ERROR:</span> The sort failed.</p>");
  // These come before the order checks because npos is the largest size_t: a missing error message
  // would otherwise pass as coming after the warning.
  ASSERT_NE(std::string::npos, note);
  ASSERT_NE(std::string::npos, warning);
  ASSERT_NE(std::string::npos, error);
  EXPECT_LT(note, warning);
  EXPECT_LT(warning, error);
  // With no figure at all find gives npos and this still holds; the count of images below is what
  // shows that the figures are there.
  EXPECT_LT(error, html.find("<figure"));
  // One image per graph: the PNG of the cloud, the SVG of the box plot.
  EXPECT_EQ(2u, [&] {
    size_t n = 0;
    for (size_t at = html.find("<img"); at != std::string::npos; at = html.find("<img", at + 1)) ++n;
    return n;
  }());
  // The base64 text of the 5 bytes "PNG-a", padded with one "=". The 6 bytes of "<svg/>" below
  // divide evenly by three and need no padding.
  EXPECT_NE(std::string::npos, html.find("src=\"data:image/png;base64,UE5HLWE=\""));
  EXPECT_NE(std::string::npos, html.find("src=\"data:image/svg+xml;base64,PHN2Zy8+\""));
}

// A caption is the label, then the description unless it only repeats the label.
TEST(OutputRender, AGraphCaptionNamesItsDescriptionOnlyWhenItDiffers) {
  // The cases are a description equal to the label, one that differs, and an empty one, which must
  // not leave a colon behind.
  const struct {
    const char *label, *description, *caption;
  } cases[] = {
      {"Standardized Mean Differences", "Standardized Mean Differences", "Standardized Mean Differences"},
      {"Box Plots of the Distributions", "age", "Box Plots of the Distributions: age"},
      {"Distribution of Weights", "", "Distribution of Weights"},
  };
  for (const auto &c : cases) {
    OutputTree tree;
    add(tree.nodes, GraphNode{"Plot", "Lumo.Quarnel.Graphics.Plot", c.label, c.description, {}, {}, {}, {}});
    const std::string html = render_html_report("p.zuv", {&tree});
    // Both tags are part of the search, so the caption must match as a whole and not just begin
    // with the expected text.
    EXPECT_NE(std::string::npos, html.find(std::string("<figcaption>") + c.caption + "</figcaption>")) << html;
  }
}

}  // namespace

}  // namespace output_render_test
