// A step's graphs as files: the procedure's message sequence for a graph, drawn as it is
// rendered. Files are named from the step, the BY group and the graph, listed on the graph
// nodes in output.json, shown in report.html, and not drawn with graphics off; each data
// object's rows go to its data file as they were sent.
#include <gtest/gtest.h>

#include <zlib.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "tests/zuv/output/output_items.h"
#include "zuv/graphics/graph_files.h"
#include "zuv/output/by_values.h"
#include "zuv/output/graph_data_file.h"
#include "zuv/output/html_report.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace graph_files_test {

namespace {

namespace fs = std::filesystem;
using namespace output_test;
using nlohmann::json;

struct Slots {
  double num[16];
  char resp[256];
};

void put_text(char *slot, size_t width, const char *text) {
  std::memset(slot, ' ', width);
  std::memcpy(slot, text, std::strlen(text));
}

// Binds a data object for a graph, as the graph writers do: the graph-data handle (null when
// refused), and the binding in *binding.
void *bind_for_graph(void *manager, void *data, const char *template_path, void **binding) {
  void *gd = nullptr;
  qvitem bind[5] = {handle_item(qvattr_handle, nullptr), handle_item(qvattr_handle, data),
                    string_item(qvattr_template, template_path), flag_item(qvattr_forgraph, 1),
                    outptr_item(qvattr_graphdata, &gd)};
  if (objsend(manager, nullptr, qvsel_bind, 5, bind) != 0) return nullptr;
  *binding = bind[0].value.handle;
  return gd;
}

// One box plot as the procedure sends it: data object, dynamic variables, columns, a graph
// binding, rows, and the render with its description.
void box_plot(void *manager, Slots &s, const char *template_path, const char *desc) {
  void *data = create_data(manager, "BoxPhnt");
  send(data, qvsel_dynvar, {string_item(qvattr_dynname, "_ETitle"), string_item(qvattr_value, "Distribution of age")});
  send(data, qvsel_dynvar,
       {string_item(qvattr_dynname, "_Vertical"), flag_item(qvattr_value, 0), string_item(qvattr_dynname, "_YMax"),
        double_item(qvattr_value, 1.9)});
  send(data, qvsel_dynvar,
       {string_item(qvattr_dynname, "_YLabel"), string_item(qvattr_value, "Observations"),
        string_item(qvattr_dynname, "_YEnd"), double_item(qvattr_value, 1)});
  send(data, qvsel_dynvar,
       {string_item(qvattr_dynname, "_XLabel"), string_item(qvattr_value, "age"), string_item(qvattr_dynname, "_XMin"),
        double_item(qvattr_value, 10), string_item(qvattr_dynname, "_XMax"), double_item(qvattr_value, 60)});
  send(data, qvsel_dynvar,
       {string_item(qvattr_dynname, "_YTicks"), string_item(qvattr_value, "'All'"),
        string_item(qvattr_dynname, "_YMin"), double_item(qvattr_value, 0.5)});
  num_column(data, "YVal", &s.num[0]);
  char_column(data, "Response", s.resp, 8);
  num_column(data, "XVal", &s.num[1]);
  num_column(data, "XFrq", &s.num[2]);
  num_column(data, "XWgt", &s.num[3]);
  send(data, qvsel_enddefs, {});
  void *binding = nullptr;
  void *gd = bind_for_graph(manager, data, "Lumo.Quarnel.BoxPhnt", &binding);
  ASSERT_NE(nullptr, gd);
  for (int i = 0; i < 7; ++i) {
    const bool treated = i < 3;
    put_text(s.resp, 256, treated ? "Treated" : "Control");
    s.num[0] = treated ? 1.15 : 0.85;
    s.num[1] = 20 + 3 * i;
    s.num[2] = 1;
    s.num[3] = 1;
    send(data, qvsel_row, {});
  }
  end_rows(data);
  unbind(manager, binding);
  void *list[1] = {gd};
  ASSERT_EQ(0u, send(manager, qvsel_render,
                     {string_item(qvattr_name, "BoxPlot"), string_item(qvattr_label, "Box Plots"),
                      string_item(qvattr_desc, desc), string_item(qvattr_template, template_path),
                      handles_item(qvattr_datalist, list, 1)}));
}

zuv::ByValues by(const char *region) { return {{"region", std::string(region), region}}; }

std::string read(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempOut {
  zuv::test::TempFolder folder{"zuv-graph-files"};
  fs::path dir = folder.path();
};

// Runs body as a step whose graphs go to out; what was drawn.
zuv::graphics::DrawnGraphs run_graphs(zuv::test::TestHost &th, const fs::path &out, bool graphics_on,
                                      const std::function<void()> &body, int threads = 1) {
  zuv::graphics::DrawnGraphs drawn;
  zuv::Step &step = th.run([&] {
    zuv::graphics::StepGraphs graphs(zuv::Host::current().require_step(), graphics_on, out.string(), threads);
    body();
    drawn = graphs.finish();
  });
  EXPECT_FALSE(step.failed()) << th.messages();
  return drawn;
}

// Two box plots of one BY group in a group of their own, one of another BY group, and one
// of a template the host does not have.
void four_plots(Slots &s) {
  void *manager = make_manager();
  zuv::set_by_source([] { return by("North"); });
  void *group = open_group(manager, "BoxPlots", "Box Plots");
  box_plot(manager, s, "Lumo.Quarnel.Graphics.BoxPlot", "age");
  box_plot(manager, s, "Lumo.Quarnel.Graphics.BoxPlot", "age");
  release(group);
  zuv::set_by_source([] { return by("South"); });
  box_plot(manager, s, "Lumo.Quarnel.Graphics.BoxPlot", "../../etc/x y");
  box_plot(manager, s, "Lumo.Quarnel.Graphics.NoSuchPlot", "age");
  zuv::set_by_source({});
}

TEST(GraphFiles, AStepsGraphsAreDrawnNamedListedAndShown) {
  zuv::test::TestHost th;
  Slots s{};
  const TempOut temp;
  const fs::path &out = temp.dir;

  // Graphics off: nothing is drawn, and the graphs keep their rows.
  EXPECT_EQ(0, run_graphs(th, out, false, [&] { four_plots(s); }).drawn);
  EXPECT_FALSE(fs::exists(out / "graphs"));
  EXPECT_EQ(7, zuv::export_output_tree(th.last_step())[1]["data"][0]["row_count"]);

  // Where graphs/ cannot be made, the graphs list no files and are named as unwritten.
  std::ofstream(out / "graphs") << "in the way";
  const zuv::graphics::DrawnGraphs blocked = run_graphs(th, out, true, [&] { four_plots(s); });
  EXPECT_EQ(0, blocked.drawn);
  EXPECT_EQ(3u, blocked.unwritten.size());
  EXPECT_EQ(json::array(), zuv::export_output_tree(th.last_step())[1]["files"]);
  EXPECT_EQ(nullptr, zuv::export_output_tree(th.last_step())[1]["data"][0]["file"]);
  fs::remove(out / "graphs");

  const zuv::graphics::DrawnGraphs drawn = run_graphs(th, out, true, [&] { four_plots(s); });
  zuv::Step &step = th.last_step();
  EXPECT_EQ(3, drawn.drawn);
  EXPECT_TRUE(drawn.unwritten.empty());
  EXPECT_TRUE(drawn.unwritten_data.empty());
  const std::string prefix = "graphs/step" + std::to_string(step.index());
  const json tree = zuv::export_output_tree(step);
  const json &in_group = tree[0]["children"];
  EXPECT_EQ(json({prefix + "_by1_BoxPlot_age.svg", prefix + "_by1_BoxPlot_age.png"}), in_group[0]["files"]);
  EXPECT_EQ(json({prefix + "_by1_BoxPlot_age_2.svg", prefix + "_by1_BoxPlot_age_2.png"}), in_group[1]["files"]);
  // A description that names folders stays a plain name inside graphs/.
  EXPECT_EQ(json({prefix + "_by2_BoxPlot_etc_x_y.svg", prefix + "_by2_BoxPlot_etc_x_y.png"}), tree[1]["files"]);
  // A template the host does not have draws nothing, but its data object has its file.
  EXPECT_EQ(json::array(), tree[2]["files"]);
  EXPECT_EQ(prefix + "_by2_BoxPlot_age.csv.gz", tree[2]["data"][0]["file"]);
  // Each data object names its data file beside the drawings, and how many rows it holds.
  EXPECT_EQ(prefix + "_by1_BoxPlot_age.csv.gz", in_group[0]["data"][0]["file"]);
  EXPECT_EQ(7, in_group[0]["data"][0]["row_count"]);
  EXPECT_FALSE(in_group[0]["data"][0].contains("rows"));
  for (const json &f : {in_group[0]["files"], in_group[1]["files"], tree[1]["files"]}) {
    EXPECT_EQ(0u, read(out / f[0].get<std::string>()).rfind("<?xml", 0));
    EXPECT_EQ("\x89PNG", read(out / f[1].get<std::string>()).substr(0, 4));
  }
  EXPECT_EQ(10, std::distance(fs::directory_iterator(out / "graphs"), fs::directory_iterator()));

  // The report shows each drawing once, as an image of its own, in the order of the output.
  const auto reader = [&](const std::string &rel) -> std::optional<std::string> { return read(out / rel); };
  const std::string html = zuv::render_html_report("p.zuv", {zuv::output_tree_of(step).get()}, reader);
  const std::string image = "<img alt=\"Box Plots\" src=\"data:image/";
  std::vector<size_t> at;
  for (size_t p = html.find(image); p != std::string::npos; p = html.find(image, p + 1)) at.push_back(p);
  ASSERT_EQ(3u, at.size());
  EXPECT_LT(html.find("region=North"), at[0]);
  EXPECT_LT(at[1], html.find("region=South"));
  EXPECT_LT(html.find("region=South"), at[2]);
  EXPECT_EQ(std::string::npos, html.find("<svg"));
}

// On a step of several threads a drawing's PNG is encoded on a thread of its own while the next
// is drawn: the same files, listed the same way, as on one.
TEST(GraphFiles, AStepOfSeveralThreadsDrawsTheSameFiles) {
  zuv::test::TestHost th;
  Slots s{};
  const TempOut one, four;
  const zuv::graphics::DrawnGraphs drawn_one = run_graphs(
      th, one.dir, true, [&] { four_plots(s); }, 1);
  const json tree_one = zuv::export_output_tree(th.last_step());
  const zuv::graphics::DrawnGraphs drawn_four = run_graphs(
      th, four.dir, true, [&] { four_plots(s); }, 4);
  const json tree_four = zuv::export_output_tree(th.last_step());
  EXPECT_EQ(3, drawn_one.drawn);
  EXPECT_EQ(3, drawn_four.drawn);
  EXPECT_TRUE(drawn_four.unwritten.empty());
  // The two steps are numbered apart: their files are named and listed the same but for it.
  const auto step_of = [](const json &tree) { return tree[1]["files"][0].get<std::string>().substr(0, 12); };
  const std::string prefix_one = step_of(tree_one), prefix_four = step_of(tree_four);
  ASSERT_NE(prefix_one, prefix_four);
  std::string listed_four = tree_four.dump();
  for (size_t at = listed_four.find(prefix_four); at != std::string::npos; at = listed_four.find(prefix_four, at))
    listed_four.replace(at, prefix_four.size(), prefix_one);
  EXPECT_EQ(tree_one.dump(), listed_four);
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(one.dir / "graphs")) names.push_back(entry.path().filename());
  ASSERT_EQ(10u, names.size());  // three drawings of two files, and four data files
  for (const std::string &name : names) {
    const std::string a = read(one.dir / "graphs" / name),
                      b = read(four.dir / "graphs" / (prefix_four.substr(7) + name.substr(prefix_one.size() - 7)));
    ASSERT_GT(a.size(), 50u) << name;
    EXPECT_TRUE(a == b) << name;
  }
}

// A data object as the procedure fills it: numbers with ties, every kind of missing value,
// texts with commas, quotes and padding, sent through its bound slots.
struct SentRows {
  std::vector<double> x, y;
  std::vector<std::string> label;
};

SentRows data_rows() {
  const double dot = standard_missing();
  SentRows r;
  r.x = {1.5,
         1.5,
         1.5,
         -0.1,
         1e-300,
         123456789.125,
         dot,
         missing_value(qvmiss_underscore),
         missing_value(missing_letter_code('Z')),
         2.0 / 3.0,
         0.1 + 0.2,
         1e21};
  r.y = {0, 0, 100, dot, 33.333333333333336, -0.0, 7, 7, 7, dot, 5e-324, 2};
  r.label = {"Treated", "Treated",   "a, b",       "say \"x\"", "",        "Control",
             "Control", "line\nend", "Trailing  ", "  lead",    "Treated", "Treated"};
  return r;
}

void *send_data(void *manager, Slots &s, const SentRows &sent) {
  void *data = create_data(manager, "DataPhnt");
  num_column(data, "XVal", &s.num[0]);
  char_column(data, "Label", s.resp, 12);
  num_column(data, "YVal", &s.num[1]);
  send(data, qvsel_enddefs, {});
  void *binding = nullptr;
  void *gd = bind_for_graph(manager, data, "Lumo.Quarnel.DataPhnt", &binding);
  EXPECT_NE(nullptr, gd);
  for (size_t i = 0; i < sent.x.size(); ++i) {
    put_text(s.resp, 12, sent.label[i].c_str());
    s.num[0] = sent.x[i];
    s.num[1] = sent.y[i];
    send(data, qvsel_row, {});
  }
  end_rows(data);
  unbind(manager, binding);
  return gd;
}

void render(void *manager, void *gd, const char *desc) {
  void *list[1] = {gd};
  EXPECT_EQ(0u, send(manager, qvsel_render,
                     {string_item(qvattr_name, "BoxPlot"), string_item(qvattr_desc, desc),
                      string_item(qvattr_template, "Lumo.Quarnel.Graphics.BoxPlot"),
                      handles_item(qvattr_datalist, list, 1)}));
}

TEST(GraphFiles, TheDataFileHoldsEveryRowAsItWasSent) {
  zuv::test::TestHost th;
  Slots s{};
  const TempOut temp;
  const SentRows sent = data_rows();
  run_graphs(th, temp.dir, true, [&] { render(make_manager(), send_data(make_manager(), s, sent), "x"); });
  const json node = zuv::export_output_tree(th.last_step())[0];
  const json &data = node["data"][0];
  EXPECT_EQ(static_cast<int>(sent.x.size()), data["row_count"]);
  const std::string file = data["file"];
  EXPECT_EQ("graphs/step" + std::to_string(th.last_step().index()) + "_by1_BoxPlot_x.csv.gz", file);

  const std::vector<zuv::OutputColumn> &columns =
      std::get<zuv::GraphNode>(zuv::output_tree_of(th.last_step())->nodes[0]->content).data[0]->columns;
  std::string why;
  const std::optional<zuv::GraphRows> back = zuv::read_graph_data_file((temp.dir / file).string(), columns, &why);
  ASSERT_TRUE(back) << why;
  ASSERT_EQ(sent.x.size(), back->size());
  for (size_t i = 0; i < sent.x.size(); ++i) {
    // The same doubles (a zero is written without its sign, as the host writes CSV numbers),
    // the missing values by kind; texts without right blanks.
    for (const auto &[want, got] :
         {std::pair{sent.x[i], back->number(i, 0)}, std::pair{sent.y[i], back->number(i, 2)}}) {
      if (is_missing(want)) {
        EXPECT_EQ(std::bit_cast<uint64_t>(want), std::bit_cast<uint64_t>(got)) << i;
      } else {
        EXPECT_EQ(want, got) << i;
      }
    }
    std::string label = sent.label[i];
    while (!label.empty() && label.back() == ' ') label.pop_back();
    EXPECT_EQ(label, back->text(i, 1)) << i;
  }
  // As text: the column names, then each row as the host writes CSV.
  gzFile gz = gzopen((temp.dir / file).string().c_str(), "rb");
  ASSERT_NE(nullptr, gz);
  char text[4096] = {};
  gzread(gz, text, sizeof text - 1);
  gzclose(gz);
  EXPECT_EQ(0u, std::string(text).rfind("XVal,Label,YVal\n1.5,Treated,0\n1.5,Treated,0\n1.5,\"a, b\",100\n", 0))
      << text;
  EXPECT_NE(std::string::npos, std::string(text).find("\n.,Control,7\n._,\"line\nend\",7\n.Z,Trailing,7\n"));
}

TEST(GraphFiles, AGraphDrawnAgainAfterItsRowsWentIsDrawnFromItsDataFile) {
  zuv::test::TestHost th;
  Slots s{};
  const TempOut temp;
  SentRows sent = data_rows();
  sent.x = {20, 21, 22, 25, 40, 41, 60, 20, 22, 30, 31, 33};
  run_graphs(th, temp.dir, true, [&] {
    void *manager = make_manager();
    void *first = send_data(manager, s, sent);
    render(manager, first, "first");
    // Rows for another graph: the first one's rows go; then the first is drawn again.
    render(manager, send_data(manager, s, sent), "second");
    render(manager, first, "again");
  });
  const json tree = zuv::export_output_tree(th.last_step());
  ASSERT_EQ(3u, tree.size());
  // One data file for the data object, however often it is drawn.
  EXPECT_EQ(tree[0]["data"][0]["file"], tree[2]["data"][0]["file"]);
  EXPECT_NE(tree[0]["data"][0]["file"], tree[1]["data"][0]["file"]);
  const std::string svg1 = read(temp.dir / tree[0]["files"][0].get<std::string>());
  const std::string svg3 = read(temp.dir / tree[2]["files"][0].get<std::string>());
  ASSERT_FALSE(svg1.empty());
  EXPECT_EQ(svg1, svg3);
}

}  // namespace

}  // namespace graph_files_test
