// Graphs of many rows: a cloud and a cumulative distribution sent through the host as the
// procedure sends them, a row a message or many, are drawn from their rows as they come, exactly as from the same rows
// kept whole; a data object of more rows than a data file holds by default has none, and says
// why in output.json, unless every graph's rows are asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/missing.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "tests/zuv/output/output_items.h"
#include "zuv/graphics/graph_files.h"
#include "zuv/graphics/surfaces.h"
#include "zuv/graphics/templates.h"
#include "zuv/output/graph_data_file.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/host.h"

#include <nlohmann/json.hpp>

namespace graph_data_bound_test {

namespace {

namespace fs = std::filesystem;
using namespace output_test;

// A graph's data object as rows of numbers and texts, and the render that draws it.
struct Graph {
  const char *object, *graph;
  std::vector<std::pair<std::string, bool>> columns;  // name, is a text
  std::vector<std::vector<double>> numbers;           // per row, one per column (texts: unused)
  std::vector<std::vector<std::string>> texts;        // per row, one per column (numbers: unused)
  std::vector<std::pair<std::string, double>> dynamic;
};

const double kDot = standard_missing();

// Units with a value in one of three status columns, the treated at 4 and the controls at 2.
Graph cloud(size_t rows) {
  Graph g{"CloudPhnt",
          "CloudPlot",
          {{"XVal", false}, {"YVal1", false}, {"YVal2", false}, {"YVal3", false}, {"Response", true}},
          {},
          {},
          {{"_XMin", -4}, {"_XMax", 4}}};
  for (size_t i = 0; i < rows; ++i) {
    const double v = 3 * std::sin(0.37 * static_cast<double>(i)) * std::cos(0.011 * static_cast<double>(i));
    std::vector<double> n = {i % 3 == 0 ? 4.0 : 2.0, kDot, kDot, kDot, kDot};
    n[1 + i % 3] = v;
    g.numbers.push_back(n);
    g.texts.push_back({"", "", "", "", i % 3 == 0 ? "Treated" : "Control"});
  }
  return g;
}

// Two groups, each with a treated and a control curve of the step function's rows and the band
// between them, as CDF rows: curves (XVal, YVal), bands (XVal, TMin..CMax), a row of none
// after each.
Graph distribution(size_t units) {
  Graph g{"CDFPhnt",
          "CDFPlot",
          {{"Obs", true},
           {"Treatment", true},
           {"XVal", false},
           {"YVal", false},
           {"TMin", false},
           {"TMax", false},
           {"CMin", false},
           {"CMax", false}},
          {},
          {},
          {{"_XMin", 0}, {"_XMax", 1}, {"_NRow", 2}, {"_NCol", 1}}};
  const auto row = [&](const std::string &obs, const std::string &treatment, std::vector<double> values) {
    std::vector<double> n = {kDot, kDot};
    n.insert(n.end(), values.begin(), values.end());
    g.numbers.push_back(n);
    g.texts.push_back({obs, treatment, "", "", "", "", "", ""});
  };
  for (const std::string obs : {"All", "Region"}) {
    for (const std::string side : {"Treated", "Control"}) {
      row(obs, side, {0, 0, kDot, kDot, kDot, kDot});
      for (size_t i = 1; i <= units; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(units);
        row(obs, side, {side == "Treated" ? u * u : std::sqrt(u), 100 * u, kDot, kDot, kDot, kDot});
      }
      row(obs, side, {1, 100, kDot, kDot, kDot, kDot});
      row(obs, side, {kDot, kDot, kDot, kDot, kDot, kDot});
    }
    for (size_t i = 1; i <= units; ++i) {
      const double u = static_cast<double>(i) / static_cast<double>(units), t = 100 * std::sqrt(u), c = 100 * u;
      row(obs, "Control", {u, kDot, std::min(t, c), t, std::min(t, c), c});
    }
    row(obs, "Control", {kDot, kDot, kDot, kDot, kDot, kDot});
  }
  return g;
}

// Sends the graph as the procedure does and renders it (for a CDF, its first panel): a row a
// message, or `per_message` rows packed in each many-rows message.
void send_graph(void *manager, const Graph &g, size_t per_message = 1) {
  std::vector<double> num(g.columns.size());
  std::vector<std::vector<char>> text(g.columns.size(), std::vector<char>(16, ' '));
  void *data = create_data(manager, g.object);
  for (const auto &[name, value] : g.dynamic)
    send(data, qvsel_dynvar, {string_item(qvattr_dynname, name.c_str()), double_item(qvattr_value, value)});
  for (size_t c = 0; c < g.columns.size(); ++c) {
    if (g.columns[c].second) {
      char_column(data, g.columns[c].first.c_str(), text[c].data(), 16);
    } else {
      num_column(data, g.columns[c].first.c_str(), &num[c]);
    }
  }
  send(data, qvsel_enddefs, {});
  void *gd = nullptr;
  const std::string data_template = std::string("Lumo.Quarnel.") + g.object;
  qvitem bind[5] = {handle_item(qvattr_handle, nullptr), handle_item(qvattr_handle, data),
                    string_item(qvattr_template, data_template.c_str()), flag_item(qvattr_forgraph, 1),
                    outptr_item(qvattr_graphdata, &gd)};
  ASSERT_EQ(0u, objsend(manager, nullptr, qvsel_bind, 5, bind));
  std::vector<unsigned char> packed;
  size_t row_bytes = 0;
  for (const auto &column : g.columns) row_bytes += column.second ? 16 : sizeof(double);
  const auto send_packed = [&] {
    qvitem rows = item(qvattr_rows, qvkind_records);
    rows.count = static_cast<int64_t>(packed.size() / row_bytes);
    rows.data = packed.data();
    EXPECT_EQ(0u, objsend(data, nullptr, qvsel_rows, 1, &rows));
    packed.clear();
  };
  for (size_t r = 0; r < g.numbers.size(); ++r) {
    for (size_t c = 0; c < g.columns.size(); ++c) {
      if (g.columns[c].second) {
        std::memset(text[c].data(), ' ', 16);
        std::memcpy(text[c].data(), g.texts[r][c].data(), g.texts[r][c].size());
        if (per_message > 1) packed.insert(packed.end(), text[c].begin(), text[c].end());
      } else {
        num[c] = g.numbers[r][c];
        const auto *bytes = reinterpret_cast<const unsigned char *>(&num[c]);
        if (per_message > 1) packed.insert(packed.end(), bytes, bytes + sizeof(double));
      }
    }
    if (per_message == 1) {
      EXPECT_EQ(0u, send(data, qvsel_row, {}));
    } else if (r % per_message == per_message - 1) {
      send_packed();
    }
  }
  if (!packed.empty()) send_packed();
  end_rows(data);
  unbind(manager, bind[0].value.handle);
  void *list[1] = {gd};
  const std::string graphics_template = std::string("Lumo.Quarnel.Graphics.") + g.graph;
  ASSERT_EQ(0u,
            send(manager, qvsel_render,
                 {string_item(qvattr_name, g.graph), string_item(qvattr_label, g.graph), string_item(qvattr_desc, "v"),
                  string_item(qvattr_template, graphics_template.c_str()), handles_item(qvattr_datalist, list, 1)}));
}

std::vector<zuv::OutputColumn> columns_of(const Graph &g) {
  std::vector<zuv::OutputColumn> columns(g.columns.size());
  for (size_t c = 0; c < columns.size(); ++c) {
    columns[c].name = g.columns[c].first;
    columns[c].is_char = g.columns[c].second;
    columns[c].length = columns[c].is_char ? 16 : 8;
  }
  return columns;
}

// The same graph with its rows kept whole, drawn as a template draws kept rows.
zuv::graphics::DrawnFiles drawn_whole(const Graph &g) {
  const std::vector<zuv::OutputColumn> columns = columns_of(g);
  zuv::DynamicVars dynamic;
  for (const auto &[name, value] : g.dynamic) zuv::set_dynamic(dynamic, {name, value});
  auto data = std::make_shared<zuv::GraphDataSet>(g.object, columns, dynamic);
  for (size_t r = 0; r < g.numbers.size(); ++r) {
    zuv::Row row;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].is_char) {
        row.emplace_back(g.texts[r][c]);
      } else {
        row.emplace_back(g.numbers[r][c]);
      }
    }
    data->rows->push_back(row);
  }
  zuv::GraphNode node;
  node.name = node.label = g.graph;
  node.description = "v";
  node.template_path = std::string("Lumo.Quarnel.Graphics.") + g.graph;
  node.data.push_back(data);
  std::optional<zuv::graphics::Scene> scene = zuv::graphics::build_scene(node);
  EXPECT_TRUE(scene.has_value());
  return scene ? zuv::graphics::draw_files(std::move(*scene)) : zuv::graphics::DrawnFiles{};
}

std::string read(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Cairo numbers the images of an SVG by a count of its process's surfaces.
std::string without_image_ids(const std::string &svg) {
  static const std::regex id("image[0-9]+");
  return std::regex_replace(svg, id, "image");
}

TEST(GraphDataBound, ManyRowsAreDrawnAsFromAllOfThemAndTheirDataFileIsWrittenOnlyWhenFewOrAsked) {
  using zuv::graphics::kFewGraphRows;
  struct Case {
    const char *what;
    Graph graph;
    bool all_data, file_written;
    size_t per_message = 1;
  } cases[] = {
      {"a cloud of as many rows as a data file holds", cloud(kFewGraphRows), false, true},
      {"a cloud of one row more", cloud(kFewGraphRows + 1), false, false},
      {"the same with every graph's rows asked for", cloud(kFewGraphRows + 1), true, true},
      {"a distribution of thousands of steps", distribution(kFewGraphRows / 5), false, false},
      // Many rows a message, the last message short and the bound inside a message.
      {"a cloud of as many rows, 999 a message", cloud(kFewGraphRows), false, true, 999},
      {"a cloud of one row more, 999 a message", cloud(kFewGraphRows + 1), false, false, 999},
      {"a distribution, 4096 rows a message", distribution(kFewGraphRows / 5), true, true, 4096},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const size_t rows = c.graph.numbers.size();
    zuv::test::TempFolder out("zuv-graph-bound");
    zuv::test::TestHost th;
    zuv::graphics::DrawnGraphs drawn;
    zuv::Step &step = th.run([&] {
      zuv::graphics::StepGraphs graphs(zuv::Host::current().require_step(), true, out.path(), 1, c.all_data);
      send_graph(make_manager(), c.graph, c.per_message);
      drawn = graphs.finish();
    });
    ASSERT_FALSE(step.failed()) << th.messages();
    ASSERT_EQ(1, drawn.drawn);
    const nlohmann::json node = zuv::export_output_tree(step)[0];
    const nlohmann::json &data = node["data"][0];
    EXPECT_EQ(rows, data["row_count"].get<size_t>());
    const std::string stem = "graphs/step1_by1_" + std::string(c.graph.graph) + "_v";
    if (c.file_written) {
      ASSERT_EQ(stem + ".csv.gz", data["file"]);
      EXPECT_FALSE(data.contains("file_note"));
      const std::optional<zuv::GraphRows> back =
          zuv::read_graph_data_file((fs::path(out.path()) / (stem + ".csv.gz")).string(), columns_of(c.graph), nullptr);
      ASSERT_TRUE(back.has_value());
      ASSERT_EQ(rows, back->size());
      size_t differ = 0;  // cells not as sent
      for (size_t r = 0; r < rows; ++r) {
        for (size_t col = 0; col < c.graph.columns.size(); ++col) {
          if (back->is_text(col)) {
            differ += back->texts(col)[back->text_index(r, col)] != c.graph.texts[r][col];
          } else {
            const double got = back->number(r, col), sent = c.graph.numbers[r][col];
            differ += std::memcmp(&got, &sent, sizeof got) != 0;
          }
        }
      }
      EXPECT_EQ(0u, differ);
    } else {
      EXPECT_TRUE(data["file"].is_null());
      EXPECT_EQ("its " + std::to_string(rows) + " rows are more than the " + std::to_string(kFewGraphRows) +
                    " a data file holds unless --graph-data asks for all",
                data["file_note"]);
      EXPECT_FALSE(fs::exists(fs::path(out.path()) / (stem + ".csv.gz")));
    }
    // Drawn from the rows as they came, the files are those of the rows kept whole.
    const zuv::graphics::DrawnFiles whole = drawn_whole(c.graph);
    ASSERT_FALSE(whole.svg.empty());
    EXPECT_TRUE(without_image_ids(whole.svg) == without_image_ids(read(fs::path(out.path()) / (stem + ".svg"))));
    EXPECT_TRUE(whole.png == read(fs::path(out.path()) / (stem + ".png")));
  }
}

}  // namespace

}  // namespace graph_data_bound_test
