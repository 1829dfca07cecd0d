// A step's graphs as files: the procedure's message sequence for a graph, then the drawing
// after the step. Files are named from the step, the BY group and the graph, listed on the
// graph nodes in output.json, shown in report.html, and not drawn with graphics off.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>
#include <nlohmann/json.hpp>

#include "tests/support/test_host.h"
#include "tests/zuv/output_items.h"
#include "zuv/graphics/graph_files.h"
#include "zuv/output/by_values.h"
#include "zuv/output/html_report.h"
#include "zuv/output/output_tree.h"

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

// One box plot as the procedure sends it: data object, dynamic variables, columns, a graph
// binding, rows, and the render with its description.
void box_plot(void *manager, Slots &s, const char *template_path, const char *desc) {
  void *data = create_data(manager, "BoxPhnt");
  send(data, qvsel_dynvar, {string_item(qvattr_dynname, "_ETitle"), string_item(qvattr_value, "Distribution of age")});
  send(data, qvsel_dynvar, {string_item(qvattr_dynname, "_Vertical"), flag_item(qvattr_value, 0),
                            string_item(qvattr_dynname, "_YMax"), double_item(qvattr_value, 1.9)});
  send(data, qvsel_dynvar, {string_item(qvattr_dynname, "_YLabel"), string_item(qvattr_value, "Observations"),
                            string_item(qvattr_dynname, "_YEnd"), double_item(qvattr_value, 1)});
  send(data, qvsel_dynvar, {string_item(qvattr_dynname, "_XLabel"), string_item(qvattr_value, "age"),
                            string_item(qvattr_dynname, "_XMin"), double_item(qvattr_value, 10),
                            string_item(qvattr_dynname, "_XMax"), double_item(qvattr_value, 60)});
  send(data, qvsel_dynvar, {string_item(qvattr_dynname, "_YTicks"), string_item(qvattr_value, "'All'"),
                            string_item(qvattr_dynname, "_YMin"), double_item(qvattr_value, 0.5)});
  num_column(data, "YVal", &s.num[0]);
  char_column(data, "Response", s.resp, 8);
  num_column(data, "XVal", &s.num[1]);
  num_column(data, "XFrq", &s.num[2]);
  num_column(data, "XWgt", &s.num[3]);
  send(data, qvsel_enddefs, {});
  void *gd = nullptr;
  qvitem bind[5] = {handle_item(qvattr_handle, nullptr), handle_item(qvattr_handle, data),
                    string_item(qvattr_template, "Lumo.Quarnel.BoxPhnt"), flag_item(qvattr_forgraph, 1),
                    outptr_item(qvattr_graphdata, &gd)};
  ASSERT_EQ(0u, objsend(manager, nullptr, qvsel_bind, 5, bind));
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
  unbind(manager, bind[0].value.handle);
  void *list[1] = {gd};
  ASSERT_EQ(0u, send(manager, qvsel_render,
                     {string_item(qvattr_name, "BoxPlot"), string_item(qvattr_label, "Box Plots"),
                      string_item(qvattr_desc, desc), string_item(qvattr_template, template_path),
                      handles_item(qvattr_datalist, list, 1)}));
}

zuv::ByValues by(const char *region) {
  return {{"region", std::string(region), region}};
}

std::string read(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GraphFiles, AStepsGraphsAreDrawnNamedListedAndShown) {
  zuv::test::TestHost th;
  Slots s{};
  zuv::Step &step = th.run([&] {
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
  });
  ASSERT_FALSE(step.failed()) << th.messages();
  const fs::path out = fs::temp_directory_path() / ("zuv-graph-files-" + std::to_string(::getpid()));
  fs::remove_all(out);
  fs::create_directories(out);

  // Graphics off: nothing is drawn.
  EXPECT_EQ(0, zuv::graphics::draw_step_graphs(step, false, out.string()).drawn);
  EXPECT_FALSE(fs::exists(out / "graphs"));

  // Where graphs/ cannot be made, the graphs list no files and are named as unwritten.
  std::ofstream(out / "graphs") << "in the way";
  const zuv::graphics::DrawnGraphs blocked = zuv::graphics::draw_step_graphs(step, true, out.string());
  EXPECT_EQ(0, blocked.drawn);
  EXPECT_EQ(3u, blocked.unwritten.size());
  EXPECT_EQ(json::array(), zuv::export_output_tree(step)[1]["files"]);
  fs::remove(out / "graphs");

  const zuv::graphics::DrawnGraphs drawn = zuv::graphics::draw_step_graphs(step, true, out.string());
  EXPECT_EQ(3, drawn.drawn);
  EXPECT_TRUE(drawn.unwritten.empty());
  const std::string prefix = "graphs/step" + std::to_string(step.index());
  const json tree = zuv::export_output_tree(step);
  const json &in_group = tree[0]["children"];
  EXPECT_EQ(json({prefix + "_by1_BoxPlot_age.svg", prefix + "_by1_BoxPlot_age.png"}), in_group[0]["files"]);
  EXPECT_EQ(json({prefix + "_by1_BoxPlot_age_2.svg", prefix + "_by1_BoxPlot_age_2.png"}), in_group[1]["files"]);
  // A description that names folders stays a plain name inside graphs/.
  EXPECT_EQ(json({prefix + "_by2_BoxPlot_etc_x_y.svg", prefix + "_by2_BoxPlot_etc_x_y.png"}), tree[1]["files"]);
  // A template the host does not have draws nothing.
  EXPECT_EQ(json::array(), tree[2]["files"]);
  for (const json &f : {in_group[0]["files"], in_group[1]["files"], tree[1]["files"]}) {
    EXPECT_EQ(0u, read(out / f[0].get<std::string>()).rfind("<?xml", 0));
    EXPECT_EQ("\x89PNG", read(out / f[1].get<std::string>()).substr(0, 4));
  }
  EXPECT_EQ(6, std::distance(fs::directory_iterator(out / "graphs"), fs::directory_iterator()));

  // The report shows each drawing as an image of its own, in the order of the output.
  const auto reader = [&](const std::string &rel) -> std::optional<std::string> { return read(out / rel); };
  const std::string html = zuv::render_html_report("p.zuv", {zuv::output_tree_of(step).get()}, reader);
  const std::string image = "<img alt=\"Box Plots\" src=\"data:image/svg+xml;base64,PD94bWwg";
  std::vector<size_t> at;
  for (size_t p = html.find(image); p != std::string::npos; p = html.find(image, p + 1)) at.push_back(p);
  ASSERT_EQ(3u, at.size());
  EXPECT_LT(html.find("region=North"), at[0]);
  EXPECT_LT(at[1], html.find("region=South"));
  EXPECT_LT(html.find("region=South"), at[2]);
  EXPECT_EQ(std::string::npos, html.find("<svg"));
  fs::remove_all(out);
}

}  // namespace
