#include "zuv/graphics/graph_files.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "zuv/graphics/surfaces.h"
#include "zuv/output/delivery.h"
#include "zuv/graphics/templates.h"

namespace fs = std::filesystem;

namespace zuv::graphics {
namespace {

// Letters, digits and underscores only: names from the module never reach outside graphs/.
std::string slug(const std::string &text, size_t limit) {
  std::string out;
  for (const char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep) {
      out += c;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
    if (out.size() >= limit) break;
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

bool write_bytes(const fs::path &path, const std::string &bytes) {
  if (bytes.empty()) return false;
  const fs::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << bytes;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

class Drawer {
 public:
  Drawer(const std::string &out_dir, int step) : dir_(fs::path(out_dir) / "graphs"), step_(step) {}

  void nodes(OutputNodes &list) {
    for (auto &n : list) {
      if (auto *g = std::get_if<GroupNode>(&n->content)) nodes(g->children);
      if (auto *g = std::get_if<GraphNode>(&n->content)) graph(*g);
    }
  }
  const DrawnGraphs &result() const { return result_; }

 private:
  void graph(GraphNode &g) {
    // BY groups are numbered in the order their output comes.
    if (by_group_ == 0 || g.by != last_by_) {
      ++by_group_;
      last_by_ = g.by;
    }
    g.files.clear();
    const std::optional<Scene> scene = build_scene(g);
    if (!scene) return;
    std::string stem = graph_file_stem(step_, by_group_, g);
    for (int k = 2; !used_.insert(stem).second; ++k) stem = graph_file_stem(step_, by_group_, g) + "_" + std::to_string(k);
    std::error_code ec;
    fs::create_directories(dir_, ec);
    const std::string svg = stem + ".svg", png = stem + ".png";
    if (!ec && write_bytes(dir_ / svg, svg_document(*scene))) g.files.push_back("graphs/" + svg);
    if (!ec && write_bytes(dir_ / png, png_image(*scene))) g.files.push_back("graphs/" + png);
    if (g.files.size() == 2) {
      ++result_.drawn;
    } else {
      result_.unwritten.push_back(stem);
    }
  }

  fs::path dir_;
  int step_;
  int by_group_ = 0;
  ByValues last_by_;
  std::set<std::string> used_;
  DrawnGraphs result_;
};

}  // namespace

std::string graph_file_stem(int step_index, int by_group, const GraphNode &graph) {
  std::string stem = "step" + std::to_string(step_index) + "_by" + std::to_string(by_group) + "_";
  const std::string name = slug(graph.name, 40);
  stem += name.empty() ? "graph" : name;
  const std::string desc = slug(graph.description, 40);
  if (!desc.empty()) stem += "_" + desc;
  return stem;
}

DrawnGraphs draw_graphs(OutputTree &tree, const std::string &out_dir, int step_index) {
  Drawer drawer(out_dir, step_index);
  drawer.nodes(tree.nodes);
  return drawer.result();
}

DrawnGraphs draw_step_graphs(Step &step, bool graphics_on, const std::string &out_dir) {
  if (!graphics_on) return {};
  OutputState *output = step.find_state<OutputState>();
  return output == nullptr ? DrawnGraphs{} : draw_graphs(output->mutable_tree(), out_dir, step.index());
}

}  // namespace zuv::graphics
